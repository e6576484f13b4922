// The PDF/A assembly before a save (see pdf_internal.h): document
// information dates, the XMP packet with the PDF/A (and PDF/UA)
// identification and the properties that mirror the document information,
// merged into the packet the document has; the sRGB output intent; and the
// logical structure of a tagged document.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"

namespace vx::pdf::detail {

using namespace vx::image;

namespace {

// Brings the document information and the XMP packet into agreement, then completes the catalog
// for the save. assemble_pdfa drives it: it repairs /Info first, copies its entries into a
// property list, and hands that list with the old packet to merge_xmp, which deletes earlier
// values and appends one new description holding the current ones. The xmp_ helpers compare
// resolved namespace URIs, since a packet may bind its own prefixes. After the metadata come the
// output intent, the structure tree built from the drawings recorded in the writer state, and the
// viewer preference for PDF/UA. The order matters, because the packet is a copy of what /Info
// holds at that moment.
constexpr char kRdfNs[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr char kDcNs[] = "http://purl.org/dc/elements/1.1/";
constexpr char kPdfNs[] = "http://ns.adobe.com/pdf/1.3/";
constexpr char kXmpNs[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kPdfaIdNs[] = "http://www.aiim.org/pdfa/ns/id/";
constexpr char kPdfuaIdNs[] = "http://www.aiim.org/pdfua/ns/id/";
constexpr char kExtensionNs[] = "http://www.aiim.org/pdfa/ns/extension/";
constexpr char kSchemaNs[] = "http://www.aiim.org/pdfa/ns/schema#";
constexpr char kPropertyNs[] = "http://www.aiim.org/pdfa/ns/property#";

// A new packet: the xpacket wrapper around an empty RDF.
constexpr char kEmptyPacket[] =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// One property the assembly writes: the namespace, its prefix, the local
// name, the value and its XMP form.
enum class XmpForm { text, alt, seq };
// The three pointers are borrowed and have to outlive the list; the callers here pass constants
// and literals. The value is owned as UTF-8. The form decides the nesting: text sits directly in
// the element, alt and seq wrap a single item in an RDF container.
struct XmpProperty {
  const char* ns;
  const char* prefix;
  const char* local;
  XmpForm form;
  std::string value;
};

// The namespace URI of a prefix at a node (the declarations of the node and
// its ancestors; "xml" is built in).
std::string xmp_uri(pugi::xml_node node, const std::string& prefix) {
  // XML binds this prefix without a declaration, so the walk below would find nothing for it.
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // Walks outward from the node, so the nearest declaration wins, as XML scoping asks.
  for (int depth = 0; node && depth < 1000; node = node.parent(), ++depth)
    if (pugi::xml_attribute a = node.attribute(attribute.c_str())) return a.value();
  // An undeclared prefix gives an empty URI, which equals none of the namespace constants, so such
  // a name is not mistaken for one of ours.
  return {};
}

// Splits a qualified name into its namespace URI and local name at `node`;
// an attribute without a prefix has no namespace.
void xmp_resolve(pugi::xml_node node, const std::string& name, bool attribute, std::string& uri, std::string& local) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) {
    // The default namespace applies to elements but not to attributes. A plain "about" attribute
    // therefore resolves to an empty URI even inside an element whose default namespace is RDF.
    uri = attribute ? std::string() : xmp_uri(node, "");
    local = name;
    return;
  }
  // For "dc:title" the colon is at 2, which gives the prefix "dc" to look up and the local name
  // "title".
  uri = xmp_uri(node, name.substr(0, colon));
  local = name.substr(colon + 1);
}

// The first element of that namespace and local name, depth first.
pugi::xml_node xmp_find(pugi::xml_node node, const char* ns, const char* local, int depth) {
  // Bounds the recursion for deeply nested input. An element below this depth counts as not found,
  // and merge_xmp then rejects the packet if that element was the RDF root.
  if (depth > 200) return {};
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    std::string uri, name;
    xmp_resolve(child, child.name(), false, uri, name);
    if (uri == ns && name == local) return child;
    // The child itself was tested before its descendants, so an outer match is preferred to one
    // nested inside an earlier sibling's later content.
    if (pugi::xml_node found = xmp_find(child, ns, local, depth + 1)) return found;
  }
  return {};
}

// Whether a property of the packet is one the assembly writes.
bool xmp_replaced(const std::vector<XmpProperty>& properties, const std::string& uri, const std::string& local) {
  // Both parts of the name have to match: "part" exists in the PDF/A and in the PDF/UA
  // identification, and only the namespace tells them apart.
  for (const XmpProperty& p : properties)
    if (uri == p.ns && local == p.local) return true;
  return false;
}

// The prefixes are written as they stand, since pugixml does not manage namespaces; merge_xmp has
// to declare them on the description beforehand. An alt title becomes dc:title, then rdf:Alt, then
// rdf:li with the text, where "rdf" is whatever prefix the packet uses.
void xmp_add(pugi::xml_node description, const std::string& rdf, const XmpProperty& p) {
  pugi::xml_node element = description.append_child((std::string(p.prefix) + ":" + p.local).c_str());
  if (p.form == XmpForm::text) {
    element.text().set(p.value.c_str());
    return;
  }
  pugi::xml_node container = element.append_child((rdf + (p.form == XmpForm::alt ? ":Alt" : ":Seq")).c_str());
  pugi::xml_node item = container.append_child((rdf + ":li").c_str());
  // A language alternative needs its items marked with a language; x-default is the entry for
  // readers without a better match.
  if (p.form == XmpForm::alt) item.append_attribute("xml:lang").set_value("x-default");
  item.text().set(p.value.c_str());
}

// The description of the pdfuaid schema that PDF/A asks for with it.
void xmp_add_ua_schema(pugi::xml_node description, const std::string& rdf) {
  // The pdfaExtension, pdfaSchema and pdfaProperty prefixes are fixed here, so the caller has to
  // declare these three on the description first. The RDF prefix is passed in because the packet
  // chooses it.
  pugi::xml_node bag =
      description.append_child("pdfaExtension:schemas").append_child((rdf + ":Bag").c_str());
  pugi::xml_node schema = bag.append_child((rdf + ":li").c_str());
  // With parseType Resource the item's children are read as its properties, so no inner
  // Description element is needed.
  schema.append_attribute((rdf + ":parseType").c_str()).set_value("Resource");
  schema.append_child("pdfaSchema:schema").text().set("PDF/UA Universal Accessibility Schema");
  schema.append_child("pdfaSchema:namespaceURI").text().set(kPdfuaIdNs);
  schema.append_child("pdfaSchema:prefix").text().set("pdfuaid");
  pugi::xml_node property = schema.append_child("pdfaSchema:property")
                                .append_child((rdf + ":Seq").c_str())
                                .append_child((rdf + ":li").c_str());
  property.append_attribute((rdf + ":parseType").c_str()).set_value("Resource");
  property.append_child("pdfaProperty:name").text().set("part");
  property.append_child("pdfaProperty:valueType").text().set("Integer");
  property.append_child("pdfaProperty:category").text().set("internal");
  property.append_child("pdfaProperty:description").text().set("Indicates, which part of ISO 14289 standard is followed");
}

// Whether the packet already describes the pdfuaid schema.
bool xmp_has_ua_schema(pugi::xml_node rdf) {
  // An explicit stack instead of recursion keeps nesting depth off the call stack, and the visit
  // limit bounds the work. The visiting order is irrelevant, as one hit settles the answer.
  std::vector<pugi::xml_node> stack{rdf};
  for (size_t visited = 0; !stack.empty() && visited < 100'000; ++visited) {
    pugi::xml_node node = stack.back();
    stack.pop_back();
    std::string uri, local;
    xmp_resolve(node, node.name(), false, uri, local);
    // Compares the text of the element with the URI, so a schema is recognised whatever prefix the
    // packet gave it.
    if (uri == kSchemaNs && local == "namespaceURI" && std::string(node.child_value()) == kPdfuaIdNs) return true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
      if (child.type() == pugi::node_element) stack.push_back(child);
  }
  return false;
}

// Removes the xpacket header's bytes and encoding attributes.
std::string xmp_clean_header(std::string value) {
  // The merged packet has another length and is written as UTF-8, so the old values would no
  // longer describe it. Example: begin="x" bytes="1234" id="y" becomes begin="x" id="y".
  for (const char* name : {"bytes=", "encoding="}) {
    // The search restarts after each removal and so catches repeats. It ends because every pass
    // erases at least the name itself.
    for (size_t at = value.find(name); at != std::string::npos; at = value.find(name)) {
      size_t end = at + std::strlen(name);
      if (end < value.size() && (value[end] == '"' || value[end] == '\'')) {
        const size_t close = value.find(value[end], end + 1);
        // A quote that is not closed takes the rest of the value with it.
        end = close == std::string::npos ? value.size() : close + 1;
      }
      // The blanks before the attribute go too, so that the neighbours stay separated by the blank
      // that follows it.
      size_t start = at;
      while (start > 0 && value[start - 1] == ' ') --start;
      value.erase(start, end - start);
    }
  }
  return value;
}

// Collects the serialised document in memory. pugixml may call write several times with
// consecutive pieces, so the data is appended, and out is complete only after save has returned.
class XmpWriter : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  std::string out;
};

// The packet with the properties set: every earlier value of them goes, the
// rest of the packet stays. False for a packet that is not well-formed or
// has no RDF.
bool merge_xmp(const std::string& packet, const std::vector<XmpProperty>& properties, bool ua, std::string& out) {
  pugi::xml_document document;
  // The conditional yields a temporary string in both cases, and binding it to the const reference
  // keeps it alive to the end of the function.
  const std::string& source = packet.empty() ? std::string(kEmptyPacket) : packet;
  // By default pugixml drops processing instructions, comments and whitespace-only text; the extra
  // flags keep them, and without parse_pi the xpacket wrapper would be lost. The encoding is
  // detected on input, while the output below is UTF-8.
  const pugi::xml_parse_result parsed =
      document.load_buffer(source.data(), source.size(),
                           pugi::parse_default | pugi::parse_pi | pugi::parse_comments | pugi::parse_ws_pcdata,
                           pugi::encoding_auto);
  if (!parsed) return false;
  // Found by namespace, so the packet may use another prefix than "rdf" and may nest the element
  // in a wrapper or not.
  pugi::xml_node rdf = xmp_find(document, kRdfNs, "RDF", 0);
  if (!rdf) return false;
  const std::string rdf_name = rdf.name();
  const size_t colon = rdf_name.find(':');
  const std::string rdf_prefix = colon == std::string::npos ? std::string() : rdf_name.substr(0, colon);
  if (rdf_prefix.empty()) return false;  // our elements need a prefix for RDF
  // The first rdf:about found is reused for the new description, so that its properties belong to
  // the same resource as the existing ones. Without one the value stays empty.
  std::string about;
  bool have_about = false;
  for (pugi::xml_node description = rdf.first_child(); description; description = description.next_sibling()) {
    if (description.type() != pugi::node_element) continue;
    std::string uri, local;
    xmp_resolve(description, description.name(), false, uri, local);
    if (uri != kRdfNs || local != "Description") continue;
    // Removals are collected first and done after the loop, since removing an attribute while
    // iterating would invalidate the handle the loop advances from.
    std::vector<pugi::xml_attribute> gone_attributes;
    for (pugi::xml_attribute a = description.first_attribute(); a; a = a.next_attribute()) {
      const std::string name = a.name();
      // Namespace declarations have to stay, because the remaining attributes and children may
      // depend on them. The rfind from position 0 is a test for the beginning of the name.
      if (name.rfind("xmlns", 0) == 0) continue;
      xmp_resolve(description, name, true, uri, local);
      if (uri == kRdfNs && local == "about" && !have_about) {
        about = a.value();
        have_about = true;
      }
      // RDF lets a simple property stand as an attribute of the description or as a child element.
      // Both forms are cleared, otherwise the packet could hold a property twice with different
      // values.
      if (xmp_replaced(properties, uri, local)) gone_attributes.push_back(a);
    }
    for (pugi::xml_attribute a : gone_attributes) description.remove_attribute(a);
    std::vector<pugi::xml_node> gone;
    for (pugi::xml_node child = description.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      // Resolved at the child rather than at the description, as the child may declare its own
      // prefix.
      xmp_resolve(child, child.name(), false, uri, local);
      if (xmp_replaced(properties, uri, local)) gone.push_back(child);
    }
    for (pugi::xml_node child : gone) description.remove_child(child);
  }
  // The new values go into one description of their own at the end. Existing descriptions keep
  // their other properties and remain even if they are now empty.
  pugi::xml_node description = rdf.append_child((rdf_prefix + ":Description").c_str());
  description.append_attribute((rdf_prefix + ":about").c_str()).set_value(about.c_str());
  // The declarations sit on the new description, so they override an outer binding of the same
  // prefix to another URI. They are written even if no property uses them, except pdfuaid, which
  // is left out without PDF/UA.
  for (const char* prefix : {"dc", "pdf", "xmp", "pdfaid", "pdfuaid"}) {
    const char* uri = std::string(prefix) == "dc"       ? kDcNs
                      : std::string(prefix) == "pdf"    ? kPdfNs
                      : std::string(prefix) == "xmp"    ? kXmpNs
                      : std::string(prefix) == "pdfaid" ? kPdfaIdNs
                                                        : kPdfuaIdNs;
    if (std::string(prefix) == "pdfuaid" && !ua) continue;
    description.append_attribute(("xmlns:" + std::string(prefix)).c_str()).set_value(uri);
  }
  // A schema description already in the packet is kept and not added again.
  const bool ua_schema = ua && !xmp_has_ua_schema(rdf);
  if (ua_schema) {
    description.append_attribute("xmlns:pdfaExtension").set_value(kExtensionNs);
    description.append_attribute("xmlns:pdfaSchema").set_value(kSchemaNs);
    description.append_attribute("xmlns:pdfaProperty").set_value(kPropertyNs);
  }
  // The rdf prefix passed on is in scope here because the description is a child of the RDF
  // element.
  for (const XmpProperty& p : properties) xmp_add(description, rdf_prefix, p);
  if (ua_schema) xmp_add_ua_schema(description, rdf_prefix);
  // The xpacket instructions are siblings of the root element, so a walk over the document's
  // direct children reaches them. The "begin=" test picks the header and leaves the trailer, which
  // carries "end=", unchanged.
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
    if (node.type() == pugi::node_pi && std::string(node.name()) == "xpacket" &&
        std::string(node.value()).find("begin=") != std::string::npos)
      node.set_value(xmp_clean_header(node.value()).c_str());
  XmpWriter writer;
  // Raw format adds no indentation, which would mix with the whitespace kept from the source. The
  // flag against a declaration stops pugixml from putting an XML declaration before the xpacket
  // header.
  document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  out = std::move(writer.out);
  return true;
}

// A missing key, a value that is not a string and an empty string all give an empty result, so a
// caller testing for empty treats them alike.
std::string info_value(QPDFObjectHandle info, const char* key) {
  QPDFObjectHandle value = info.getKey(key);
  return value.isString() ? value.getUTF8Value() : std::string();
}

// Whether XML 1.0 text can hold a UTF-16 unit of valid text: no control
// but tab, line feed and carriage return, not U+FFFE or U+FFFF.
bool xml_holds(char16_t c) {
  // Surrogates pass both tests, so a character above U+FFFF keeps its two units. Example: 0x09 is
  // held, 0x0B is not.
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

// The language of the process locale as a language tag ("de-DE"), "en-US"
// for C and POSIX.
std::string locale_language() {
  // The first variable that is set and not empty wins, in the order POSIX gives them precedence.
  // If none qualifies, the value is null or empty and the result is "en-US".
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = std::getenv(name);
    if (value && *value) break;
  }
  std::string tag = value ? value : "";
  // Cuts the character set and the modifier: "de_DE.UTF-8" is cut at 5 to "de_DE" and then becomes
  // "de-DE". "C.UTF-8" becomes "C" and falls back below.
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::replace(tag.begin(), tag.end(), '_', '-');
  // Letters and hyphens are the accepted characters; a name with anything else gives the fallback
  // instead of an odd tag in /Lang.
  const bool usable = !tag.empty() && std::all_of(tag.begin(), tag.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
  if (!usable || tag == "C" || tag == "POSIX") return "en-US";
  return tag;
}

// The structure of a tagged document: a /Document element holding each
// drawn text as /P and each drawn image or page as /Figure with /Alt, in
// page order, and the parent tree of the marked content.
void build_structure(Document::Impl& impl) {
  QPDF& qpdf = *impl.qpdf;
  WriterState& writer = impl.writer;
  // The root and the document element are made indirect before their children exist, since both
  // directions of the tree refer to them: children through /P, parents through /K, which is filled
  // in at the end.
  QPDFObjectHandle root = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
  QPDFObjectHandle document = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructElem /S /Document >>"));
  document.replaceKey("/P", root);
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  std::vector<std::pair<int32_t, QPDFObjectHandle>> parents;
  for (size_t number = 0; number < impl.pages.size(); ++number) {
    QPDFObjectHandle page = impl.pages[number];
    auto found = writer.drawings.find(page.getObjGen());
    // Pages without a recorded drawing, or whose drawing has no parent tree key, add nothing to
    // the tree.
    if (found == writer.drawings.end() || found->second.struct_parents < 0) continue;
    const PageDrawing& drawing = found->second;
    // The page's text layer, the words of its texts.
    std::u16string text;
    // Starts at -1 so that a page without marked items gives an empty array below. The highest
    // number is taken over images and pages as well, hence before the test for text.
    int32_t last_mcid = -1;
    for (const PageSegment& segment : drawing.segments)
      for (const DrawItem& item : segment.items) {
        last_mcid = std::max(last_mcid, item.mcid);
        if (item.kind != DrawKind::text) continue;
        // Trimmed in a copy, so the recorded item is unchanged. The items "Hello " and " world"
        // are joined as "Hello world".
        std::u16string words = item.text;
        while (!words.empty() && words.back() == u' ') words.pop_back();
        while (!words.empty() && words.front() == u' ') words.erase(0, 1);
        if (words.empty()) continue;
        if (!text.empty()) text += u' ';
        text += words;
      }
    // Figures need some alternate text; on the third page of a document without drawn text it is
    // "Page 3".
    if (text.empty()) text = vx::utf8_to_utf16("Page " + std::to_string(number + 1));
    // The parent tree finds an element by using the marked content number as the array index, so
    // numbers without an element have to stay as null. Marks 0 and 2 give three entries with null
    // in the middle.
    std::vector<QPDFObjectHandle> by_mcid(static_cast<size_t>(last_mcid + 1), QPDFObjectHandle::newNull());
    for (const PageSegment& segment : drawing.segments)
      for (const DrawItem& item : segment.items) {
        // A negative number means the item has no marked content, so there is nothing an element
        // could point to.
        if (item.mcid < 0) continue;
        QPDFObjectHandle element = QPDFObjectHandle::newDictionary();
        element.replaceKey("/Type", QPDFObjectHandle::newName("/StructElem"));
        element.replaceKey("/S", QPDFObjectHandle::newName(item.kind == DrawKind::text ? "/P" : "/Figure"));
        element.replaceKey("/P", document);
        element.replaceKey("/Pg", page);
        element.replaceKey("/K", QPDFObjectHandle::newInteger(item.mcid));
        // A drawn page with text of its own uses that text; other figures take the joined text of
        // the page they stand on.
        if (item.kind != DrawKind::text)
          element.replaceKey("/Alt", text_string(item.kind == DrawKind::page && !item.text.empty() ? item.text : text));
        // Made indirect before it is stored twice, so that the document's /K and the parent tree
        // refer to one and the same object.
        element = qpdf.makeIndirectObject(element);
        kids.appendItem(element);
        by_mcid[static_cast<size_t>(item.mcid)] = element;
      }
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle& element : by_mcid) array.appendItem(element);
    parents.emplace_back(drawing.struct_parents, qpdf.makeIndirectObject(array));
  }
  // The keys of a number tree have to ascend, and page order does not guarantee that.
  std::sort(parents.begin(), parents.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  QPDFObjectHandle nums = QPDFObjectHandle::newArray();
  // /Nums is a flat list of alternating keys and values.
  for (auto& [key, array] : parents) {
    nums.appendItem(QPDFObjectHandle::newInteger(key));
    nums.appendItem(array);
  }
  QPDFObjectHandle parent_tree = QPDFObjectHandle::newDictionary();
  parent_tree.replaceKey("/Nums", nums);
  document.replaceKey("/K", kids);
  root.replaceKey("/K", document);
  root.replaceKey("/ParentTree", qpdf.makeIndirectObject(parent_tree));
  // The next free key, for whoever adds further entries to the parent tree.
  root.replaceKey("/ParentTreeNextKey", QPDFObjectHandle::newInteger(writer.next_struct_parents));
  QPDFObjectHandle catalog = qpdf.getRoot();
  catalog.replaceKey("/StructTreeRoot", root);
  catalog.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
  // A language the document already states is kept; the process locale is a fallback.
  if (!catalog.getKey("/Lang").isString()) catalog.replaceKey("/Lang", QPDFObjectHandle::newString(locale_language()));
}

}  // namespace

// Changes the QPDF object in place. A failure status does not undo the edits made before it, such
// as a new /Info dictionary or a filled-in title. A level of 0 stands for conformance B.
GdPictureStatus assemble_pdfa(Document::Impl& impl, int32_t part, char level, bool ua, const std::string& path) {
  QPDF& qpdf = *impl.qpdf;
  try {
    QPDFObjectHandle trailer = qpdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary()) {
      info = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      trailer.replaceKey("/Info", info);
    }
    // Done before the dates are mirrored, so that a creation date filled in here reaches the
    // packet too.
    if (!info.getKey("/CreationDate").isString() && info.getKey("/ModDate").isString())
      info.replaceKey("/CreationDate", info.getKey("/ModDate"));
    // The viewer is told below to display the title, so PDF/UA needs one. It is set before the
    // mirroring, which copies it to dc:title.
    if (ua && info_value(info, "/Title").empty()) {
      // The file name without its extension.
      std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
      const size_t dot = name.rfind('.');
      // A dot in first place belongs to the name. "out/report.v2.pdf" gives "report.v2", while
      // ".draft" stays whole.
      if (dot != std::string::npos && dot > 0) name.erase(dot);
      info.replaceKey("/Title", text_string(vx::utf8_to_utf16(name)));
    }
    std::vector<XmpProperty> properties;
    const auto mirror = [&](const char* key, const char* ns, const char* prefix, const char* local, XmpForm form,
                            bool date) {
      QPDFObjectHandle value = info.getKey(key);
      // Without the entry no property is listed, and merge_xmp then leaves the packet's own value
      // of it in place.
      if (!value.isString()) return;
      std::string text = value.getUTF8Value();
      if (date) {
        text = xmp_date_of(text);
        // A date that yields no XMP form is left out rather than written empty.
        if (text.empty()) return;
      } else {
        // XMP is XML: a character XML cannot hold goes from the packet and
        // from the information entry alike, so that both stay equal.
        std::u16string held = vx::utf8_to_utf16(text);
        // The entry is rewritten only when a character was dropped; otherwise the original string
        // object stays.
        const size_t before = held.size();
        held.erase(std::remove_if(held.begin(), held.end(), [](char16_t c) { return !xml_holds(c); }), held.end());
        if (held.size() != before) {
          text = vx::utf16_to_utf8(held);
          info.replaceKey(key, text_string(held));
        }
      }
      properties.push_back({ns, prefix, local, form, text});
    };
    // The forms follow the XMP types: title and description are language alternatives, the creator
    // is an ordered list, here with the whole author string as its one item, and the rest are
    // plain values.
    mirror("/Title", kDcNs, "dc", "title", XmpForm::alt, false);
    mirror("/Author", kDcNs, "dc", "creator", XmpForm::seq, false);
    mirror("/Subject", kDcNs, "dc", "description", XmpForm::alt, false);
    mirror("/Keywords", kPdfNs, "pdf", "Keywords", XmpForm::text, false);
    mirror("/Creator", kXmpNs, "xmp", "CreatorTool", XmpForm::text, false);
    mirror("/Producer", kPdfNs, "pdf", "Producer", XmpForm::text, false);
    mirror("/CreationDate", kXmpNs, "xmp", "CreateDate", XmpForm::text, true);
    mirror("/ModDate", kXmpNs, "xmp", "ModifyDate", XmpForm::text, true);
    properties.push_back({kPdfaIdNs, "pdfaid", "part", XmpForm::text, std::to_string(part)});
    properties.push_back({kPdfaIdNs, "pdfaid", "conformance", XmpForm::text, std::string(1, level ? level : 'B')});
    if (ua) properties.push_back({kPdfuaIdNs, "pdfuaid", "part", XmpForm::text, "1"});

    // Stays empty if the document has no metadata stream, and merge_xmp then starts from the empty
    // packet.
    std::string packet;
    QPDFObjectHandle metadata = qpdf.getRoot().getKey("/Metadata");
    // Metadata that cannot be decoded stops the conversion instead of being replaced, since
    // replacing it would silently lose its other properties.
    if (metadata.isStream() && read_stream(metadata, qpdf_dl_specialized, packet) != StreamRead::ok)
      return kStatusPdfUnsupportedInPdfa;
    std::string merged;
    if (!merge_xmp(packet, properties, ua, merged)) return kStatusPdfUnsupportedInPdfa;
    // A new stream replaces the catalog entry, and the old stream object is not edited. PDF
    // requires the type and subtype on it.
    QPDFObjectHandle stream = qpdf.newStream(merged);
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    QPDFObjectHandle catalog = qpdf.getRoot();
    catalog.replaceKey("/Metadata", stream);

    // The output intent, unless the document has one for PDF/A.
    QPDFObjectHandle intents = catalog.getKey("/OutputIntents");
    // Intents with another /S do not count and remain in the array next to the one added below.
    bool have_intent = false;
    if (intents.isArray())
      for (int i = 0, n = intents.getArrayNItems(); i < n && i < 1000; ++i)
        if (intents.getArrayItem(i).isDictionary() &&
            intents.getArrayItem(i).getKey("/S").isNameAndEquals("/GTS_PDFA1"))
          have_intent = true;
    if (!have_intent) {
      const std::string_view profile_bytes = vx_pdf_srgb_icc_profile();
      QPDFObjectHandle profile = new_stream(qpdf, std::string(profile_bytes), true);
      // The number of colour components, which has to agree with the RGB profile in the stream.
      profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
      QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
      intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
      intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
      intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
      intent.replaceKey("/RegistryName", QPDFObjectHandle::newString("http://www.color.org"));
      intent.replaceKey("/Info", QPDFObjectHandle::newString("sRGB IEC61966-2.1"));
      intent.replaceKey("/DestOutputProfile", profile);
      // Fetched again from the catalog, so that the append below changes the array the catalog
      // holds. An existing array is extended.
      if (!intents.isArray()) {
        catalog.replaceKey("/OutputIntents", QPDFObjectHandle::newArray());
        intents = catalog.getKey("/OutputIntents");
      }
      intents.appendItem(qpdf.makeIndirectObject(intent));
    }
    if (is_tagged(impl.writer)) build_structure(impl);
    if (ua) {
      // Existing preferences are kept and just the one key is set.
      QPDFObjectHandle preferences = catalog.getKey("/ViewerPreferences");
      if (!preferences.isDictionary()) {
        catalog.replaceKey("/ViewerPreferences", QPDFObjectHandle::newDictionary());
        preferences = catalog.getKey("/ViewerPreferences");
      }
      preferences.replaceKey("/DisplayDocTitle", QPDFObjectHandle::newBool(true));
    }
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base class, so that lack of memory keeps its own status.
    return kStatusOutOfMemory;
  } catch (const std::exception& e) {
    report_library_message("qpdf", e.what());
    return kStatusGenericError;
  }
  return kStatusOk;
}

}  // namespace vx::pdf::detail
