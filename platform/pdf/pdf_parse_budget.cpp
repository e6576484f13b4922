/*
 * Counts PDF objects in raw bytes and holds the total to an allowance. Each byte given to feed
 * goes through the state machine in step, which reports a token when it starts, while its helpers
 * read the outermost dictionary to learn how many entries a cross-reference stream declares. The
 * state lasts between calls, so input may be split anywhere but must be contiguous unless the
 * counter is reset. objects_at runs a fresh counter over one object, and ParseBudget adds up what
 * is charged to it.
 */
#include "platform/pdf/pdf_parse_budget.h"

#include <algorithm>
#include <string>

#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdf_syntax_chars.h"

namespace vx::pdf::detail {

namespace {

// A word that is a whole number: its value (at most 2^50), else false.
bool whole_number(const std::string& word, uint64_t& value) {
  // step keeps at most 24 characters of a word, so a longer number arrives cut but still fails
  // this length test instead of passing as a smaller one.
  if (word.empty() || word.size() > 20) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    // Clamping at each digit keeps the next multiplication by ten within 64 bits.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), uint64_t{1} << 50);
  }
  return true;
}

}  // namespace

void ObjectTokenCounter::end_word() {
  std::string word;
  word.swap(word_);
  if (depth_ == 2 && in_index_) {
    uint64_t value = 0;
    if (!whole_number(word, value)) unreadable_ = true;
    // /Index holds pairs of first object number and count, so only the second of each pair is
    // added: [0 5 10 3] declares 5 + 3 = 8 entries.
    if (index_items_++ % 2 == 1) index_entries_ = std::min<uint64_t>(index_entries_ + value, uint64_t{1} << 50);
    return;
  }
  if (depth_ != 1) return;
  // A name where no value is awaited is the next key.
  if (word[0] == '/' && (key_.empty() || value_tokens_ > 0)) {
    key_ = word;
    value_tokens_ = 0;
    return;
  }
  ++value_tokens_;
  if (key_ == "/Type" && word == "/XRef") xref_ = true;
  if (key_ == "/Size") {
    // A reference such as 5 0 R arrives as three words. The second one marks the size unreadable,
    // so the 5 is not taken for it.
    if (value_tokens_ > 1 || !whole_number(word, size_)) unreadable_ = true;
  }
  if (key_ == "/Index") unreadable_ = true;
}

// Must run before the opening raises depth_, because it recognises a value of the outermost
// dictionary by depth 1.
void ObjectTokenCounter::value_token(bool opens_array) {
  if (depth_ != 1) return;
  ++value_tokens_;
  if (key_ == "/Size") unreadable_ = true;
  if (key_ == "/Index") {
    if (opens_array && value_tokens_ == 1 && !index_seen_) {
      in_index_ = true;
      index_seen_ = true;
    } else {
      unreadable_ = true;
    }
  }
}

void ObjectTokenCounter::close_array() {
  if (depth_ == 2) in_index_ = false;
  // The words of an outermost array also sit at depth 1 and were read as entries; they must not
  // leak into the next object.
  if (depth_ == 1) forget_entries();
}

void ObjectTokenCounter::close_dictionary() {
  if (depth_ != 1) return;
  if (xref_) {
    // An unreadable declaration outranks /Index, which outranks /Size.
    const uint64_t entries = unreadable_ ? uint64_t{1} << 50 : index_seen_ ? index_entries_ : size_;
    declared_ = std::min<uint64_t>(declared_ + entries, uint64_t{1} << 50);
  }
  forget_entries();
}

void ObjectTokenCounter::forget_entries() {
  key_.clear();
  value_tokens_ = 0;
  xref_ = in_index_ = index_seen_ = unreadable_ = false;
  size_ = index_entries_ = 0;
  index_items_ = 0;
}

uint64_t ObjectTokenCounter::take_declared_entries() {
  const uint64_t declared = declared_;
  declared_ = 0;
  return declared;
}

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
        value_token(false);
        ++depth_;  // a dictionary, counted at its first '<'
        state_ = State::between;
        return 0;
      }
      value_token(false);
      state_ = State::hex;
      // The byte is handled again in the new state, so the '>' of an empty string <> closes it at
      // once.
      return step(c);
    case State::after_greater:
      state_ = State::between;
      if (c == '>') {
        if (depth_ > 0) {
          close_dictionary();
          --depth_;
        }
        return 0;
      }
      return step(c);
    case State::word:
      if (!pdf_white_space(c) && !pdf_delimiter(c)) {
        if (word_.size() < 24) word_ += c;
        return 0;
      }
      state_ = State::between;
      end_word();
      return step(c);
    case State::between:
      break;
  }
  if (pdf_white_space(c)) return 0;
  uint64_t started = 1;
  switch (c) {
    case '%':
      state_ = State::comment;
      return 0;
    case '(':
      value_token(false);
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
      value_token(true);
      ++depth_;
      break;
    case ']':
      if (depth_ > 0) {
        close_array();
        --depth_;
      }
      return 0;
    case '{':
    case '}':
    case ')':
      value_token(false);  // stray: a token of its own
      break;
    default:
      state_ = State::word;  // a number, a keyword or a name
      word_.assign(1, c);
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
  if (state_ == State::word) return pdf_white_space(next) || pdf_delimiter(next);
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
    // A number or name ends only at the byte after it, so the check looks at each byte before
    // feeding it.
    if (counter.complete_before(data[i])) break;
    objects += counter.feed(data.substr(i, 1));
    // A string of 6,400 bytes is one object but costs 100. The cost grows by at most one per byte,
    // so it stops exactly at the limit.
    cost = std::max(objects, (i + 1 - offset) / kBytesPerObject);
  }
  return cost;
}

uint64_t ParseBudget::cap_for(uint64_t stored_bytes) {
  const PdfLimits limits = pdf_limits();
  // Whole thousands and the remainder are multiplied apart to keep the products small. With the
  // defaults, 1,234,567 bytes earn 370,200 + 170 objects, and the floor makes that 870,370.
  const uint64_t earned = stored_bytes / 1000 * limits.parsed_objects_per_kilobyte +
                          stored_bytes % 1000 * limits.parsed_objects_per_kilobyte / 1000;
  return std::min(limits.max_parsed_objects, limits.parsed_objects_floor + earned);
}


bool ParseBudget::charge(uint64_t objects) {
  if (spent_) return false;
  charged_ += objects;
  // Reaching the cap exactly is still allowed; the first charge beyond it is refused, and so is
  // each later one.
  if (charged_ <= cap_) return true;
  spent_ = true;
  vx::image::report_library_message(
      "qpdf", "the document's objects pass its allowance of " + std::to_string(cap_) +
                  " parsed objects (parsed_objects_floor, parsed_objects_per_kilobyte, max_parsed_objects); "
                  "nothing more of it is read");
  return false;
}

}  // namespace vx::pdf::detail
