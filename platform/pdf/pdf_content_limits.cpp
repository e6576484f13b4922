// The structural caps of decoded content (see pdf_internal.h): one pass over
// the bytes with the content syntax's tokens, before qpdf's parser builds an
// object for each of them, and the budget of a page's content.
#include <algorithm>
#include <string_view>

#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"

namespace vx::pdf::detail {

namespace {

bool limits_space(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool limits_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// The end of an inline image's data that starts at `from`: the "EI" that
// stands between white space (or the content's end), as qpdf finds it.
size_t limits_inline_image_end(std::string_view content, size_t from) {
  for (size_t at = content.find("EI", from); at != std::string_view::npos; at = content.find("EI", at + 1)) {
    const bool before = at > from && limits_space(static_cast<unsigned char>(content[at - 1]));
    const bool after = at + 2 == content.size() || limits_space(static_cast<unsigned char>(content[at + 2]));
    if (before && after) return at + 2;
  }
  return content.size();
}

}  // namespace

bool content_within_limits(std::string_view content, uint32_t max_depth, uint64_t max_objects,
                           uint64_t* counted) {
  const size_t n = content.size();
  uint64_t depth = 0, objects = 0;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(content[i]);
    if (limits_space(c)) {
      ++i;
      continue;
    }
    if (c == '%') {
      while (i < n && content[i] != '\n' && content[i] != '\r') ++i;
      continue;
    }
    if (c == ']' || c == '}' || c == ')') {
      if (c == ']' && depth > 0) --depth;
      ++i;
      continue;
    }
    if (c == '>' && i + 1 < n && content[i + 1] == '>') {
      if (depth > 0) --depth;
      i += 2;
      continue;
    }
    // Every other token is one object: a string, a name, a number, an
    // operator, or the start of an array or a dictionary.
    if (++objects > max_objects) return false;
    if (c == '[' || (c == '<' && i + 1 < n && content[i + 1] == '<')) {
      if (++depth > max_depth) return false;
      i += c == '[' ? 1 : 2;
    } else if (c == '(') {
      // A literal string: balanced parentheses, a backslash escapes one byte.
      int64_t open = 0;
      for (; i < n; ++i) {
        if (content[i] == '\\') {
          ++i;
        } else if (content[i] == '(') {
          ++open;
        } else if (content[i] == ')' && --open == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '<') {
      const size_t close = content.find('>', i);
      i = close == std::string_view::npos ? n : close + 1;
    } else {
      const size_t start = i++;
      while (i < n && !limits_space(static_cast<unsigned char>(content[i])) &&
             !limits_delimiter(static_cast<unsigned char>(content[i])))
        ++i;
      // An inline image's data is bytes, not tokens.
      if (content.substr(start, i - start) == "ID") i = limits_inline_image_end(content, i + 1);
    }
  }
  if (counted) *counted = objects;
  return true;
}

uint64_t ContentBudget::allowed() const {
  const PdfLimits limits = pdf_limits();
  const uint64_t per_byte = limits.max_content_objects_per_byte;
  const uint64_t by_size = stored_bytes_ > UINT64_MAX / std::max<uint64_t>(per_byte, 1) ? UINT64_MAX
                                                                                       : stored_bytes_ * per_byte;
  return std::min(limits.max_content_objects, by_size);
}

bool ContentBudget::admit(std::string_view content, std::vector<QPDFObjectHandle> streams) {
  if (exceeded_) return false;
  for (QPDFObjectHandle& stream : streams) {
    if (!stream.isStream() || !counted_.insert(stream.getObjGen()).second) continue;
    std::string raw;
    if (read_stream(stream, qpdf_dl_none, raw) == StreamRead::ok) stored_bytes_ += raw.size();
  }
  const uint64_t allowed_now = allowed();
  uint64_t objects = 0;
  if (objects_ > allowed_now ||
      !content_within_limits(content, pdf_limits().max_content_nesting, allowed_now - objects_, &objects)) {
    exceeded_ = true;
    return false;
  }
  objects_ += objects;
  return true;
}

bool ContentBudget::charge(uint64_t objects) {
  if (exceeded_ || objects > allowed() - std::min(objects_, allowed())) {
    exceeded_ = true;
    return false;
  }
  objects_ += objects;
  return true;
}

}  // namespace vx::pdf::detail
