/*
 * Builds and sends the GET requests of one instance to the primary. SendToPrimaryInstance takes
 * its list from PrimaryMessageParameters, turns it into an encoded URL and hands that to the HTTP
 * client; the two small helpers tell the root URL of an instance and whether the own server uses
 * TLS. Nothing is kept between calls: identity, port, token and primary URL are read from the
 * context each time.
 */
#include "daemon/cluster_messages.h"

#include "config/vx_class_factory.h"
#include "config/vx_config_manager.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::number;

}  // namespace

std::u16string InstanceRootUrl(bool Https, const std::string& Address, int32_t Port) {
  std::u16string host = vx::ansi_to_utf16(Address);
  // The port is set off by a colon too, so the address ::1 with port 8080 has to become
  // [::1]:8080. Addresses are expected without brackets.
  if (host.find(u':') != std::u16string::npos) host = u"[" + host + u"]";
  return (Https ? u"https://" : u"http://") + host + u":" + number(Port);
}

bool OwnServerUsesTls(TDaemonContext& Context) {
  // Without a class factory the answer is false.
  return Context.ClassFactory && Context.ClassFactory->HttpServerOptions.SSL.Active;
}

std::vector<std::u16string> PrimaryMessageParameters(TDaemonContext& Context,
                                                     const std::vector<std::u16string>& ExtraParameters) {
  std::vector<std::u16string> parameters = {
      u"instanceid=" + number(Context.InstanceId),
      u"instancetoken=" + vx::ansi_to_utf16(Context.ConsoleTools->InstanceToken),
      u"instanceport=" + number(Context.HttpPort),
  };
  parameters.insert(parameters.end(), ExtraParameters.begin(), ExtraParameters.end());
  // The primary asks peers outside its trusted addresses for its token; it
  // is read for each message, so a restarted primary's new token is used.
  const std::u16string auth_code = Context.ConfigManager->GetServiceToken(vxESVC_KESP, 0, 0);
  if (!auth_code.empty()) parameters.push_back(u"authcode=" + auth_code);
  return parameters;
}

std::string SendToPrimaryInstance(TDaemonContext& Context, const std::u16string& Command,
                                  const std::vector<std::u16string>& ExtraParameters, int32_t& ResponseCode) {
  const std::string url = TvxNet::BuildUrl(Context.Settings.Get()->PrimaryUrl, Command,
                                           PrimaryMessageParameters(Context, ExtraParameters), vxENC_Mega);
  return TvxIndy::HTTPGet(vx::ansi_to_utf16(url), ResponseCode);
}
