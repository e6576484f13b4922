// Test support of the CII reader and writer tests: an independent reading
// of CII bytes with libxml2 XPath, the prefixes rsm, ram, udt and a (also
// qdt) registered for their namespaces. Test-only.
#pragma once

#include <string>

#include "einvoice/xpath_ns_test_util.h"

namespace vx::test {

class XPathReader : public NsXPathReader {
 public:
  explicit XPathReader(const std::string& bytes)
      : NsXPathReader(bytes,
                      {{"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
                       {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
                       {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
                       {"a", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
                       {"qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"}}) {}
};

}  // namespace vx::test
