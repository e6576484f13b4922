// TvxConfigTools: the XML text form of the list (writer, reader, change
// protection, files).
#include "foundation/vx_base64.h"
#include "foundation/vx_md5.h"
#include "platform/text/trim.h"
#include "foundation/vx_conversion.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_types.h"
#include "foundation/case_copy.h"
#include "platform/text/code_unit_utf8.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "runtime/config_tools.h"
#include "runtime/key_ring.h"
#include "runtime/xml_document_tools.h"
#include "runtime/xml_tools.h"

namespace {

// A reference is followed first, so a variant that points to a text counts as a text. Wide and
// 8-bit kinds both count, because text_of can turn either into UTF-16.
bool is_text_kind(const Variant& v) {
  uint16_t code = v.deref().VarType();
  return code == varOleStr || code == varUString || code == varUStrArg || code == varString || code == varStrArg;
}

// The text of a value of a text kind; 8-bit text through the ANSI code page.
std::u16string text_of(const Variant& v) {
  const Variant& d = v.deref();
  if (const std::string* ansi = d.ansi_text()) return vx::ansi_to_utf16(*ansi);
  if (const std::u16string* text = d.text()) return *text;
  return TvxTypes::VarToStr(d);
}

// The bytes of a binary value: its 8-bit text, a byte array, or its text.
std::string bytes_of(const Variant& v) {
  const Variant& d = v.deref();
  if (const std::string* ansi = d.ansi_text()) return *ansi;
  if (const std::string* bytes = d.bytes()) return *bytes;
  return vx::utf16_to_ansi(TvxTypes::VarToStr(d));
}

// Compression is decided first, then Binary, then the text kinds, so Enhanced only changes how
// values such as numbers are written. The compressed form does not pass through PrepareString,
// which is why it keeps control characters that the plain form turns into blanks.
std::u16string element_text(const TvxConfigPart& part, bool compress, bool enhanced) {
  if (compress) {
    // A value that is not binary is packed as its UTF-8 text, so the number 1433 becomes the
    // packed form of "1433" and the payload carries no type.
    std::string raw = part.Binary ? bytes_of(part.Value) : vx::utf16_units_to_utf8(TvxTypes::VarToStr(part.Value));
    return vx::ansi_to_utf16(TvxBase64::StrToBase64(TvxStrings::CompressString(raw), true));
  }
  if (part.Binary) return vx::ansi_to_utf16(TvxBase64::StrToBase64(bytes_of(part.Value), true));
  if (is_text_kind(part.Value)) return TvxXMLTools::PrepareString(text_of(part.Value), false, false);
  if (enhanced) return TvxTools::PrepareXMLStringW(TvxTypes::VarToStrExt(part.Value), false);
  return vx::xml_variant_text(part.Value);
}

// The element name of one segment of a parameter's path: its own element
// name (trimmed), or for a segment of blanks and control characters alone,
// which trims to nothing, one "_" for each of them (as in the element name
// of the whole path).
std::u16string segment_element_name(const std::u16string& segment) {
  std::u16string name = TvxConfigTools::GetElementName(segment);
  return name.empty() ? std::u16string(segment.size(), u'_') : name;
}

// The element of one parameter, made below the root (shared containers for
// the leading segments of a path).
vx::XmlNode element_for(vx::XmlNode root, const std::vector<std::u16string>& segments, bool by_attribute,
                        const std::u16string& default_name) {
  // BuiltConfigString refuses a slash in attribute mode before it gets here, so the one segment is
  // the whole name. It goes into Name, where the rules for element names do not apply.
  if (segments.size() == 1 && by_attribute) {
    vx::XmlNode e = root.append_element(default_name);
    e.set_attribute(u"Name", segments[0]);
    return e;
  }
  // The Name attribute is written only where the element name differs from the prepared parameter
  // name: "Server" needs none, while "2nd Name" becomes _2nd_Name with Name="2nd Name". The reader
  // falls back to the element name when the attribute is missing.
  auto needs_name = [](const std::u16string& segment, const std::u16string& element_name) {
    return element_name != TvxConfigTools::PrepareParamName(segment);
  };
  if (segments.size() == 1) {
    std::u16string name = TvxConfigTools::GetElementName(segments[0]);
    vx::XmlNode e = root.append_element(name);
    if (needs_name(segments[0], name)) e.set_attribute(u"Name", segments[0]);
    return e;
  }
  vx::XmlNode current = root;
  for (const std::u16string& segment : segments) {
    std::u16string name = segment_element_name(segment);
    // A container made for an earlier parameter is reused, so "Options/Timeout" and
    // "Options/Retries" end up below one Options element.
    vx::XmlNode child = current.first_element(name);
    if (!child) {
      child = current.append_element(name);
      if (needs_name(segment, name)) child.set_attribute(u"Name", segment);
    }
    current = child;
  }
  return current;
}

// The text of an element: its first text child, else the empty text.
std::u16string first_text(const vx::XmlNode& element) {
  // Only direct children are looked at, so a path container without text of its own gives the
  // empty text even when its child elements have some.
  for (vx::XmlNode c = element.first_child(); c; c = c.next_sibling())
    if (c.kind() == vx::XmlNodeKind::text || c.kind() == vx::XmlNodeKind::cdata) return c.value();
  return std::u16string();
}

// Turns "1\n2" into "1\r\n2". One CR LF anywhere makes the whole text pass unchanged, so an
// existing carriage return is never doubled.
std::u16string with_crlf(const std::u16string& text) {
  if (text.find(u'\n') == std::u16string::npos || text.find(u"\r\n") != std::u16string::npos) return text;
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

std::u16string what_of(const std::exception& e) { return vx::utf8_to_utf16(e.what()); }

// The first inactive slot at or after `from`, every slot before it being
// taken, grown as GetFreeConfigPart grows the list; `from` moves to it. A
// list filled in order is so searched once, not once for every slot.
int32_t next_free_config_slot(TvxConfigList& list, size_t& from) {
  // After a resize the search goes on at the first new slot, which must be inactive for the loop
  // to end. The resize can move the parts, so a caller must take its references into the list
  // again. `from` stays on the slot returned; the caller has to mark that slot Active, or the next
  // call returns it again.
  for (;;) {
    for (; from < list.size(); ++from)
      if (!list[from].Active) return static_cast<int32_t>(from);
    list.resize(list.empty() ? 100 : list.size() * 2);
  }
}

}  // namespace

// The position in the table is cast to the enum, so both must keep the same order: "1.3" is at
// index 3 and gives vxFV_13. The match is exact, and "2.0 " with its trailing blank is unknown.
// The reader treats an unknown version like the newest ones, with full paths and attributes.
TvxCfgFormatVersion TvxConfigTools::GetConfigFormatVersion(const std::u16string& FStr) {
  static const std::u16string kTexts[] = {u"1.0", u"1.1", u"1.2", u"1.3", u"1.4", u"1.5",
                                          u"1.6", u"1.7", u"1.8", u"2.0", u"2.1"};
  for (size_t i = 0; i < std::size(kTexts); ++i)
    if (FStr == kTexts[i]) return static_cast<TvxCfgFormatVersion>(i);
  return vxFV_Unknown;
}

// Works from the list, not from the XML text. Name, value text and attributes are joined in list
// order, so the order of the parameters counts as well as their contents.
std::string TvxConfigTools::config_hash(const TvxConfigList& CfgList) {
  std::u16string text;
  for (const TvxConfigPart& part : CfgList) {
    // Skipping spare slots makes the hash independent of the list's size, so the reader can
    // compute it before the list is trimmed.
    if (!part.Active) continue;
    text += part.Param;
    text += TvxTools::PrepareXMLStringW(TvxTypes::VarToStrExt(part.Value), false);
    for (const TvxAttribute& a : part.Attributes) {
      text += a.Name;
      text += TvxTypes::VarToStr(a.Value);
    }
  }
  // The salt comes from the current key ring, so writer and reader agree only when their rings
  // hold the same one.
  text += vx::utf8_to_utf16(vx::key_ring()->change_protection_salt);
  return TvxMD5::GetMD5FromString(vx::utf16_units_to_utf8(text));
}

// Builds the whole document in memory and returns it as UTF-8. Message is emptied on success; on
// failure it takes the reason and the exception still reaches the caller.
std::string TvxConfigTools::BuiltConfigString(TvxConfigList& CfgList, const std::u16string& ConfigType,
                                              bool Compress, bool Enhanced, bool NodeNameByAttrib) {
  try {
    // A path needs nested elements, while the attribute form writes one flat element for a
    // parameter. The check comes before anything is built, and inactive slots do not trigger it.
    if (NodeNameByAttrib) {
      for (const TvxConfigPart& part : CfgList)
        if (part.Active && part.Param.find(u'/') != std::u16string::npos)
          throw Exception("node paths and nodenamebyattribute is not supported");
    }
    vx::XmlDocument doc;
    doc.set_declaration(u"1.0", u"UTF-8");
    vx::XmlNode root = doc.node().append_element(ConfigType);
    root.set_attribute(u"FormatVersion", u"2.0");
    root.set_attribute(u"Compressed", Compress ? u"true" : u"false");
    root.set_attribute(u"Encoding", Compress ? u"Base64" : u"none");
    if (ChangeProtection) root.set_attribute(u"Hash", vx::ansi_to_utf16(config_hash(CfgList)));

    for (const TvxConfigPart& part : CfgList) {
      if (!part.Active) continue;
      std::vector<std::u16string> segments = SplitParamPath(part.Param);
      if (segments.empty()) continue;
      vx::XmlNode e = element_for(root, segments, NodeNameByAttrib, DefaultNodeName);
      // BINARY is written even without Enhanced, because the reader has no other sign that the
      // Base64 text stands for bytes.
      if (part.Binary)
        e.set_attribute(u"Type", u"BINARY");
      else if (Enhanced)
        e.set_attribute(u"Type", TvxTypes::GetVarTypeStr(part.Value.VarType()));
      e.set_text(element_text(part, Compress, Enhanced));
      for (const TvxAttribute& a : part.Attributes) {
        // Text attributes get the same cleaning as plain text values; other kinds are handed over
        // as variants.
        if (is_text_kind(a.Value))
          e.set_attribute(a.Name, TvxXMLTools::PrepareString(text_of(a.Value), false, false));
        else
          e.set_variant_attribute(a.Name, a.Value);
      }
    }
    std::string xml = doc.save_utf8();
    Message.clear();
    return xml;
  } catch (const std::exception& e) {
    Message = what_of(e);
    throw;
  }
}

std::string TvxConfigTools::BuiltConfigString(const std::u16string& ConfigType, bool Compress, bool Enhanced,
                                              bool NodeNameByAttrib) {
  return BuiltConfigString(ConfigList, ConfigType, Compress, Enhanced, NodeNameByAttrib);
}

// Walks the elements depth first and gives each one a slot before its children, so a container
// comes ahead of its contents: Options, then Options/Timeout. `next_free` is shared by the whole
// recursion, and `path` carries the names of the parents, each followed by a slash.
void TvxConfigTools::parse_config_nodes(TvxConfigList& CfgList, size_t& next_free, const vx::XmlNode& element,
                                        const std::u16string& path, TvxCfgFormatVersion version, bool compressed) {
  for (vx::XmlNode child = element.first_child(); child; child = child.next_sibling()) {
    if (child.kind() != vx::XmlNodeKind::element) continue;
    int32_t id = next_free_config_slot(CfgList, next_free);
    TvxConfigPart& slot = CfgList[static_cast<size_t>(id)];
    slot.Active = true;

    const std::u16string element_name = child.name();
    std::u16string name_attribute;
    bool has_name = child.attribute(u"Name", name_attribute);
    const std::u16string& own = has_name && !name_attribute.empty() ? name_attribute : element_name;
    std::u16string name;
    // Up to 1.3 the element name alone counts, in 1.4 and 1.5 the Name attribute comes first, and
    // later versions add the path. Timeout inside Options is thus "Timeout" in 1.5 and
    // "Options/Timeout" in 2.0.
    if (version <= vxFV_13)
      name = element_name;
    else if (version <= vxFV_15)
      name = own;
    else
      name = path + own;
    // The key has to be taken before the next line moves the name away.
    slot.SORTL = GetParamKey(name);
    slot.Param = std::move(name);

    std::u16string type;
    child.attribute(u"Type", type);
    slot.Binary = UpperCaseCopy(type) == u"BINARY";
    Variant value;
    if (compressed) {
      // A container of a path has no text: nothing to decompress.
      std::string packed = TvxBase64::Base64ToStr(vx::utf16_to_ansi(first_text(child)));
      std::string bytes = packed.empty() ? std::string() : TvxStrings::DecompressString(packed);
      value = slot.Binary ? Variant(std::move(bytes)) : Variant(vx::utf8_units_to_utf16(bytes));
    } else if (slot.Binary) {
      value = Variant(TvxBase64::Base64ToStr(vx::utf16_to_ansi(first_text(child))));
    } else {
      // varOleStr is the fallback, so an element without a Type is read as text.
      uint16_t kind = TvxTypes::GetVarTypeFromStr(UpperCaseCopy(vx::trim_copy(type)), varOleStr);
      const Variant node_value = TvxIXMLDocumentTools::GetNodeValue(child);
      const std::u16string* node_text = node_value.text();
      std::u16string text = with_crlf(node_text ? *node_text : TvxTypes::VarToStr(node_value));
      // A text stays the text read (as StrToVarExt makes it), without a copy.
      value = kind == varOleStr || kind == varUString ? Variant(std::move(text)) : TvxTypes::StrToVarExt(text, kind);
    }
    // The slot may have moved when the list grew; take it again.
    TvxConfigPart& part = CfgList[static_cast<size_t>(id)];
    part.Value = std::move(value);
    // Versions up to 1.2 drop the attributes. Name and Type are left out in later ones too, since
    // they describe the parameter and were used above.
    if (version > vxFV_12) {
      std::vector<vx::XmlNode::Attribute> attributes = child.attributes();
      part.Attributes.reserve(attributes.size());
      for (vx::XmlNode::Attribute& a : attributes)
        if (a.name != u"Name" && a.name != u"Type")
          part.Attributes.push_back({std::move(a.name), Variant(std::move(a.value))});
    }
    // A text child also counts as a child here; the nested call then finds no element and adds
    // nothing.
    if (child.has_children())
      parse_config_nodes(CfgList, next_free, child, path + (has_name ? name_attribute : element_name) + u"/", version,
                         compressed);
  }
}

// The list is emptied first. Blank text is a success that leaves Root and Message as they were.
// Other failures set Message and either return false or, with RaiseExceptions, go on to the
// caller.
bool TvxConfigTools::ParseConfigString(TvxConfigList& CfgList, std::string& Config, std::u16string& Root,
                                       bool RaiseExceptions) {
  CfgList.clear();
  if (vx::trim_view(Config).empty()) return true;
  bool parsed = false;
  try {
    vx::XmlDocument doc;
    std::string error;
    if (!doc.load(Config, error)) throw Exception(error);
    parsed = true;
    vx::XmlNode root = doc.document_element();
    if (!root) throw Exception("no document element");
    Root = root.name();
    std::u16string version_text, compressed_text;
    root.attribute(u"FormatVersion", version_text);
    TvxCfgFormatVersion version = GetConfigFormatVersion(version_text);
    bool compressed = root.attribute(u"Compressed", compressed_text) && TvxConversion::StrToBool(compressed_text);

    // Counts the root's direct children, texts included, to size the list up front. Nested
    // elements are not counted, so a document with paths may still make it grow.
    int32_t children = 0;
    for (vx::XmlNode c = root.first_child(); c; c = c.next_sibling()) ++children;
    InitList(CfgList, children);
    size_t next_free = 0;
    parse_config_nodes(CfgList, next_free, root, std::u16string(), version, compressed);

    if (ChangeProtection) {
      std::u16string stored;
      root.attribute(u"Hash", stored);
      // An MD5 hash is 32 hex digits, so only that many characters are compared. A missing or
      // blank hash fails as well, so deleting the attribute does not get a changed document
      // through.
      stored = stored.substr(0, 32);
      if (vx::trim_view(stored).empty() || stored != vx::ansi_to_utf16(config_hash(CfgList)))
        throw Exception("change protection hash mismatch");
    }
    TrimConfigList(CfgList);
    Message.clear();
    return true;
  } catch (const std::exception& e) {
    // Text that is not well-formed fails before any slot exists. Once the text is parsed, the list
    // may have spare slots that need removing even though the read failed.
    if (parsed) TrimConfigList(CfgList);
    Message = what_of(e);
    if (RaiseExceptions) throw;
    return false;
  }
}

// RootNodeName is set after a false result too, but not when an exception leaves the call.
bool TvxConfigTools::ParseConfigString(std::string& Config, std::u16string& Root, bool RaiseExceptions) {
  bool ok = ParseConfigString(ConfigList, Config, Root, RaiseExceptions);
  RootNodeName = Root;
  return ok;
}

bool TvxConfigTools::ParseConfigString(std::string& Config) {
  return ParseConfigString(ConfigList, Config, RootNodeName, false);
}

// False means that the file could not be written; a failure to build the text arrives as an
// exception. Attribute mode is off, so paths can be saved.
bool TvxConfigTools::SaveConfig(const std::u16string& FileName, const std::u16string& ConfigType, bool Compress,
                                bool Enhanced) {
  std::string data = BuiltConfigString(ConfigList, ConfigType, Compress, Enhanced, false);
  return TvxFiles::SaveStringToFile(FileName, data, false, false, "");
}

// A file that cannot be read returns before parsing, so the list and Message keep what they held.
bool TvxConfigTools::LoadConfig(const std::u16string& FileName) {
  std::string data;
  if (!TvxFiles::LoadFileToString(FileName, data)) return false;
  return ParseConfigString(ConfigList, data, RootNodeName, false);
}
