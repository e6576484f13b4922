// Test support of the e-invoice tests: an independent reading of e-invoice
// bytes with libxml2 XPath, with the prefixes the caller registers for
// their namespaces (the CII, UBL and FatturaPA tests). Test-only.
#pragma once

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/datetime/date_time.h"

namespace vx::test {

class NsXPathReader {
 public:
  NsXPathReader(const std::string& bytes, const std::vector<std::pair<std::string, std::string>>& namespaces) {
    doc_ = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml", nullptr, XML_PARSE_NONET);
    if (doc_ == nullptr) return;
    ctx_ = xmlXPathNewContext(doc_);
    for (const auto& [prefix, uri] : namespaces)
      xmlXPathRegisterNs(ctx_, BAD_CAST prefix.c_str(), BAD_CAST uri.c_str());
  }
  ~NsXPathReader() {
    if (ctx_ != nullptr) xmlXPathFreeContext(ctx_);
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  NsXPathReader(const NsXPathReader&) = delete;
  NsXPathReader& operator=(const NsXPathReader&) = delete;

  bool ok() const { return ctx_ != nullptr; }
  // The string value of expr with blanks normalised.
  std::string text(const std::string& expr) { return evaluate("normalize-space(" + expr + ")"); }
  // The string value of expr as it stands.
  std::string string_value(const std::string& expr) { return evaluate("string(" + expr + ")"); }
  double number(const std::string& expr) { return std::stod("0" + text(expr)); }
  int count(const std::string& expr) { return static_cast<int>(std::stod(text("count(" + expr + ")"))); }
  // The names of the child elements of the first element of expr, joined
  // by blanks.
  std::string children(const std::string& expr) {
    std::string names;
    for (int i = 1, n = count("(" + expr + ")[1]/*"); i <= n; ++i)
      names += (names.empty() ? "" : " ") + text("name((" + expr + ")[1]/*[" + std::to_string(i) + "])");
    return names;
  }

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

// A "yyyy-mm-dd" text of the independent reading as a date.
inline TDateTime iso_date(const std::string& text) {
  return EncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
}

}  // namespace vx::test
