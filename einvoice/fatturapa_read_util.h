// Small helpers of the FatturaPA reader (fatturapa_reader*.cpp): the
// trimmed text of an element along a path (below an element or a lookup)
// and the walks over repeated entries (the first element a path
// finds and its following siblings of the same full name). Internal;
// stateless.
#pragma once
#include <string>

#include "einvoice/cii_read_util.h"
#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_entry_walk.h"
#include "einvoice/xml_path_steps.h"
#include "einvoice/xml_section_lookup.h"

namespace vx::fatturapa {

// The first element along path below start: an element, the element of a
// child lookup, or the section of a section lookup.
inline XmlElement first_of(std::u16string_view path, XmlElement start) { return cii::first(path, start); }
inline XmlElement first_of(std::u16string_view path, const XmlChildLookup& start) { return start.find(path); }
inline XmlElement first_of(std::u16string_view path, const XmlSectionLookup& start) { return start.find(path); }
// The same along a path prepared once (u"..."_xml_path).
inline XmlElement first_of(const XmlPathSteps& path, XmlElement start) { return first_along(path, start); }
inline XmlElement first_of(const XmlPathSteps& path, const XmlChildLookup& start) { return start.find(path); }
inline XmlElement first_of(const XmlPathSteps& path, const XmlSectionLookup& start) { return start.find(path); }

// target := the trimmed text of the first element along path, when it is
// there and not blank.
template <class Path, class Start>
bool read_text(const Path& path, const Start& start, std::u16string& target) {
  std::u16string text = cii::trimmed_text(first_of(path, start));
  if (text.empty()) return false;
  target = std::move(text);
  return true;
}

// The elements named name among element and its following siblings, for a
// range-based for; the name (full, as has_full_name compares it) matched by
// one matcher prepared for the whole walk.
class Siblings {
 public:
  Siblings(XmlElement element, std::u16string_view name) : name_(name) { first_ = this_or_next(element); }
  class iterator {
   public:
    iterator(XmlElement at, const Siblings& walk) : at_(at), walk_(&walk) {}
    XmlElement operator*() const { return at_; }
    iterator& operator++() {
      at_ = at_ ? walk_->this_or_next(at_.next_sibling()) : XmlElement();
      return *this;
    }
    bool operator!=(const iterator& other) const { return !(at_ == other.at_); }

   private:
    XmlElement at_;
    const Siblings* walk_;
  };
  iterator begin() const { return iterator(first_, *this); }
  iterator end() const { return iterator(XmlElement(), *this); }

 private:
  // this_or_next_named(element, name) with the prepared matcher.
  XmlElement this_or_next(XmlElement element) const {
    while (element && !name_.matches(element.name_utf8())) element = element.next_sibling();
    return element;
  }

  XmlElement first_;
  NameMatcher name_;
};

// The entries along path: the first element it finds (below start, or
// found already) and its following siblings, each counted when its full
// name is the path's last step.
class Entries : public Siblings {
 public:
  Entries(std::u16string_view path, XmlElement start) : Siblings(cii::first(path, start), last_step(path)) {}
  static Entries from_first(std::u16string_view path, XmlElement first) { return Entries(first, last_step(path)); }
  static Entries from_first(const XmlPathSteps& path, XmlElement first) { return Entries(first, path.last_step()); }

 private:
  Entries(XmlElement first, std::u16string_view name) : Siblings(first, name) {}
  static std::u16string_view last_step(std::u16string_view path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  }
};

}  // namespace vx::fatturapa
