// TvxConfigManager: writing a subtree to an export file or package (see
// vx_config_manager.h). The document is built in memory and replaces the
// target only when complete.
#include <map>
#include <set>
#include <string>

#include "config/config_export_format.h"
#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_date_time.h"
#include "foundation/vx_files.h"
#include "foundation/vx_md5.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "runtime/script_tools.h"

namespace {

// Export reads both nodes again at each call. The names of their values are paths as a user sees
// them: "/src/skip/" with a final slash leaves out a node with its subtree, "/src/secret" without
// one leaves out a single value.
constexpr char16_t kExclusions[] = u"/velmo/Classes/Behaviour/Export/Exclusions";
// A value named "/src/host" here replaces the type and value that go into the file; the stored
// value stays as it is.
constexpr char16_t kDefaults[] = u"/velmo/Classes/Behaviour/Export/Defaults";

using vx::is_script_node;

// The Property element of one value in the chosen format.
void add_property(vx::XmlNode& parent, const TProperty& p, bool format12, bool utf8, bool change_infos) {
  vx::XmlNode element = parent.append_element(u"Property");
  // The attribute gets the first eight characters of the type as stored; the trimmed upper-case
  // copy serves comparisons alone.
  const std::u16string type = p.DataType.substr(0, 8);
  const std::u16string upper_type = UpperCaseCopy(vx::trim_copy(type));
  // Format 1.2 writes no change information and has no binary form of its own: a BINARY value goes
  // out as the Base64 text it is stored as.
  if (format12) {
    std::u16string text;
    if (upper_type == u"DATE" || upper_type == u"TIME") {
      text = vx::utf8_to_utf16(TvxDateTime::DateTimeToTimeStampStr(TvxTypes::VarToDateTime(p.Value), false));
    } else {
      text = TvxTypes::VarToStrExt(p.Value);
    }
    element.set_attribute(u"Name", utf8 ? vx::utf8_as_ansi_chars(p.Name) : p.Name);
    element.set_attribute(u"DataType", type);
    // The test looks at the value itself, before its UTF-8 bytes are spread over characters. The
    // compressed form is Base64, plain ASCII, and needs no such spreading.
    if (!vx::export_text_is_plain(text)) {
      element.set_attribute(u"Compressed", u"true");
      element.set_text(vx::encode_export_text(text));
      return;
    }
    element.set_text(utf8 ? vx::utf8_as_ansi_chars(text) : text);
    return;
  }
  element.set_attribute(u"Name", p.Name);
  element.set_attribute(u"DataType", type);
  // User and Date go together: a value without a recorded user gets neither.
  if (change_infos && !p.User.empty()) {
    element.set_attribute(u"User", p.User);
    element.set_attribute(u"Date", vx::export_date_text(p.Changed));
  }
  const std::u16string text = TvxTypes::VarToStrExt(p.Value);
  // The stored text is Base64, so the bytes behind it are compressed, not the text: "QUJDREVGR0g="
  // is first decoded to the eight bytes ABCDEFGH.
  if (upper_type == u"BINARY") {
    // Leaving before Compressed is set gives an empty element that does not claim to hold
    // compressed data.
    if (text.empty()) return;
    const std::string bytes = TvxBase64::Base64ToStr(vx::utf16_to_ansi(text));
    element.set_attribute(u"Compressed", u"true");
    element.set_text(vx::ansi_to_utf16(TvxBase64::StrToBase64(TvxStrings::CompressString(bytes), false)));
    return;
  }
  // Characters XML 1.0 does not allow (control characters, U+FFFE, lone
  // surrogate halves) have no form in XML text that every parser reads:
  // such a value travels compressed.
  if (!vx::export_text_is_plain(text)) {
    element.set_attribute(u"Compressed", u"true");
    element.set_text(vx::encode_export_text(text));
    return;
  }
  element.set_text(text);
}

}  // namespace

// What stays the same for the whole recursion of one Export call. The two pointers borrow that
// call's arguments, so a context must not outlive it.
struct TvxConfigManager::ExportContext {
  bool sub_nodes = false;
  bool format12 = false;
  bool utf8 = true;
  bool change_infos = false;
  bool protect_scripts = false;
  std::string script_key;  // MD5 of the script password
  // Null means no filter; otherwise the same list of names applies at every depth.
  TStrings* valid = nullptr;
  const TProgressCallBackProc* callback = nullptr;
  std::set<std::u16string> exclusions;        // upper case
  std::map<std::u16string, TProperty> defaults;  // by upper-case name
};

// Writes one node and then, by recursion, its children. An empty name marks the export's root,
// whose values go straight into Content. Errors are thrown up to Export, which then never reaches
// the file replacement.
void TvxConfigManager::export_node(ExportContext& context, const std::u16string& key, const std::u16string& name,
                                   vx::XmlNode& parent) {
  const std::u16string display = vx::convert_to_vis_key(key);
  // "/src/skip" is looked up as "/SRC/SKIP/". Returning here, before the element exists and before
  // the recursion, is what drops the whole subtree.
  if (context.exclusions.count(UpperCaseCopy(display + u"/"))) return;
  if (*context.callback) (*context.callback)(display);
  vx::XmlNode element = parent;
  if (!name.empty()) {
    element = parent.append_element(u"Node");
    element.set_attribute(u"Name", name);
  }
  // Tells a reader that values may be missing from this element; Content gets the mark too.
  if (context.valid) element.set_attribute(u"Complete", u"false");

  TProperties values;
  if (!GetNodeProperties(key, values, true, false, false, u"", "", false, true, false))
    throw Exception(message());
  // is_script_node expects the stored form of a key, without the leading slash.
  const bool script = is_script_node(vx::prepare_key(key));
  if (script) {
    for (const char16_t* dropped : {u"ScriptBackup", u"LockDate", u"LockUser", u"Markers"})
      DeletePropertyValueByName(dropped, values);
    const std::u16string text = TvxTypes::VarToStr(GetPropertyValueByName(u"Script", Variant(u""), values, false));
    const bool secured = TvxTypes::VarToBoolean(GetPropertyValueByName(u"Secured", Variant(false), values, false));
    // A script already secured goes out as stored; locking it again would wrap the locked text a
    // second time. The changes touch the local list, not the database.
    if (context.protect_scripts && !text.empty() && !secured) {
      const std::string locked = TvxScriptTools::LockScript(vx::utf16_to_utf8(text), context.script_key);
      SetPropertyValueByName(u"Script", Variant(vx::ansi_to_utf16(locked)), values);
      SetPropertyValueByName(u"Secured", Variant(true), values);
    }
  }
  for (TProperty& p : values) {
    if (context.valid && context.valid->IndexOf(p.Name) < 0) continue;
    const std::u16string path = UpperCaseCopy(display + u"/" + p.Name);
    if (context.exclusions.count(path)) continue;
    if (UpperCaseCopy(display).starts_with(u"/VELMO/SCRIPTS") && p.Name == u"Redirect") continue;
    // Only the type and value are replaced, so name, user and date remain the stored ones. A
    // default for a value the node does not have adds nothing.
    const auto replacement = context.defaults.find(path);
    if (replacement != context.defaults.end()) {
      p.DataType = replacement->second.DataType;
      p.Value = replacement->second.Value;
    }
    add_property(element, p, context.format12, context.utf8, context.change_infos);
  }
  if (!context.sub_nodes) return;
  TConfigNodes children;
  if (!GetChildNodes(key, children, true)) throw Exception(message());
  for (const TConfigNode& child : children) export_node(context, child.Key, child.Name, element);
}

// Collects the settings and both lists, builds or extends the document in memory, then replaces
// the file in one step.
bool TvxConfigManager::Export(const std::u16string& RootKey, const std::u16string& FileName, bool SubNodes,
                              bool AsPackage, const std::u16string& PackageName,
                              const std::u16string& PackageVersion, const std::u16string& InfoText,
                              bool OverwritePackage, TCharEncodeType Encoding, const TProgressCallBackProc& CallBack,
                              TStrings* ValidProperties, TvxPackageDescriptionType InfoTextType,
                              bool PWProtectScripts, const std::string& ScriptPassword, bool IncludeChangeInfos,
                              const std::u16string& ReleaseRequired, TvxExportFormatVersion FormatVersion) {
  try {
    const std::u16string root_key = vx::prepare_key(RootKey);
    // Id and date are fixed once because the same texts go into the attributes and into the digest
    // over them.
    const std::u16string package_id = TvxTools::CreateId().text();
    const std::u16string package_date = vx::export_date_text(Now());

    ExportContext context;
    context.sub_nodes = SubNodes;
    context.format12 = FormatVersion == vxEFV_V1_2;
    context.utf8 = Encoding == vxCE_UTF8;
    context.change_infos = IncludeChangeInfos;
    context.protect_scripts = PWProtectScripts;
    if (PWProtectScripts) context.script_key = TvxMD5::GetMD5FromString(ScriptPassword);
    context.valid = ValidProperties;
    context.callback = &CallBack;
    TProperties list;
    // A list that cannot be read ends the export; going on would write values that were to be left
    // out or replaced.
    if (!GetNodeProperties(kExclusions, list, false, false, true, u"", "", false, true, false))
      throw Exception("error loading export exclusions");
    for (const TProperty& p : list) context.exclusions.insert(UpperCaseCopy(p.Name));
    if (!GetNodeProperties(kDefaults, list, true, false, true, u"", "", false, true, false))
      throw Exception("error loading export defaults");
    for (const TProperty& p : list) context.defaults[UpperCaseCopy(p.Name)] = p;

    // The extension is exchanged whatever it was: "pkg.txt" is written as "pkg.xml".
    const std::u16string ext = vx::extract_file_ext(FileName);
    const std::u16string file = FileName.substr(0, FileName.size() - ext.size()) + u".xml";
    TvxFiles::CreatePath(vx::extract_file_path(file), true);
    const bool exists = TvxFiles::FileExists(file);
    // An existing package without OverwritePackage is the one case where the old file is loaded
    // and extended.
    const bool replace = exists && (!AsPackage || OverwritePackage);
    // The old file stays until the new one is complete; one that another
    // process is writing is not replaced.
    if (replace && TvxFiles::FileIsInUse(file)) throw Exception(u"file " + file + u" is in use");

    vx::XmlDocument document;
    vx::XmlNode root;
    // The loaded header stays untouched, so this call's package name, version and info text are
    // not used.
    if (exists && !replace) {
      vx::load_export_file(file, document);
      root = document.document_element();
      if (!root) throw Exception(u"file " + file + u" has no document element");
    } else {
      root = document.node().append_element(u"v4Document");
      root.set_attribute(u"FormatVersion", FormatVersion == vxEFV_V1_2   ? u"1.2"
                                           : FormatVersion == vxEFV_V1_3 ? u"1.3"
                                           : FormatVersion == vxEFV_V1_4 ? u"1.4"
                                                                         : u"1.5");
      root.set_attribute(u"Type", AsPackage ? u"Package" : u"Default");
      if (AsPackage) {
        root.set_attribute(u"PackageName", PackageName);
        root.set_attribute(u"PackageVersion", PackageVersion);
        root.set_attribute(u"PackageDate", package_date);
        root.set_attribute(u"PackageId", package_id);
        // The digest covers these four texts, not the info text, the required release or the
        // contents.
        root.set_attribute(u"Hash", vx::package_digest(PackageName, PackageVersion, package_id, package_date));
        root.set_attribute(u"ReleaseRequired", ReleaseRequired);
      }
      if (!InfoText.empty()) {
        vx::XmlNode info = root.append_element(u"Info");
        info.set_attribute(u"Contains", GetPackageDescriptionTypeStr(InfoTextType));
        info.set_text(InfoText);
      }
    }
    // Set for a loaded document as well, since this call's encoding decides how the whole file is
    // saved.
    document.set_declaration(u"1.0", context.utf8 ? u"UTF-8" : u"UTF-16");

    vx::XmlNode content = root.append_element(u"Content");
    content.set_attribute(u"RootNode", vx::convert_to_vis_key(root_key));
    export_node(context, root_key, u"", content);

    vx::ReplaceOptions options;
    options.durability = vx::Durability::file;
    options.new_file_mode = true;
    const vx::Status written = vx::replace_file(vx::utf16_to_utf8(file),
                                                context.utf8 ? document.save_utf8() : document.save_utf16le(), options);
    if (!written.ok()) throw Exception(written.ToString());
    set_message({});
    return true;
  } catch (const std::exception& e) {
    // The message is set first, so it is there for the caller whether RaiseException throws or
    // false is returned.
    set_message(error_text(e));
    RaiseException(message());
    return false;
  }
}
