// The plain text of an HTML document's body as a browser shows it: what the
// text helpers and the mail and extraction subsystems take from HTML parts.
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// Parses `html` leniently (never touching the network or outside entities)
// and renders the text of its body: entities decoded; runs of blanks, tabs
// and line breaks collapsed to one blank and dropped at line starts and ends;
// block elements (div, li, tr, h1 ...) on lines of their own, paragraphs set
// off by an empty line; <br> a line break; table cells of a row separated by
// a tab; <pre> text kept as written; script, style, head, hidden elements and
// comments left out. Line breaks are CR LF; leading and trailing line breaks
// are dropped. No body, or text that does not parse, gives the empty text.
std::u16string html_to_text(std::u16string_view html);

}  // namespace vx
