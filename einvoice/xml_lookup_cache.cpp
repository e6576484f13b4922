#include "einvoice/xml_lookup_cache.h"

namespace vx {

XmlLookupCache::XmlLookupCache() = default;
XmlLookupCache::~XmlLookupCache() = default;

XmlElement XmlLookupCache::find(std::u16string_view path, XmlElement start) {
  XmlElement found;
  if (found_before(path, start, found)) return found;
  found = walk(path, start);
  keep(path, nullptr, start, found);
  return found;
}

XmlElement XmlLookupCache::find(const XmlPathSteps& path, XmlElement start) {
  // The same steps asked again are known by their address first (the text
  // is compared only then: other steps may have had that address before).
  for (const Found& entry : found_)
    if (entry.steps == &path && entry.start == start &&
        std::u16string_view(paths_).substr(entry.path_at, entry.path_size) == path.text())
      return entry.found;
  const XmlElement found = walk(path, 0, start);
  keep(path.text(), &path, start, found);
  return found;
}

bool XmlLookupCache::found_before(std::u16string_view path, XmlElement start, XmlElement& found) const {
  for (const Found& entry : found_)
    if (entry.start == start && std::u16string_view(paths_).substr(entry.path_at, entry.path_size) == path) {
      found = entry.found;
      return true;
    }
  return false;
}

void XmlLookupCache::keep(std::u16string_view path, const XmlPathSteps* steps, XmlElement start, XmlElement found) {
  if (found_.empty()) {
    found_.reserve(16);
    paths_.reserve(1024);
  }
  found_.push_back(Found{paths_.size(), path.size(), steps, start, found});
  paths_ += path;
}

XmlElement XmlLookupCache::walk(std::u16string_view path, XmlElement start) {
  if (!start) return {};
  return children_of(start).find(path,
                                 [this](std::u16string_view rest, XmlElement child) { return walk(rest, child); });
}

XmlElement XmlLookupCache::walk(const XmlPathSteps& path, size_t level, XmlElement start) {
  if (!start) return {};
  return children_of(start).find(path, level,
                                 [this, &path, level](XmlElement child) { return walk(path, level + 1, child); });
}

// A few elements per document (the sections below the document element):
// a search by position is enough.
const XmlChildLookup& XmlLookupCache::children_of(XmlElement element) {
  for (const auto& lookup : read_)
    if (lookup->element() == element) return *lookup;
  if (read_.empty()) read_.reserve(16);
  read_.push_back(std::make_unique<XmlChildLookup>(element));
  return *read_.back();
}

}  // namespace vx
