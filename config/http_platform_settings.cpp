#include "config/http_platform_settings.h"

#include "config/http_answer_limits.h"
#include "config/process_class_factory.h"
#include "config/vx_net.h"
#include "foundation/vx_registry.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {
namespace {

constexpr char16_t kHttpKey[] = u"SOFTWARE\\velmo\\System\\HTTP\\";

// Whether the registry value `name` lists `host`.
bool host_listed(const std::u16string& name, const std::u16string& host) {
  Variant none(u"");
  const std::u16string list =
      ascii_lower_copy(TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, kHttpKey, name, none, false).to_string());
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(u";,", start);
    if (end == std::u16string::npos) end = list.size();
    const std::u16string item = trim_copy(list.substr(start, end - start));
    if (!item.empty() && item == host) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

HttpClientSettings platform_client_settings(const std::u16string& url) {
  HttpClientSettings settings;
  settings.follow_redirects = false;
  settings.cookies = false;
  settings.connect_timeout_ms = 5000;
  settings.read_timeout_ms = 300000;
  set_answer_limits(settings);
  settings.tls = TlsSettings();
  if (const auto factory = process_class_factory_setting().get())
    settings.tls->root_cert_file = utf16_to_utf8(factory->HttpClientOptions.SSL.RootCertFile);
  const std::u16string host = ascii_lower_copy(TvxNet::GetServerFromUrl(url));
  settings.verify_server = !host_listed(u"PlatformTrustedHosts", host);
  settings.negotiate_auth = host_listed(u"PlatformNegotiateHosts", host);
  return settings;
}

}  // namespace vx
