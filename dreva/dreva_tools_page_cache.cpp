// The page cache: compiled pages and their font table as one XML file per
// document, in a folder named by the first two characters of its id.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_files.h"
#include "foundation/vx_types.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_element.h"

namespace {

// Ids become folder and file names: only ASCII letters, digits, "-" and
// "_" keep the file inside the cache folder.
bool is_cache_safe_id(std::u16string_view id) {
  // An empty id would otherwise pass the loop and give a file called ".xml" directly under the
  // cache folder.
  if (id.empty()) return false;
  for (char16_t c : id) {
    // The ranges are compared by hand, so letters outside ASCII are refused too. A dot or a slash
    // fails as well, which rules out "../x".
    const bool letter_or_digit = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    if (!letter_or_digit && c != u'-' && c != u'_') return false;
  }
  return true;
}

// Writes the saved document to the cache file in blocks. Page texts end
// their lines with CR LF; a parser turns a raw CR LF into LF, so every CR
// goes out as a character reference and reads back as it was (the document
// is written without indentation: a raw CR can only stand in a text).
class CacheFileOutput : public vx::XmlOutput {
 public:
  // The descriptor is borrowed: this class writes to it but doesn't close it. The 64 bytes over a
  // full block leave room for small pieces, because append adds first and tests the size
  // afterwards.
  explicit CacheFileOutput(int fd) : fd_(fd) { block_.reserve(kBlock + 64); }

  void write(std::string_view piece) override {
    // "a\r\nb" goes out as "a", "&#13;" and "\nb". Only the CR is looked for, so it makes no
    // difference if a CR LF pair is split over two calls.
    for (size_t cr = piece.find('\r'); cr != std::string_view::npos; cr = piece.find('\r')) {
      append(piece.substr(0, cr));
      append("&#13;");
      piece.remove_prefix(cr + 1);
    }
    append(piece);
  }

  // The rest of the block written; the first failure of any write.
  vx::Status finish() {
    // Must be called after the last write. There is no destructor that flushes, so without this
    // call the bytes still in the block would not reach the file.
    flush();
    return status_;
  }

 private:
  static constexpr size_t kBlock = 256 * 1024;

  void append(std::string_view bytes) {
    block_.append(bytes);
    if (block_.size() >= kBlock) flush();
  }
  void flush() {
    // After a failed write nothing more is written and the first error is kept. The block is still
    // emptied, so it doesn't grow while the document goes on saving.
    if (status_ && !block_.empty()) status_ = vx::write_all(fd_, block_);
    block_.clear();
  }

  int fd_;
  std::string block_;
  vx::Status status_;
};

// The text has a fixed number of decimals: 97.3 becomes "97.30". Digits beyond that are not kept
// in the cache.
std::u16string fixed_text(double value) { return TvxTypes::VarToStrExt(Variant(value)); }
std::u16string cache_int_text(int64_t value) { return vx::utf8_to_utf16(std::to_string(value)); }

template <class T>
std::u16string member_name(T value) {
  return vx::utf8_to_utf16(TvxTypes::EnumToStr(value, false, false));
}

// The member named `name`, or `fallback` for a name that names none.
template <class T>
T member_of_name(const std::u16string& name, const std::u16string& prefix, T fallback) {
  // A name may come back as a number outside the enumeration, so the value is tested against the
  // member count. The cast to size_t turns a negative value into a huge one, which fails the same
  // test.
  const T value = TvxTypes::StrToEnumDef<T>(name, fallback, prefix);
  return static_cast<size_t>(value) < vx::enum_member_count<T>() ? value : fallback;
}

// A real kept to single precision, as the cache stores it.
double single_of(const std::u16string& text) {
  // The detour through float is visible to callers: a stored "0.10" comes back as the double value
  // of 0.1f, not as 0.1. Comparisons with a loaded value have to allow for that.
  return static_cast<double>(static_cast<float>(TvxTypes::VarToFloat(TvxTypes::StrToVarExt(text, varSingle))));
}

// `present` tells a missing attribute from an empty one; both give an empty text.
std::u16string attribute_of(const vx::XmlElement& element, std::u16string_view name, bool& present) {
  std::u16string value;
  present = element.attribute(name, value);
  return value;
}
std::u16string attribute_of(const vx::XmlElement& element, std::u16string_view name) {
  bool present = false;
  return attribute_of(element, name, present);
}

// The attributes of a cached "Zone" element in one pass, in the order the
// writer puts them; a missing one reads as the empty text.
class CachedZoneAttributes {
 public:
  // The order is shared with kNames below, and each value is also the bit number in present_. A
  // new attribute has to go to the same place in both lists, before kCount.
  enum Name { kArea, kLine, kConfidence, kFont, kSize, kType, kSubType, kVarType, kDataType, kUserDataType, kCount };

  void read(const vx::XmlElement& zone) {
    static constexpr std::string_view kNames[kCount] = {"Area",    "Line",    "Confidence", "Font",     "Size",
                                                        "Type",    "SubType", "VarType",    "DataType", "UserDataType"};
    // The views own no text, so the storage behind them must stay alive until text() has copied
    // what is needed. Reading the next zone replaces both the views and the bits.
    present_ = zone.attributes_utf8(kNames, values_);
  }
  // Bit n stands for enumerator n: kFont is 3, so its presence is (present_ >> 3) & 1. text() asks
  // here first and so doesn't touch a view for a missing attribute.
  bool present(Name name) const { return (present_ >> name) & 1u; }
  std::u16string text(Name name) const { return present(name) ? vx::utf8_to_utf16(values_[name]) : std::u16string(); }

 private:
  std::string_view values_[kCount];
  uint32_t present_ = 0;
};

// Each element is new and takes each attribute once: they are appended.
void write_page(TvxDrevaTools& tools, vx::XmlElement& root, const TvxDrevaPage& page, size_t index) {
  vx::XmlElement element = root.append_child(u"Page");
  // The reader doesn't use this number; pages come back in the order of their elements.
  element.add_attribute(u"Id", cache_int_text(static_cast<int64_t>(index)));
  // The unit is a constant on both sides: read_page sets vxRU_Twips without looking at this
  // attribute. Width and height are written as they are, with no conversion.
  element.add_attribute(u"Unit", u"Twips");
  element.add_attribute(u"Width", cache_int_text(page.PageWidth));
  element.add_attribute(u"Height", cache_int_text(page.PageHeight));
  element.add_attribute(u"Language", page.Language);
  element.add_attribute(u"LanguageConfidence", fixed_text(page.LangConfidence));

  vx::XmlElement table = element.append_child(u"Table");
  table.add_attribute(u"HeaderZone", vx::utf8_to_utf16(TvxTypes::RectToStr(page.Table.HeaderZone)));
  vx::XmlElement columns = table.append_child(u"Columns");
  for (const TvxDrevaColumn& column : page.Table.Columns) {
    // Only the name and the header rectangle of a column are kept; its ColumnZone is empty after
    // loading.
    vx::XmlElement c = columns.append_child(u"Column");
    c.add_attribute(u"Name", column.Name);
    c.add_attribute(u"HeaderZone", vx::utf8_to_utf16(TvxTypes::RectToStr(column.ColumnHeaderZone)));
  }

  element.append_child(u"Text").set_text(page.PageContent);

  vx::XmlElement zones = element.append_child(u"Zones");
  for (const TvxDrevaZone& zone : page.Zones) {
    vx::XmlElement z = zones.append_child(u"Zone");
    z.add_attribute(u"Area", tools.GetDrevaZoneStr(zone.Rect));
    // Line numbers above 32767 are written as negative ones, and the reader's cast to uint16_t
    // restores them: 40000 goes out as -25536 and comes back as 40000.
    z.add_attribute(u"Line", cache_int_text(static_cast<int16_t>(zone.Line)));
    z.add_attribute(u"Confidence", fixed_text(zone.Confidence));
    // Every index but 0 is written, so a zone without a font (-1) stays
    // apart from one with the first font; a missing "Font" reads as 0.
    if (zone.Font != 0) z.add_attribute(u"Font", cache_int_text(zone.Font));
    z.add_attribute(u"Size", fixed_text(zone.Size));
    // A missing "Type" reads as Object, so that type needs no attribute. The sub type is left out
    // with it and is therefore lost for an Object zone.
    if (zone.ZoneType != vxRZT_Object) {
      z.add_attribute(u"Type", tools.GetDrevaZoneTypeStr(zone.ZoneType));
      z.add_attribute(u"SubType", vx::ansi_to_utf16(zone.SubType));
    }
    // The element text alone doesn't say whether "42" was a number or a string. The reader needs
    // this type to rebuild the value.
    z.add_attribute(u"VarType", TvxTypes::GetVarTypeStr(TvxTypes::GetVarType(zone.Value)));
    z.add_attribute(u"DataType", member_name(zone.DataType));
    if (zone.DataType == TvxElementSubDataType::vxDT_Userdefined) z.add_attribute(u"UserDataType", zone.UserDataType);
    // The text comes from Value, not from zone.Text. After loading, Text holds the formatted
    // value, such as "12.50" for 12.5, whatever it was before saving.
    z.set_text(TvxTypes::VarToStrExt(zone.Value));
  }

  vx::XmlElement blocks = element.append_child(u"Blocks");
  for (const TvxDrevaBlockGroup& group : page.BlockGroups) {
    vx::XmlElement g = blocks.append_child(u"Group");
    g.add_attribute(u"Area", tools.GetDrevaZoneStr(group.Rect));
    for (const TvxDrevaBlock& block : group.Blocks) {
      vx::XmlElement b = g.append_child(u"Block");
      b.add_attribute(u"Area", tools.GetDrevaZoneStr(block.Rect));
      b.add_attribute(u"Align", member_name(block.Alignment));
      b.set_text(block.Text);
    }
  }
}

void read_page(TvxDrevaTools& tools, const vx::XmlElement& element, TvxDrevaPage& page, const TStringArray& fonts) {
  // The file holds no document number, so each loaded page gets 1.
  page.DocumentId = 1;
  page.Units = vxRU_Twips;
  page.PageWidth = TvxTypes::VarToInteger(Variant(attribute_of(element, u"Width")));
  page.PageHeight = TvxTypes::VarToInteger(Variant(attribute_of(element, u"Height")));
  page.Language = attribute_of(element, u"Language");
  page.LangConfidence = single_of(attribute_of(element, u"LanguageConfidence"));

  // A missing element tests as false, so files without a table, text, zones or blocks are read and
  // leave those parts as the new page has them.
  if (vx::XmlElement table = element.find_child(u"Table")) {
    page.Table.HeaderZone = TvxTypes::StrToRect(attribute_of(table, u"HeaderZone"));
    if (vx::XmlElement columns = table.find_child(u"Columns")) {
      for (vx::XmlElement c = columns.first_child(); c; c = c.next_sibling()) {
        TvxDrevaColumn& column = page.Table.Columns.emplace_back();
        column.Name = attribute_of(c, u"Name");
        column.ColumnHeaderZone = TvxTypes::StrToRect(attribute_of(c, u"HeaderZone"));
      }
    }
  }

  if (vx::XmlElement text = element.find_child(u"Text")) page.PageContent = text.text();

  if (vx::XmlElement zones = element.find_child(u"Zones")) {
    page.Zones.reserve(static_cast<size_t>(zones.child_count()));
    // One object serves all zones of the page, as read() overwrites everything it holds.
    CachedZoneAttributes found;
    using A = CachedZoneAttributes;
    for (vx::XmlElement z = zones.first_child(); z; z = z.next_sibling()) {
      found.read(z);
      TvxDrevaZone& zone = page.Zones.emplace_back();
      zone.UsedByTraining = false;
      zone.Rect = tools.ParseDrevaZoneStr(found.text(A::kArea));
      zone.Line = static_cast<uint16_t>(TvxTypes::VarToInteger(Variant(found.text(A::kLine))));
      zone.Size = single_of(found.text(A::kSize));
      // A zone without a confidence counts as fully certain, not as 0.
      zone.Confidence = found.present(A::kConfidence) ? single_of(found.text(A::kConfidence)) : 100;
      zone.Font = found.present(A::kFont) ? TvxTypes::VarToInteger(Variant(found.text(A::kFont))) : 0;
      // The index comes from the file, so both ends are tested before it is used. A zone with -1,
      // or with a number past the font table, keeps its FontName as created.
      if (zone.Font >= 0 && static_cast<size_t>(zone.Font) < fonts.size())
        zone.FontName = fonts[static_cast<size_t>(zone.Font)];
      if (found.present(A::kType)) {
        zone.ZoneType = tools.GetDrevaZoneTypeFromStr(found.text(A::kType), vxRZT_Object);
        // At most ten characters are taken, cut before the conversion to the ANSI text.
        zone.SubType = vx::utf16_to_ansi(found.text(A::kSubType).substr(0, 10));
      } else {
        zone.ZoneType = vxRZT_Object;
      }
      if (found.present(A::kDataType)) {
        zone.DataType = member_of_name(found.text(A::kDataType), u"vxDT_", TvxElementSubDataType::vxDT_Undefined);
        zone.UserDataType = found.text(A::kUserDataType);
      }
      zone.Text = z.text();
      // Text has to be set first, since the value is parsed from it with the stored type, or with
      // type 13 if the type name can't be read.
      zone.Value = TvxTypes::StrToVarExt(zone.Text, TvxTypes::GetVarTypeFromStr(found.text(A::kVarType), 13));
    }
  }

  if (vx::XmlElement blocks = element.find_child(u"Blocks")) {
    for (vx::XmlElement g = blocks.first_child(); g; g = g.next_sibling()) {
      TvxDrevaBlockGroup& group = page.BlockGroups.emplace_back();
      group.Rect = tools.ParseDrevaZoneStr(attribute_of(g, u"Area"));
      for (vx::XmlElement b = g.first_child(); b; b = b.next_sibling()) {
        TvxDrevaBlock& block = group.Blocks.emplace_back();
        block.Rect = tools.ParseDrevaZoneStr(attribute_of(b, u"Area"));
        const std::u16string align = attribute_of(b, u"Align");
        // A missing alignment and an unreadable one differ: no "Align" gives Left, a name that
        // matches no member gives Unknown.
        block.Alignment = align.empty() ? vxAL_Left : member_of_name(align, u"vxAL_", vxAL_Unknown);
        block.Text = b.text();
      }
    }
  }
}

}  // namespace

std::u16string TvxDrevaTools::GetXMLCachePath(const std::u16string& Path, const std::u16string& DocId) {
  // The id is checked before anything touches the disk, so a refused id gives an empty path and
  // creates no folder.
  if (!is_cache_safe_id(DocId)) return {};
  // Path is joined as it stands and must end with a separator. "cache/" with the id "3F01" gives
  // "cache/3F/3F01.xml"; an id of one character uses that character as the folder.
  const std::u16string folder = Path + DocId.substr(0, 2) + u"/";
  // Asking for a path already creates its folder, even if no file is written afterwards.
  TvxFiles::CreatePath(folder, true);
  return folder + DocId + u".xml";
}

bool TvxDrevaTools::SaveDrevaPagesToXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStringArray& Fonts) {
  try {
    vx::XmlDocument document;
    document.set_declaration(u"1.0", u"UTF-8");
    vx::XmlElement root(document.node().append_element(u"Document"));
    vx::XmlElement fonts = root.append_child(u"Fonts");
    // The position in this list is what zone.Font refers to. The loader rebuilds the table by
    // element order and ignores "Id", so the order must not change.
    for (size_t i = 0; i < Fonts.size(); ++i) {
      vx::XmlElement font = fonts.append_child(u"Font");
      font.set_attribute(u"Id", cache_int_text(static_cast<int64_t>(i)));
      font.set_text(Fonts[i]);
    }
    for (size_t i = 0; i < Pages.size(); ++i) write_page(*this, root, Pages[i], i);
    // Whole or not at all, but not flushed: a cache file lost with a power
    // failure is only compiled again.
    vx::ReplaceOptions options;
    options.durability = vx::Durability::none;
    const vx::Status status = vx::replace_file_with(vx::utf16_to_utf8(Filename), options, [&](int fd) {
      CacheFileOutput output(fd);
      document.save_utf8(output);
      // The returned status decides over the replacement, so it has to include the last flush.
      // Returning without finish() would report success for a file that lacks its end.
      return output.finish();
    });
    if (!status) throw Exception(status.ToString());
    return true;
  } catch (const std::exception& error) {
    // Failures don't leave as exceptions: the caller gets false and the reason in Message. A
    // success doesn't clear an older Message.
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}

bool TvxDrevaTools::LoadDrevaPagesToXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStringArray& Fonts) {
  // Both outputs are emptied before the file is opened, so old content never mixes with new. If
  // reading fails half way, the pages read up to then remain, so a false result must be checked.
  Pages.clear();
  Fonts.clear();
  try {
    vx::XmlDocument document;
    vx::XmlLoadOptions options;
    // Text made only of blanks can be real page or zone content and would otherwise be lost.
    options.drop_blank_text = false;
    std::string error;
    if (!document.load_file(vx::utf16_to_utf8(Filename), options, error))
      throw Exception(u"invalid page cache file " + Filename + u" (" + vx::utf8_to_utf16(error) + u")");
    const vx::XmlElement root(document.document_element());
    // The fonts have to be read before the pages, because read_page looks up each zone's font name
    // in this table.
    if (vx::XmlElement fonts = root.find_child(u"Fonts")) {
      for (vx::XmlElement f = fonts.first_child(); f; f = f.next_sibling()) Fonts.push_back(f.text());
    }
    for (vx::XmlElement element = root.first_child(); element; element = element.next_sibling()) {
      // Skips the "Fonts" element, which lies beside the pages, and elements of other names.
      if (element.name_utf8() != "Page") continue;
      read_page(*this, element, Pages.emplace_back(), Fonts);
    }
    return true;
  } catch (const std::exception& error) {
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}
