/*
 * Builds HTML as 8-bit strings by plain concatenation, without parsing what it is given. Attribute
 * values pass through one helper that escapes them in UTF-16 and then encodes them, while
 * ready-made markup is only encoded. Whole pages are collected line by line in a local buffer that
 * is handed out at the end. Elements with an end tag share one helper that joins start tag,
 * content and end tag, so a result can serve as content of a further element or as body of a page.
 * Nothing is kept between calls.
 */
#include "config/vx_html.h"

#include <string_view>

#include "platform/text/trim.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

constexpr std::u16string_view kGenerator = u"velmo TvxHTML page renderer";

// Indexed by the TvxHTMLSpec value in both lookups, so the order here must follow the enumeration.
// Entry 0 is also the answer for values beyond the table.
constexpr std::u16string_view kSpecTexts[] = {u"Unknown", u"4.01", u"5.0", u"5.1"};

// The code page a value is written in.
enum class Code { utf8, ansi };

std::string encode(std::u16string_view text, Code code) {
  return code == Code::utf8 ? vx::utf16_to_utf8(text) : vx::utf16_to_ansi(text);
}

// The text with the characters that end or open markup made entities, so a
// value cannot leave its attribute or element.
std::u16string escaped(const std::u16string& text) { return TvxTools::PrepareXMLStringW(text, true); }

// One blank, the name, "=" and the escaped value in double quotes.
std::string attribute(std::string_view name, const std::u16string& value, Code code) {
  // Escaping comes first because it works on UTF-16, encoding second. The blank in front lets
  // callers append the result straight after a tag name or another attribute.
  return " " + std::string(name) + "=\"" + encode(escaped(value), code) + "\"";
}

// The id attribute of DOMId and the attributes of Style.
std::string element_attributes(const std::u16string& style, const std::u16string& dom_id) {
  std::string out = dom_id.empty() ? std::string() : attribute("id", dom_id, Code::utf8);
  // Without this return an empty Style would fall through to the last line and leave a stray blank
  // in the tag.
  if (style.empty()) return out;
  // The marker character is cut off and the rest is escaped as a value, so ".box" becomes
  // class="box".
  if (style[0] == u'.') return out + attribute("class", style.substr(1), Code::utf8);
  if (style[0] == u'#') return out + attribute("id", style.substr(1), Code::utf8);
  // Ready-made attributes are encoded but not escaped, since their quotes have to survive.
  if (style[0] == u' ') return out + encode(style, Code::utf8);
  return out + " " + encode(style, Code::utf8);
}

std::string element(std::string_view tag, const std::u16string& style, const std::u16string& dom_id,
                    const std::string& extra_attributes, const std::string& content) {
  // The attributes follow in a fixed order: DOMId, Style, then the extra ones, each bringing its
  // own leading blank.
  std::string start = "<" + std::string(tag) + element_attributes(style, dom_id) + extra_attributes + ">";
  return start + content + "</" + std::string(tag) + ">\r\n";
}

// The lines of a page: two blanks of indent per level, CR LF after each.
class PageLines {
 public:
  void add(int level, std::string_view text) {
    out_.append(static_cast<size_t>(level) * 2, ' ');
    out_ += text;
    out_ += "\r\n";
  }
  // Moves the buffer out, so call it once, after the last add.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

void add_meta(PageLines& page, std::string_view name, const std::u16string& content) {
  // The name is widened character by character, which is right for the ASCII literals passed here.
  // An empty content still gives a line, with empty quotes.
  page.add(2, "<meta" + attribute("name", std::u16string(name.begin(), name.end()), Code::ansi) +
                  attribute("content", content, Code::utf8) + ">");
}

// Splits at CR LF, CR or LF; a final break adds no line.
void add_body_lines(PageLines& page, const std::string& body) {
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find_first_of("\r\n", start);
    if (end == std::string::npos) end = body.size();
    page.add(2, std::string_view(body).substr(start, end - start));
    // Steps over CR LF as one break and over a lone CR or LF as one character. When end is the
    // body's size, compare sees an empty rest and does not match, so start becomes size + 1 and
    // the loop ends. For "a\r\nb" start takes the values 0, 3 and 5.
    start = end + (body.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace

std::u16string TvxHTML::GetHTMLSpecificationStr(TvxHTMLSpec HTMLSpec) {
  size_t index = static_cast<size_t>(HTMLSpec);
  // An index past the table falls back to "Unknown" instead of reading beyond the array.
  return std::u16string(index < std::size(kSpecTexts) ? kSpecTexts[index] : kSpecTexts[0]);
}

TvxHTMLSpec TvxHTML::GetHTMLSpecification(const std::u16string& HTMLSpec) {
  // vxHTML_Unknown is left out of the list because the text "Unknown" ends in the same result by
  // falling through.
  for (TvxHTMLSpec spec : {vxHTML_4_01, vxHTML_5_0, vxHTML_5_1})
    if (HTMLSpec == kSpecTexts[spec]) return spec;
  return vxHTML_Unknown;
}

std::string TvxHTML::RenderPage(const std::u16string& Title, const std::u16string& Author,
                                const std::u16string& Publisher, const std::u16string& Description,
                                const std::u16string& KeyWords, const std::u16string& Charset,
                                const std::u16string& Language, TvxHTMLSpec HTMLSpec, const TStrings& MetaTags,
                                const TStrings& StyleSheets, const TStrings& JavaScripts, const std::u16string& FavIcon,
                                const std::string& Body, const std::u16string& Version) {
  const std::u16string charset = Charset.empty() ? u"UTF-8" : Charset;
  const std::u16string suffix = (Version.empty() || Version == u"0.0.0.0") ? u"" : u"?v=" + Version;
  // Trimming serves this test only; Body itself is written with its blanks. The prefix has no
  // closing bracket, so a body tag with attributes matches too.
  const bool own_body_tags = vx::trim_view(std::string_view(Body)).starts_with("<body");

  PageLines page;
  // An unknown version is rendered like 4.01. Language is written only in the 5.x branch, as the
  // older head has no place for it.
  switch (HTMLSpec) {
    case vxHTML_Unknown:
    case vxHTML_4_01:
      page.add(0, "<html>");
      page.add(1, "<head>");
      page.add(2, "<meta http-equiv=\"content-type\"" +
                      attribute("content", u"text/html; charset=" + charset, Code::ansi) + ">");
      break;
    case vxHTML_5_0:
    case vxHTML_5_1:
      page.add(0, "<!DOCTYPE html>");
      page.add(0, "<html" + attribute("lang", Language, Code::ansi) + " translate=\"no\">");
      page.add(1, "<head>");
      page.add(2, "<meta" + attribute("charset", charset, Code::ansi) + ">");
      break;
    default:
      // Thrown before any text is returned, so a caller never gets a partial page.
      throw Exception("invalid html specification");
  }
  add_meta(page, "author", Author);
  add_meta(page, "publisher", Publisher);
  add_meta(page, "generator", std::u16string(kGenerator));
  add_meta(page, "description", Description);
  add_meta(page, "keywords", KeyWords);
  // Each entry has to be a complete tag, as it is neither wrapped nor escaped.
  for (int32_t i = 0; i < MetaTags.Count(); ++i) page.add(2, encode(MetaTags[i], Code::ansi));
  page.add(2, "<title>" + encode(escaped(Title), Code::utf8) + "</title>");
  for (int32_t i = 0; i < StyleSheets.Count(); ++i) {
    const std::u16string entry = StyleSheets[i];
    // A leading "<" marks an inline block or finished tag, which gets no version suffix. An entry
    // with a blank in front of the "<" would be taken as a path.
    page.add(2, entry.starts_with(u"<") ? encode(entry, Code::ansi)
                                        : "<link rel=\"stylesheet\" type=\"text/css\"" +
                                              attribute("href", entry + suffix, Code::ansi) + ">");
  }
  if (!FavIcon.empty())
    page.add(
        2, "<link rel=\"shortcut icon\" type=\"image/x-icon\"" + attribute("href", FavIcon + suffix, Code::ansi) + ">");
  for (int32_t i = 0; i < JavaScripts.Count(); ++i) {
    const std::u16string entry = JavaScripts[i];
    page.add(2, entry.starts_with(u"<") ? encode(entry, Code::ansi)
                                        : "<script" + attribute("src", entry + suffix, Code::ansi) + "></script>");
  }
  page.add(1, "</head>");
  // The same flag guards the start and the end tag, so the page writes both or neither.
  if (!own_body_tags) page.add(1, "<body>");
  add_body_lines(page, Body);
  if (!own_body_tags) page.add(1, "</body>");
  page.add(0, "</html>");
  return page.take();
}

std::string TvxHTML::RenderPage(const std::u16string& Title, const std::u16string& Author,
                                const std::u16string& Publisher, const std::u16string& Description,
                                const std::u16string& KeyWords, const std::u16string& Charset,
                                const std::u16string& Language, TvxHTMLSpec HTMLSpec, const std::u16string& MetaTag,
                                const std::u16string& StyleSheet, const std::u16string& JavaScript,
                                const std::u16string& FavIcon, const std::string& Body, const std::u16string& Version) {
  // An empty text must not be added to a list: the page would treat it as a path and write a link
  // without a file name.
  TStringList meta_tags, style_sheets, scripts;
  if (!MetaTag.empty()) meta_tags.Add(MetaTag);
  if (!StyleSheet.empty()) style_sheets.Add(StyleSheet);
  if (!JavaScript.empty()) scripts.Add(JavaScript);
  // The list arguments select the other overload, so this is no recursion.
  return RenderPage(Title, Author, Publisher, Description, KeyWords, Charset, Language, HTMLSpec, meta_tags,
                    style_sheets, scripts, FavIcon, Body, Version);
}

// Content is already 8-bit and goes in without conversion, which lets results of the other tag
// methods be nested here.
std::string TvxHTML::tagDIV(const std::u16string& Style, const std::string& Content, const std::u16string& DOMId) {
  return element("div", Style, DOMId, "", Content);
}

std::string TvxHTML::tagA(const std::u16string& Style, const std::u16string& Text, const std::u16string& Link,
                          const std::u16string& DOMId) {
  // Only the link is escaped: "/a?b=1&c=2" is written as "/a?b=1&amp;c=2", while Text may hold
  // markup.
  return element("a", Style, DOMId, attribute("href", Link, Code::utf8), encode(Text, Code::utf8));
}

std::string TvxHTML::tagSPAN(const std::u16string& Style, const std::u16string& Text, const std::u16string& DOMId) {
  return element("span", Style, DOMId, "", encode(Text, Code::utf8));
}

std::string TvxHTML::tagP(const std::u16string& Style, const std::u16string& Text, const std::u16string& DOMId) {
  return element("p", Style, DOMId, "", encode(Text, Code::utf8));
}

std::string TvxHTML::tagIMG(const std::u16string& Style, const std::u16string& Image, const std::u16string& DOMId) {
  // An image has neither content nor end tag, so it is put together here instead of through
  // element.
  return "<img" + element_attributes(Style, DOMId) + attribute("src", Image, Code::utf8) + ">\r\n";
}
