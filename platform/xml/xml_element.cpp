#include "platform/xml/xml_element.h"

#include <string.h>

#include <array>

#include <pugixml.hpp>

#include "platform/text/text_convert.h"
#include "platform/xml/xml_pugi_util.h"
#include "platform/xml/xml_utf8_text.h"

namespace vx {
namespace {

bool is_element(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

// The type of no node is node_null: one call per step tells both apart.
bool is_other_node(const pugi::xml_node& n) {
  const pugi::xml_node_type type = n.type();
  return type != pugi::node_null && type != pugi::node_element;
}

pugi::xml_node next_element(pugi::xml_node n) {
  while (is_other_node(n)) n = n.next_sibling();
  return n;
}

pugi::xml_node previous_element(pugi::xml_node n) {
  while (is_other_node(n)) n = n.previous_sibling();
  return n;
}

// Names as XML writes them: no blank or control character, none of the
// markup and punctuation characters, and no digit, "-" or "." first. A
// name the writer could not read back is refused here.
void check_element_name(std::u16string_view name) {
  if (name.empty()) throw EXmlError("empty element name");
  static constexpr std::u16string_view kNever = u"!\"#$%&'()*+,/;<=>?@[\\]^`{|}~";
  // The refused ASCII characters as a table: names are checked on every
  // element a writer creates.
  static const std::array<bool, 128> refused = [] {
    std::array<bool, 128> table{};
    for (size_t c = 0; c <= 0x20; ++c) table[c] = true;
    table[0x7F] = true;
    for (char16_t c : kNever) table[c] = true;
    return table;
  }();
  bool valid = !(name[0] == u'-' || name[0] == u'.' || (name[0] >= u'0' && name[0] <= u'9'));
  for (char16_t c : name) valid = valid && !(c < 0x80 && refused[c]);
  if (!valid) throw EXmlError("invalid element name \"" + utf16_to_utf8(name) + "\"");
}

// name, NUL-terminated, equals wanted; without measuring name first.
bool same_name(const char* name, std::string_view wanted) {
  for (char c : wanted)
    if (*name++ != c) return false;
  return *name == '\0';
}

std::string_view local_part(std::string_view name) {
  size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The attributes of element named in names, each value given to
// store(i, value) for the first attribute named names[i]; bit i of the
// result set for each.
template <class Store>
uint32_t find_attributes(pugi::xml_node element, std::span<const std::string_view> names, Store store) {
  if (names.size() > 32) throw EXmlError("more than 32 attribute names asked at once");
  if (!element) return 0;
  const uint32_t all = names.size() == 32 ? ~0u : (1u << names.size()) - 1;
  uint32_t found = 0;
  // Elements mostly list their attributes in the order asked: the search
  // starts at the name after the last one found.
  size_t next = 0;
  for (pugi::xml_attribute a = element.first_attribute(); found != all; a = a.next_attribute()) {
    // No attribute has the empty name (it cannot be read or set): the name
    // tells the end of the list in the same call.
    const char* name = a.name();
    if (*name == '\0') break;
    for (size_t k = 0; k < names.size(); ++k) {
      const size_t i = next + k < names.size() ? next + k : next + k - names.size();
      if ((found >> i) & 1u) continue;
      if (same_name(name, names[i])) {
        store(i, a.value());
        found |= 1u << i;
        next = i + 1;
        break;
      }
    }
  }
  return found;
}

}  // namespace

XmlElement::XmlElement(const XmlNode& node) : node_(is_element(wrap(node.node_)) ? node.node_ : nullptr) {}

pugi::xml_node_struct* XmlElement::checked() const {
  if (node_ == nullptr) throw EXmlError("no element");
  return node_;
}

std::u16string XmlElement::name() const { return utf16(wrap(node_).name()); }

std::string_view XmlElement::name_utf8() const { return node_ ? wrap(node_).name() : std::string_view(); }

std::string_view XmlElement::local_name_utf8() const {
  const std::string_view name = name_utf8();
  // Names are short: a loop here beats a call.
  for (size_t i = name.size(); i-- > 0;)
    if (name[i] == ':') return name.substr(i + 1);
  return name;
}

std::u16string XmlElement::local_name() const { return utf8_to_utf16(local_part(wrap(node_).name())); }

std::u16string XmlElement::prefix() const {
  std::string_view name = wrap(node_).name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::u16string() : utf8_to_utf16(name.substr(0, colon));
}

XmlElement XmlElement::parent() const {
  pugi::xml_node p = wrap(node_).parent();
  return XmlElement(is_element(p) ? p.internal_object() : nullptr);
}

XmlElement XmlElement::next_sibling() const {
  if (!node_) return {};
  return XmlElement(next_element(wrap(node_).next_sibling()).internal_object());
}

XmlElement XmlElement::previous_sibling() const {
  if (!node_) return {};
  return XmlElement(previous_element(wrap(node_).previous_sibling()).internal_object());
}

bool XmlElement::has_children() const { return static_cast<bool>(first_child()); }

XmlElement XmlElement::first_child() const {
  return XmlElement(next_element(wrap(node_).first_child()).internal_object());
}

XmlElement XmlElement::last_child() const {
  return XmlElement(previous_element(wrap(node_).last_child()).internal_object());
}

int32_t XmlElement::child_count() const {
  // Over the nodes themselves: two calls into the parser's library a node.
  int32_t count = 0;
  for (pugi::xml_node n = wrap(node_).first_child(); n; n = n.next_sibling()) count += is_element(n);
  return count;
}

XmlElement XmlElement::child(int32_t index) const {
  if (index < 0) return {};
  XmlElement c = first_child();
  for (; c && index > 0; --index) c = c.next_sibling();
  return c;
}

std::u16string XmlElement::text() const {
  pugi::xml_node root = wrap(node_);
  if (!root) return {};
  // The common case, one text child, without joining first.
  pugi::xml_node only = root.first_child();
  if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
    return utf8_to_utf16(only.value());
  return utf8_to_utf16(text_utf8());
}

std::string XmlElement::text_utf8() const {
  std::string joined;
  pugi::xml_node root = wrap(node_);
  if (!root) return {};
  // Walks the subtree without recursion: deep documents stay off the stack.
  pugi::xml_node n = root.first_child();
  while (n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) joined += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
  return joined;
}

std::string_view XmlElement::text_utf8_view(std::string& storage) const {
  pugi::xml_node only = wrap(node_).first_child();
  if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
    return only.value();
  storage = text_utf8();
  return storage;
}

void XmlElement::set_text(std::u16string_view text) {
  pugi::xml_node n = wrap(checked());
  while (pugi::xml_node c = n.first_child()) n.remove_child(c);
  if (text.empty()) return;
  n.append_child(pugi::node_pcdata).set_value(XmlUtf8Text(text).c_str());
}

std::vector<XmlNode::Attribute> XmlElement::attributes() const { return node().attributes(); }

bool XmlElement::attribute(std::u16string_view name, std::u16string& value) const {
  return node().attribute(name, value);
}

uint32_t XmlElement::attributes_utf8(std::span<const std::string_view> names, std::string_view* values) const {
  return find_attributes(wrap(node_), names, [values](size_t i, const char* value) { values[i] = value; });
}

uint32_t XmlElement::attributes_utf8(std::span<const std::string_view> names, const char** values) const {
  return find_attributes(wrap(node_), names, [values](size_t i, const char* value) { values[i] = value; });
}

std::vector<XmlElement::AttributeUtf8> XmlElement::attributes_utf8() const {
  std::vector<AttributeUtf8> out;
  if (!node_) return out;
  for (pugi::xml_attribute a = wrap(node_).first_attribute(); a; a = a.next_attribute())
    out.push_back({a.name(), a.value()});
  return out;
}

void XmlElement::add_attribute(std::u16string_view name, std::u16string_view value) {
  if (name.empty()) throw EXmlError("empty attribute name");
  pugi::xml_attribute a = wrap(checked()).append_attribute(XmlUtf8Text(name).c_str());
  if (!a) throw EXmlError("attribute " + utf16_to_utf8(name) + " cannot be set");
  a.set_value(XmlUtf8Text(value).c_str());
}

void XmlElement::set_attribute(std::u16string_view name, std::u16string_view value) {
  checked();
  node().set_attribute(name, value);
}

XmlElement XmlElement::find_child(std::u16string_view name) const {
  std::string wanted = utf16_to_utf8(name);
  for (XmlElement c = first_child(); c; c = c.next_sibling()) {
    std::string_view child_name = wrap(c.node_).name();
    if (child_name == wanted || local_part(child_name) == wanted) return c;
  }
  return {};
}

XmlElement XmlElement::child_named(std::u16string_view name) {
  if (XmlElement found = find_child(name)) return found;
  return append_child(name);
}

XmlElement XmlElement::append_child(std::u16string_view name) {
  check_element_name(name);
  return XmlElement(wrap(checked()).append_child(pugi::node_element).internal_object()).named(name);
}

XmlElement XmlElement::insert_child(int32_t position, std::u16string_view name) {
  XmlElement before = child(position);
  if (!before) return append_child(name);
  check_element_name(name);
  return XmlElement(wrap(checked()).insert_child_before(pugi::node_element, wrap(before.node_)).internal_object())
      .named(name);
}

XmlElement XmlElement::named(std::u16string_view name) {
  if (!node_) throw EXmlError("element cannot be added here");
  wrap(node_).set_name(XmlUtf8Text(name).c_str());
  return *this;
}

bool XmlElement::find_namespace_declaration(std::u16string_view uri, std::u16string& prefix) const {
  std::string wanted = utf16_to_utf8(uri);
  for (pugi::xml_node n = wrap(node_); is_element(n); n = n.parent()) {
    for (pugi::xml_attribute a : n.attributes()) {
      std::string_view attribute_name = a.name();
      bool declaration = attribute_name == "xmlns" || attribute_name.starts_with("xmlns:");
      if (declaration && wanted == a.value()) {
        prefix = utf8_to_utf16(local_part(attribute_name));
        return true;
      }
    }
  }
  return false;
}

}  // namespace vx
