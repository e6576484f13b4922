// The element view of an XmlDocument that the e-invoice readers and writers
// work on: names as written (qualified, local, prefix; no name is resolved
// to a namespace URI), navigation over element children only (comments,
// processing instructions and text are passed over), the text content of a
// subtree, the child lookup by name that appends a missing child, creating
// children at the end or at a position, the namespace declaration in scope.
// Used by the e-invoice readers and writers (einvoice/xml_*). A handle,
// valid while its document lives; one thread at a time per document.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml_document.h"

namespace vx {

class XmlElement {
 public:
  // No element (false).
  XmlElement() = default;
  // The node when it is an element; no element otherwise.
  explicit XmlElement(const XmlNode& node);
  explicit operator bool() const { return node_ != nullptr; }
  XmlNode node() const { return XmlNode(node_); }

  // The qualified name as written ("ram:ID"), the part after its last ":"
  // and the part before its first ":" (empty without one).
  std::u16string name() const;
  std::u16string local_name() const;
  std::u16string prefix() const;
  // The qualified name as the document holds it, UTF-8, without a copy:
  // valid until the element is renamed or removed (empty on no element).
  // For name comparisons in loops that must not convert every name.
  std::string_view name_utf8() const;
  // The part of name_utf8 after its last ":" (the whole name without one).
  std::string_view local_name_utf8() const;

  // The parent element; no element above the document element.
  XmlElement parent() const;
  XmlElement next_sibling() const;
  XmlElement previous_sibling() const;
  bool has_children() const;
  XmlElement first_child() const;
  XmlElement last_child() const;
  int32_t child_count() const;
  // The element child at index (from 0); no element outside the range.
  XmlElement child(int32_t index) const;

  // The text and CDATA of the element and all its descendants, joined in
  // document order; text_utf8 as the document holds it (large texts such as
  // embedded files without a conversion).
  std::u16string text() const;
  std::string text_utf8() const;
  // The same as text_utf8, without a copy where the element holds one text
  // node (a view into the document, valid until the element changes or its
  // document goes); otherwise joined into storage, which the view shows.
  std::string_view text_utf8_view(std::string& storage) const;
  // Replaces all children by one text node (none for the empty text).
  void set_text(std::u16string_view text);

  std::vector<XmlNode::Attribute> attributes() const;
  bool attribute(std::u16string_view name, std::u16string& value) const;
  // The attributes named in names (at most 32, compared exactly), UTF-8 as
  // the document holds them, without a copy: values[i] gets the value of
  // the first attribute named names[i], valid until the element changes or
  // its document goes. Returns bit i set for each name found (0 on no
  // element); values of names not found are left as they were. One call
  // per element for readers that take a few attributes of many elements.
  uint32_t attributes_utf8(std::span<const std::string_view> names, std::string_view* values) const;
  // The same with each value as the document holds it, NUL-terminated and
  // not measured: for readers that compare or parse most values without
  // needing their size first.
  uint32_t attributes_utf8(std::span<const std::string_view> names, const char** values) const;
  // All attributes in document order, UTF-8 as the document holds them,
  // without a copy: valid until the element changes or its document goes
  // (none on no element). For readers that look at every attribute but
  // keep few.
  struct AttributeUtf8 {
    std::string_view name;
    std::string_view value;
  };
  std::vector<AttributeUtf8> attributes_utf8() const;
  void set_attribute(std::u16string_view name, std::u16string_view value);
  // Appends an attribute without looking for one of the same name first:
  // for writers that give each attribute of a new element once (a name
  // given twice would make the document unreadable). Raises EXmlError for
  // an empty name or on no element.
  void add_attribute(std::u16string_view name, std::u16string_view value);

  // The first child element whose qualified name is name exactly
  // (case-sensitive) or whose local name is name; no element when none.
  XmlElement find_child(std::u16string_view name) const;
  // As find_child; a missing child is appended empty and returned.
  XmlElement child_named(std::u16string_view name);
  // A new last child element / a new child element before the element
  // child at position (at the end when position is past the last). Raises
  // EXmlError for an empty or invalid name (blanks, markup characters, a
  // digit first, ...) or on no element.
  XmlElement append_child(std::u16string_view name);
  XmlElement insert_child(int32_t position, std::u16string_view name);

  // The declaration of namespace uri in scope here: the first of this
  // element and its ancestors with an attribute xmlns or xmlns:p whose value
  // is uri. prefix gets the attribute's local name ("p"; "xmlns" for a
  // default declaration). False when none declares it.
  bool find_namespace_declaration(std::u16string_view uri, std::u16string& prefix) const;

  friend bool operator==(const XmlElement& a, const XmlElement& b) { return a.node_ == b.node_; }

 private:
  explicit XmlElement(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* checked() const;
  // Gives a new element its name; raises EXmlError on no element.
  XmlElement named(std::u16string_view name);

  pugi::xml_node_struct* node_ = nullptr;
};

}  // namespace vx
