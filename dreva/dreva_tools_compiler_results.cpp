// The readers of the document compiler's results: the single result XML
// and the result archive, into page records and a font table.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_conversion.h"
#include "foundation/zip_limits.h"
#include "foundation/zip_reader.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_element.h"

namespace {

std::u16string result_error_text(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return vx::utf8_to_utf16(error.what());
}

std::u16string attribute_text(const vx::XmlElement& element, std::u16string_view name, bool& present) {
  std::u16string value;
  present = element.attribute(name, value);
  return value;
}

// A whole number; `fallback` when the attribute is missing or no number.
int64_t integer_attribute(const vx::XmlElement& element, std::u16string_view name, int64_t fallback) {
  bool present = false;
  const std::u16string text = attribute_text(element, name, present);
  int64_t value = 0;
  if (!present || !TryStrToInt64(text, value)) return fallback;
  return value;
}

// A real read tolerantly; `fallback` when missing or no number.
double real_attribute(const vx::XmlElement& element, std::u16string_view name, double fallback) {
  bool present = false;
  const std::u16string text = attribute_text(element, name, present);
  if (!present) return fallback;
  return TvxConversion::StrToReal(text, false, fallback);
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

  ZoneRules(double confidence, std::vector<std::u16string> fonts, const TStrings& font_table)
      : missing_confidence(confidence), file_fonts(std::move(fonts)) {
    table_index.reserve(file_fonts.size());
    for (const std::u16string& name : file_fonts) table_index.push_back(font_table.IndexOf(name));
  }
};

// Units, size, text and zones of one "Page" element.
void read_result_page(TvxDrevaTools& tools, const vx::XmlElement& element, TvxDrevaPage& page, const ZoneRules& rules) {
  page.DocumentId = 1;
  bool present = false;
  page.Units = tools.GetDrevaUnitsFromStr(attribute_text(element, u"Unit", present), vxRU_Twips);
  page.PageWidth = static_cast<int32_t>(integer_attribute(element, u"Width", -1));
  page.PageHeight = static_cast<int32_t>(integer_attribute(element, u"Height", -1));
  if (vx::XmlElement text = element.find_child(u"Text")) page.PageContent = page_text(text.text());
  vx::XmlElement zones = element.find_child(u"Zones");
  if (!zones) return;
  page.Zones.reserve(page.Zones.size() + static_cast<size_t>(zones.child_count()));
  for (vx::XmlElement z = zones.first_child(); z; z = z.next_sibling()) {
    TvxDrevaZone& zone = page.Zones.emplace_back();
    zone.UsedByTraining = false;
    zone.Rect = tools.ParseDrevaZoneStr(attribute_text(z, u"Area", present));
    zone.ZoneType = tools.GetDrevaZoneTypeFromStr(attribute_text(z, u"Type", present), vxRZT_Object);
    zone.SubType = vx::utf16_to_ansi(attribute_text(z, u"SubType", present).substr(0, 10));
    zone.Text = z.text();
    zone.Value = Variant(zone.Text);
    zone.Size = real_attribute(z, u"Size", 0);
    zone.Confidence = real_attribute(z, u"Confidence", rules.missing_confidence);
    const int64_t font = integer_attribute(z, u"Font", -1);
    zone.Font = -1;
    if (font >= 0 && font < static_cast<int64_t>(rules.file_fonts.size())) {
      zone.Font = rules.table_index[static_cast<size_t>(font)];
      if (zone.Font >= 0) zone.FontName = rules.file_fonts[static_cast<size_t>(font)];
    }
  }
}

vx::XmlDocument load_result_xml(std::string_view bytes, const std::u16string& what) {
  vx::XmlDocument document;
  vx::XmlLoadOptions options;
  options.drop_blank_text = false;
  std::string error;
  if (!document.load(bytes, options, error))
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
    throw Exception(u"compiler result member " + vx::utf8_to_utf16(name) + u": " + result_error_text(error));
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

bool TvxDrevaTools::LoadDrevaDocCompilerResults(const std::u16string& Filename, TvxDrevaPages& Pages,
                                                TStrings& FontTable, bool Append) {
  const size_t slash = Filename.find_last_of(u'/');
  const size_t dot = Filename.find_last_of(u'.');
  std::u16string extension;
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
    extension = Filename.substr(dot);
    for (char16_t& c : extension)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (extension == u".xml") return LoadDrevaDocCompilerXML(Filename, Pages, FontTable, Append);
  if (extension == u".zip") return LoadDrevaDocCompilerZIP(Filename, Pages, FontTable, Append);
  throw Exception(u"unsupported filetype (" + extension + u")");
}

bool TvxDrevaTools::LoadDrevaDocCompilerXML(const std::u16string& Filename, TvxDrevaPages& Pages, TStrings& FontTable,
                                            bool Append) {
  if (!Append) Pages.clear();
  try {
    vx::XmlDocument document;
    vx::XmlLoadOptions options;
    options.drop_blank_text = false;
    std::string error;
    if (!document.load_file(vx::utf16_to_utf8(Filename), options, error))
      throw Exception(u"invalid compiler result xml " + Filename + u" (" + vx::utf8_to_utf16(error) + u")");
    const vx::XmlElement root(document.document_element());
    std::vector<std::u16string> file_fonts;
    if (vx::XmlElement fonts = root.find_child(u"FontTable")) {
      for (vx::XmlElement f = fonts.first_child(); f; f = f.next_sibling()) {
        std::u16string name = f.text();
        if (FontTable.IndexOf(name) < 0) FontTable.Add(name);
        file_fonts.push_back(std::move(name));
      }
    }
    const ZoneRules rules(100, std::move(file_fonts), FontTable);
    for (vx::XmlElement element = root.first_child(); element; element = element.next_sibling()) {
      if (!is_element(element, "Page")) continue;
      TvxDrevaPage& page = Pages.emplace_back();
      InitPage(page);
      read_result_page(*this, element, page, rules);
    }
    return true;
  } catch (const std::exception& error) {
    Message = result_error_text(error);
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
    uint64_t budget = vx::zip_limits().max_extracted_bytes;

    const std::string font_member = "Additional/vxDrevaFontTable.xml";
    const vx::XmlDocument font_document =
        load_result_xml(read_member(archive, font_member, budget), vx::utf8_to_utf16(font_member));
    std::vector<std::u16string> fonts;
    if (vx::XmlElement list = vx::XmlElement(font_document.document_element()).find_child(u"Fonts")) {
      for (vx::XmlElement f = list.first_child(); f; f = f.next_sibling()) {
        fonts.push_back(f.text());
        FontTable.Add(fonts.back());
      }
    }
    const ZoneRules rules(0, std::move(fonts), FontTable);

    bool sized = false;
    const uint32_t max_pages = vx::pdf::pdf_limits().max_pages;
    for (int64_t i = 0; i < archive.count(); ++i) {
      const std::string name = archive.name(i);
      if (!is_page_member(name)) continue;
      const vx::XmlDocument document = load_result_xml(read_member(archive, name, budget), vx::utf8_to_utf16(name));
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
        if (!TryStrToInt64(id_text, id))
          throw Exception(u"invalid page id (" + id_text + u") found in compiler result xml");
        const int64_t index = id + static_cast<int64_t>(offset) - 1;
        if (index < 0 || index >= static_cast<int64_t>(Pages.size()))
          throw Exception(u"invalid page id (" + vx::utf8_to_utf16(std::to_string(index)) +
                          u") found in compiler result xml");
        read_result_page(*this, element, Pages[static_cast<size_t>(index)], rules);
      }
    }
    return !Pages.empty() && Pages[0].PageHeight >= 1 && Pages[0].PageWidth >= 1;
  } catch (const std::exception& error) {
    Message = result_error_text(error);
    return false;
  }
}
