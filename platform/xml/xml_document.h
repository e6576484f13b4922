// A small XML document over pugixml, in place of the class library's XML
// document: build a document (declaration, elements with attributes in the
// order set, text and CDATA), write it without indentation in UTF-8,
// UTF-16LE or ISO-8859-1, and parse bytes (encoding from the byte-order mark or the
// declaration; no DTD, no entities beyond the predefined ones and character
// references, never a network access; size and depth capped by
// xml_limits()). Parsing normalises CR LF to LF, as XML requires.
// Used by the config strings and the XML helpers of the run-time layer and
// later by the configuration export, packages and the queue's documents;
// the e-invoice layer loads with XmlLoadOptions (blank text dropped,
// single-byte encodings converted, its own size cap) and works on the
// element view of xml_element.h.
// A document and its nodes belong to one thread at a time; the limits are a
// process-wide setting behind a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/process_setting.h"
#include "platform/variant/variant.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

namespace vx {

// Caps on the documents that XmlDocument::load accepts.
struct XmlLimits {
  int64_t max_bytes = int64_t{256} << 20;
  int32_t max_depth = 1000;
};
// The process-wide setting itself (get, set, scoped).
ProcessSetting<XmlLimits>& xml_limits_setting();
XmlLimits xml_limits();
void set_xml_limits(const XmlLimits& limits);

// A refused change of a document: an empty element name, a second
// document element.
class EXmlError : public Exception {
 public:
  using Exception::Exception;
};

enum class XmlNodeKind { none, document, element, text, cdata, other };

// A node of an XmlDocument; a handle, valid while the document lives. A
// default-made node is no node (false).
class XmlNode {
 public:
  XmlNode() = default;
  explicit operator bool() const { return node_ != nullptr; }
  XmlNodeKind kind() const;
  std::u16string name() const;
  // Text and CDATA nodes: their text; other nodes the empty text.
  std::u16string value() const;
  // The text of an element that holds no node or a single text or CDATA
  // node; raises EXmlError "element does not hold a single text node" for
  // any other content.
  std::u16string element_text() const;

  bool has_attribute(std::u16string_view name) const;
  // False when the attribute is missing.
  bool attribute(std::u16string_view name, std::u16string& value) const;
  struct Attribute {
    std::u16string name;
    std::u16string value;
  };
  std::vector<Attribute> attributes() const;
  // Sets the attribute in place, or appends it. The variant form writes the
  // value as xml_variant_text does and leaves a null value out.
  void set_attribute(std::u16string_view name, std::u16string_view value);
  void set_variant_attribute(std::u16string_view name, const Variant& value);

  bool has_children() const;
  XmlNode first_child() const;
  XmlNode next_sibling() const;
  XmlNode parent() const;
  // The first child element of that name; no node when there is none.
  XmlNode first_element(std::u16string_view name) const;
  // Appends a child element; raises EXmlError for an empty name and, on the
  // document node, when it already has a document element.
  XmlNode append_element(std::u16string_view name);
  void append_text(std::u16string_view text);
  // Replaces the node's text and CDATA children by the text (none for the
  // empty text); child elements stay.
  void set_text(std::u16string_view text);
  void append_cdata(std::u16string_view text);

  friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.node_ == b.node_; }

 private:
  friend class XmlDocument;
  friend class XmlElement;
  explicit XmlNode(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* node_ = nullptr;
};

// How XmlDocument::load reads beyond its fixed rules (no DTD, no entities
// beyond the predefined ones, no network, the depth cap of xml_limits()).
struct XmlLoadOptions {
  // Text nodes made only of white space are left out.
  bool drop_blank_text = true;
  // A declared encoding other than UTF-8/16/32 (ISO-8859-1, ISO-8859-15,
  // windows-1252, ...) is converted to UTF-8 with ICU before parsing; one
  // that ICU does not know fails the load. Otherwise the parser reads the
  // few it knows itself.
  bool single_byte_encodings = false;
  // The size cap in bytes; -1 for that of xml_limits().
  int64_t max_bytes = -1;
  // Called with the bytes within the size cap before they are parsed: a
  // reader that bounds what a document may hold looks at them here (an
  // exception it raises ends the load and reaches the caller).
  std::function<void(std::string_view bytes)> before_parse;
};

// Where XmlDocument::save_utf8 hands a document in pieces as it is written.
class XmlOutput {
 public:
  virtual void write(std::string_view piece) = 0;

 protected:
  ~XmlOutput() = default;
};

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&&) noexcept;
  XmlDocument& operator=(XmlDocument&&) noexcept;

  // Puts the declaration (version, encoding) first in the document.
  void set_declaration(std::u16string_view version, std::u16string_view encoding);
  // The document node: its children are the declaration and the document
  // element.
  XmlNode node() const;
  XmlNode document_element() const;

  // Replaces the content with the parsed bytes. False with the parser's
  // description (or the limit that was hit) in `error`; the document is
  // then empty.
  bool load(std::string_view bytes, std::string& error);
  bool load(std::string_view bytes, const XmlLoadOptions& options, std::string& error);
  // As load, taking the bytes: UTF-8 is parsed where it stands, so the
  // document costs the bytes and its nodes rather than a copy of them
  // besides (large members of archives); other encodings as load does.
  bool load_owned(std::string bytes, const XmlLoadOptions& options, std::string& error);
  // Reads the file at path (UTF-8) and parses it as load does; a file
  // larger than the size cap is refused before it is read.
  bool load_file(const std::string& path, const XmlLoadOptions& options, std::string& error);
  // The XML without indentation; UTF-16 little-endian with a byte-order mark.
  std::string save_utf8() const;
  std::string save_utf16le() const;
  // The bytes of save_utf8 handed to output in pieces: a large document
  // goes to a file without a copy of it in memory.
  void save_utf8(XmlOutput& output) const;
  // ISO-8859-1 bytes without indentation; a character outside Latin-1 is
  // written as a character reference (inside CDATA the section is split
  // around it). The declaration is the caller's (set_declaration).
  std::string save_latin1() const;
  // UTF-8 with the declaration <?xml version="1.0" encoding="UTF-8"?>
  // (whatever the loaded one said), indented by two blanks.
  std::string save_utf8_indented() const;

 private:
  // The bytes a load_owned document was parsed in; its nodes point into
  // them (declared first: they go after the nodes).
  std::unique_ptr<std::string> parsed_in_place_;
  std::unique_ptr<pugi::xml_document> doc_;
};

// A variant as the class library's XML document writes it: Booleans "true"
// and "false"; single, double and currency in general format with up to 15
// significant digits and "." as separator; other kinds their ordinary text.
std::u16string xml_variant_text(const Variant& value);

}  // namespace vx
