// Test support of the CII reader and writer tests: an independent reading
// of CII bytes with libxml2 XPath, the prefixes rsm, ram, udt and a (also
// qdt) registered for their namespaces. Test-only.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>

namespace vx::test {

class XPathReader {
 public:
  explicit XPathReader(const std::string& bytes) {
    doc_ = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml", nullptr, XML_PARSE_NONET);
    if (doc_ == nullptr) return;
    ctx_ = xmlXPathNewContext(doc_);
    xmlXPathRegisterNs(ctx_, BAD_CAST "rsm", BAD_CAST "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
    xmlXPathRegisterNs(ctx_, BAD_CAST "ram",
                       BAD_CAST "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
    xmlXPathRegisterNs(ctx_, BAD_CAST "udt", BAD_CAST "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");
    xmlXPathRegisterNs(ctx_, BAD_CAST "a", BAD_CAST "urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
    xmlXPathRegisterNs(ctx_, BAD_CAST "qdt", BAD_CAST "urn:un:unece:uncefact:data:standard:QualifiedDataType:100");
  }
  ~XPathReader() {
    if (ctx_ != nullptr) xmlXPathFreeContext(ctx_);
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  XPathReader(const XPathReader&) = delete;
  XPathReader& operator=(const XPathReader&) = delete;

  bool ok() const { return ctx_ != nullptr; }
  // The string value of expr with blanks normalised.
  std::string text(const std::string& expr) { return evaluate("normalize-space(" + expr + ")"); }
  // The string value of expr as it stands.
  std::string string_value(const std::string& expr) { return evaluate("string(" + expr + ")"); }
  double number(const std::string& expr) { return std::stod("0" + text(expr)); }
  int count(const std::string& expr) { return static_cast<int>(std::stod(text("count(" + expr + ")"))); }

 private:
  std::string evaluate(const std::string& expr) {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST(expr).c_str(), ctx_);
    std::string value = result != nullptr && result->stringval != nullptr
                            ? reinterpret_cast<const char*>(result->stringval)
                            : std::string();
    xmlXPathFreeObject(result);
    return value;
  }

  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr ctx_ = nullptr;
};

}  // namespace vx::test
