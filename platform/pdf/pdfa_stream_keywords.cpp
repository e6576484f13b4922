// The stream keywords of a PDF file (see pdfa_stream_keywords.h). A small
// lexer of its own: it walks the whole file, not the objects qpdf reads
// through the last cross-reference section, so that the objects of earlier
// revisions are checked too.
#include "platform/pdf/pdfa_stream_keywords.h"

#include "platform/pdf/pdf_syntax_chars.h"

namespace vx::pdf {

namespace {

using detail::pdf_delimiter;
using detail::pdf_white_space;

// Deeper nesting than any real stream dictionary; past it the object is
// not looked into further and the rule fails.
constexpr int kKeywordMaxNesting = 256;

bool keyword_digits(std::string_view token) {
  if (token.empty() || token.size() > 18) return false;
  for (char c : token)
    if (c < '0' || c > '9') return false;
  return true;
}

int64_t keyword_number(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A stream dictionary's /Length as written: a number or a reference.
struct WrittenLength {
  bool present = false;
  bool valid = false;
  int64_t value = 0;
  bool reference = false;
  int64_t generation = 0;
};

class StreamKeywordWalker {
 public:
  StreamKeywordWalker(std::string_view bytes, const IndirectLength& indirect_length)
      : b_(bytes), indirect_length_(indirect_length) {}

  std::optional<StreamKeywordProblem> run() {
    // The last two tokens when they were unsigned integers: "n g obj"
    // starts an object.
    std::string_view before_last, last;
    while (true) {
      skip_space();
      if (p_ >= b_.size()) return std::nullopt;
      const char c = b_[p_];
      if (c == '(' || c == '<' || c == '[' || c == '/' || c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
        // A trailer's dictionary, or anything else between the objects.
        if (!skip_value(0, nullptr) && p_ < b_.size()) ++p_;
        before_last = last = {};
        continue;
      }
      const std::string_view token = regular_token();
      if (token == "obj" && keyword_digits(before_last) && keyword_digits(last)) {
        if (auto problem = check_object(keyword_number(before_last), keyword_number(last))) return problem;
        before_last = last = {};
        continue;
      }
      before_last = last;
      last = token;
    }
  }

 private:
  std::optional<StreamKeywordProblem> check_object(int64_t object, int64_t generation) {
    auto problem = [&](const char* text) { return StreamKeywordProblem{object, generation, text}; };
    WrittenLength length;
    skip_space();
    if (!skip_value(0, &length)) return problem("the object does not parse");
    skip_space();
    if (b_.compare(p_, 6, "stream") != 0 || (p_ + 6 < b_.size() && !pdf_white_space(b_[p_ + 6]) &&
                                             !pdf_delimiter(b_[p_ + 6])))
      return std::nullopt;  // not a stream: the walk goes on at endobj
    p_ += 6;
    if (b_.compare(p_, 2, "\r\n") == 0)
      p_ += 2;
    else if (p_ < b_.size() && b_[p_] == '\n')
      ++p_;
    else
      return problem("the stream keyword is not followed by CR LF or LF");
    if (!length.present || !length.valid) return problem("the stream has no /Length");
    int64_t count = length.value;
    if (length.reference) {
      const std::optional<int64_t> found = indirect_length_ ? indirect_length_(length.value, length.generation)
                                                            : std::nullopt;
      if (!found) return problem("the stream's indirect /Length is not an integer");
      count = *found;
    }
    if (count < 0 || static_cast<uint64_t>(count) > b_.size() - p_)
      return problem("the stream's /Length reaches past the end of the file");
    size_t q = p_ + static_cast<size_t>(count);
    if (b_.compare(q, 2, "\r\n") == 0)
      q += 2;
    else if (q < b_.size() && (b_[q] == '\n' || b_[q] == '\r'))
      ++q;
    else if (b_.compare(q, 9, "endstream") == 0)
      return problem("no end-of-line before endstream");
    else
      return problem("/Length does not end the data at an end-of-line and endstream");
    if (b_.compare(q, 9, "endstream") != 0)
      return problem("/Length does not end the data at an end-of-line and endstream");
    p_ = q + 9;
    return std::nullopt;
  }

  void skip_space() {
    while (p_ < b_.size()) {
      if (pdf_white_space(b_[p_])) {
        ++p_;
      } else if (b_[p_] == '%') {
        while (p_ < b_.size() && b_[p_] != '\n' && b_[p_] != '\r') ++p_;
      } else {
        return;
      }
    }
  }

  std::string_view regular_token() {
    const size_t start = p_;
    while (p_ < b_.size() && !pdf_white_space(b_[p_]) && !pdf_delimiter(b_[p_])) ++p_;
    if (p_ == start) ++p_;  // a stray delimiter
    return b_.substr(start, p_ - start);
  }

  // One object at p_ (after any space); false when it does not end (an
  // unclosed string, array or dictionary) or nests too deep. A top-level
  // dictionary's /Length goes to `length`.
  bool skip_value(int depth, WrittenLength* length) {
    if (depth > kKeywordMaxNesting) return false;
    skip_space();
    if (p_ >= b_.size()) return false;
    const char c = b_[p_];
    if (c == '<' && b_.compare(p_, 2, "<<") == 0) {
      p_ += 2;
      while (true) {
        skip_space();
        if (p_ >= b_.size()) return false;
        if (b_.compare(p_, 2, ">>") == 0) {
          p_ += 2;
          return true;
        }
        if (b_[p_] == '/') {
          const std::string_view key = name();
          if (length && key == "/Length") {
            read_length(*length);
            continue;
          }
        }
        // A value, or something in a key's place: either is skipped.
        if (!skip_value(depth + 1, nullptr)) return false;
      }
    }
    if (c == '[') {
      ++p_;
      while (true) {
        skip_space();
        if (p_ >= b_.size()) return false;
        if (b_[p_] == ']') {
          ++p_;
          return true;
        }
        if (!skip_value(depth + 1, nullptr)) return false;
      }
    }
    if (c == '(') return literal_string();
    if (c == '<') {
      const size_t end = b_.find('>', p_);
      if (end == std::string_view::npos) return false;
      p_ = end + 1;
      return true;
    }
    if (c == '/') {
      name();
      return true;
    }
    if (c == ')' || c == '>' || c == ']') return false;
    regular_token();
    return true;
  }

  std::string_view name() {
    const size_t start = p_++;
    while (p_ < b_.size() && !pdf_white_space(b_[p_]) && !pdf_delimiter(b_[p_])) ++p_;
    return b_.substr(start, p_ - start);
  }

  bool literal_string() {
    int open = 0;
    while (p_ < b_.size()) {
      const char c = b_[p_++];
      if (c == '\\') {
        ++p_;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        return true;
      }
    }
    return false;
  }

  // "/Length n" or "/Length n g R"; anything else is not a valid length.
  void read_length(WrittenLength& length) {
    length.present = true;
    skip_space();
    if (p_ >= b_.size() || pdf_delimiter(b_[p_])) {
      skip_value(1, nullptr);
      return;
    }
    const std::string_view first = regular_token();
    if (!keyword_digits(first)) return;
    length.valid = true;
    length.value = keyword_number(first);
    const size_t after_first = p_;
    std::string_view second, third;
    skip_space();
    if (p_ < b_.size() && !pdf_delimiter(b_[p_])) second = regular_token();
    skip_space();
    if (p_ < b_.size() && !pdf_delimiter(b_[p_])) third = regular_token();
    if (keyword_digits(second) && third == "R") {
      length.reference = true;
      length.generation = keyword_number(second);
      return;
    }
    p_ = after_first;  // the next key
  }

  std::string_view b_;
  const IndirectLength& indirect_length_;
  size_t p_ = 0;
};

}  // namespace

std::optional<StreamKeywordProblem> find_stream_keyword_problem(std::string_view bytes,
                                                                const IndirectLength& indirect_length) {
  return StreamKeywordWalker(bytes, indirect_length).run();
}

}  // namespace vx::pdf
