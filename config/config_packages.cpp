// TvxConfigManager: the header of export files and packages, their node
// lists and the text forms of format versions and description kinds (see
// vx_config_manager.h).
#include <string>

#include "config/config_export_format.h"
#include "config/vx_config_manager.h"
#include "foundation/case_copy.h"
#include "foundation/vx_files.h"
#include "foundation/vx_version_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/trim.h"
#include "platform/xml/xml_document.h"
#include "runtime/xml_document_tools.h"

namespace {

using Tools = TvxIXMLDocumentTools;

std::u16string attribute(const vx::XmlNode& node, const char16_t* name, const std::u16string& fallback = {}) {
  return Tools::GetAttribute(node, name, fallback);
}

// Complete is true without the attribute and when it reads true.
bool complete(const vx::XmlNode& element) {
  // Only the word FALSE, in any letter case and with blanks around it, makes a node incomplete;
  // any other text counts as complete.
  return UpperCaseCopy(vx::trim_copy(attribute(element, u"Complete", u"true"))) != u"FALSE";
}

// Appends the element and then its NODE children depth first, so a parent stands before its
// descendants in the list. Child keys are made by adding the name and a slash, so the key passed
// in has to end with a slash: "r/c2/" with a child "d" gives "r/c2/d/".
void add_package_nodes(const vx::XmlNode& element, const std::u16string& key, bool root, bool IncludeProperties,
                       TvxPackageNodes& nodes) {
  // The entry is addressed by index because the recursive calls append to the same vector, which
  // may move its elements and would leave a reference dangling.
  const size_t index = nodes.size();
  nodes.push_back(TvxPackageNode{key, complete(element), root, false, {}});
  for (vx::XmlNode child = element.first_child(); child; child = child.next_sibling()) {
    if (child.kind() != vx::XmlNodeKind::element) continue;
    const std::u16string name = vx::element_key(child);
    if (name == u"NODE") {
      nodes[index].HasSubNodes = true;
      add_package_nodes(child, key + attribute(child, u"Name") + u"/", false, IncludeProperties, nodes);
    } else if (name == u"PROPERTY" && IncludeProperties) {
      nodes[index].Properties.push_back(vx::utf8_from_ansi_chars(attribute(child, u"Name")));
    }
  }
}

}  // namespace

// The text must match exactly; anything else, an empty text included, gives vxEFV_Unknown and no
// error.
TvxExportFormatVersion TvxConfigManager::GetExportFormatVersion(const std::u16string& Version) {
  if (Version == u"1.2") return vxEFV_V1_2;
  if (Version == u"1.3") return vxEFV_V1_3;
  if (Version == u"1.4") return vxEFV_V1_4;
  if (Version == u"1.5") return vxEFV_V1_5;
  return vxEFV_Unknown;
}

std::u16string TvxConfigManager::GetExportFormatVersionStr(TvxExportFormatVersion Version) {
  switch (Version) {
    case vxEFV_V1_2: return u"1.2";
    case vxEFV_V1_3: return u"1.3";
    case vxEFV_V1_4: return u"1.4";
    case vxEFV_V1_5: return u"1.5";
    default: return u"Unknown";
  }
}

TvxPackageDescriptionType TvxConfigManager::GetPackageDescriptionType(const std::u16string& DType) {
  const std::u16string upper = UpperCaseCopy(DType);
  if (upper == u"PLAINTEXT") return vxPDT_PlainText;
  if (upper == u"MARKDOWN") return vxPDT_MarkDown;
  if (upper == u"RICHTEXT") return vxPDT_RichText;
  return vxPDT_Unknown;
}

// An unknown kind gives an empty text, which GetPackageDescriptionType reads back as unknown.
std::u16string TvxConfigManager::GetPackageDescriptionTypeStr(TvxPackageDescriptionType DType) {
  switch (DType) {
    case vxPDT_PlainText: return u"PlainText";
    case vxPDT_MarkDown: return u"MarkDown";
    case vxPDT_RichText: return u"RichText";
    default: return u"";
  }
}

// Reads the header from the attributes of the root element and its Info child. The fields are
// filled before the hash is compared, so after a mismatch Info already holds the data of the
// refused file. FileName and the node list are left to the callers.
void TvxConfigManager::GetPackageInformation(vx::XmlDocument& XMLDocument, Tv4PackageInformation& Info) {
  const vx::XmlNode root = XMLDocument.document_element();
  if (!root || root.name() != u"v4Document") {
    set_message(u"Unknown XML filetype!");
    RaiseException(message());
    return;
  }
  Info.FormatVersion = GetExportFormatVersion(attribute(root, u"FormatVersion"));
  Info.IsPackage = UpperCaseCopy(attribute(root, u"Type")) == u"PACKAGE";
  // Only emptied here; GetPackageDetails adds the nodes after this call, so the order of the two
  // matters.
  Info.NodeList.clear();
  Info.Name = attribute(root, u"PackageName");
  Info.Id = TIdType(attribute(root, u"PackageId"));
  Info.Hash = TIdType(attribute(root, u"Hash"));
  Info.Date = vx::read_export_date(attribute(root, u"PackageDate"));
  const vx::XmlNode info = root.first_element(u"Info");
  Info.Description = info ? vx::element_text(info) : std::u16string();
  // The description counts as MarkDown both without an Info element and without its Contains
  // attribute.
  Info.DescriptionType = GetPackageDescriptionType(info ? attribute(info, u"Contains", u"MarkDown") : u"MarkDown");
  // The version text is kept as it was read because the digest below is taken over that text, not
  // over the parsed version.
  const std::u16string version = attribute(root, u"PackageVersion");
  Info.Version = TvxVersionTools::GetVersionFromStr(version);
  Info.ReleaseRequired = TvxVersionTools::GetVersionFromStr(attribute(root, u"ReleaseRequired"));
  const std::u16string hash = Info.Hash.text();
  // Compared only for a package with a non-blank hash. The date goes into the digest after being
  // read and written out again, so export_date_text has to reproduce the exporter's text or an
  // intact package is refused.
  if (Info.IsPackage && !vx::trim_copy(hash).empty() &&
      hash != vx::package_digest(Info.Name, version, Info.Id.text(), vx::export_date_text(Info.Date))) {
    set_message(u"Package hash mismatch (" + hash + u")!");
    RaiseException(message());
    return;
  }
  Info.Description = vx::restore_crlf(Info.Description);
}

// A missing file is no error: the call returns with Info untouched. FileName is set only once the
// header has been accepted.
void TvxConfigManager::GetPackageInformation(const std::u16string& FileName, Tv4PackageInformation& Info) {
  try {
    if (!TvxFiles::FileExists(FileName)) return;
    vx::XmlDocument document;
    vx::load_export_file(FileName, document);
    GetPackageInformation(document, Info);
    Info.FileName = FileName;
  } catch (const std::exception& e) {
    set_message(error_text(e));
    RaiseException(message());
  }
}

// Reads the header first and then walks the Content elements directly below the root, each of
// which starts a tree of its own in NodeList. A missing file gives a default record, so an empty
// FileName in the result tells the caller that nothing was read.
Tv4PackageInformation TvxConfigManager::GetPackageDetails(const std::u16string& FileName, bool IncludeProperties) {
  Tv4PackageInformation info;
  try {
    if (!TvxFiles::FileExists(FileName)) return info;
    vx::XmlDocument document;
    vx::load_export_file(FileName, document);
    GetPackageInformation(document, info);
    info.FileName = FileName;
    const vx::XmlNode root = document.document_element();
    for (vx::XmlNode content = root.first_child(); content; content = content.next_sibling())
      if (content.kind() == vx::XmlNodeKind::element && content.name() == u"Content")
        add_package_nodes(content, vx::prepare_key(attribute(content, u"RootNode")), true, IncludeProperties,
                          info.NodeList);
    // Removes the message of an earlier call, so that after success none is left behind.
    set_message({});
  } catch (const std::exception& e) {
    set_message(error_text(e));
    RaiseException(message());
  }
  return info;
}

// The true result does not show that a file was found: a missing one also returns true, with the
// values of a default record. Value names are loaded with the nodes.
bool TvxConfigManager::GetPackageDetails(const std::u16string& FileName, bool& IsPackage, std::u16string& InfoText,
                                         std::u16string& InfoTextType, std::u16string& PackageName,
                                         std::u16string& PackageVersion, std::u16string& PackageId,
                                         TvxPackageNodes& NodeList) {
  const Tv4PackageInformation info = GetPackageDetails(FileName, true);
  IsPackage = info.IsPackage;
  InfoText = info.Description;
  InfoTextType = GetPackageDescriptionTypeStr(info.DescriptionType);
  PackageName = info.Name;
  PackageVersion = TvxVersionTools::GetVersionStr(info.Version);
  PackageId = info.Id.text();
  NodeList = info.NodeList;
  return true;
}
