// TvxConfigManager: the service registry below the main server's node
// (publishing an instance, ready states, URL and token look-ups) and the
// publication of permission objects (see vx_config_manager.h).
#include <unistd.h>

#include <string_view>

#include "config/config_internal.h"
#include "config/vx_config_manager.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "foundation/case_copy.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_velmo.h"

namespace {

// This path has no closing slash, so code that appends an entry name adds one. kPermissionObjects
// ends with a slash and takes the object name directly.
constexpr char16_t kServices[] = u"/velmo/Software/velmo mosrel daemon/Services";
constexpr char16_t kPermissionObjects[] = u"/velmo/Permissions/Objects/";

using vx::config_internal::number;

}  // namespace

// Accepts both kinds of slash, so a Windows path works on Linux too. Lower-casing comes before the
// suffix test, so .EXE is cut as well: C:\velmo\VxKespSrv.EXE gives vxkespsrv. A file called just
// .exe keeps its name, as the stem would be empty.
std::u16string TvxConfigManager::ProgramStem(const std::u16string& Path) {
  const size_t slash = Path.find_last_of(u"\\/");
  std::u16string name = LowerCaseCopy(slash == std::u16string::npos ? Path : Path.substr(slash + 1));
  if (name.size() > 4 && std::u16string_view(name).substr(name.size() - 4) == u".exe") name.resize(name.size() - 4);
  return name;
}

bool TvxConfigManager::service_entries(TConfigNodes& Entries) {
  Entries.clear();
  return GetChildNodes(kServices, Entries, true);
}

std::u16string TvxConfigManager::service_entry_stem(const TConfigNode& Entry) {
  return ProgramStem(
      GetConfigValue(std::u16string(kServices) + u"/" + Entry.Name, u"ServicePath", Variant(u""), false).to_string());
}

bool TvxConfigManager::ssl_flag() {
  return GetConfigValue(u"/velmo/Software/Basics/HTTP/SSL", u"Active", Variant(false), false).to_bool();
}

// Writes the instance's data below every service entry that either names this program in
// ServicePath or fits by port. The result tells whether an entry matched, not whether each single
// write succeeded.
bool TvxConfigManager::PublishInstanceToken(const TIdType& Token, int32_t InstanceId, int32_t InstancePort) {
  const bool ssl = ssl_flag();
  const bool manual =
      GetConfigValue(u"/velmo/Software/Basics/Common", u"ManualServiceUrlConfig", Variant(false), false).to_bool();
  const int32_t cluster_node = TvxVelmo::GetClusterNode();
  const std::u16string own = ProgramStem(TvxTools::GetModuleFileName());
  TConfigNodes entries;
  if (!service_entries(entries)) return false;
  bool written = false;
  for (const TConfigNode& entry : entries) {
    const std::u16string entry_path = std::u16string(kServices) + u"/" + entry.Name;
    if (service_entry_stem(entry) != own) {
      const int32_t root_port = GetConfigValue(entry_path, u"RootPort", Variant(int32_t{0}), false).to_int32();
      // An entry for another program still matches when its root port plus the instance number
      // gives the port: 5000 and instance 2 fit 5002. The sum is taken in 64 bits, so it cannot
      // overflow.
      if (int64_t{root_port} + InstanceId != InstancePort) continue;
    }
    const std::u16string path = TvxVelmo::GetV4ClusterNodeServicePath(entry.Name, cluster_node, InstanceId);
    // The token stays readable here for the peers; it never goes to a log.
    SetConfigValue(path, u"InstanceToken", Variant(Token.text()));
    SetConfigValue(path, u"InstanceHandle", Variant(static_cast<uint32_t>(::getpid())));
    // Without a port there is no address to publish, and with manual configuration the stored port
    // and URL must stay as they were entered. Token and handle are written in both cases.
    if (InstancePort > 0 && !manual) {
      const std::string url = TvxNet::BuildUrl(ssl, TvxTools::GetComputerNameEx(3), InstancePort, u"", {}, vxENC_None);
      SetConfigValue(path, u"InstancePort", Variant(InstancePort));
      // Each byte of the URL becomes one UTF-16 unit, which is right for ASCII text only.
      SetConfigValue(path, u"InstanceUrl", Variant(std::u16string(url.begin(), url.end())));
    }
    written = true;
  }
  return written;
}

// Marks only the first entry of this program and returns. Further entries of the same program, and
// those that PublishInstanceToken reached by port, keep their state.
bool TvxConfigManager::PublishReadyState(int32_t InstanceId) {
  const std::u16string own = ProgramStem(TvxTools::GetModuleFileName());
  TConfigNodes entries;
  if (!service_entries(entries)) return false;
  for (const TConfigNode& entry : entries) {
    if (service_entry_stem(entry) != own) continue;
    SetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(entry.Name, TvxVelmo::GetClusterNode(), InstanceId),
                   u"InstanceReady", Variant(true));
    return true;
  }
  return false;
}

// Calls Visit with the path of each instance that the active service entries list for the cluster
// node. With Reset, the entry of node 0 is first rebuilt from the service's own settings.
void TvxConfigManager::walk_cluster_instances(int32_t ClusterNode, bool Reset,
                                              const std::function<void(const std::u16string&)>& Visit) {
  TConfigNodes entries;
  if (!service_entries(entries)) return;
  for (const TConfigNode& entry : entries) {
    const std::u16string entry_path = std::u16string(kServices) + u"/" + entry.Name + u"/";
    if (!GetConfigValue(entry_path, u"Active", Variant(false), false).to_bool()) continue;
    // This must come before the reads below, which take NodeId and Instances from the same place.
    // A service without an Instances value counts as one instance.
    if (Reset && ClusterNode == 0) {
      SetConfigValue(entry_path + u"Cluster/Node 0", u"NodeId", Variant(int32_t{0}));
      SetConfigValue(entry_path + u"Cluster/Node 0", u"Instances",
                     Variant(GetConfigValue(entry_path, u"Instances", Variant(int32_t{1}), false).to_int32()));
    }
    const std::u16string base = entry_path + u"Cluster/Node " + number(ClusterNode) + u"/";
    const int32_t node_id = GetConfigValue(base, u"NodeId", Variant(int32_t{0}), false).to_int32();
    // A service with no entry for this cluster node gives 0 here, so nothing is visited for it.
    const int32_t instances = GetConfigValue(base, u"Instances", Variant(int32_t{0}), false).to_int32();
    // A cluster node counts as active unless its flag says otherwise, whereas a service entry
    // without the flag is skipped above.
    if (!GetConfigValue(TvxVelmo::GetV4ClusterNodePath(node_id), u"Active", Variant(true), false).to_bool()) continue;
    // Instances count from 0 on the primary node's entry, from 1 elsewhere.
    const int32_t first = node_id == 0 ? 0 : 1;
    // Two instances are 0 and 1 for node id 0, but 1 and 2 for node id 2.
    for (int32_t i = first; i < first + instances; ++i) Visit(base + u"Instance " + number(i));
  }
}

bool TvxConfigManager::ResetReadyStates(int32_t ClusterNode) {
  walk_cluster_instances(ClusterNode, true, [this](const std::u16string& path) {
    SetConfigValue(path, u"InstanceReady", Variant(false));
  });
  return true;
}

// Counts the instances that have published a token but are not ready yet. An instance without a
// token has not announced itself and is not waited for, so the token has to be published before
// the ready state.
int32_t TvxConfigManager::CheckReadyStates(int32_t ClusterNode) {
  int32_t waiting = 0;
  walk_cluster_instances(ClusterNode, false, [&](const std::u16string& path) {
    // This return leaves only the visit of this one instance; the walk goes on.
    if (GetConfigValue(path, u"InstanceReady", Variant(false), false).to_bool()) return;
    if (!GetConfigValue(path, u"InstanceToken", Variant(u""), false).to_string().empty()) ++waiting;
  });
  return waiting;
}

std::u16string TvxConfigManager::registered_instance_value(TvxMosrelService Service, int32_t ClusterNode,
                                                           int32_t InstanceId, const std::u16string& Name) {
  const std::u16string program = TvxTypes::GetMosrelServiceStr(Service);
  TConfigNodes entries;
  // An entry without ServicePath has an empty stem. An unknown service must therefore stop here,
  // or its empty program name would match such an entry.
  if (program.empty() || !service_entries(entries)) return {};
  for (const TConfigNode& entry : entries) {
    // The stem is in lower case, so the program name must be too.
    if (service_entry_stem(entry) != program) continue;
    return GetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(entry.Name, ClusterNode, InstanceId), Name,
                          Variant(u""), false)
        .to_string();
  }
  return {};
}

std::u16string TvxConfigManager::GetServiceUrl(TvxMosrelService Service, int32_t ClusterNode, int32_t InstanceId) {
  // The main server's URL belongs to the cluster node and not to an instance, so InstanceId plays
  // no part. It is returned as stored, without the suffix step used for the other services.
  if (Service == vxESVC_MOSREL)
    return GetConfigValue(TvxVelmo::GetV4ClusterNodePath(ClusterNode), u"InstanceUrl",
                          Variant(u"http://localhost:4040"), false)
        .to_string();
  std::u16string url =
      TvxNet::CheckRootUrlSuffix(registered_instance_value(Service, ClusterNode, InstanceId, u"InstanceUrl"));
  const int32_t port = TvxVelmo::GetDefaultServicePort(Service);
  // The default is the same for every instance, as InstanceId is not added to the port. A service
  // with neither a registered URL nor a default port yields an empty string.
  if (url.empty() && port > 0) url = (ssl_flag() ? u"https://localhost:" : u"http://localhost:") + number(port) + u"/";
  return url;
}

std::u16string TvxConfigManager::GetServiceToken(TvxMosrelService Service, int32_t ClusterNode, int32_t InstanceId) {
  if (Service == vxESVC_MOSREL)
    return GetConfigValue(TvxVelmo::GetV4ClusterNodePath(ClusterNode), u"InstanceToken", Variant(u""), true)
        .to_string();
  return registered_instance_value(Service, ClusterNode, InstanceId, u"InstanceToken");
}

bool TvxConfigManager::RegisterServiceToChangeEvent(const std::u16string& ChangeEvent,
                                                    const std::u16string& InstanceToken) {
  try {
    const std::string url =
        TvxNet::BuildUrl(GetServiceUrl(vxESVC_MOSREL, 0, 0), u"vxRegisterToChangeEvent",
                         {u"InstanceToken=" + InstanceToken, u"EventFlag=" + ChangeEvent}, vxENC_Mega);
    int32_t code = 0;
    TvxIndy::HTTPGet(vx::ansi_to_utf16(url), code);
    // Another success code such as 204 also gives false, and it leaves Message unchanged.
    return code == 200;
  } catch (const std::exception& error) {
    // The error goes into Message without passing through fail, so the caller gets false here.
    set_message(vx::utf8_to_utf16(error.what()));
    return false;
  }
}

// Makes the published tree follow the source: nodes without an active source are removed first,
// then the active ones are written. In this order a child that went away with its inactive parent
// is written again if it is active itself.
bool TvxConfigManager::PublishPermissionObjects(const std::u16string& SourcePath,
                                                const std::u16string& PermissionObject, bool SingleInstance,
                                                bool CheckActiveState) {
  const std::u16string target = kPermissionObjects + PermissionObject;
  TConfigNodes sources;
  TConfigNodes published;
  // Both lists are read before anything changes, so a failed read returns with the published tree
  // untouched.
  if (!GetRecursiveChildNodes(SourcePath, sources, true, true, false) ||
      !GetRecursiveChildNodes(target, published, true, true, false))
    return false;
  auto source_path = [&](const TConfigNode& node) { return SourcePath + u"/" + node.RelKey; };
  // A node without the flag counts as active. Only the node's own flag is read, not that of its
  // parents.
  auto active = [&](const TConfigNode& node) {
    return !CheckActiveState || GetConfigValue(source_path(node), u"Active", Variant(true), false).to_bool();
  };
  bool ok = true;
  for (const TConfigNode& node : published) {
    bool present = false;
    for (const TConfigNode& source : sources) {
      if (source.RelKey != node.RelKey) continue;
      present = active(source);
      break;
    }
    if (present) continue;
    const std::u16string path = target + u"/" + node.RelKey;
    // A node that a session holds stays until the session lets it go.
    if (!vx::trim_copy(GetConfigValue(path, u"SessionToken", Variant(u""), false).to_string()).empty()) continue;
    // An ancestor removed before took this node with it.
    if (NodeExists(path, false) && !DeleteConfigTree(path)) ok = false;
  }
  for (const TConfigNode& source : sources) {
    if (!active(source)) continue;
    const std::u16string from = source_path(source);
    // The source's own value wins, and the argument applies only where the source has none.
    const bool single = GetConfigValue(from, u"SingleInstance", Variant(SingleInstance), false).to_bool();
    const std::u16string roles = GetConfigValue(from, u"Roles", Variant(u""), false).to_string();
    const std::u16string to = target + u"/" + source.RelKey;
    // The call stands to the left of ok, so it runs even after an earlier failure; the other way
    // round, one failure would skip all later writes.
    ok = SetConfigValue(to, u"Roles", Variant(roles)) && ok;
    ok = SetConfigValue(to, u"SingleInstance", Variant(single)) && ok;
  }
  return ok;
}
