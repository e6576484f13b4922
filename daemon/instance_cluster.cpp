// The primary's instance table: registration of secondaries and the
// trigger sent to them after a filling of the process queue.
#include "daemon/instance_cluster.h"

#include <exception>
#include <mutex>
#include <vector>

#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "daemon/cluster_messages.h"
#include "daemon/daemon_context.h"
#include "daemon/daemon_internal.h"
#include "daemon/daemon_log.h"
#include "daemon/exception_text.h"
#include "daemon/process_queue.h"
#include "daemon/token_mask.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_console_tools.h"

namespace {

using vx::daemon_internal::log_line;
using vx::daemon_internal::number;

// One secondary to trigger: its slot and what the message needs.
struct TriggerTarget {
  // Index into Context.Instances, kept beside the copy so that a failed trigger can switch off the
  // table entry itself and not just this copy.
  size_t slot = 0;
  TInstance instance;
};

// The active secondaries, copied under ProcessQueueLock: the messages go
// out without it.
std::vector<TriggerTarget> active_instances(TDaemonContext& context) {
  std::vector<TriggerTarget> targets;
  std::lock_guard<TDaemonLock> guard(context.ProcessQueueLock);
  for (size_t slot = 0; slot < context.Instances.size(); ++slot)
    if (context.Instances[slot].Active) targets.push_back({slot, context.Instances[slot]});
  return targets;
}

// Sends "vxtrigger" to one secondary; raises on any answer but 200.
void send_trigger(const std::u16string& root_url, const TInstance& instance) {
  const std::string url = TvxNet::BuildUrl(
      root_url, u"vxtrigger", {u"authcode=" + vx::ansi_to_utf16(instance.InstanceToken), u"application=vxkespsrv"},
      vxENC_Mega);
  int32_t code = 0;
  TvxIndy::HTTPGet(vx::ansi_to_utf16(url), code);
  // The raise is how a refusal reaches TriggerRegisteredInstances, which then takes the secondary
  // out of the active set.
  if (code != 200) throw Exception(u"server instance returns http code " + number(code));
}

}  // namespace

// A secondary is identified by address and id together, so registering again with a new port or
// token updates its old slot, even an inactive one. The lock is held throughout, so search and
// update are one step for other holders of ProcessQueueLock.
bool RegisterInstance(TDaemonContext& Context, int32_t InstanceId, int32_t Port, const std::string& Token,
                      const std::string& Address) {
  std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
  TInstances& instances = Context.Instances;
  // The table size stands for "not found", since no valid index can equal it.
  size_t slot = instances.size();
  for (size_t i = 0; i < instances.size(); ++i)
    if (instances[i].InstanceIP == Address && instances[i].InstanceId == InstanceId) {
      slot = i;
      break;
    }
  const bool known = slot < instances.size();
  if (!known) {
    // A newcomer takes the first inactive slot, overwriting what was there. With slots active,
    // inactive, active it gets slot 1; with all three active the table grows and it gets slot 3.
    slot = 0;
    while (slot < instances.size() && instances[slot].Active) ++slot;
    if (slot == instances.size()) instances.emplace_back();
  }
  // Taken only after the table may have grown, because emplace_back can move the elements and
  // leave an earlier reference dangling.
  TInstance& instance = instances[slot];
  // Must run before Active is set below: a secondary that is already active and registers again is
  // refreshed without another log line.
  if (!known || !instance.Active)
    log_line(Context, vxLog_Success,
             u"server instance successfully registered on slot " + number(static_cast<int64_t>(slot)) + u" with id " +
                 number(InstanceId) + u", token " + MaskedToken(Token) + u" and port " + number(Port) + u")",
             vx::ansi_to_utf16(Address));
  instance.InstanceId = InstanceId;
  instance.InstanceToken = Token;
  instance.InstancePort = Port;
  instance.InstanceIP = Address;
  instance.Active = true;
  return true;
}

void TriggerRegisteredInstances(TDaemonContext& Context) {
  // More than one active slot, or one in distributor mode.
  const int32_t active = ActiveQueueEntryCount(Context);
  // With a count of 0 nothing is sent, with 1 only in distributor mode, with 2 or more in either
  // mode.
  if (active < 1 || (active == 1 && !Context.Settings.Get()->DistributorMode)) return;
  const bool https = OwnServerUsesTls(Context);
  for (const TriggerTarget& target : active_instances(Context)) {
    const TInstance& instance = target.instance;
    const std::u16string root_url = InstanceRootUrl(https, instance.InstanceIP, instance.InstancePort);
    log_line(Context, vxLog_Debug,
             u"trigger daemon on " + std::u16string(https ? u"https://" : u"http://") +
                 vx::ansi_to_utf16(instance.InstanceIP) + u":" + number(instance.InstancePort));
    // The try sits inside the loop, so one failing secondary does not keep the rest from being
    // triggered.
    try {
      send_trigger(root_url, instance);
    } catch (const std::exception& e) {
      log_line(Context, vxLog_Note,
               u"deactivating server instance " + number(instance.InstanceId) + u" on host " +
                   vx::ansi_to_utf16(instance.InstanceIP) + u" (" + ExceptionMessage(e) + u")");
      // The instance comes back with its next registration or job request.
      std::lock_guard<TDaemonLock> guard(Context.ProcessQueueLock);
      // The entry is only flagged, not erased, so the slot numbers of the targets still to come
      // stay right; RegisterInstance may hand the slot out again.
      Context.Instances[target.slot].Active = false;
    }
  }
}
