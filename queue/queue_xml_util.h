// Small helpers shared by the XML readers of the queue (the document XML and
// the table-data XML). Internal to queue/; stateless.
#pragma once

#include <cstddef>

#include "platform/xml/xml_document.h"

namespace vx::queue_internal {

// The number of child nodes of any kind; 0 for a null node.
inline size_t child_count(const XmlNode& node) {
  size_t count = 0;
  for (XmlNode c = node.first_child(); c; c = c.next_sibling()) ++count;
  return count;
}

}  // namespace vx::queue_internal
