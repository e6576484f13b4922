// HTMLToText: the look-alike's own converter of a piece of HTML or XML
// markup into one line of plain text (tags removed, the content of script-like
// elements dropped, named and numeric character references resolved, line
// breaks and runs of blanks folded). The look-alike builder passes every free
// text it re-wraps through it. Not the renderer of platform/html: this scan
// keeps the program's own rules, quirks included. Stateless; safe on any
// thread (reads the process-wide ANSI code page).
#pragma once

#include <string>

// Text is 8-bit text in the ANSI code page. Any input is accepted and
// nothing is raised. The result is the text decoded from the ANSI code page,
// or from UTF-8 when a numeric reference above 255 occurred or a "meta" tag
// declared UTF-8; bytes that are not valid UTF-8 then become U+FFFD, one per
// byte.
std::u16string HTMLToText(const std::string& Text);
