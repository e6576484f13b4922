// TvxConfigManager: a node's values and a node list as config strings, the
// segments of a key, the namespace test and value backups (see
// vx_config_manager.h).
#include <string>

#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"

namespace {

// No closing slash here: CreateBackup appends the result of convert_to_vis_key, which brings its
// own leading one, so key "node" is backed up below /velmo/Classes/Backups/node.
constexpr char16_t kBackups[] = u"/velmo/Classes/Backups";

// Upper case, without a leading slash, to match a prepared key after UpperCaseCopy. The closing
// slash keeps velmo/ResourcesX from passing as velmo/Resources.
constexpr const char16_t* kNameSpaceRoots[] = {
    u"VELMO/RESOURCES/",          u"VELMO/SCRIPTS/ADDINS/",     u"VELMO/SCRIPTS/AUTOMATION/",
    u"VELMO/SCRIPTS/COMPONENTS/", u"VELMO/SCRIPTS/FIELDS/",     u"VELMO/SCRIPTS/INCLUDES/",
    u"VELMO/SCRIPTS/AMBREL/",     u"VELMO/SCRIPTS/PROCESS/",    u"VELMO/SCRIPTS/RECOGNITION/",
    u"VELMO/SCRIPTS/REMOTEQUERY/", u"VELMO/SCRIPTS/DREVA/",
};

}  // namespace

std::string TvxConfigManager::GetNodeXML(const std::u16string& Key) {
  TProperties values;
  if (!GetNodeProperties(Key, values, true, false, false, u"", "", false, true, false)) return {};
  try {
    TvxConfigTools tools;
    tools.AllowMultiParams = false;
    for (const TProperty& p : values) tools.AddConfigParam(p.Name, p.Value, false, false);
    return tools.BuiltConfigString(u"vxConfig", false, true, false);
  } catch (const std::exception& e) {
    set_message(error_text(e));
    return {};
  }
}

std::string TvxConfigManager::GetNodesXML(const std::u16string& Key, bool Recursive, bool RelativeNames,
                                          bool JustNames) {
  TConfigNodes nodes;
  const bool listed = Recursive ? GetRecursiveChildNodes(Key, nodes, true, true, false)
                                : GetChildNodes(Key, nodes, false);
  // A failed listing still gives a vxNodes string, just without parameters, the same as for a node
  // without children.
  if (!listed) nodes.clear();
  try {
    TvxConfigTools tools;
    // The entries share the parameter name Node, so repeated names have to be allowed.
    tools.AllowMultiParams = true;
    // For node d below n/c2 the entry is n/c2/d/ by default, c2/d with RelativeNames and d with
    // JustNames as well. JustNames alone has no effect.
    for (const TConfigNode& node : nodes)
      tools.AddConfigParam(u"Node", Variant(!RelativeNames ? node.Key : JustNames ? node.Name : node.RelKey), false,
                           false);
    return tools.BuiltConfigString(u"vxNodes", false, true, false);
  } catch (const std::exception& e) {
    set_message(error_text(e));
    return {};
  }
}

// Nothing is written unless the whole string parses. Values of Key that the string does not name
// stay, since nothing is deleted first.
bool TvxConfigManager::SaveNodeXML(const std::u16string& Key, std::string& XML) {
  TvxConfigTools tools;
  if (!tools.ParseConfigString(XML)) return false;
  for (const TvxConfigPart& part : tools.ConfigList)
    if (part.Active) SetConfigValue(Key, part.Param, part.Value);
  return true;
}

bool TvxConfigManager::GetNodeParts(const std::u16string& Key, TStrings& NodeParts) {
  const std::u16string stored = vx::prepare_key(Key);
  NodeParts.Clear();
  // Relies on the closing slash of a prepared key: velmo/Software/ gives velmo, then Software, and
  // from reaches the size, 15. Without that slash find would return npos, and npos + 1 would
  // restart the loop at 0.
  for (size_t from = 0; from < stored.size();) {
    const size_t slash = stored.find(u'/', from);
    NodeParts.Add(stored.substr(from, slash - from));
    from = slash + 1;
  }
  return true;
}

std::u16string TvxConfigManager::GetTopNodeName(const std::u16string& Key) {
  const std::u16string stored = vx::prepare_key(Key);
  if (stored.empty()) return {};
  // The search starts left of the closing slash, so it finds the one before the last segment. For
  // velmo/Scripts/Process/ that is index 13, and the 7 units from 14 on are Process.
  const size_t before = stored.rfind(u'/', stored.size() - 2);
  return stored.substr(before == std::u16string::npos ? 0 : before + 1,
                       stored.size() - 1 - (before == std::u16string::npos ? 0 : before + 1));
}

std::u16string TvxConfigManager::GetShortPath(const std::u16string& Path, int32_t MaxLen) {
  if (static_cast<int64_t>(Path.size()) <= MaxLen) return Path;
  const std::u16string top = GetTopNodeName(Path);
  // The 4 is the length of ".../". With MaxLen 20 and last segment Deep, room is 12: "/velmo/" (7)
  // fits, adding "Software/" (16) does not, giving /velmo/.../Deep. Room may be negative; then no
  // prefix is kept and the result can exceed MaxLen.
  const int64_t room = int64_t{MaxLen} - static_cast<int64_t>(top.size()) - 4;
  std::u16string prefix;
  std::u16string rest = Path;
  for (size_t slash = rest.find(u'/');
       slash != std::u16string::npos && static_cast<int64_t>(slash + 1 + prefix.size()) < room;
       slash = rest.find(u'/')) {
    prefix += rest.substr(0, slash + 1);
    rest.erase(0, slash + 1);
  }
  return prefix + u".../" + top;
}

bool TvxConfigManager::IsNameSpaceNode(const std::u16string& Key) {
  const std::u16string upper = UpperCaseCopy(vx::prepare_key(Key));
  for (const char16_t* root : kNameSpaceRoots)
    if (upper.rfind(root, 0) == 0) return true;
  return false;
}

bool TvxConfigManager::CreateBackup(const std::u16string& Key, const std::vector<std::u16string>& Properties,
                                    const std::u16string& Comment, int32_t MaxBackups, bool Persistent) {
  const std::u16string folder = kBackups + vx::convert_to_vis_key(Key);
  // Pruning comes before the new backup is written, so MaxBackups counts the older ones only. A
  // negative value skips it.
  if (MaxBackups >= 0) {
    TConfigNodes backups;
    GetChildNodes(folder, backups, false);
    if (backups.size() > static_cast<size_t>(MaxBackups)) {
      size_t surplus = backups.size() - static_cast<size_t>(MaxBackups);
      // The listing is ordered by name and the names end in a time stamp, so the walk meets the
      // oldest first. Persistent backups count towards the surplus but are passed over, so it may
      // end with surplus left.
      for (const TConfigNode& backup : backups) {
        if (surplus == 0) break;
        if (TvxTypes::VarToBoolean(GetConfigValue(backup.Key, u"Persistent", Variant(false), false))) continue;
        DeleteConfigTree(backup.Key);
        --surplus;
      }
    }
  }
  const std::u16string target = folder + u"/Backup_" + TvxDateTime::CreateTimeStampStr();
  // A key without "/" would be taken as a node id by the value reads.
  const std::u16string source = u"/" + vx::prepare_key(Key);
  for (const std::u16string& name : Properties)
    if (ConfigValueExists(source, name))
      SetConfigValue(target, name, GetConfigValue(source, name, Variant(), false), false);
  const Variant changed = GetConfigValue(source, u"ChangeDate", Variant(), false);
  SetConfigValue(target, u"User", Variant(TvxTools::GetUserNameEx(8)));
  // Date tells the age of the saved state, taken from the source's ChangeDate if it has one;
  // CreationDate is the time of the backup itself.
  SetConfigValue(target, u"Date", TvxTypes::VarIsInitial(changed) ? Variant::FromDate(Now()) : changed);
  SetConfigValue(target, u"CreationDate", Variant::FromDate(Now()));
  if (Persistent) SetConfigValue(target, u"Persistent", Variant(true));
  if (!Comment.empty()) SetConfigValue(target, u"Comment", Variant(Comment));
  return true;
}
