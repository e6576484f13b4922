#include "platform/xml/xml_document.h"

#include <sys/stat.h>

#include <algorithm>

#include <pugixml.hpp>

#include "platform/files/file_io.h"
#include "platform/sysutils/format_settings.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_encoding.h"
#include "platform/xml/xml_pugi_util.h"
#include "platform/xml/xml_utf8_text.h"
#include "platform/xml/xml_well_formed.h"

namespace vx {
namespace {

std::string utf8(std::u16string_view text) { return XmlUtf8Text::xml_allowed_utf8(text); }

// Deepest nesting of nodes below `root`, walked without recursion.
int32_t depth_of(const pugi::xml_node& root) {
  int32_t depth = 1, deepest = 0;
  pugi::xml_node n = root.first_child();
  while (n) {
    deepest = std::max(deepest, depth);
    if (pugi::xml_node child = n.first_child()) {
      n = child;
      ++depth;
      continue;
    }
    pugi::xml_node next;
    while (!(next = n.next_sibling())) {
      n = n.parent();
      --depth;
      if (n == root) return deepest;
    }
    n = next;
  }
  return deepest;
}

// Whether the nodes parsed from bytes could nest deeper than max_depth (as
// depth_of counts). An element that holds a node has a start and an end
// tag, and a node below the document element is one: a node at depth
// max_depth + 1 needs 2 max_depth "<" above and in it. Every "<" gives at
// least one byte 0x3C in any encoding, so with fewer such bytes the tree
// need not be walked.
bool may_nest_deeper(std::string_view bytes, int32_t max_depth) {
  const int64_t enough = 2 * static_cast<int64_t>(max_depth);
  if (static_cast<int64_t>(bytes.size()) < enough) return false;
  // Counted in blocks of a fixed size whose count fits a byte, which the
  // compiler turns into vector code, with a stop once enough are found.
  constexpr size_t kBlock = 240;
  int64_t count = 0;
  size_t at = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    uint8_t block_count = 0;
    for (size_t i = 0; i < kBlock; ++i) block_count += bytes[at + i] == '<';
    count += block_count;
    if (count >= enough) return true;
  }
  for (; at < bytes.size(); ++at) count += bytes[at] == '<';
  return count >= enough;
}

// The size cap of a load: the options' own, else that of xml_limits().
int64_t size_cap(const XmlLoadOptions& options) {
  return options.max_bytes >= 0 ? options.max_bytes : xml_limits().max_bytes;
}

// As a fragment the parser keeps what stands beside the document element,
// which check_top_level then refuses.
unsigned parse_options(const XmlLoadOptions& options) {
  unsigned parse_options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_fragment;
  if (!options.drop_blank_text) parse_options |= pugi::parse_ws_pcdata;
  return parse_options;
}

// Whether the parser reads bytes as UTF-8 of their own (no UTF-16 or
// UTF-32 byte-order mark or form, no declared encoding of another kind):
// those alone parse where they stand.
bool parses_in_place(std::string_view bytes) {
  const std::string_view start = bytes.substr(0, 4);
  if (start.starts_with("\xFE\xFF") || start.starts_with("\xFF\xFE") || start.find('\0') != std::string_view::npos)
    return false;
  return declared_foreign_encoding(bytes).empty();
}

std::string too_large(int64_t max_bytes) { return "document larger than " + std::to_string(max_bytes) + " bytes"; }

// False with the error text when `size` bytes are more than a load may take.
bool within_size_cap(size_t size, const XmlLoadOptions& options, std::string& error) {
  const int64_t max_bytes = size_cap(options);
  if (static_cast<int64_t>(size) <= max_bytes) return true;
  error = too_large(max_bytes);
  return false;
}

std::string too_deep(int32_t max_depth) { return "document nested deeper than " + std::to_string(max_depth) + " levels"; }

// The Unicode form of an encoding the parser reads, with its name; null
// for the single-byte encodings.
struct UnicodeForm {
  pugi::xml_encoding encoding;
  XmlUnicodeForm form;
  XmlReadAs read_as;
  const char* name;
};

const UnicodeForm* unicode_form_of(pugi::xml_encoding encoding) {
  static constexpr UnicodeForm kForms[] = {
      {pugi::encoding_utf8, XmlUnicodeForm::utf8, XmlReadAs::utf8, "UTF-8"},
      {pugi::encoding_utf16_le, XmlUnicodeForm::utf16le, XmlReadAs::utf16le, "UTF-16"},
      {pugi::encoding_utf16_be, XmlUnicodeForm::utf16be, XmlReadAs::utf16be, "UTF-16"},
      {pugi::encoding_utf32_le, XmlUnicodeForm::utf32le, XmlReadAs::utf32le, "UTF-32"},
      {pugi::encoding_utf32_be, XmlUnicodeForm::utf32be, XmlReadAs::utf32be, "UTF-32"},
  };
  for (const UnicodeForm& f : kForms)
    if (f.encoding == encoding) return &f;
  return nullptr;
}

// Whether bytes are valid in the Unicode form the parser read them in (it
// takes a broken UTF-8 byte as it stands and a lone UTF-16 surrogate
// together with the next unit); single-byte forms take every byte.
bool check_encoding(std::string_view bytes, pugi::xml_encoding encoding, std::string& error) {
  const UnicodeForm* read_as = unicode_form_of(encoding);
  if (!read_as) return true;
  const size_t at = first_invalid_sequence(bytes, read_as->form);
  if (at == std::string_view::npos) return true;
  error = std::string("invalid ") + read_as->name + " byte sequence at offset " + std::to_string(at);
  return false;
}

// The rules of well-formedness the parser leaves out, checked on the text
// as UTF-8 (offsets in UTF-16 or UTF-32 text are those of its UTF-8 form)
// or in its single-byte encoding; converted is true for text converted from
// its declared encoding before the parse.
bool check_rules(std::string_view bytes, pugi::xml_encoding encoding, bool converted, std::string& error) {
  if (converted) return check_well_formed(bytes, XmlReadAs::converted, error);
  const UnicodeForm* read_as = unicode_form_of(encoding);
  if (!read_as) return check_well_formed(bytes, XmlReadAs::single_byte, error);
  if (read_as->form == XmlUnicodeForm::utf8) return check_well_formed(bytes, XmlReadAs::utf8, error);
  return check_well_formed(xml_unicode_to_utf8(bytes, read_as->form), read_as->read_as, error);
}

// What a well-formed document holds beside its one document element: the
// declaration, comments, processing instructions and white space. Blank
// text kept there (parse_ws_pcdata) is removed, as the parser does outside
// fragments. Without any element that is the error; otherwise the first
// wrong node in document order. Offsets are those of the parsed (UTF-8)
// text.
bool check_top_level(pugi::xml_document& doc, size_t size, std::string& error) {
  auto at = [](pugi::xml_node n, ptrdiff_t before) {
    const ptrdiff_t offset = n.offset_debug();
    return " at offset " + std::to_string(offset < before ? 0 : offset - before);
  };
  pugi::xml_node element;
  std::string misplaced;
  for (pugi::xml_node n = doc.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    switch (n.type()) {
      case pugi::node_doctype:
        error = "document type definitions are not allowed";
        return false;
      case pugi::node_element:
        if (element && misplaced.empty())
          misplaced = "only one top level element is allowed in an XML document" + at(n, 1);
        element = n;
        break;
      case pugi::node_pcdata:
        if (std::string_view(n.value()).find_first_not_of(" \t\r\n") == std::string_view::npos) {
          doc.remove_child(n);
        } else if (misplaced.empty()) {
          misplaced = "text is not allowed outside the document element" + at(n, 0);
        }
        break;
      case pugi::node_cdata:
        if (misplaced.empty())
          misplaced = "text is not allowed outside the document element" + at(n, 9);  // after "<![CDATA["
        break;
      default:
        break;
    }
    n = next;
  }
  if (!element) {
    error = "No document element found at offset " + std::to_string(size);
    return false;
  }
  if (!misplaced.empty()) {
    error = misplaced;
    return false;
  }
  return true;
}

class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  std::string out;
};

class OutputWriter : public pugi::xml_writer {
 public:
  explicit OutputWriter(XmlOutput& output) : output_(output) {}
  void write(const void* data, size_t size) override {
    output_.write(std::string_view(static_cast<const char*>(data), size));
  }

 private:
  XmlOutput& output_;
};

}  // namespace

ProcessSetting<XmlLimits>& xml_limits_setting() {
  static ProcessSetting<XmlLimits> setting;
  return setting;
}

XmlLimits xml_limits() { return xml_limits_setting().get(); }
void set_xml_limits(const XmlLimits& limits) { xml_limits_setting().set(limits); }

std::u16string xml_variant_text(const Variant& value) {
  const Variant& v = value.deref();
  switch (v.VarType()) {
    case varBoolean:
      return v.to_bool() ? u"true" : u"false";
    case varSingle:
    case varDouble:
    case varCurrency:
      return FloatToStr(v.to_double(), TFormatSettings::Invariant());
    default:
      return v.is_null() ? std::u16string() : v.to_string();
  }
}

// ---- XmlNode --------------------------------------------------------------------

XmlNodeKind XmlNode::kind() const {
  switch (wrap(node_).type()) {
    case pugi::node_null: return XmlNodeKind::none;
    case pugi::node_document: return XmlNodeKind::document;
    case pugi::node_element: return XmlNodeKind::element;
    case pugi::node_pcdata: return XmlNodeKind::text;
    case pugi::node_cdata: return XmlNodeKind::cdata;
    default: return XmlNodeKind::other;
  }
}

std::u16string XmlNode::name() const { return utf16(wrap(node_).name()); }

std::u16string XmlNode::value() const {
  pugi::xml_node n = wrap(node_);
  if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) return std::u16string();
  return utf16(n.value());
}

std::u16string XmlNode::element_text() const {
  pugi::xml_node first = wrap(node_).first_child();
  if (!first) return std::u16string();
  if (first.next_sibling() || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata))
    throw EXmlError("element does not hold a single text node");
  return utf16(first.value());
}

bool XmlNode::has_attribute(std::u16string_view name) const {
  return static_cast<bool>(wrap(node_).attribute(utf8(name).c_str()));
}

bool XmlNode::attribute(std::u16string_view name, std::u16string& value) const {
  pugi::xml_attribute a = wrap(node_).attribute(utf8(name).c_str());
  if (!a) return false;
  value = utf16(a.value());
  return true;
}

std::vector<XmlNode::Attribute> XmlNode::attributes() const {
  std::vector<Attribute> out;
  size_t count = 0;
  for (pugi::xml_attribute a = wrap(node_).first_attribute(); a; a = a.next_attribute()) ++count;
  out.reserve(count);
  for (pugi::xml_attribute a : wrap(node_).attributes()) out.push_back({utf16(a.name()), utf16(a.value())});
  return out;
}

void XmlNode::set_attribute(std::u16string_view name, std::u16string_view value) {
  if (name.empty()) throw EXmlError("empty attribute name");
  pugi::xml_node n = wrap(node_);
  const XmlUtf8Text key(name);
  pugi::xml_attribute a = n.attribute(key.c_str());
  if (!a) a = n.append_attribute(key.c_str());
  if (!a) throw EXmlError("attribute " + std::string(key.c_str()) + " cannot be set");
  a.set_value(XmlUtf8Text(value).c_str());
}

void XmlNode::set_variant_attribute(std::u16string_view name, const Variant& value) {
  if (value.deref().is_null()) return;
  set_attribute(name, xml_variant_text(value));
}

bool XmlNode::has_children() const { return static_cast<bool>(wrap(node_).first_child()); }
XmlNode XmlNode::first_child() const { return XmlNode(wrap(node_).first_child().internal_object()); }
XmlNode XmlNode::next_sibling() const { return XmlNode(wrap(node_).next_sibling().internal_object()); }
XmlNode XmlNode::parent() const { return XmlNode(wrap(node_).parent().internal_object()); }

XmlNode XmlNode::first_element(std::u16string_view name) const {
  return XmlNode(wrap(node_).child(utf8(name).c_str()).internal_object());
}

XmlNode XmlNode::append_element(std::u16string_view name) {
  if (name.empty()) throw EXmlError("empty element name");
  pugi::xml_node n = wrap(node_);
  if (n.type() == pugi::node_document && n.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
    throw EXmlError("only one top level element is allowed in an XML document");
  pugi::xml_node e = n.append_child(pugi::node_element);
  if (!e) throw EXmlError("element cannot be added here");
  e.set_name(utf8(name).c_str());
  return XmlNode(e.internal_object());
}

void XmlNode::append_text(std::u16string_view text) {
  pugi::xml_node t = wrap(node_).append_child(pugi::node_pcdata);
  if (!t) throw EXmlError("text cannot be added here");
  t.set_value(utf8(text).c_str());
}

void XmlNode::set_text(std::u16string_view text) {
  pugi::xml_node n = wrap(node_);
  for (pugi::xml_node c = n.first_child(); c;) {
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) n.remove_child(c);
    c = next;
  }
  if (text.empty()) return;
  pugi::xml_node t = n.prepend_child(pugi::node_pcdata);
  if (!t) throw EXmlError("text cannot be set here");
  t.set_value(utf8(text).c_str());
}

void XmlNode::append_cdata(std::u16string_view text) {
  pugi::xml_node t = wrap(node_).append_child(pugi::node_cdata);
  if (!t) throw EXmlError("CDATA cannot be added here");
  t.set_value(utf8(text).c_str());
}

// ---- XmlDocument ----------------------------------------------------------------

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

void XmlDocument::set_declaration(std::u16string_view version, std::u16string_view encoding) {
  pugi::xml_node decl = doc_->first_child();
  if (!decl || decl.type() != pugi::node_declaration) decl = doc_->prepend_child(pugi::node_declaration);
  decl.remove_attributes();
  decl.append_attribute("version").set_value(utf8(version).c_str());
  decl.append_attribute("encoding").set_value(utf8(encoding).c_str());
}

XmlNode XmlDocument::node() const { return XmlNode(doc_->internal_object()); }
XmlNode XmlDocument::document_element() const { return XmlNode(doc_->document_element().internal_object()); }

bool XmlDocument::load(std::string_view bytes, std::string& error) { return load(bytes, XmlLoadOptions{}, error); }

bool XmlDocument::load(std::string_view bytes, const XmlLoadOptions& options, std::string& error) {
  doc_->reset();
  parsed_in_place_.reset();
  const XmlLimits limits = xml_limits();
  if (!within_size_cap(bytes.size(), options, error)) return false;
  // A converted text still declares its old encoding, which the parser's
  // own detection would apply again: it is parsed as UTF-8 explicitly.
  std::string converted;
  pugi::xml_encoding encoding = pugi::encoding_auto;
  if (options.single_byte_encodings) {
    const std::string declared = declared_foreign_encoding(bytes);
    if (!declared.empty()) {
      if (!foreign_encoding_to_utf8(bytes, declared, converted, error)) return false;
      bytes = converted;
      encoding = pugi::encoding_utf8;
    }
  }
  if (options.before_parse) options.before_parse(bytes);
  pugi::xml_parse_result result = doc_->load_buffer(bytes.data(), bytes.size(), parse_options(options), encoding);
  if (!result) {
    error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
    doc_->reset();
    return false;
  }
  if ((encoding == pugi::encoding_auto && !check_encoding(bytes, result.encoding, error)) ||
      !check_top_level(*doc_, bytes.size(), error) ||
      !check_rules(bytes, encoding == pugi::encoding_auto ? result.encoding : encoding, encoding != pugi::encoding_auto,
                   error)) {
    doc_->reset();
    return false;
  }
  if (may_nest_deeper(bytes, limits.max_depth) && depth_of(*doc_) > limits.max_depth) {
    error = too_deep(limits.max_depth);
    doc_->reset();
    return false;
  }
  return true;
}

bool XmlDocument::load_owned(std::string bytes, const XmlLoadOptions& options, std::string& error) {
  if (!parses_in_place(bytes)) return load(bytes, options, error);
  doc_->reset();
  parsed_in_place_.reset();
  const XmlLimits limits = xml_limits();
  if (!within_size_cap(bytes.size(), options, error)) return false;
  if (options.before_parse) options.before_parse(bytes);
  // The parse changes the bytes: what load checks on them after its parse
  // is checked before it here, and a document that fails goes through load
  // for the same error.
  if (!check_encoding(bytes, pugi::encoding_utf8, error) || !check_rules(bytes, pugi::encoding_utf8, false, error)) {
    XmlLoadOptions checked = options;
    checked.before_parse = nullptr;
    return load(bytes, checked, error);
  }
  const bool may_be_deep = may_nest_deeper(bytes, limits.max_depth);
  const size_t size = bytes.size();
  parsed_in_place_ = std::make_unique<std::string>(std::move(bytes));
  pugi::xml_parse_result result = doc_->load_buffer_inplace(parsed_in_place_->data(), parsed_in_place_->size(),
                                                            parse_options(options), pugi::encoding_utf8);
  bool ok = static_cast<bool>(result);
  if (!ok) error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
  ok = ok && check_top_level(*doc_, size, error);
  if (ok && may_be_deep && depth_of(*doc_) > limits.max_depth) {
    error = too_deep(limits.max_depth);
    ok = false;
  }
  if (ok) return true;
  doc_->reset();
  parsed_in_place_.reset();
  return false;
}

bool XmlDocument::load_file(const std::string& path, const XmlLoadOptions& options, std::string& error) {
  doc_->reset();
  parsed_in_place_.reset();
  const int64_t max_bytes = size_cap(options);
  // The size is checked on the open file, before it is read.
  FileBytes bytes;
  bool larger = false;
  if (Status status = read_whole_file(path, bytes, max_bytes, larger); !status) {
    // A file that cannot be read but is too large says so first.
    struct stat info {};
    if (!(stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > max_bytes)) {
      error = status.ToString();
      return false;
    }
    larger = true;
  }
  if (larger) {
    error = too_large(max_bytes);
    return false;
  }
  return load(bytes.view(), options, error);
}

std::string XmlDocument::save_utf8() const {
  StringWriter w;
  doc_->save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return w.out;
}

void XmlDocument::save_utf8(XmlOutput& output) const {
  OutputWriter w(output);
  doc_->save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

std::string XmlDocument::save_utf16le() const {
  StringWriter w;
  doc_->save(w, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_write_bom, pugi::encoding_utf16_le);
  return w.out;
}

std::string XmlDocument::save_latin1() const {
  return utf8_xml_to_latin1(save_utf8());
}

std::string XmlDocument::save_utf8_indented() const {
  StringWriter w;
  w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  for (pugi::xml_node n : doc_->children()) {
    if (n.type() != pugi::node_declaration) n.print(w, "  ", pugi::format_indent, pugi::encoding_utf8);
  }
  return w.out;
}

}  // namespace vx
