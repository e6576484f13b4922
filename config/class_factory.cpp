/*
 * Gathers the HTTP, TLS, syslog and SNMP options of a process and builds servers, clients and
 * console tools from them. The constructor fills the client options from the registry, and
 * LoadV4Configuration fills the server, syslog and SNMP options from the configuration store. Both
 * read through OptionSource, so the conversions and the TLS block are shared. The create methods
 * copy the options as they stand at the call: CreateHttpServer and CreateSysLogClient do not load
 * anything, so LoadV4Configuration has to run before them if stored values are to count. The
 * console tools trigger that load themselves.
 */
#include "config/vx_class_factory.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "config/vx_config_manager.h"
#include "config/vx_indy.h"
#include "foundation/case_copy.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_strings.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_cipher.h"
#include "runtime/vx_console_tools.h"
#include "runtime/vx_velmo.h"

namespace {

constexpr char16_t kClientKey[] = u"SOFTWARE\\velmo\\System\\HTTP\\";
constexpr char16_t kHttpNode[] = u"/velmo/Software/Basics/HTTP";
constexpr char16_t kHttpTlsNode[] = u"/velmo/Software/Basics/HTTP/SSL";
constexpr char16_t kSysLogNode[] = u"/velmo/Software/Basics/SysLog";
constexpr char16_t kSnmpNode[] = u"/velmo/Software/Basics/SNMP";

// Through 8-bit text in the system code page and back.
std::u16string through_ansi(const std::u16string& text) { return vx::ansi_to_utf16(vx::utf16_to_ansi(text)); }

// DecodeLogon works on 8-bit text, so the UTF-16 value is narrowed to the system code page before
// it and widened again after it.
std::u16string decode_logon(const std::u16string& text) {
  return vx::ansi_to_utf16(TvxCipher::DecodeLogon(vx::utf16_to_ansi(text)));
}

// One value source: the registry key of the client options or the
// properties of one store node.
class OptionSource {
 public:
  virtual ~OptionSource() = default;
  // The one step a source supplies. The typed readers below wrap their fallback in a Variant and
  // convert whatever comes back, so stored values and fallbacks take the same conversion.
  virtual Variant get(const std::u16string& name, Variant fallback) = 0;

  bool boolean(const std::u16string& name, bool fallback) { return get(name, Variant(fallback)).to_bool(); }
  int32_t integer(const std::u16string& name, int32_t fallback) { return get(name, Variant(fallback)).to_int32(); }
  uint32_t cardinal(const std::u16string& name, uint32_t fallback) {
    // The way through 64 bits keeps the upper half of the unsigned range: a fallback of 3000000000
    // would turn negative as a 32-bit signed value.
    return static_cast<uint32_t>(get(name, Variant(static_cast<int64_t>(fallback))).to_int64());
  }
  std::u16string text(const std::u16string& name, const std::u16string& fallback) {
    return get(name, Variant(fallback)).to_string();
  }

  // The TLS values after the "Active" switch, in their order; the texts of
  // method, versions, mode and verify flags parsed.
  void read_tls(TvxSSLOptions& tls, const std::u16string& default_mode, bool ansi_cipher_list) {
    // The file names, the cipher list and VerifyDirs fall back to what the options already hold; a
    // caller that wants missing entries to count as empty must clear them first, as
    // LoadV4Configuration does.
    tls.CertFile = text(u"CertFile", tls.CertFile);
    tls.CipherList = text(u"CipherList", tls.CipherList);
    // Asked for by the constructor alone; VerifyDirs below makes the same round trip for both
    // sources.
    if (ansi_cipher_list) tls.CipherList = through_ansi(tls.CipherList);
    tls.KeyFile = text(u"KeyFile", tls.KeyFile);
    tls.RootCertFile = text(u"RootCertFile", tls.RootCertFile);
    // Unlike the names above, the depth, method, versions and modes fall back to fixed values, so
    // a missing entry resets them whatever the options held before.
    tls.VerifyDepth = integer(u"VerifyDepth", 1);
    tls.VerifyDirs = through_ansi(text(u"VerifyDirs", tls.VerifyDirs));
    tls.Password = decode_logon(text(u"Password", u""));
    tls.Method = TvxIndy::GetSSLMethod(text(u"Method", u"TLSv1_2"));
    tls.SSLVersions = TvxIndy::GetSSLVersions(text(u"SSLVersions", u"[TLSv1_2]"));
    tls.Mode = TvxIndy::GetSSLMode(text(u"Mode", default_mode));
    tls.VerifyMode = TvxIndy::GetSSLVerifyMode(text(u"VerifyMode", u""));
  }
};

class RegistrySource : public OptionSource {
 public:
  Variant get(const std::u16string& name, Variant fallback) override {
    return TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kClientKey, name, fallback, false);
  }
};

// Holds references only: it reads no node itself but looks names up in whatever the last read_node
// put into the property list. Store and list must outlive it.
class NodeSource : public OptionSource {
 public:
  NodeSource(TvxConfigManager& store, TProperties& properties) : store_(store), properties_(properties) {}
  Variant get(const std::u16string& name, Variant fallback) override {
    return store_.GetPropertyValueByName(name, fallback, properties_, false);
  }

 private:
  TvxConfigManager& store_;
  TProperties& properties_;
};

// With values, without creation, binaries included.
bool read_node(TvxConfigManager& store, const std::u16string& node, TProperties& properties) {
  // The list is reused from node to node; values of the previous node must not answer for names
  // the next one lacks.
  properties.clear();
  return store.GetNodeProperties(node, properties, true, false, false, u"", "", false, true, false);
}

// The same for a node whose failed read only keeps the options as they are.
bool try_read_node(TvxConfigManager& store, const std::u16string& node, TProperties& properties) {
  try {
    return read_node(store, node, properties);
  } catch (const std::exception&) {
    // The list may be empty or half filled now, so callers must skip the whole block of options on
    // false.
    return false;
  }
}

vx::TlsSettings tls_settings(const TvxSSLOptions& options) {
  vx::TlsSettings settings;
  settings.cert_file = vx::utf16_to_utf8(options.CertFile);
  settings.key_file = vx::utf16_to_utf8(options.KeyFile);
  // The password was widened from the system code page by decode_logon and goes back to it here,
  // while the other texts become UTF-8.
  settings.password = vx::utf16_to_ansi(options.Password);
  settings.cipher_list = vx::utf16_to_utf8(options.CipherList);
  settings.root_cert_file = vx::utf16_to_utf8(options.RootCertFile);
  settings.verify_dirs = vx::utf16_to_utf8(options.VerifyDirs);
  settings.method = options.Method;
  settings.versions = options.SSLVersions;
  settings.mode = options.Mode;
  settings.verify_depth = options.VerifyDepth;
  settings.verify_mode = options.VerifyMode;
  return settings;
}

}  // namespace

// Each numeric option, switch and address falls back to the value its member already has, so an
// absent registry entry leaves the built-in default in force.
TvxClassFactory::TvxClassFactory() {
  RegistrySource registry;
  TvxHttpClientOptions& client = HttpClientOptions;
  client.MaxAuthRetries = registry.integer(u"MaxAuthRetries", client.MaxAuthRetries);
  client.RedirectMaximum = registry.integer(u"RedirectMaximum", client.RedirectMaximum);
  client.AllowCookies = registry.boolean(u"AllowCookies", client.AllowCookies);
  client.ReadTimeout = registry.integer(u"ReadTimeout", client.ReadTimeout);
  client.ConnectTimeout = registry.integer(u"ConnectTimeout", client.ConnectTimeout);
  client.CallTimeout = registry.integer(u"CallTimeout", client.CallTimeout);
  client.MaxAnswerSize = registry.integer(u"MaxAnswerSize", client.MaxAnswerSize);
  client.BoundIP = through_ansi(registry.text(u"BoundIP", client.BoundIP));
  client.BoundPort = registry.integer(u"BoundPort", client.BoundPort);
  client.BoundPortMin = registry.integer(u"BoundPortMin", client.BoundPortMin);
  client.BoundPortMax = registry.integer(u"BoundPortMax", client.BoundPortMax);
  // The switch is called UseSSL here and Active in the store node, which is why read_tls leaves it
  // to its callers.
  client.SSL.Active = registry.boolean(u"UseSSL", client.SSL.Active);
  registry.read_tls(client.SSL, u"Both", true);
  // Checking the server's certificate stays on unless the registry turns it off.
  VerifyServerCertificate = registry.boolean(u"VerifyServerCertificate", true);
}

void TvxClassFactory::LoadV4Configuration() {
  TvxConfigManager store(true, u"", u"vx_configuration");
  store.CacheEnabled = true;
  // A failed read may now arrive as an exception: it passes through for the HTTP and TLS nodes,
  // and try_read_node absorbs it for syslog and SNMP.
  store.RaiseExceptions = true;
  // Without a connection the options stay as they are and no error is raised; callers go on with
  // their current values.
  if (!store.IsConnected()) return;
  TProperties properties;
  // One source serves all four nodes, since it refers to the list that each read refills. Every
  // group of options must therefore be taken before the next node is read.
  NodeSource node(store, properties);

  // The HTTP node and its TLS node are required, so a failed read ends the load with the store's
  // message.
  if (!read_node(store, kHttpNode, properties)) throw Exception(store.Message);
  TvxHttpServerOptions& server = HttpServerOptions;
  server.SessionTimeOut = node.cardinal(u"SessionTimeOut", server.SessionTimeOut);
  server.TerminateWaitTime = node.cardinal(u"TerminateWaitTime", server.TerminateWaitTime);
  server.MaximumHeaderLineCount = node.integer(u"MaximumHeaderLineCount", server.MaximumHeaderLineCount);
  server.MaxConnections = node.integer(u"MaxConnections", server.MaxConnections);
  server.MaxConnectionsPerAddress = node.integer(u"MaxConnectionsPerAddress", server.MaxConnectionsPerAddress);
  server.HeaderTimeOut = node.cardinal(u"HeaderTimeOut", server.HeaderTimeOut);
  server.MaxBodyMemory = node.cardinal(u"MaxBodyMemory", server.MaxBodyMemory);
  server.MaxRequestParameters = node.cardinal(u"MaxRequestParameters", server.MaxRequestParameters);
  // Bindings are appended below; without this a second load would list each address twice.
  server.Bindings.clear();
  for (const TProperty& property : properties) {
    // A search limited to position 0 is a prefix test: Binding1 and Binding2 both count, MyBinding
    // does not. The case of the letters matters.
    if (property.Name.rfind(u"Binding", 0) != 0) continue;
    TvxSocketBinding binding;
    binding.IP = vx::utf16_to_ansi(property.Value.to_string());
    // The version is derived from the address text, so IP has to be set first.
    binding.IPVersion = TvxIndy::GetIPVersion(binding.IP);
    server.Bindings.push_back(std::move(binding));
  }

  // From here on the lookups answer from the TLS node; the HTTP options set above stay in place
  // even if this read raises.
  if (!read_node(store, kHttpTlsNode, properties)) throw Exception(store.Message);
  server.SSL.Active = node.boolean(u"Active", false);
  // These five are the values read_tls would otherwise keep, so a certificate or cipher list
  // removed from the store would survive a reload.
  server.SSL.CertFile.clear();
  server.SSL.CipherList.clear();
  server.SSL.KeyFile.clear();
  server.SSL.RootCertFile.clear();
  server.SSL.VerifyDirs.clear();
  node.read_tls(server.SSL, u"Server", false);

  // Syslog is optional: if its node cannot be read, its options keep their values and the load
  // goes on to SNMP.
  if (try_read_node(store, kSysLogNode, properties)) {
    TvxSysLogClientOptions& syslog = SysLogClientOptions;
    syslog.Active = node.boolean(u"Active", syslog.Active);
    syslog.Server = node.text(u"Server", syslog.Server);
    syslog.Port = node.integer(u"Port", syslog.Port);
    syslog.ReceiveTimeOut = node.cardinal(u"ReceiveTimeOut", syslog.ReceiveTimeOut);
    syslog.Facility = node.integer(u"Facility", syslog.Facility);
    syslog.LogLevel = node.integer(u"LogLevel", syslog.LogLevel);
  }
  if (try_read_node(store, kSnmpNode, properties)) {
    SNMPClientOptions.Active = node.boolean(u"Active", SNMPClientOptions.Active);
    SNMPClientOptions.Server = node.text(u"Server", SNMPClientOptions.Server);
    SNMPClientOptions.Port = node.integer(u"Port", SNMPClientOptions.Port);
  }
}

// With Activate false the server is returned unstarted and the caller has to start it. A failed
// start raises, and the server is destroyed on the way out.
std::unique_ptr<vx::HttpServer> TvxClassFactory::CreateHttpServer(int32_t Port, bool Activate) {
  const TvxHttpServerOptions& options = HttpServerOptions;
  vx::HttpServerSettings settings;
  settings.port = static_cast<uint16_t>(Port);
  settings.server_name = ServerName;
  settings.session_timeout_ms = options.SessionTimeOut;
  settings.terminate_wait_ms = options.TerminateWaitTime;
  settings.max_header_lines = options.MaximumHeaderLineCount;
  settings.max_connections = options.MaxConnections;
  settings.max_connections_per_peer = options.MaxConnectionsPerAddress;
  settings.header_timeout_ms = options.HeaderTimeOut;
  // The option counts units of 1,048,576 bytes. It is widened before the shift because 4096 << 20
  // is 4294967296, one more than 32 bits can hold.
  settings.max_body_memory_bytes = uint64_t {options.MaxBodyMemory} << 20;
  settings.max_parameters = options.MaxRequestParameters;
  for (const TvxSocketBinding& binding : options.Bindings) settings.bindings.push_back({binding.IP, binding.IPVersion});
  // The TLS settings are filled in only when the switch is on; the certificate names alone do not
  // enable it.
  if (options.SSL.Active) settings.tls = tls_settings(options.SSL);
  auto server = std::make_unique<vx::HttpServer>(std::move(settings));
  if (Activate) {
    if (const vx::Status status = server->start(); !status)
      throw Exception("http server not started (" + status.ToString() + ")");
  }
  return server;
}

std::unique_ptr<vx::HttpClient> TvxClassFactory::CreateHttpClient(const std::u16string& ServerUrl) const {
  const TvxHttpClientOptions& options = HttpClientOptions;
  vx::HttpClientSettings settings;
  settings.max_auth_retries = options.MaxAuthRetries;
  settings.max_redirects = options.RedirectMaximum;
  settings.cookies = options.AllowCookies;
  settings.follow_redirects = options.HandleRedirects;
  // Negative values become 0 before the cast; -1 would otherwise turn into 4294967295
  // milliseconds. The other two timeouts and the answer size are treated alike.
  settings.read_timeout_ms = static_cast<uint32_t>(std::max(options.ReadTimeout, 0));
  settings.connect_timeout_ms = static_cast<uint32_t>(std::max(options.ConnectTimeout, 0));
  // Every answer of these clients is held in memory.
  settings.call_timeout_ms = static_cast<uint32_t>(std::max(options.CallTimeout, 0));
  settings.max_answer_bytes = static_cast<uint64_t>(std::max(options.MaxAnswerSize, 0));
  settings.bound_ip = vx::utf16_to_utf8(options.BoundIP);
  settings.bound_port = static_cast<uint16_t>(options.BoundPort);
  settings.bound_port_min = static_cast<uint16_t>(options.BoundPortMin);
  settings.bound_port_max = static_cast<uint16_t>(options.BoundPortMax);
  if (options.SSL.Active || LowerCaseCopy(ServerUrl).rfind(u"https://", 0) == 0)
    settings.tls = tls_settings(options.SSL);
  settings.verify_server = VerifyServerCertificate;
  return std::make_unique<vx::HttpClient>(std::move(settings));
}

// The order matters: the instance id goes into the names, and the syslog and SNMP values are
// filled in before the console settings are registered. An exception from the configuration load
// leaves this method, and the tools are released.
std::unique_ptr<TvxConsoleTools> TvxClassFactory::CreateMosrelServiceConsoleTools() {
  auto tools = std::make_unique<TvxConsoleTools>(false);
  tools->ServerName = vx::ansi_to_utf16(ServerName);
  tools->ServerTechName = vx::ansi_to_utf16(TechAppName);
  tools->AsService = tools->GetStartParameter(u"svcmode", Variant(false), "--", "=").to_bool();
  tools->InstanceId = tools->GetStartParameter(u"instanceid", Variant(int32_t {0}), "--", "=").to_int32();
  // The parameter shows in every process list; a service unit passes the
  // token privately in the environment instead.
  tools->InstanceToken = vx::utf16_to_ansi(tools->GetStartParameter(u"instancetoken", Variant(u""), "--", "=").to_string());
  // The token comes from the start parameter, then from the environment, then from a newly created
  // id. An environment variable that is set but empty counts as missing, so the token is not taken
  // from it.
  if (tools->InstanceToken.empty()) {
    const char* token = std::getenv("VX_INSTANCETOKEN");
    tools->InstanceToken = token != nullptr && *token != '\0' ? std::string(token) : TvxStrings::CreateId().str();
  }
  // For a TechAppName of app and instance 3 this gives app-3. Mutex and log file share the name,
  // so instances with different ids keep apart; without the parameter the id is 0.
  const std::u16string instance = vx::ansi_to_utf16(TechAppName) + u"-" + vx::ansi_to_utf16(std::to_string(tools->InstanceId));
  tools->MutexName = instance;
  tools->LogFile = TvxVelmo::GetLogPath() + instance;
  tools->LogToFile = true;
  UpdateMosrelServiceConsoleTools(tools.get());
  tools->RegisterConsoleSettings();
  tools->SetConsoleTitle();
  TvxConsoleTools::ClsConsole();
  return tools;
}

// Reloads the configuration and copies its syslog and SNMP part into the tools. Null returns false
// before anything is loaded. True does not prove that the store was reached: without a connection
// the current options are copied. Exceptions of the load pass through to the caller.
bool TvxClassFactory::UpdateMosrelServiceConsoleTools(TvxConsoleTools* ConsoleTools) {
  if (ConsoleTools == nullptr) return false;
  LoadV4Configuration();
  ConsoleTools->SysLogActive = SysLogClientOptions.Active;
  ConsoleTools->SysLogServer = SysLogClientOptions.Server;
  ConsoleTools->SysLogPort = SysLogClientOptions.Port;
  ConsoleTools->SysLogFacility = SysLogClientOptions.Facility;
  ConsoleTools->SysLogLevel = SysLogClientOptions.LogLevel;
  ConsoleTools->SysLogTimeOut = SysLogClientOptions.ReceiveTimeOut;
  ConsoleTools->SNMPActive = SNMPClientOptions.Active;
  ConsoleTools->SNMPServer = SNMPClientOptions.Server;
  ConsoleTools->SNMPPort = SNMPClientOptions.Port;
  return true;
}

// Takes over only host, port and timeout. The Active switch is not consulted, so the caller
// decides whether to send, and facility and level are not passed on.
std::unique_ptr<vx::SyslogClient> TvxClassFactory::CreateSysLogClient() {
  auto client = std::make_unique<vx::SyslogClient>();
  client->host = vx::utf16_to_utf8(SysLogClientOptions.Server);
  client->port = static_cast<uint16_t>(SysLogClientOptions.Port);
  client->receive_timeout_ms = SysLogClientOptions.ReceiveTimeOut;
  return client;
}
