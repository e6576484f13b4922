// The budget of qpdf's own parse of one outside PDF: the objects qpdf's
// tokenizer reads from the file (dictionaries, arrays, strings, trailers,
// cross-reference stream dictionaries, a reconstruction's scan) and from the
// object streams the cross-reference names, counted before or as qpdf makes
// them, against PdfLimits::max_parsed_objects. Used by pdf_budget_input.cpp
// and by every open of an outside PDF (open_qpdf). One budget per QPDF of an
// outside file, used by one thread at a time, as its document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::pdf::detail {

// Counts the objects in PDF object syntax as a tokenizer reads them, bytes
// given in pieces: a number, name, keyword, string or an array's or
// dictionary's opening each count one; comments, white space and string
// bodies none. The nesting of arrays and dictionaries is followed too, and
// the entries a cross-reference stream's dictionary declares (its /Index
// counts, else its /Size), which qpdf makes before it parses any object.
class ObjectTokenCounter {
 public:
  // The objects that start in `bytes`, which follow the bytes given before.
  uint64_t feed(std::string_view bytes);
  // Starts again between two tokens (the next bytes do not follow).
  void reset() { *this = ObjectTokenCounter(); }
  // One whole object was read before `next` (it ends a number, name or
  // keyword at nesting 0, or follows the end of an array, dictionary or
  // string there).
  bool complete_before(char next) const;
  // The entries declared by the cross-reference stream dictionaries read
  // since the last call (a dictionary whose /Size or /Index is not written
  // out as numbers declares more than any budget holds).
  uint64_t take_declared_entries();

 private:
  enum class State { between, word, comment, string, hex, after_less, after_greater };
  // The objects that start at `c`.
  uint64_t step(char c);
  // The top-level dictionary's entries: a token of a value at nesting 1
  // (a word, or the opening of an array, dictionary or string), a number
  // in an array at nesting 2, the dictionary's end.
  void end_word();
  void value_token(bool opens_array);
  void close_array();
  void close_dictionary();
  void forget_entries();
  State state_ = State::between;
  size_t depth_ = 0;
  size_t string_depth_ = 0;
  bool escape_ = false;
  uint64_t objects_ = 0;
  // The word being read (its first characters).
  std::string word_;
  // What the top-level dictionary being read says of its entries.
  std::string key_;
  uint32_t value_tokens_ = 0;
  bool xref_ = false;
  bool in_index_ = false;
  bool index_seen_ = false;
  bool unreadable_ = false;
  uint64_t size_ = 0;
  uint64_t index_entries_ = 0;
  uint32_t index_items_ = 0;
  uint64_t declared_ = 0;
};

// The objects of the object at `offset` of decoded object-stream data (as
// qpdf reads one object there), or a sixty-fourth of the bytes it spans
// when that is more; at most `limit` (counting stops there).
uint64_t objects_at(std::string_view data, size_t offset, uint64_t limit);

// The objects qpdf may still parse for one document. Past the cap it is
// spent for good (the first time, the image layer's message hook is told
// which cap), and the document's input gives qpdf no more bytes.
class ParseBudget {
 public:
  explicit ParseBudget(uint64_t cap) : cap_(cap) {}
  // The allowance of a file of `stored_bytes` under pdf_limits().
  static uint64_t cap_for(uint64_t stored_bytes);
  // Charges `objects`: false once the charges pass the cap.
  bool charge(uint64_t objects);
  bool spent() const { return spent_; }
  uint64_t charged() const { return charged_; }
  uint64_t cap() const { return cap_; }

 private:
  uint64_t cap_;
  uint64_t charged_ = 0;
  bool spent_ = false;
};

}  // namespace vx::pdf::detail
