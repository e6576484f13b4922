// XmlPathSteps: an element path of a reader split into its steps once,
// each with the matcher of its local name, for lookups asked again and
// again (every read of every document): the lookups below give what
// TXMLDocumentHelper::GetFirstNode(path, element) gives, without splitting
// the path and preparing its matchers each time. Written u"A/B"_xml_path:
// the steps are made on first use, one set per path in the program, and
// read from any thread after that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "einvoice/xml_name_match.h"
#include "platform/xml/xml_element.h"

namespace vx {

class XmlPathSteps {
 public:
  // path outlives the steps (a string literal).
  explicit XmlPathSteps(std::u16string_view path) : text_(path) {
    // As GetFirstNode goes down: one leading and one trailing "/" dropped
    // from what is left, the first step's local name matched.
    for (;;) {
      if (!path.empty() && path.front() == u'/') path.remove_prefix(1);
      if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
      size_t slash;
      steps_.push_back(NameMatcher::first_step_local(path, slash));
      if (slash == std::u16string_view::npos) break;
      path.remove_prefix(slash + 1);
    }
  }
  XmlPathSteps(const XmlPathSteps&) = delete;
  XmlPathSteps& operator=(const XmlPathSteps&) = delete;

  std::u16string_view text() const { return text_; }
  // The step at level (0 the first); the last one is size() - 1.
  const NameMatcher& step(size_t level) const { return steps_[level]; }
  size_t size() const { return steps_.size(); }
  // The name after the last "/".
  std::u16string_view last_step() const {
    const size_t slash = text_.rfind(u'/');
    return slash == std::u16string_view::npos ? text_ : text_.substr(slash + 1);
  }

 private:
  std::u16string_view text_;
  std::vector<NameMatcher> steps_;
};

// GetFirstNode(path, start) for the steps of path from level on.
inline XmlElement first_along(const XmlPathSteps& path, size_t level, XmlElement start) {
  if (!start) return {};
  const NameMatcher& local = path.step(level);
  const bool more = level + 1 < path.size();
  for (XmlElement child = start.first_child(); child; child = child.next_sibling()) {
    if (!local.matches_local(child.name_utf8())) continue;
    if (!more) return child;
    if (XmlElement found = first_along(path, level + 1, child)) return found;
  }
  return {};
}

inline XmlElement first_along(const XmlPathSteps& path, XmlElement start) { return first_along(path, 0, start); }

// The text of a path literal as a template argument.
template <size_t N>
struct XmlPathLiteral {
  constexpr XmlPathLiteral(const char16_t (&text)[N]) { std::copy_n(text, N, units); }  // NOLINT: implicit by design
  char16_t units[N];
};

// The steps of a path written in the program, made once.
template <XmlPathLiteral Path>
const XmlPathSteps& operator""_xml_path() {
  static const XmlPathSteps steps(std::u16string_view(Path.units, sizeof(Path.units) / sizeof(char16_t) - 1));
  return steps;
}

}  // namespace vx
