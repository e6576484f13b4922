#include "platform/office/text_pages.h"

#include <algorithm>

namespace vx::office {

namespace {

constexpr int32_t kTabWidth = 8;

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Collects lines into pages and counts them against the cap.
class PageBuilder {
 public:
  PageBuilder(int32_t columns, int32_t lines, int32_t max_pages, std::vector<TextPage>& pages)
      : columns_(columns), lines_(lines), max_pages_(max_pages), pages_(pages) {}

  // One character (one code unit, or a surrogate pair).
  bool put(std::u16string_view character) {
    if (column_ == columns_ && !end_line()) return false;
    line_ += character;
    ++column_;
    return true;
  }
  bool tab() {
    if (column_ == columns_ && !end_line()) return false;
    const int32_t stop = std::min(columns_, (column_ / kTabWidth + 1) * kTabWidth);
    line_.append(static_cast<size_t>(stop - column_), u' ');
    column_ = stop;
    return true;
  }
  bool end_line() {
    if (!open_page()) return false;
    pages_.back().push_back(std::move(line_));
    line_.clear();
    column_ = 0;
    return true;
  }
  bool end_page() {
    if (!line_.empty() && !end_line()) return false;
    // A page break on a page already ended (at the start, or a second form
    // feed) makes an empty page.
    if ((pages_.empty() || page_closed_) && !open_page()) return false;
    page_closed_ = true;
    return true;
  }
  bool finish() {
    if (!line_.empty() && !end_line()) return false;
    if (pages_.empty()) pages_.emplace_back();
    return true;
  }

 private:
  // A page with room for one more line.
  bool open_page() {
    if (pages_.empty() || page_closed_ || static_cast<int32_t>(pages_.back().size()) >= lines_) {
      if (static_cast<int32_t>(pages_.size()) >= max_pages_) return false;
      pages_.emplace_back();
      page_closed_ = false;
    }
    return true;
  }

  const int32_t columns_;
  const int32_t lines_;
  const int32_t max_pages_;
  std::vector<TextPage>& pages_;
  std::u16string line_;
  int32_t column_ = 0;
  bool page_closed_ = false;
};

}  // namespace

bool lay_out_text(std::u16string_view text, int32_t columns, int32_t lines, int32_t max_pages,
                  std::vector<TextPage>& pages) {
  pages.clear();
  if (columns < 1 || lines < 1 || max_pages < 1) return false;
  PageBuilder builder(columns, lines, max_pages, pages);
  // A form feed at the very end (or followed only by line breaks) adds no
  // empty page.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n' || text[end - 1] == u'\f')) --end;
  bool ok = true;
  for (size_t i = 0; ok && i < end; ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < end && text[i + 1] == u'\n') ++i;
      ok = builder.end_line();
    } else if (c == u'\n') {
      ok = builder.end_line();
    } else if (c == u'\f') {
      ok = builder.end_page();
    } else if (c == u'\t') {
      ok = builder.tab();
    } else if (c < 0x20 || c == 0x7F) {
      continue;
    } else if (is_high_surrogate(c) && i + 1 < end && is_low_surrogate(text[i + 1])) {
      ok = builder.put(text.substr(i, 2));
      ++i;
    } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
      ok = builder.put(u"\uFFFD");
    } else {
      ok = builder.put(text.substr(i, 1));
    }
  }
  if (ok) ok = builder.finish();
  if (!ok) pages.clear();
  return ok;
}

}  // namespace vx::office
