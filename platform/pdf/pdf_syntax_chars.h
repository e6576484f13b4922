// The character classes of PDF syntax, for the lexers of the PDF layer that
// read bytes before or beside qpdf (content limits, stream keywords, the
// parse allowance, Type 1 programs, whose PostScript has the same white
// space).
#pragma once

namespace vx::pdf::detail {

inline bool pdf_white_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

inline bool pdf_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

}  // namespace vx::pdf::detail
