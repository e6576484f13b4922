#include "einvoice/xml_document_helper.h"

#include <vector>

#include "platform/text/trim.h"
#include "foundation/vx_strings.h"

namespace {

bool same_name(const std::u16string& a, const std::u16string& b) { return TvxStrings::EqualsW(a, b, true, true); }

// Path without one leading and one trailing "/".
std::u16string strip_slashes(std::u16string path) {
  if (!path.empty() && path.front() == u'/') path.erase(0, 1);
  if (!path.empty() && path.back() == u'/') path.pop_back();
  return path;
}

// Splits at the first "/"; false when there is none (rest empty).
bool split_first_step(const std::u16string& path, std::u16string& step, std::u16string& rest) {
  size_t slash = path.find(u'/');
  step = path.substr(0, slash);
  rest = slash == std::u16string::npos ? std::u16string() : path.substr(slash + 1);
  return slash != std::u16string::npos;
}

std::vector<std::u16string> split_steps(const std::u16string& path) {
  std::vector<std::u16string> steps;
  size_t start = 0;
  for (size_t slash; (slash = path.find(u'/', start)) != std::u16string::npos; start = slash + 1)
    steps.push_back(path.substr(start, slash - start));
  steps.push_back(path.substr(start));
  return steps;
}

void append_found_step(std::u16string& found, const std::u16string& step) {
  found = strip_slashes(found + u"/" + step);
}

// A new last child of parent; an unprefixed name takes the parent's prefix.
vx::XmlElement add_named_child(vx::XmlElement parent, const std::u16string& name) {
  std::u16string prefix = parent.prefix();
  if (name.find(u':') == std::u16string::npos && !prefix.empty()) return parent.append_child(prefix + u":" + name);
  return parent.append_child(name);
}

}  // namespace

std::u16string TXMLDocumentHelper::GetLocalName(const std::u16string& Name) {
  size_t colon = Name.rfind(u':');
  return colon == std::u16string::npos ? Name : Name.substr(colon + 1);
}

vx::XmlElement TXMLDocumentHelper::GetFirstNode(const std::u16string& Path, vx::XmlElement StartNode) {
  if (!StartNode) return {};
  std::u16string step, rest;
  bool more = split_first_step(strip_slashes(Path), step, rest);
  std::u16string local = GetLocalName(step);
  for (vx::XmlElement child = StartNode.first_child(); child; child = child.next_sibling()) {
    if (!same_name(child.local_name(), local)) continue;
    if (!more) return child;
    if (vx::XmlElement found = GetFirstNode(rest, child)) return found;
  }
  return {};
}

vx::XmlElement TXMLDocumentHelper::GetLastParentNodeWhichExists(const std::u16string& Path, vx::XmlElement StartNode,
                                                                std::u16string& FoundNodePath,
                                                                bool UseAlwaysLastNode) {
  if (!StartNode || !StartNode.has_children()) return {};
  std::u16string step, rest;
  bool more = split_first_step(strip_slashes(Path), step, rest);
  if (!more) {
    for (vx::XmlElement child = StartNode.first_child(); child; child = child.next_sibling()) {
      if (!same_name(child.name(), step)) continue;
      append_found_step(FoundNodePath, step);
      return child;
    }
    return {};
  }
  vx::XmlElement child = UseAlwaysLastNode ? StartNode.last_child() : StartNode.first_child();
  for (; child; child = UseAlwaysLastNode ? child.previous_sibling() : child.next_sibling()) {
    if (!same_name(child.name(), step)) continue;
    append_found_step(FoundNodePath, step);
    if (vx::XmlElement deeper = GetLastParentNodeWhichExists(rest, child, FoundNodePath, UseAlwaysLastNode))
      return deeper;
    return child;
  }
  return {};
}

vx::XmlElement TXMLDocumentHelper::AddNode(const std::u16string& Path, vx::XmlElement StartNode,
                                           bool ParrentIfNotExists, bool OnlyIfNotExists) {
  std::u16string found;
  vx::XmlElement existing = GetLastParentNodeWhichExists(Path, StartNode, found, false);
  if (!existing) return {};
  if (same_name(Path, found)) {
    if (OnlyIfNotExists) return existing;
    vx::XmlElement parent = existing.parent();
    if (!parent) return {};
    return add_named_child(parent, existing.name());
  }
  std::u16string missing = Path;
  if (TvxStrings::BeginWith(Path, found, true, true)) {
    std::u16string trimmed = vx::trim_copy(Path);
    missing = strip_slashes(trimmed.substr(vx::trim_copy(found).size()));
  }
  std::vector<std::u16string> steps = split_steps(missing);
  vx::XmlElement current = existing;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (ParrentIfNotExists || i + 1 == steps.size()) current = add_named_child(current, steps[i]);
  }
  return current;
}

vx::XmlElement TXMLDocumentHelper::AddNodes(const std::u16string& Path, vx::XmlElement StartNode,
                                            int32_t NewWhenExistsDeepFromLeaf, bool UseAlwaysLastNode) {
  std::u16string found;
  vx::XmlElement current = GetLastParentNodeWhichExists(Path, StartNode, found, UseAlwaysLastNode);
  std::vector<std::u16string> steps = split_steps(Path);
  size_t first_new = 0;
  if (found.empty()) {
    current = StartNode;
  } else {
    int64_t total = static_cast<int64_t>(steps.size());
    int64_t existing = static_cast<int64_t>(split_steps(found).size());
    int64_t climb = existing + NewWhenExistsDeepFromLeaf - total;
    if (NewWhenExistsDeepFromLeaf == 0 && climb == 0) return current;
    for (; climb > 0; --climb, --existing) current = current.parent();
    first_new = static_cast<size_t>(existing);
  }
  for (size_t i = first_new; i < steps.size(); ++i) current = current.append_child(steps[i]);
  return current;
}

bool TXMLDocumentHelper::SchemeNameChanged(vx::XmlElement StartNode, TSchemeAdapter& NameAdapter) {
  bool updated = false;
  for (TSchemeNameAdapter& entry : NameAdapter) {
    std::u16string prefix;
    if (!StartNode.find_namespace_declaration(entry.path, prefix)) continue;
    entry.adaptedShortName = prefix;
    entry.changed = true;
    updated = true;
  }
  return updated;
}

std::u16string TXMLDocumentHelper::GetTypicalNodeName(const std::u16string& searchNode,
                                                      const TSchemeAdapter& NameAdapter) {
  if (NameAdapter.size() < 2) return searchNode;
  size_t colon = searchNode.find(u':');
  std::u16string prefix = searchNode.substr(0, colon);
  std::u16string rest = colon == std::u16string::npos ? std::u16string() : searchNode.substr(colon + 1);
  for (const TSchemeNameAdapter& entry : NameAdapter) {
    if (TvxStrings::IsEmptyW(entry.adaptedShortName, true) || !same_name(entry.adaptedShortName, prefix)) continue;
    std::u16string canonical = entry.elementShortName;
    if (!canonical.empty() && canonical.back() == u':') canonical.pop_back();
    return canonical + u":" + rest;
  }
  return searchNode;
}
