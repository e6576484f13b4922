#include "platform/pdf/pdf_parse_budget.h"

#include <algorithm>
#include <string>

#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_limits.h"

namespace vx::pdf::detail {

namespace {

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

}  // namespace

uint64_t ObjectTokenCounter::step(char c) {
  switch (state_) {
    case State::comment:
      if (c == '\n' || c == '\r') state_ = State::between;
      return 0;
    case State::string:
      if (escape_) {
        escape_ = false;
      } else if (c == '\\') {
        escape_ = true;
      } else if (c == '(') {
        ++string_depth_;
      } else if (c == ')' && --string_depth_ == 0) {
        state_ = State::between;
      }
      return 0;
    case State::hex:
      if (c == '>') state_ = State::between;
      return 0;
    case State::after_less:
      if (c == '<') {
        ++depth_;  // a dictionary, counted at its first '<'
        state_ = State::between;
        return 0;
      }
      state_ = State::hex;
      return step(c);
    case State::after_greater:
      state_ = State::between;
      if (c == '>') {
        if (depth_ > 0) --depth_;
        return 0;
      }
      return step(c);
    case State::word:
      if (!is_white(c) && !is_delimiter(c)) return 0;
      state_ = State::between;
      return step(c);
    case State::between:
      break;
  }
  if (is_white(c)) return 0;
  uint64_t started = 1;
  switch (c) {
    case '%':
      state_ = State::comment;
      return 0;
    case '(':
      state_ = State::string;
      string_depth_ = 1;
      break;
    case '<':
      state_ = State::after_less;
      break;
    case '>':
      state_ = State::after_greater;
      return 0;
    case '[':
      ++depth_;
      break;
    case ']':
      if (depth_ > 0) --depth_;
      return 0;
    case '/':
      state_ = State::word;  // the name's characters follow
      break;
    default:
      state_ = State::word;  // a number, a keyword, or a stray brace
      if (c == '{' || c == '}' || c == ')') state_ = State::between;
      break;
  }
  objects_ += started;
  return started;
}

uint64_t ObjectTokenCounter::feed(std::string_view bytes) {
  uint64_t started = 0;
  for (const char c : bytes) started += step(c);
  return started;
}

bool ObjectTokenCounter::complete_before(char next) const {
  if (objects_ == 0 || depth_ != 0) return false;
  if (state_ == State::between) return true;
  if (state_ == State::word) return is_white(next) || is_delimiter(next);
  return state_ == State::after_greater;
}

uint64_t objects_at(std::string_view data, size_t offset, uint64_t limit) {
  // A long token read again from many offsets costs its bytes each time:
  // they count as objects too, one per kBytesPerObject.
  constexpr uint64_t kBytesPerObject = 64;
  ObjectTokenCounter counter;
  uint64_t objects = 0;
  uint64_t cost = 0;
  for (size_t i = offset; i < data.size() && cost < limit; ++i) {
    if (counter.complete_before(data[i])) break;
    objects += counter.feed(data.substr(i, 1));
    cost = std::max(objects, (i + 1 - offset) / kBytesPerObject);
  }
  return cost;
}

uint64_t ParseBudget::cap_for(uint64_t stored_bytes) {
  const PdfLimits limits = pdf_limits();
  const uint64_t earned = stored_bytes / 1000 * limits.parsed_objects_per_kilobyte +
                          stored_bytes % 1000 * limits.parsed_objects_per_kilobyte / 1000;
  return std::min(limits.max_parsed_objects, limits.parsed_objects_floor + earned);
}

bool ParseBudget::charge(uint64_t objects) {
  if (spent_) return false;
  charged_ += objects;
  if (charged_ <= cap_) return true;
  spent_ = true;
  vx::image::report_library_message(
      "qpdf", "the document's objects pass its allowance of " + std::to_string(cap_) +
                  " parsed objects (parsed_objects_floor, parsed_objects_per_kilobyte, max_parsed_objects); "
                  "nothing more of it is read");
  return false;
}

}  // namespace vx::pdf::detail
