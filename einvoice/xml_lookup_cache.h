// XmlLookupCache: first-element lookups whose paths share their first
// steps (a reader's paths from the document element, asked by one read
// step after another): the children of each element a path passes are read
// once and kept, so a later path walks only what the earlier ones did not.
// find(path, start) gives what TXMLDocumentHelper::GetFirstNode(path, start)
// gives; a path asked again from the same element is answered from what
// was found. Used by the read pipeline of the marshallers. A cache belongs to
// one thread and is valid while no element whose children it has read gains
// or loses an element child.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/xml_child_lookup.h"
#include "einvoice/xml_path_steps.h"
#include "platform/xml/xml_element.h"

namespace vx {

class XmlLookupCache {
 public:
  XmlLookupCache();
  ~XmlLookupCache();
  XmlLookupCache(const XmlLookupCache&) = delete;
  XmlLookupCache& operator=(const XmlLookupCache&) = delete;

  XmlElement find(std::u16string_view path, XmlElement start);
  // find(path.text(), start) with the steps prepared already.
  XmlElement find(const XmlPathSteps& path, XmlElement start);

 private:
  struct Found {
    size_t path_at, path_size;  // in paths_
    const XmlPathSteps* steps;  // the prepared path asked, if one was
    XmlElement start;
    XmlElement found;
  };

  // find without looking at found_.
  XmlElement walk(std::u16string_view path, XmlElement start);
  XmlElement walk(const XmlPathSteps& path, size_t level, XmlElement start);
  // The answer kept for path from start; false when there is none.
  bool found_before(std::u16string_view path, XmlElement start, XmlElement& found) const;
  void keep(std::u16string_view path, const XmlPathSteps* steps, XmlElement start, XmlElement found);
  // The children of element, read now when they are not yet.
  const XmlChildLookup& children_of(XmlElement element);

  std::vector<std::unique_ptr<XmlChildLookup>> read_;
  std::vector<Found> found_;
  std::u16string paths_;  // the paths of found_, one after the other
};

}  // namespace vx
