// The console of the program on a Linux terminal: coloured lines (the
// Windows console attributes as ANSI colours), the window title (OSC 0),
// clearing the screen and polling for a key. Escape sequences are written
// only when standard output is a terminal; otherwise lines go out plain.
// Stateless; safe on any thread (each line is one write).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

// Whether standard output is a terminal.
bool stdout_is_terminal();

// The ANSI select-graphic-rendition code of a Windows console attribute
// (3 cyan 36, 12 bright red 91, 14 yellow 93, 10 bright green 92, 7 grey 37,
// 8 dark grey 90, 4 dark red 31, 15 and every other white 97).
int ansi_colour_code(uint16_t attribute);

// Writes one UTF-8 line (with its line end) to standard output in one
// write, preceded by the colour of `attribute` on a terminal; false when the
// write failed.
bool write_console_line(uint16_t attribute, std::string_view line);
// Writes one line to standard output as it is (the failure messages of the
// log pipeline); false when the write failed.
bool write_stdout_line(std::string_view line);

// On a terminal: the window title (OSC 0); false otherwise.
bool set_terminal_title(std::string_view utf8_title);
// On a terminal: clears the screen and puts the cursor top left; false
// otherwise.
bool clear_terminal();

// When standard input is a terminal with input pending: reads one key (it is
// consumed) in non-canonical mode and gives true; false when nothing is
// pending or standard input is no terminal.
bool poll_key_pressed();

}  // namespace vx
