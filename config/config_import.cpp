// TvxConfigManager: reading export files and ZIP archives of them into the
// store (see vx_config_manager.h).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_export_format.h"
#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "foundation/vx_version_tools.h"
#include "foundation/zip_limits.h"
#include "foundation/zip_names.h"
#include "foundation/zip_reader.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "runtime/vx_velmo.h"
#include "runtime/xml_document_tools.h"

namespace {

// Reads one export file, or each member of a ZIP archive, and writes its nodes and values into the
// configuration store. Import sets up a shared ImportContext, switches the manager's change
// tracking and user name for the run, and restores both at the end. For each file import_file
// checks the required release, then reads a whole Content element into a flat node list before
// import_node writes it node by node. A package is also recorded under the Details and Summary
// keys. Helpers report failure by throwing; Import catches this, keeps the text as the manager's
// message and raises it again.
constexpr char16_t kPackageDetails[] = u"/velmo/Classes/Packages/Details";
constexpr char16_t kPackageSummary[] = u"/velmo/Classes/Packages/Summary";
constexpr char16_t kCustomerHelp[] = u"/velmo/Classes/Help/Context/Customer";

using vx::is_script_node;

// A type name that GetVarTypeFromStr does not know yields varUnknown and so does not count as
// text.
bool is_text_type(const std::u16string& type) {
  const uint16_t code = TvxTypes::GetVarTypeFromStr(type, varUnknown);
  return code == varOleStr || code == varString || code == varUString || code == varUStrArg;
}

// The private folder that archive members are extracted into: made with
// mode 0700 below the temp folder, removed with everything in it when the
// import ends, whatever way it ends.
class ExtractFolder {
 public:
  ExtractFolder() {
    std::string pattern = vx::utf16_to_utf8(TvxFiles::GetTempPath()) + "vxkesp-import-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern holds the real folder
    // name only after this call.
    if (!mkdtemp(pattern.data())) throw Exception(vx::Status::FromErrno("mkdtemp", pattern).ToString());
    path_ = pattern;
  }
  ~ExtractFolder() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Ends in a slash, so a file name can be appended directly.
  std::u16string path() const { return vx::utf8_to_utf16(path_) + u"/"; }

 private:
  std::string path_;
};

// Every member of the archive, by its base name, into the folder; the
// names are checked before anything is written.
std::vector<std::u16string> extract_members(const std::u16string& archive, const ExtractFolder& folder) {
  vx::ZipReader zip(archive);
  std::vector<std::pair<std::string, std::string>> members;  // stored name, base name
  for (int64_t i = 0; i < zip.count(); ++i) {
    const std::string stored = zip.name(i);
    const std::vector<std::string> parts = vx::safe_zip_components(stored);
    // One refused name stops the whole archive. As this loop finishes before the writing loop
    // starts, no member has been extracted by then.
    if (!vx::is_valid_utf8(stored) || parts.empty())
      throw Exception(u"archive member name " + vx::utf8_to_utf16(stored) + u" refused");
    // A stored name such as "a/" has an empty last component and is skipped, while "a/b.xml" is
    // kept with the base name "b.xml".
    if (!parts.back().empty()) members.emplace_back(stored, parts.back());  // folder entries carry nothing
  }
  std::vector<std::u16string> files;
  // Declared outside the loop: the same variable goes to each extract call and is not reset per
  // member.
  uint64_t budget = vx::zip_limits().max_extracted_bytes;
  for (const auto& [stored, base] : members) {
    // Folders are flattened, so "a/x.xml" and "b/x.xml" both want the name "x.xml"; asking for a
    // free name keeps the second from colliding with the first.
    const std::u16string file =
        TvxFiles::GetFreeFileName(folder.path() + vx::utf8_to_utf16(base), 99999999, u"-", false, false);
    vx::ReplaceOptions options;
    // The extracted copies are temporary and go away with the folder, so they need not survive a
    // crash.
    options.durability = vx::Durability::none;
    options.no_replace = true;
    const vx::Status written = vx::replace_file(vx::utf16_to_utf8(file), zip.extract(stored, budget), options);
    if (!written.ok()) throw Exception(written.ToString());
    files.push_back(file);
  }
  return files;
}

}  // namespace

// Options and state of one Import call. The pointers refer to Import's own arguments, so a context
// must not outlive that call, and both must be set before import_file runs.
struct TvxConfigManager::ImportContext {
  std::u16string root_key;
  std::u16string* info_text = nullptr;
  const TProgressCallBackProc* callback = nullptr;
  bool overwrite = false;
  bool upload = false;
  bool only_node_callback = false;
  bool keep_user_content = false;
  bool ignore_release = false;
  // Set only for archives; it lets import_file delete its input, which is then an extracted copy
  // and not the caller's file.
  bool from_archive = false;
  Tv4PackageInformation info;
};

namespace {

// One node of a Content element as read: its stored key and its values.
struct ImportNode {
  std::u16string key;
  TProperties values;
};

// Reads a Content or Node element (key `key`) and its descendants into
// `nodes`, each node before its children.
void read_import_element(const vx::XmlNode& element, const std::u16string& key, TvxExportFormatVersion version,
                         std::u16string& info_text, std::vector<ImportNode>& nodes);

TProperty read_property(const vx::XmlNode& element, TvxExportFormatVersion version) {
  TProperty p;
  const std::u16string type_attr = TvxIXMLDocumentTools::GetAttribute(element, u"DataType", u"");
  std::u16string text = vx::element_text(element);
  const bool compressed =
      UpperCaseCopy(vx::trim_copy(TvxIXMLDocumentTools::GetAttribute(element, u"Compressed", u""))) == u"TRUE";
  // Format 1.2 keeps names and plain texts as ANSI characters that carry UTF-8, hence the extra
  // decoding. The type is trimmed and cut to 8 characters but keeps its case, and User and Changed
  // stay at their defaults.
  if (version == vxEFV_V1_2) {
    p.Name = vx::utf8_from_ansi_chars(TvxIXMLDocumentTools::GetAttribute(element, u"Name", u""));
    p.DataType = vx::trim_copy(type_attr).substr(0, 8);
    // A compressed text is the value exactly as it was stored.
    text = compressed ? vx::decode_export_text(text) : vx::restore_crlf(vx::utf8_from_ansi_chars(text));
    p.Value = TvxTypes::StrToVarExt(text, p.DataType);
    return p;
  }
  p.Name = TvxIXMLDocumentTools::GetAttribute(element, u"Name", u"");
  // Trimmed, upper-cased, then cut to 8 characters: " string " becomes "STRING". The comparison
  // with "BINARY" below relies on the upper case.
  p.DataType = UpperCaseCopy(vx::trim_copy(type_attr)).substr(0, 8);
  p.User = TvxIXMLDocumentTools::GetAttribute(element, u"User", u"");
  p.Changed = vx::read_export_date(TvxIXMLDocumentTools::GetAttribute(element, u"Date", u""));
  // Binary values are held as Base64 text. A compressed one is decoded, decompressed and encoded
  // again, so both forms end up as the same kind of text, and StrToVarExt is bypassed.
  if (p.DataType == u"BINARY") {
    if (compressed)
      text = vx::ansi_to_utf16(TvxBase64::StrToBase64(
          TvxStrings::DecompressString(TvxBase64::Base64ToStr(vx::utf16_to_ansi(text))), false));
    p.Value = Variant(text);
    return p;
  }
  if (compressed)
    text = vx::decode_export_text(text);
  else if (is_text_type(p.DataType))
    text = vx::restore_crlf(text);
  p.Value = TvxTypes::StrToVarExt(text, p.DataType);
  return p;
}

void read_import_element(const vx::XmlNode& element, const std::u16string& key, TvxExportFormatVersion version,
                         std::u16string& info_text, std::vector<ImportNode>& nodes) {
  // An index and not a reference, because the recursion below appends to the same vector and may
  // reallocate it. Properties that follow a child node still reach their own node this way.
  const size_t index = nodes.size();
  nodes.push_back({key, {}});
  for (vx::XmlNode child = element.first_child(); child; child = child.next_sibling()) {
    if (child.kind() != vx::XmlNodeKind::element) continue;
    const std::u16string name = vx::element_key(child);
    if (name == u"NODE") {
      // The key must already end in a slash: "/a/" with a child named "b" gives "/a/b/".
      read_import_element(child, key + TvxIXMLDocumentTools::GetAttribute(child, u"Name", u"") + u"/", version,
                          info_text, nodes);
    } else if (name == u"PROPERTY") {
      // Checked only when a property turns up, so an element holding nothing but nodes is accepted
      // with an unknown version.
      if (version == vxEFV_Unknown) throw Exception("unknown v4 import format version");
      nodes[index].values.push_back(read_property(child, version));
    } else if (name == u"INFO") {
      // A later INFO element replaces the text of an earlier one, also across the files of an
      // archive, as all of them share one string.
      info_text = vx::element_text(child);
    }
  }
}

}  // namespace

void TvxConfigManager::import_node(ImportContext& context, const std::u16string& key, const TProperties& values) {
  const std::u16string display = vx::convert_to_vis_key(key);
  const TProgressCallBackProc& callback = *context.callback;
  // The callback may be empty. It is called either once per node or once per value about to be
  // written, depending on only_node_callback.
  if (callback && context.only_node_callback) callback(display);
  // Runs before the check for empty values, so a node without any values is still passed to the
  // store.
  if (!SetConfigValue(key, u"", Variant())) throw Exception(message());
  if (values.empty()) return;
  const bool script = is_script_node(key);
  // Done before the values are written and whatever the overwrite setting, so that an Include from
  // an earlier state does not linger when the package brings none.
  if (script && context.info.IsPackage) DeleteConfigValue(key, u"Include", true);
  for (const TProperty& p : values) {
    // A Redirect in the file is ignored for script nodes; the store's own is not touched here.
    if (script && p.Name == u"Redirect") continue;
    // Without overwrite an existing value always wins. keep_user_content matters only with
    // overwrite, where it spares the values a user has changed.
    if (!context.overwrite) {
      if (ConfigValueExists(key, p.Name)) continue;
    } else if (context.keep_user_content && ConfigValueChangedByUser(key, p.Name)) {
      continue;
    }
    if (callback && !context.only_node_callback) callback(display + u"/" + p.Name);
    if (!SetConfigValue(key, p.Name, p.Value, p.DataType, p.User, p.Changed, true))
      throw Exception(message());
    const std::u16string text = TvxTypes::VarToStr(p.Value);
    // Mirrors a non-empty description into the customer help, under the node's display path.
    // Skipped values never get here, so their help entry stays as it was.
    if (p.Name == u"Description" && !text.empty()) SetConfigValue(kCustomerHelp, display + u"/", Variant(text));
  }
}

void TvxConfigManager::import_file(ImportContext& context, const std::u16string& file) {
  vx::XmlDocument document;
  vx::load_export_file(file, document);
  Tv4PackageInformation& info = context.info;
  GetPackageInformation(document, info);
  const TvxVersion product = TvxVelmo::GetProductTvxVersion();
  // Tested before anything of this file is written. Only an older product is refused; an equal
  // release passes.
  if (!context.ignore_release && TvxVersionTools::CompareVersions(product, info.ReleaseRequired) == vxVC_Older)
    throw Exception(u"importing this package requires release " + TvxVersionTools::GetVersionStr(info.ReleaseRequired) +
                    u" or higher!");
  std::u16string last_root;
  const vx::XmlNode root = document.document_element();
  for (vx::XmlNode content = root.first_child(); content; content = content.next_sibling()) {
    if (content.kind() != vx::XmlNodeKind::element || content.name() != u"Content") continue;
    last_root = vx::prepare_key(TvxIXMLDocumentTools::GetAttribute(content, u"RootNode", u""));
    // The caller's root applies only if it is given and the file names no package; then every
    // Content element goes to that one root. Otherwise each goes to its own RootNode.
    const std::u16string target = context.root_key.empty() || !info.Name.empty() ? last_root : context.root_key;
    // The whole element is read before anything of it is written.
    std::vector<ImportNode> nodes;
    read_import_element(content, target, info.FormatVersion, *context.info_text, nodes);
    for (const ImportNode& node : nodes) import_node(context, node.key, node.values);
  }
  if (info.IsPackage) {
    const std::u16string version = TvxVersionTools::GetVersionStr(info.Version);
    const std::u16string details = kPackageDetails + vx::convert_to_vis_key(info.Name) + u"/" + version;
    std::string bytes;
    // Must come before the deletion at the end of this method, since it reads the same file again.
    // The bytes are used only for an upload.
    if (!TvxFiles::LoadFileToString(file, bytes)) throw Exception(u"streaming file " + file + u" failed!");
    SetConfigValue(details, u"PackageName", Variant(info.Name));
    SetConfigValue(details, u"PackageVersion", Variant(version));
    SetConfigValue(details, u"PackageId", Variant(info.Id.text()));
    // With several Content elements, the root of the last one is recorded.
    SetConfigValue(details, u"RootNode", Variant(vx::convert_to_vis_key(last_root)));
    SetConfigValue(details, u"ImportDate", Variant::FromDate(Now()));
    if (context.upload)
      SetConfigValue(details, u"PackageData", Variant(vx::ansi_to_utf16(TvxBase64::StrToBase64(bytes, false))),
                     std::u16string(u"BINARY"));
    // Summary has one value per package name, so a later import replaces the version, while
    // Details has a separate key for each version.
    SetConfigValue(kPackageSummary, info.Name, Variant(version));
  }
  if (context.from_archive) TvxFiles::ForceDeleteFile(file);
}

bool TvxConfigManager::Import(const std::u16string& RootKey, const std::u16string& FileName,
                              std::u16string& InfoText, const TProgressCallBackProc& CallBack, bool Overwrite,
                              bool UploadPackageData, bool OnlyNodeCallback, bool KeepUserContent,
                              bool IgnoreReleaseWarning) {
  // A missing file returns false without raising an exception and leaves InfoText as it was.
  if (!TvxFiles::FileExists(FileName)) return false;
  ImportContext context;
  // An empty root stays empty, because import_file takes that as the sign to use the file's own
  // roots.
  context.root_key = RootKey.empty() ? RootKey : vx::prepare_key(RootKey);
  InfoText.clear();
  context.info_text = &InfoText;
  context.callback = &CallBack;
  context.overwrite = Overwrite;
  context.upload = UploadPackageData;
  context.only_node_callback = OnlyNodeCallback;
  context.keep_user_content = KeepUserContent;
  context.ignore_release = IgnoreReleaseWarning;
  // Saved here and put back after the try block, on success and failure alike.
  const bool track_changes = TrackChanges;
  const std::u16string user = Username;
  TrackChanges = true;
  Username.clear();
  bool result = false;
  try {
    // The extension is compared in lower case, so "A.ZIP" counts as an archive; any other file is
    // read as a single export file.
    if (LowerCaseCopy(vx::extract_file_ext(FileName)) != u".zip") {
      import_file(context, FileName);
    } else {
      // Lives inside the try block, so the folder is removed before the catch handler runs.
      const ExtractFolder folder;
      context.from_archive = true;
      // All members are extracted before the first is imported, then handled in archive order. A
      // failing file ends the loop, and the files after it are not imported.
      for (const std::u16string& file : extract_members(FileName, folder)) import_file(context, file);
    }
    set_message({});
    result = true;
  } catch (const std::exception& e) {
    set_message(error_text(e));
  }
  TrackChanges = track_changes;
  Username = user;
  // Comes after the two settings are restored, so an exception leaving here cannot skip that.
  if (!result) RaiseException(message());
  return result;
}
