// The vendored public ZUGFeRD 1.0 invoices read through the pipeline and
// compared with an independent libxml2 XPath reading, written again with
// the ZUGFeRD 1.0 writer, checked against the ZUGFeRD 1.0 schema and read
// back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "einvoice/zugferd1_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/xsd_test_util.h"

namespace {

using vx::test::Zf1XPathReader;

// What the independent reading finds in one invoice.
struct Zf1Figures {
  std::string id;
  double grand_total = 0;
  int lines = 0;
};

Zf1Figures zf1_independent_figures(const std::string& bytes) {
  Zf1XPathReader x(bytes);
  EXPECT_TRUE(x.ok());
  Zf1Figures f;
  f.id = x.text("/rsm:CrossIndustryDocument/rsm:HeaderExchangedDocument/ram:ID");
  f.grand_total = x.number("(" + vx::test::kZf1SettlementX +
                           "/ram:SpecifiedTradeSettlementMonetarySummation/ram:GrandTotalAmount)[1]");
  f.lines = x.count(vx::test::kZf1LineX);
  return f;
}

void expect_zf1_figures(const vx::test::Zf1Read& read, const Zf1Figures& f, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(read.result, 0);
  EXPECT_EQ(vx::utf16_to_utf8(read.document.documentId), f.id);
  EXPECT_DOUBLE_EQ(read.document.monetarySum->grandTotalAmount, f.grand_total);
  EXPECT_EQ(read.document.lineItems.Count(), f.lines);
}

std::vector<std::pair<std::filesystem::path, std::string>> zf1_samples() {
  std::vector<std::pair<std::filesystem::path, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator("testdata/einvoice/zugferd1")) {
    if (entry.path().extension() != ".xml") continue;
    std::string bytes;
    EXPECT_TRUE(vx::read_whole_file(entry.path().string(), bytes).ok()) << entry.path();
    out.emplace_back(entry.path(), std::move(bytes));
  }
  EXPECT_EQ(out.size(), 3u);
  return out;
}

// The schema errors the writer gives by design, each with its cause; any
// other message fails.
struct Zf1KnownSchemaError {
  const char* message_part;
  const char* cause;
};
constexpr Zf1KnownSchemaError kZf1KnownSchemaErrors[] = {
    {"BasisQuantity', attribute 'unitCode': [facet 'minLength']",
     "the net price's ram:BasisQuantity carries the line's unit as unitCode also when the model has none"},
};

// The known error message matches, or null.
const Zf1KnownSchemaError* zf1_known_schema_error(const std::string& message) {
  for (const Zf1KnownSchemaError& known : kZf1KnownSchemaErrors)
    if (message.find(known.message_part) != std::string::npos) return &known;
  return nullptr;
}

TEST(Zugferd1Samples, PublicInvoicesReadWriteSchemaValidAndReadBack) {
  const std::string schema = "testdata/einvoice/schemas/zugferd1/ZUGFeRD1p0.xsd";
  std::set<const Zf1KnownSchemaError*> seen;
  for (const auto& [path, bytes] : zf1_samples()) {
    const Zf1Figures expected = zf1_independent_figures(bytes);
    ASSERT_GT(expected.lines, 0) << path;
    auto read = vx::test::read_zf1(bytes);
    expect_zf1_figures(*read, expected, path.filename().string());
    // The reader keeps its internal type codes; the writer writes typeCode
    // as it stands, so the UNTDID code goes back there first.
    read->document.typeCode = read->document.typeCodeRaw;
    const std::string written = vx::test::write_zf1(read->document);
    for (const std::string& message : vx::test::validate_against_xsd(written, schema)) {
      if (const Zf1KnownSchemaError* known = zf1_known_schema_error(message))
        seen.insert(known);
      else
        ADD_FAILURE() << path.filename() << ": " << message;
    }
    auto again = vx::test::read_zf1(written);
    expect_zf1_figures(*again, expected, path.filename().string() + ", written");
  }
  for (const Zf1KnownSchemaError& known : kZf1KnownSchemaErrors)
    EXPECT_TRUE(seen.count(&known)) << "no longer seen: " << known.cause;
}

}  // namespace
