// XmlPathSet: the first elements along several paths below one element,
// found in one walk of its subtree: element i of resolve's result is what
// TXMLDocumentHelper::GetFirstNode(paths[i], start) gives (steps matched by
// local name, trimmed, case ignored; the first match in document order).
// Made once for a fixed set of paths (a reader's paths below a line item)
// and used for many elements. Used by the ZUGFeRD 1.0 reader. Immutable
// after construction; resolve is safe on any thread for a document that
// belongs to the calling thread.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "einvoice/xml_name_match.h"
#include "platform/xml/xml_element.h"

namespace vx {

class XmlPathSet {
 public:
  // Plain paths: steps separated by single "/", none empty. The texts
  // must outlive the set (string literals).
  XmlPathSet(std::initializer_list<std::u16string_view> paths);

  size_t size() const { return paths_; }
  // found receives size() elements, each the first along its path below
  // start, or no element.
  void resolve(XmlElement start, std::vector<XmlElement>& found) const;

 private:
  // One step of the paths; steps of the same local name (case ignored)
  // below the same step share a node.
  struct Node {
    std::u16string_view local;
    NameMatcher matcher;
    std::vector<size_t> children;  // positions in nodes_
    std::vector<size_t> ends;      // paths that end here
  };

  // Visits the children of element below node; false once every path has
  // its element.
  bool walk(size_t node, XmlElement element, std::vector<XmlElement>& found, size_t& missing) const;

  std::vector<Node> nodes_;  // nodes_[0] stands for the start element
  size_t paths_ = 0;
};

}  // namespace vx
