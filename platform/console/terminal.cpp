/*
 * Sends text to standard output and looks for key presses through direct POSIX calls, keeping no
 * buffer or state between calls. The output functions prepare their complete text first and pass
 * it to one shared write loop, whose result they return. Whether a terminal is attached is asked
 * anew on each call.
 */
#include "platform/console/terminal.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace vx {
namespace {

bool write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal that arrives before any byte went out is no failure; the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // write may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

int ansi_colour_code(uint16_t attribute) {
  switch (attribute) {
    case 3: return 36;
    case 12: return 91;
    case 14: return 93;
    case 10: return 92;
    case 7: return 37;
    case 8: return 90;
    case 4: return 31;
    default: return 97;
  }
}

bool write_console_line(uint16_t attribute, std::string_view line) {
  if (!stdout_is_terminal()) return write_fully(STDOUT_FILENO, line);
  std::string out = "\x1b[" + std::to_string(ansi_colour_code(attribute)) + "m";
  out += line;
  return write_fully(STDOUT_FILENO, out);
}

bool write_stdout_line(std::string_view line) {
  std::string out(line);
  out += '\n';
  return write_fully(STDOUT_FILENO, out);
}

bool set_terminal_title(std::string_view utf8_title) {
  if (!stdout_is_terminal()) return false;
  std::string out = "\x1b]0;";
  out += utf8_title;
  out += '\a';
  return write_fully(STDOUT_FILENO, out);
}

bool clear_terminal() { return stdout_is_terminal() && write_fully(STDOUT_FILENO, "\x1b[2J\x1b[H"); }

bool poll_key_pressed() {
  if (::isatty(STDIN_FILENO) != 1) return false;
  termios saved {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  // In canonical mode input becomes readable only after Enter, so that mode is off while polling;
  // without ECHO the key is not shown.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both values at 0, read returns at once even when no byte is there.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  pollfd in {STDIN_FILENO, POLLIN, 0};
  bool pressed = false;
  if (::poll(&in, 1, 0) == 1 && (in.revents & POLLIN)) {
    char c;
    pressed = ::read(STDIN_FILENO, &c, 1) == 1;
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return pressed;
}

}  // namespace vx
