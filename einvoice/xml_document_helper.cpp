/*
 * Finds and creates elements by slash-separated paths below a start element, and maps a document's
 * namespace prefixes to the usual ones. Reading goes through first_node, which compares local
 * names and tries further siblings when a branch fails. Adding first finds how much of the path
 * exists, comparing whole names, and then appends what is missing. AddNode and AddNodes each do
 * this in two ways: over views into the path when it is plain, else over built strings. For
 * prefixes, SchemeNameChanged records what a document declares, and GetTypicalNodeName then uses
 * those entries.
 */
#include "einvoice/xml_document_helper.h"

#include <array>
#include <vector>

#include "einvoice/xml_name_match.h"
#include "foundation/vx_strings.h"
#include "platform/text/trim.h"

namespace {

bool same_name(const std::u16string& a, const std::u16string& b) { return TvxStrings::EqualsW(a, b, true, true); }

// Path without one leading and one trailing "/".
std::u16string_view strip_slashes(std::u16string_view path) {
  if (!path.empty() && path.front() == u'/') path.remove_prefix(1);
  // The second empty check matters for a lone "/", which the line above has already reduced to
  // nothing.
  if (!path.empty() && path.back() == u'/') path.remove_suffix(1);
  return path;
}

std::u16string strip_slashes(const std::u16string& path) {
  return std::u16string(strip_slashes(std::u16string_view(path)));
}

// Splits at the first "/"; false when there is none (rest empty).
bool split_first_step(std::u16string_view path, std::u16string_view& step, std::u16string_view& rest) {
  size_t slash = path.find(u'/');
  step = path.substr(0, slash);
  rest = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
  return slash != std::u16string_view::npos;
}

// Depth-first with retry: a child that matches the first step but lacks the rest is passed over
// for its next matching sibling. With two "a" children of which only the second holds "b", "a/b"
// gives that "b".
vx::XmlElement first_node(std::u16string_view path, vx::XmlElement start) {
  if (!start) return {};
  path = strip_slashes(path);
  size_t slash;
  const vx::NameMatcher local = vx::NameMatcher::first_step_local(path, slash);
  const bool more = slash != std::u16string_view::npos;
  const std::u16string_view rest = more ? path.substr(slash + 1) : std::u16string_view();
  for (vx::XmlElement child = start.first_child(); child; child = child.next_sibling()) {
    if (!local.matches_local(child.name_utf8())) continue;
    if (!more) return child;
    if (vx::XmlElement found = first_node(rest, child)) return found;
  }
  return {};
}

// Unlike first_node, this commits to the first child that matches a step: if the rest is missing
// below it, that child is the result and its siblings are not tried. use_last turns the scan round
// for the steps before the leaf only; the leaf is still the first match in document order.
vx::XmlElement last_existing(std::u16string_view path, vx::XmlElement start, std::u16string& found_path,
                             bool use_last) {
  if (!start || !start.has_children()) return {};
  std::u16string_view step, rest;
  bool more = split_first_step(strip_slashes(path), step, rest);
  vx::XmlElement child = use_last && more ? start.last_child() : start.first_child();
  for (; child; child = use_last && more ? child.previous_sibling() : child.next_sibling()) {
    if (!vx::name_equals(child.name_utf8(), step)) continue;
    // Stripping removes the "/" that joining puts in front while found_path is still empty, so "a"
    // then "b" gives "a/b".
    found_path = strip_slashes(found_path + u"/" + std::u16string(step));
    if (!more) return child;
    if (vx::XmlElement deeper = last_existing(rest, child, found_path, use_last)) return deeper;
    return child;
  }
  return {};
}

// The steps of a plain path: no "/" at either end, no empty step, no blank
// around a step. For such a path the found steps are the first ones of the
// path itself, so the lookups need no texts of their own (the writers'
// paths are all plain).
struct PlainSteps {
  // Views into the caller's path, so that text must outlive this struct.
  std::array<std::u16string_view, 12> steps;
  size_t count = 0;
  size_t size() const { return count; }
  std::u16string_view operator[](size_t i) const { return steps[i]; }
};

// False also for a path of more steps than PlainSteps holds.
bool plain_steps(std::u16string_view path, PlainSteps& steps) {
  steps.count = 0;
  for (size_t start = 0;;) {
    const size_t slash = path.find(u'/', start);
    // For the last step slash is npos, and substr cuts the oversized length at the end of the
    // path.
    const std::u16string_view step = path.substr(start, slash - start);
    if (step.empty() || step.front() <= u' ' || step.back() <= u' ' || steps.count == steps.steps.size()) return false;
    steps.steps[steps.count++] = step;
    if (slash == std::u16string_view::npos) return true;
    start = slash + 1;
  }
}

// last_existing over plain steps from index on; found counts the steps
// that exist.
vx::XmlElement last_existing_steps(const PlainSteps& steps, size_t index, vx::XmlElement start, bool use_last,
                                   size_t& found) {
  if (!start || !start.has_children()) return {};
  const bool more = index + 1 < steps.size();
  const vx::NameMatcher step(steps[index]);
  vx::XmlElement child = use_last && more ? start.last_child() : start.first_child();
  for (; child; child = use_last && more ? child.previous_sibling() : child.next_sibling()) {
    if (!step.matches(child.name_utf8())) continue;
    // Counted before going deeper, so on return found is the depth of the returned element below
    // the first start. The caller must set it to 0.
    ++found;
    if (!more) return child;
    if (vx::XmlElement deeper = last_existing_steps(steps, index + 1, child, use_last, found)) return deeper;
    return child;
  }
  return {};
}

// Empty steps are kept: an empty path gives one empty step, and "a/" gives "a" and an empty one.
std::vector<std::u16string> split_steps(const std::u16string& path) {
  std::vector<std::u16string> steps;
  size_t start = 0;
  for (size_t slash; (slash = path.find(u'/', start)) != std::u16string::npos; start = slash + 1)
    steps.push_back(path.substr(start, slash - start));
  steps.push_back(path.substr(start));
  return steps;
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

vx::XmlElement TXMLDocumentHelper::GetFirstNode(std::u16string_view Path, vx::XmlElement StartNode) {
  return first_node(Path, StartNode);
}

// Matched steps are appended to FoundNodePath, so pass it in empty.
vx::XmlElement TXMLDocumentHelper::GetLastParentNodeWhichExists(const std::u16string& Path, vx::XmlElement StartNode,
                                                                std::u16string& FoundNodePath, bool UseAlwaysLastNode) {
  return last_existing(Path, StartNode, FoundNodePath, UseAlwaysLastNode);
}

// At least the first step must exist already, else nothing is added and the result is empty. When
// the whole path exists, OnlyIfNotExists returns that element; otherwise a sibling of the same
// name is appended to its parent.
vx::XmlElement TXMLDocumentHelper::AddNode(const std::u16string& Path, vx::XmlElement StartNode,
                                           bool ParrentIfNotExists, bool OnlyIfNotExists) {
  PlainSteps plain;
  if (plain_steps(Path, plain)) {
    size_t count = 0;
    vx::XmlElement current = last_existing_steps(plain, 0, StartNode, false, count);
    if (!current) return {};
    if (count == plain.size()) {
      if (OnlyIfNotExists) return current;
      vx::XmlElement parent = current.parent();
      return parent ? add_named_child(parent, current.name()) : vx::XmlElement();
    }
    // Without ParrentIfNotExists the missing steps between are skipped and only the leaf is made.
    // For "a/b/c" where just "a" exists, "c" then goes directly below "a".
    for (size_t i = count; i < plain.size(); ++i)
      if (ParrentIfNotExists || i + 1 == plain.size()) current = add_named_child(current, std::u16string(plain[i]));
    return current;
  }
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
    // Both texts are trimmed so that the length of found fits as an offset. "a/b/c/" with "a"
    // found leaves "/b/c/", stripped to "b/c".
    missing = strip_slashes(trimmed.substr(vx::trim_copy(found).size()));
  }
  std::vector<std::u16string> steps = split_steps(missing);
  vx::XmlElement current = existing;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (ParrentIfNotExists || i + 1 == steps.size()) current = add_named_child(current, steps[i]);
  }
  return current;
}

// NewWhenExistsDeepFromLeaf says how many steps, counted from the leaf, are made anew even if they
// exist. It must not exceed the number of steps, or the climb would pass StartNode. If not even
// the first step exists, the whole path is built below StartNode. Names are appended as written,
// without taking over the parent's prefix.
vx::XmlElement TXMLDocumentHelper::AddNodes(const std::u16string& Path, vx::XmlElement StartNode,
                                            int32_t NewWhenExistsDeepFromLeaf, bool UseAlwaysLastNode) {
  PlainSteps plain;
  if (plain_steps(Path, plain)) {
    size_t count = 0;
    vx::XmlElement current = last_existing_steps(plain, 0, StartNode, UseAlwaysLastNode, count);
    if (count == 0) current = StartNode;
    int64_t existing = static_cast<int64_t>(count);
    if (count > 0) {
      // For "a/b/c" existing in full and a value of 2, climb is 3 + 2 - 3 = 2: up to "a", then new
      // "b" and "c". With only "a" present and a value of 1 it is -1, hence the signed type, and
      // nothing is climbed.
      int64_t climb = existing + NewWhenExistsDeepFromLeaf - static_cast<int64_t>(plain.size());
      if (NewWhenExistsDeepFromLeaf == 0 && climb == 0) return current;
      for (; climb > 0; --climb, --existing) current = current.parent();
    }
    for (size_t i = static_cast<size_t>(existing); i < plain.size(); ++i) current = current.append_child(plain[i]);
    return current;
  }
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

// Entries whose path StartNode does not declare keep their former values. The result is true once
// one declaration is found, whether or not its prefix differs from the one held before.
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

// Swaps a document's prefix for the entry's elementShortName; the first entry that matches wins.
// With "n1" adapted for "cbc:", "n1:ID" becomes "cbc:ID". A name that matches no entry comes back
// as it was.
std::u16string TXMLDocumentHelper::GetTypicalNodeName(const std::u16string& searchNode,
                                                      const TSchemeAdapter& NameAdapter) {
  if (NameAdapter.size() < 2) return searchNode;
  size_t colon = searchNode.find(u':');
  std::u16string prefix = searchNode.substr(0, colon);
  std::u16string rest = colon == std::u16string::npos ? std::u16string() : searchNode.substr(colon + 1);
  for (const TSchemeNameAdapter& entry : NameAdapter) {
    if (TvxStrings::IsEmptyW(entry.adaptedShortName, true) || !same_name(entry.adaptedShortName, prefix)) continue;
    std::u16string canonical = entry.elementShortName;
    // elementShortName may carry its own ":", dropped here so that the join below does not double
    // it.
    if (!canonical.empty() && canonical.back() == u':') canonical.pop_back();
    return canonical + u":" + rest;
  }
  return searchNode;
}
