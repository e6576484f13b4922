// TvxClassFactory: the network and logging options of a program and the
// configured objects built from them: HTTP servers and clients
// (platform/http), syslog clients (platform/net) and the console tools of a
// service instance. Client options come from the registry when the factory
// is made, server, server TLS, syslog and SNMP options from the
// configuration store when LoadV4Configuration runs. Built objects belong
// to the caller and copy the options when they are built.
// No lock: the options are written by the constructor and
// LoadV4Configuration and otherwise only read, so one factory may serve
// client calls of many threads once it is loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/class_factory_records.h"
#include "platform/http/http_client.h"
#include "platform/http/http_server.h"
#include "platform/net/syslog_client.h"

class TvxConsoleTools;

class TvxClassFactory {
 public:
  // Initial options, then the client options under HKEY_LOCAL_MACHINE
  // "SOFTWARE\velmo\System\HTTP\" (missing values keep the defaults).
  TvxClassFactory();

  // Server, server TLS, syslog and SNMP options from the system store. A
  // store without connection changes nothing; a failed read of the HTTP or
  // HTTP TLS node raises with the store's message (options read before
  // stay); a failed read of the syslog or SNMP node keeps those options.
  void LoadV4Configuration();
  // A server on Port with the server options (not started unless Activate;
  // a failed start raises).
  std::unique_ptr<vx::HttpServer> CreateHttpServer(int32_t Port, bool Activate);
  // A client with the client options; TLS when "UseSSL" is on or ServerUrl
  // begins with "https://" in any case. The server's certificate is checked
  // unless VerifyServerCertificate is off. The client holds its answers in
  // memory: it has the answer cap and the call time-out of the options (a
  // caller that sets a read time-out of its own raises the call time-out
  // with vx::set_answer_limits, config/http_answer_limits.h).
  std::unique_ptr<vx::HttpClient> CreateHttpClient(const std::u16string& ServerUrl) const;
  // The console tools of this service instance from the start parameters
  // "svcmode", "instanceid" and "instancetoken" (else the environment
  // variable VX_INSTANCETOKEN, else a new id), with the store's syslog and
  // SNMP options. Passes exceptions of LoadV4Configuration on.
  std::unique_ptr<TvxConsoleTools> CreateMosrelServiceConsoleTools();
  // LoadV4Configuration, then the syslog and SNMP options into the tools;
  // false without tools.
  bool UpdateMosrelServiceConsoleTools(TvxConsoleTools* ConsoleTools);
  // A syslog client for the syslog options, not connected.
  std::unique_ptr<vx::SyslogClient> CreateSysLogClient();

  std::u16string Message;
  std::string Version = "2.0.0";
  bool Silent = false;
  std::string ServerName;
  std::string TechAppName;
  TvxHttpServerOptions HttpServerOptions;
  TvxHttpClientOptions HttpClientOptions;
  TvxSysLogClientOptions SysLogClientOptions;
  TvxSNMPClientOptions SNMPClientOptions;
  // The registry value "VerifyServerCertificate" of the same key; off only
  // for legacy peers with certificates nobody can check.
  bool VerifyServerCertificate = true;
};
