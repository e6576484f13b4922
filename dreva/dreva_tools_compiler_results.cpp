// The readers of the document compiler's results: the single result XML
// and the result archive, into page records and a font table.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dreva/dreva_result_limits.h"
#include "dreva/dreva_zone_text.h"
#include "dreva/font_table_lookup.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_conversion.h"
#include "foundation/zip_limits.h"
#include "foundation/zip_reader.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_element.h"

namespace {

std::u16string attribute_text(const vx::XmlElement& element, std::u16string_view name, bool& present) {
  std::u16string value;
  present = element.attribute(name, value);
  return value;
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number as TryStrToInt64 reads it; plain decimal digits, the
// values of every zone, without a conversion to UTF-16 first.
bool read_integer(std::string_view text, int64_t& value) {
  if (!text.empty() && text.size() <= 18 && all_digits(text)) {
    int64_t result = 0;
    for (char c : text) result = result * 10 + (c - '0');
    value = result;
    return true;
  }
  return TryStrToInt64(vx::utf8_to_utf16(text), value);
}

// A real as TvxConversion::StrToReal reads it tolerantly (a lone comma is
// the decimal separator); `fallback` when it is no number.
double read_real(std::string_view text, double fallback) {
  double value = 0;
  if (vx::read_plain_decimal(text, true, value)) return value;
  return TvxConversion::StrToReal(vx::utf8_to_utf16(text), false, fallback);
}

// A whole number; `fallback` when the attribute is missing or no number.
int64_t integer_attribute(const vx::XmlElement& element, std::u16string_view name, int64_t fallback) {
  bool present = false;
  const std::u16string text = attribute_text(element, name, present);
  int64_t value = 0;
  if (!present || !TryStrToInt64(text, value)) return fallback;
  return value;
}

// Page texts use CR LF; a text without one has its bare LF replaced.
std::u16string page_text(std::u16string text) {
  if (text.find(u"\r\n") != std::u16string::npos) return text;
  std::u16string result;
  result.reserve(text.size() + text.size() / 16);
  for (char16_t c : text) {
    if (c == u'\n') result += u'\r';
    result += c;
  }
  return result;
}

struct ZoneRules {
  double missing_confidence = 100;
  // The fonts a zone's "Font" indexes, and for each its index in the font
  // table (-1 when the table does not hold it), found once per file.
  std::vector<std::u16string> file_fonts;
  std::vector<int32_t> table_index;

  ZoneRules(double confidence, std::vector<std::u16string> fonts, const vx::FontTableLookup& font_table)
      : missing_confidence(confidence), file_fonts(std::move(fonts)) {
    table_index.reserve(file_fonts.size());
    for (const std::u16string& name : file_fonts) table_index.push_back(font_table.index_of(name));
  }
};

// The attributes a "Zone" element's record takes, as the document holds
// them (names compared exactly, case-sensitive; the first of a repeated
// name counts). One per page, read again for each zone; a missing
// attribute's value is empty.
class ZoneAttributes {
 public:
  enum Name { kArea, kType, kSubType, kSize, kConfidence, kFont, kCount };

  void read(const vx::XmlElement& zone) {
    static constexpr std::string_view kNames[kCount] = {"Area", "Type", "SubType", "Size", "Confidence", "Font"};
    present_ = zone.attributes_utf8(kNames, values_);
  }
  bool present(Name name) const { return (present_ >> name) & 1u; }
  std::string_view value(Name name) const { return present(name) ? std::string_view(values_[name]) : std::string_view(); }
  // Whether the value is text, without measuring the value first: the type
  // and subtype of a zone are mostly those of the zone before.
  bool equals(Name name, std::string_view text) const {
    if (!present(name)) return text.empty();
    const char* value = values_[name];
    for (char c : text)
      if (*value++ != c) return false;
    return *value == '\0';
  }

 private:
  const char* values_[kCount] = {};
  uint32_t present_ = 0;
};

// The zone elements and text bytes one result may still hold, and the name
// of the file or member being read for the message of a refusal.
class ZoneBudget {
 public:
  explicit ZoneBudget(const vx::DrevaResultLimits& limits)
      : limits_(limits),
        left_(limits.max_zones_per_document),
        text_left_(limits.max_text_bytes),
        names_left_(limits.max_text_bytes) {}
  void read_from(std::u16string what) { what_ = std::move(what); }
  // Takes the zones of one page from the budget before any record is made.
  void take(uint64_t count) {
    if (count > limits_.max_zones_per_page)
      throw Exception(u"compiler result " + what_ + u": a page of " + number(count) + u" zones, above the limit of " +
                      number(limits_.max_zones_per_page) + u" zones per page");
    if (count > left_)
      throw Exception(u"compiler result " + what_ + u": more zones than the limit of " +
                      number(limits_.max_zones_per_document) + u" zones per document");
    left_ -= count;
  }
  // Takes a zone's or page's text (UTF-8) from the budget and gives it
  // converted, or refuses it before the conversion.
  std::u16string take_text(std::string_view text) {
    if (text.size() > text_left_)
      throw Exception(u"compiler result " + what_ + u": more text than the limit of " +
                      number(limits_.max_text_bytes) + u" bytes per document");
    text_left_ -= text.size();
    return vx::utf8_to_utf16(text);
  }
  // Takes a font name (UTF-8) from the names' own budget, as large as the
  // text cap, and gives it converted, or refuses it before the conversion.
  std::u16string take_name(std::string_view name) {
    if (name.size() > names_left_)
      throw Exception(u"compiler result " + what_ + u": more font name text than the limit of " +
                      number(limits_.max_text_bytes) + u" bytes per document");
    names_left_ -= name.size();
    return vx::utf8_to_utf16(name);
  }
  // Refuses, before it is parsed, a file (a page member, the font member, a
  // result XML) with more nodes than the zones left, one page's zones and
  // kOtherElements could take, or with more attributes than six for each
  // of those (a zone has six): the parsed tree of such a file alone would
  // be tens of bytes per node or attribute. Every "<" but that of an end
  // tag opens a node (an element, a processing instruction, a comment, a
  // CDATA section), and each text run ends at a "<" or at the end, so the
  // tree holds at most twice the counted nodes and one.
  void check_elements(std::string_view bytes) const {
    constexpr uint64_t kAttributesPerElement = 6;
    const uint64_t allowed = left_ + limits_.max_zones_per_page + kOtherElements;
    const uint64_t elements = count_node_tags(bytes);
    if (elements > allowed)
      throw Exception(u"compiler result " + what_ + u": " + number(elements) + u" elements, more than the limits of " +
                      number(limits_.max_zones_per_document) + u" zones per document and " +
                      number(limits_.max_zones_per_page) + u" per page allow");
    // An attribute takes four bytes at least (` a=""`): only a file that
    // long can hold more attributes than allowed, and only such a file has
    // its attributes counted.
    if (bytes.size() / 4 <= allowed * kAttributesPerElement) return;
    const uint64_t attributes = count_attributes(bytes);
    if (attributes > allowed * kAttributesPerElement)
      throw Exception(u"compiler result " + what_ + u": " + number(attributes) +
                      u" attributes, more than the limits of " + number(limits_.max_zones_per_document) +
                      u" zones per document and " + number(limits_.max_zones_per_page) + u" per page allow");
  }

  // The bytes all members of one result archive may inflate to together,
  // each parsed once: room for the markup of every zone and element the
  // caps allow and, twice over for references, for the texts and font
  // names the text caps allow. A result at its caps fits; an archive of
  // members past that is refused after that much work, not after the
  // archive layer's own limit.
  static uint64_t archive_bytes(const vx::DrevaResultLimits& limits) {
    constexpr uint64_t kMarkupBytesPerElement = 256;
    constexpr uint64_t kBytesPerTextByte = 2;
    const uint64_t elements =
        saturated_add(saturated_add(limits.max_zones_per_document, limits.max_zones_per_page), kOtherElements);
    return saturated_add(saturated_mul(elements, kMarkupBytesPerElement),
                         saturated_mul(limits.max_text_bytes, 2 * kBytesPerTextByte));
  }

 private:
  // Elements of a file besides its zones: the root, pages, texts, fonts.
  static constexpr uint64_t kOtherElements = 1000;

  static uint64_t saturated_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
  static uint64_t saturated_mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }
  static std::u16string number(uint64_t value) { return vx::utf8_to_utf16(std::to_string(value)); }
  // The "<" that open a node: each one not followed by "/" (a "<" at the
  // very end is none). Every byte pair is tested, in blocks of a fixed size
  // whose count fits a byte, which the compiler turns into vector code: a
  // file holds a tag every few dozen bytes, too often for a search call
  // per "<".
  static uint64_t count_node_tags(std::string_view bytes) {
    const auto* const b = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto opens_node = [b](size_t at) { return static_cast<uint8_t>((b[at] == '<') & (b[at + 1] != '/')); };
    // Positions with a byte after them.
    const size_t pairs = bytes.empty() ? 0 : bytes.size() - 1;
    constexpr size_t kBlock = 240;
    uint64_t elements = 0;
    size_t at = 0;
    for (; at + kBlock <= pairs; at += kBlock) {
      uint8_t block_count = 0;
      for (size_t i = 0; i < kBlock; ++i) block_count += opens_node(at + i);
      elements += block_count;
    }
    for (; at < pairs; ++at) elements += opens_node(at);
    return elements;
  }

  // The attributes of the start tags: each "=" outside quoted values (a
  // quoted value is skipped whole).
  static uint64_t count_attributes(std::string_view bytes) {
    const char* const begin = bytes.data();
    const size_t size = bytes.size();
    uint64_t attributes = 0;
    size_t at = bytes.find('<');
    while (at != std::string_view::npos && at + 1 < size) {
      const char next = bytes[at + 1];
      size_t end = at + 1;
      if (next != '/' && next != '?' && next != '!') {
        for (; end < size; ++end) {
          const char c = begin[end];
          if (c == '>') break;
          if (c == '=') {
            ++attributes;
          } else if (c == '"' || c == '\'') {
            const void* close = std::memchr(begin + end + 1, c, size - end - 1);
            if (close == nullptr) return attributes;
            end = static_cast<size_t>(static_cast<const char*>(close) - begin);
          }
        }
      }
      at = bytes.find('<', end);
    }
    return attributes;
  }

  vx::DrevaResultLimits limits_;
  uint64_t left_;
  uint64_t text_left_;
  uint64_t names_left_;
  std::u16string what_;
};

// Units, size, text and zones of one "Page" element. The zones are the
// element's own: a page read before keeps none of its earlier ones.
void read_result_page(TvxDrevaTools& tools, const vx::XmlElement& element, TvxDrevaPage& page, const ZoneRules& rules,
                      ZoneBudget& budget) {
  page.DocumentId = 1;
  bool present = false;
  page.Units = tools.GetDrevaUnitsFromStr(attribute_text(element, u"Unit", present), vxRU_Twips);
  page.PageWidth = static_cast<int32_t>(integer_attribute(element, u"Width", -1));
  page.PageHeight = static_cast<int32_t>(integer_attribute(element, u"Height", -1));
  std::string joined;
  if (vx::XmlElement text = element.find_child(u"Text"))
    page.PageContent = page_text(budget.take_text(text.text_utf8_view(joined)));
  vx::XmlElement zones = element.find_child(u"Zones");
  if (!zones) return;
  const int64_t count = zones.child_count();
  budget.take(static_cast<uint64_t>(std::max<int64_t>(count, 0)));
  page.Zones.clear();
  page.Zones.reserve(static_cast<size_t>(count));
  std::optional<std::string_view> last_type, last_sub_type;
  TvxDrevaZoneType last_type_value = vxRZT_Object;
  std::string last_sub_type_value;
  ZoneAttributes found;
  for (vx::XmlElement z = zones.first_child(); z; z = z.next_sibling()) {
    found.read(z);
    // The text first: the only part of a zone that may be refused, so a
    // refused zone leaves no record behind. The record is then filled
    // where it stays, not moved there from the stack.
    std::u16string text = budget.take_text(z.text_utf8_view(joined));
    TvxDrevaZone& zone = page.Zones.emplace_back();
    zone.UsedByTraining = false;
    const std::string_view area = found.value(ZoneAttributes::kArea);
    if (!vx::read_plain_zone(area, zone.Rect)) zone.Rect = tools.ParseDrevaZoneStr(vx::utf8_to_utf16(area));
    // Zones of a page mostly share their type and subtype: the last ones
    // read are kept.
    if (!last_type || !found.equals(ZoneAttributes::kType, *last_type)) {
      const std::string_view type = found.value(ZoneAttributes::kType);
      last_type_value = tools.GetDrevaZoneTypeFromStr(vx::utf8_to_utf16(type), vxRZT_Object);
      last_type = type;
    }
    zone.ZoneType = last_type_value;
    if (!last_sub_type || !found.equals(ZoneAttributes::kSubType, *last_sub_type)) {
      const std::string_view sub_type = found.value(ZoneAttributes::kSubType);
      last_sub_type_value = vx::utf16_to_ansi(vx::utf8_to_utf16(sub_type).substr(0, 10));
      last_sub_type = sub_type;
    }
    zone.SubType = last_sub_type_value;
    zone.Value = Variant(text);
    zone.Text = std::move(text);
    zone.Size = found.present(ZoneAttributes::kSize) ? read_real(found.value(ZoneAttributes::kSize), 0) : 0;
    zone.Confidence = found.present(ZoneAttributes::kConfidence)
                          ? read_real(found.value(ZoneAttributes::kConfidence), rules.missing_confidence)
                          : rules.missing_confidence;
    int64_t font = -1;
    if (found.present(ZoneAttributes::kFont) && !read_integer(found.value(ZoneAttributes::kFont), font)) font = -1;
    zone.Font = -1;
    if (font >= 0 && font < static_cast<int64_t>(rules.file_fonts.size())) {
      zone.Font = rules.table_index[static_cast<size_t>(font)];
      if (zone.Font >= 0) zone.FontName = rules.file_fonts[static_cast<size_t>(font)];
    }
  }
}

// The options of every result read; with a budget, a file of more elements
// than its zone caps allow is refused before its parse.
vx::XmlLoadOptions result_load_options(const ZoneBudget* budget) {
  vx::XmlLoadOptions options;
  options.drop_blank_text = false;
  if (budget) options.before_parse = [budget](std::string_view bytes) { budget->check_elements(bytes); };
  return options;
}

// A member parsed where its bytes stand, which the document then holds.
vx::XmlDocument load_result_xml(std::string bytes, const std::u16string& what, const ZoneBudget* budget = nullptr) {
  vx::XmlDocument document;
  std::string error;
  if (!document.load_owned(std::move(bytes), result_load_options(budget), error))
    throw Exception(u"invalid compiler result xml " + what + u" (" + vx::utf8_to_utf16(error) + u")");
  return document;
}

// A member of the archive as bytes. The member may take no more than the
// XML size cap, and all members together no more than the archive's budget.
std::string read_member(const vx::ZipReader& archive, const std::string& name, uint64_t& budget) {
  const int64_t cap = vx::xml_limits().max_bytes;
  uint64_t allowed = cap < 0 ? budget : std::min<uint64_t>(budget, static_cast<uint64_t>(cap));
  const uint64_t before = allowed;
  std::string bytes;
  try {
    bytes = archive.extract(name, allowed);
  } catch (const std::exception& error) {
    throw Exception(u"compiler result member " + vx::utf8_to_utf16(name) + u": " + vx::utf8_to_utf16(error.what()));
  }
  budget -= before - allowed;
  return bytes;
}

// A page file: a member directly in the folder "Data".
bool is_page_member(const std::string& name) {
  constexpr std::string_view kFolder = "Data";
  if (name.size() <= kFolder.size() + 1 || name.compare(0, kFolder.size(), kFolder) != 0) return false;
  const char separator = name[kFolder.size()];
  if (separator != '/' && separator != '\\') return false;
  return name.find_first_of("/\\", kFolder.size() + 1) == std::string::npos;
}

bool is_element(const vx::XmlElement& element, std::string_view name) { return element.name_utf8() == name; }

}  // namespace

vx::ProcessSetting<vx::DrevaResultLimits>& vx::dreva_result_limits_setting() {
  static ProcessSetting<DrevaResultLimits> setting;
  return setting;
}

bool TvxDrevaTools::LoadDrevaDocCompilerResults(const std::u16string& Filename, TvxDrevaPages& Pages,
                                                TStrings& FontTable, bool Append) {
  const size_t slash = Filename.find_last_of(u'/');
  const size_t dot = Filename.find_last_of(u'.');
  std::u16string extension;
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
    extension = vx::ascii_lower_copy(std::u16string_view(Filename).substr(dot));
  if (extension == u".xml") return LoadDrevaDocCompilerXML(Filename, Pages, FontTable, Append);
  if (extension == u".zip") return LoadDrevaDocCompilerZIP(Filename, Pages, FontTable, Append);
  throw Exception(u"unsupported filetype (" + extension + u")");
}

bool TvxDrevaTools::LoadDrevaDocCompilerXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStrings& FontTable,
                                            bool Append) {
  if (!Append) Pages.clear();
  try {
    ZoneBudget budget(vx::dreva_result_limits_setting().get());
    budget.read_from(Filename);
    vx::XmlDocument document;
    std::string error;
    if (!document.load_file(vx::utf16_to_utf8(Filename), result_load_options(&budget), error))
      throw Exception(u"invalid compiler result xml " + Filename + u" (" + vx::utf8_to_utf16(error) + u")");
    const vx::XmlElement root(document.document_element());
    std::vector<std::u16string> file_fonts;
    vx::FontTableLookup table(FontTable);
    if (vx::XmlElement fonts = root.find_child(u"FontTable")) {
      std::string joined;
      for (vx::XmlElement f = fonts.first_child(); f; f = f.next_sibling()) {
        std::u16string name = budget.take_name(f.text_utf8_view(joined));
        if (table.index_of(name) < 0) table.add(name);
        file_fonts.push_back(std::move(name));
      }
    }
    const ZoneRules rules(100, std::move(file_fonts), table);
    for (vx::XmlElement element = root.first_child(); element; element = element.next_sibling()) {
      if (!is_element(element, "Page")) continue;
      TvxDrevaPage& page = Pages.emplace_back();
      InitPage(page);
      read_result_page(*this, element, page, rules, budget);
    }
    return true;
  } catch (const std::exception& error) {
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}

bool TvxDrevaTools::LoadDrevaDocCompilerZIP(const std::u16string& Filename, TvxDrevaPages& Pages, TStrings& FontTable,
                                            bool Append) {
  FontTable.Clear();
  size_t offset = 0;
  if (Append)
    offset = Pages.size();
  else
    Pages.clear();
  try {
    const vx::ZipReader archive(Filename);
    // One budget of inflated (and so parsed) bytes for every member, the
    // font member too, sized from the result caps.
    const vx::DrevaResultLimits limits = vx::dreva_result_limits_setting().get();
    uint64_t budget = std::min(vx::zip_limits().max_extracted_bytes, ZoneBudget::archive_bytes(limits));

    // The font member is counted before its parse as the page members are.
    ZoneBudget zone_budget(limits);
    const std::string font_member = "Additional/vxDrevaFontTable.xml";
    zone_budget.read_from(u"member " + vx::utf8_to_utf16(font_member));
    const vx::XmlDocument font_document =
        load_result_xml(read_member(archive, font_member, budget), vx::utf8_to_utf16(font_member), &zone_budget);
    std::vector<std::u16string> fonts;
    vx::FontTableLookup table(FontTable);
    if (vx::XmlElement list = vx::XmlElement(font_document.document_element()).find_child(u"Fonts")) {
      std::string joined;
      for (vx::XmlElement f = list.first_child(); f; f = f.next_sibling()) {
        fonts.push_back(zone_budget.take_name(f.text_utf8_view(joined)));
        table.add(fonts.back());
      }
    }
    const ZoneRules rules(0, std::move(fonts), table);

    bool sized = false;
    const uint32_t max_pages = vx::pdf::pdf_limits().max_pages;
    for (int64_t i = 0; i < archive.count(); ++i) {
      const std::string name = archive.name(i);
      if (!is_page_member(name)) continue;
      zone_budget.read_from(u"member " + vx::utf8_to_utf16(name));
      const vx::XmlDocument document =
          load_result_xml(read_member(archive, name, budget), vx::utf8_to_utf16(name), &zone_budget);
      const vx::XmlElement root(document.document_element());
      for (vx::XmlElement element = root.first_child(); element; element = element.next_sibling()) {
        if (!is_element(element, "Page")) continue;
        if (!sized) {
          std::u16string count_text;
          root.attribute(u"Pages", count_text);
          int64_t count = 0;
          if (!TryStrToInt64(count_text, count) || count < 0)
            throw Exception(u"invalid page count (" + count_text + u") found in compiler result xml");
          // Checked before the page array is sized: the count comes from an
          // outside program.
          if (static_cast<uint64_t>(count) > max_pages)
            throw Exception(u"page count " + count_text + u" above the limit of " +
                            vx::utf8_to_utf16(std::to_string(max_pages)) + u" pages in compiler result xml");
          Pages.resize(offset + static_cast<size_t>(count));
          sized = true;
        }
        std::u16string id_text;
        element.attribute(u"Id", id_text);
        int64_t id = 0;
        int64_t index = 0;
        // An id at the end of the 64-bit range has no index.
        if (!TryStrToInt64(id_text, id) || __builtin_add_overflow(id, static_cast<int64_t>(offset) - 1, &index))
          throw Exception(u"invalid page id (" + id_text + u") found in compiler result xml");
        if (index < 0 || index >= static_cast<int64_t>(Pages.size()))
          throw Exception(u"invalid page id (" + vx::utf8_to_utf16(std::to_string(index)) +
                          u") found in compiler result xml");
        read_result_page(*this, element, Pages[static_cast<size_t>(index)], rules, zone_budget);
      }
    }
    return !Pages.empty() && Pages[0].PageHeight >= 1 && Pages[0].PageWidth >= 1;
  } catch (const std::exception& error) {
    Message = vx::utf8_to_utf16(error.what());
    return false;
  }
}
