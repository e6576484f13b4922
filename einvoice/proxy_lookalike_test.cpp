// SaveLookALikeOnPath: the look-alike PDF of what the proxy loaded, checked
// against an independent reading of the sample and with the files of the
// invoice's attachments, which the PDF takes in and removes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "einvoice/proxy_script_binding.h"
#include "einvoice/proxy_test_util.h"
#include "einvoice/xpath_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/files/file_io.h"
#include "platform/script/engine.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"

namespace {

class ProxyLookALike : public vx::test::ProxyTest {
 protected:
  ProxyLookALike() { SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE")); }

  std::string out(const std::string& name) const { return dir_ / name; }
  std::u16string uout(const std::string& name) const { return vx::utf8_to_utf16(out(name)); }
  static std::string tool(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(vx::test::run_program(argv, output), 0) << argv[0] << ": " << output;
    return output;
  }
  // The paths of the attachment files of the proxy's document.
  static std::vector<std::string> attachment_files(TvxEINVOICEDocumentProxy& proxy) {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < proxy.GetAttachmentCount(); ++i) {
      proxy.SetAttachmentIndex(i);
      paths.push_back(vx::utf16_to_utf8(proxy.AttachmentPath()));
    }
    return paths;
  }
};

// An amount with two decimals as de-DE prints it ("1.801,78").
std::string lookalike_de_amount(double value) {
  char fixed[40];
  std::snprintf(fixed, sizeof fixed, "%.2f", value);
  std::string digits(fixed);
  const size_t point = digits.find('.');
  std::string printed = "," + digits.substr(point + 1);
  for (size_t end = point; end > 0; end = end > 3 ? end - 3 : 0) {
    const size_t start = end > 3 ? end - 3 : 0;
    printed = digits.substr(start, end - start) + (printed[0] == ',' ? "" : ".") + printed;
    if (start > 0 && digits[start - 1] == '-') {
      printed = "-" + printed;
      break;
    }
  }
  return printed;
}

// The invoice number, the seller's name and the grand total (with the
// separators of de-DE) of the independent reading are in the PDF's text.
TEST_F(ProxyLookALike, SampleInvoicesAgainstAnIndependentReading) {
  ASSERT_EQ(lookalike_de_amount(1801.78), "1.801,78");
  ASSERT_EQ(lookalike_de_amount(250.33), "250,33");
  for (const char* sample : {"CII_example2.xml", "CII_example8.xml"}) {
    SCOPED_TRACE(sample);
    const std::string path = std::string("testdata/einvoice/cii/") + sample;
    std::string bytes;
    ASSERT_TRUE(vx::read_whole_file(path, bytes).ok());
    vx::test::XPathReader reading(bytes);
    ASSERT_TRUE(reading.ok());
    const std::string number = reading.text("/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:ID");
    const std::string seller = reading.text("//ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty/ram:Name");
    const std::string total = lookalike_de_amount(
        reading.number("//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:GrandTotalAmount"));
    ASSERT_FALSE(number.empty());
    ASSERT_FALSE(seller.empty());

    TvxEINVOICEDocumentProxy proxy;
    ASSERT_EQ(proxy.LoadFromFile(vx::utf8_to_utf16(path)), 0);
    const std::string pdf = out(std::string(sample) + ".pdf");
    ASSERT_EQ(proxy.SaveLookALikeOnPath(vx::utf8_to_utf16(pdf)), 0);
    const std::string text = tool({"pdftotext", "-layout", pdf, "-"});
    EXPECT_NE(text.find("No.: " + number), std::string::npos) << text;
    EXPECT_NE(text.find(seller), std::string::npos) << text;
    EXPECT_NE(text.find(" " + total), std::string::npos) << total << "\n" << text;
  }
}

// The further files embedded beside the invoice of a PDF (none of the
// vendored ZUGFeRD 2 and Factur-X PDFs has one, and the ZUGFeRD 1.0 reader
// takes none) become the attachments of the load and go into the
// look-alike PDF. Each file is deleted once embedded while the document
// keeps its record, so a second output meets a missing file: it fails and
// writes nothing.
TEST_F(ProxyLookALike, FurtherEmbeddedFilesGoIntoTheLookALikeAndAreGoneAfterwards) {
  const std::string annex = "Lieferschein LS-100\r\n";
  const std::string photo("\0\1\2\xFF", 4);
  const std::u16string source =
      pdf("with-files.pdf",
          {vx::test::embedded(u"factur-x.xml", vx::test::small_cii_invoice()),
           vx::test::embedded(u"annex.txt", annex, u"Anlage"), vx::test::embedded(u"photo.bin", photo, u"Foto")});
  TvxEINVOICEDocumentProxy proxy;
  ASSERT_EQ(proxy.LoadFromFile(source), 0);
  ASSERT_EQ(proxy.GetAttachmentCount(), 2);
  const std::vector<std::string> files = attachment_files(proxy);
  for (const std::string& file : files) ASSERT_TRUE(std::filesystem::exists(file)) << file;

  ASSERT_EQ(proxy.SaveLookALikeOnPath(uout("first.pdf")), 0);
  const std::string listing = tool({"qpdf", "--list-attachments", "--verbose", out("first.pdf")});
  EXPECT_NE(listing.find("annex.txt -> "), std::string::npos) << listing;
  EXPECT_NE(listing.find("description: Anlage\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("photo.bin -> "), std::string::npos) << listing;
  EXPECT_NE(listing.find("description: Foto\n"), std::string::npos) << listing;
  EXPECT_EQ(tool({"qpdf", "--show-attachment=annex.txt", out("first.pdf")}), annex);
  EXPECT_EQ(tool({"qpdf", "--show-attachment=photo.bin", out("first.pdf")}), photo);
  for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(proxy.GetAttachmentCount(), 2);

  EXPECT_NE(proxy.SaveLookALikeOnPath(uout("second.pdf")), 0);
  EXPECT_FALSE(std::filesystem::exists(out("second.pdf")));
}

TEST_F(ProxyLookALike, WithoutADocumentThereIsNothingToWrite) {
  TvxEINVOICEDocumentProxy proxy;
  EXPECT_EQ(proxy.SaveLookALikeOnPath(uout("none.pdf")), 28);
  EXPECT_FALSE(std::filesystem::exists(out("none.pdf")));
}

TEST_F(ProxyLookALike, AScriptWritesTheLookALike) {
  vx::script::Engine engine;
  DefineEInvoiceProxyClass(engine);
  engine.SetSourceCode(
      u"P := TvxEINVOICEDocumentProxy.Create;\n"
      u"Result := [P.LoadFromFile('" +
      vx::test::kProxyCiiSample + u"'), P.SaveLookALikeOnPath('" + uout("script.pdf") +
      u"')];\n"
      u"P.Free;");
  const Variant result = engine.Execute();
  const auto items = result.array_items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].to_int32(), 0);
  EXPECT_EQ(items[1].to_int32(), 0);
  EXPECT_TRUE(std::filesystem::exists(out("script.pdf")));
}

}  // namespace
