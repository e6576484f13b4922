// The CII writer: template, pipeline, header and parties, number settings
// and escaping, embedded files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "einvoice/cii_test_util.h"
#include "einvoice/cii_write_test_util.h"
#include "einvoice/model_lists.h"
#include "platform/sysutils/format_settings.h"
#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"
#include "testing/xsd_test_util.h"

namespace {

using vx::test::kAgreementX;
using vx::test::kDeliveryX;
using vx::test::write_cii;
using vx::test::XPathReader;

const std::string kSeller = kAgreementX + "/ram:SellerTradeParty";
const std::string kBuyer = kAgreementX + "/ram:BuyerTradeParty";

// Builds the template text for a version without running the writer. The caller of
// GetMainDocumentText owns the returned list, hence the unique_ptr. The count check is non-fatal,
// so the text is still joined and searched when the number of lines changes.
std::u16string template_text(const std::u16string& version) {
  TvxEINVOICEDocument document;
  document.version = version;
  TvxCEFACTMashaller marshaller(&document);
  std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
  EXPECT_EQ(lines->Count(), 13);
  std::u16string text;
  for (int32_t i = 0; i < lines->Count(); ++i) text += lines->Get(i) + u"\n";
  return text;
}

// An empty version falls back to "1.2", and surrounding blanks are ignored. Only 3.0 has a
// guideline of its own; the other versions here are appended to the common prefix, so " 2.0" ends
// in "2.0".
TEST(CiiWriter, TemplateCarriesTheGuidelineOfTheVersion) {
  const struct {
    const char16_t* version;
    std::u16string guideline;
    bool process;
  } cases[] = {
      {u"", std::u16string(kXRechnungGuidelinePrefix) + u"1.2", false},
      {u" 3.0 ", std::u16string(kXRechnung3Guideline), true},
      {u"2.1", std::u16string(kXRechnungGuidelinePrefix) + u"2.1", false},
      {u" 2.0", std::u16string(kXRechnungGuidelinePrefix) + u"2.0", false},
  };
  for (const auto& c : cases) {
    const std::u16string text = template_text(c.version);
    SCOPED_TRACE(vx::utf16_to_utf8(c.version));
    EXPECT_NE(text.find(u"<ram:ID>" + c.guideline + u"</ram:ID>"), std::u16string::npos);
    // Comparing with the flag checks both directions: the billing process must appear for 3.0 and
    // must be absent for the other versions.
    EXPECT_EQ(text.find(kPeppolBillingProcess) != std::u16string::npos, c.process);
    for (const char16_t* prefix : {u"xmlns:rsm=", u"xmlns:ram=", u"xmlns:udt=", u"xmlns:a="})
      EXPECT_NE(text.find(prefix), std::u16string::npos) << vx::utf16_to_utf8(prefix);
  }
}

// The capital letter and trailing blank in "Extended " are deliberate input: the level must be
// recognised regardless of case and padding. The other header fields are expected at both levels.
TEST(CiiWriter, HeaderWritesNameOnlyForTheExtendedLevel) {
  for (const char16_t* level : {u"basic", u"Extended "}) {
    TvxEINVOICEDocument document;
    document.level = level;
    document.documentId = u"R-1";
    document.name = u"Rechnung";
    document.typeCode = u"380";
    document.issueDate = EncodeDate(2024, 6, 1);
    XPathReader x(write_cii(document));
    const std::string header = "/rsm:CrossIndustryInvoice/rsm:ExchangedDocument";
    EXPECT_EQ(x.text(header + "/ram:ID"), "R-1");
    // The first letter tells the two levels of the loop apart: "E" stands for the extended run,
    // where one name is expected, and "b" for the basic run with none.
    EXPECT_EQ(x.count(header + "/ram:Name"), level[0] == u'E' ? 1 : 0);
    EXPECT_EQ(x.text(header + "/ram:TypeCode"), "380");
    EXPECT_EQ(x.text(header + "/ram:IssueDateTime/udt:DateTimeString"), "20240601");
    EXPECT_EQ(x.text(header + "/ram:IssueDateTime/udt:DateTimeString/@format"), "102");
  }
}

// The seller has a name but no contact data. The XRechnung run must then fill in placeholders,
// while the ZUGFeRD run must write no contact at all.
TEST(CiiWriter, SellerContactIsFilledInForXRechnungOnly) {
  for (bool xrechnung : {true, false}) {
    TvxEINVOICEDocument document;
    document.seller->name = u"Seller";
    XPathReader x(write_cii(document, [&](TvxCEFACTMashaller&) {
      // The type is changed in the callback handed to write_cii; the other run leaves the type
      // alone and is expected to behave as XRechnung.
      if (!xrechnung) document.documentType = ZUGFeRD;
    }));
    const std::string contact = kSeller + "/ram:DefinedTradeContact";
    SCOPED_TRACE(xrechnung);
    EXPECT_EQ(x.count(contact), xrechnung ? 1 : 0);
    if (!xrechnung) continue;
    EXPECT_EQ(x.text(contact + "/ram:PersonName"), "not available");
    EXPECT_EQ(x.text(contact + "/ram:DepartmentName"), "not available");
    EXPECT_EQ(x.text(contact + "/ram:TelephoneUniversalCommunication/ram:CompleteNumber"), "0000/00000");
    EXPECT_EQ(x.text(contact + "/ram:EmailURIUniversalCommunication/ram:URIID"),
              vx::utf16_to_utf8(kContactPlaceholderEmail));
  }
}

// Uses two documents, because the id rules exclude each other: the first seller has an id with a
// scheme, the second only a tax number. The second document also keeps its type, which brings in
// the buyer's placeholder address.
TEST(CiiWriter, PartiesIdentifiersAddressesAndElectronicAddresses) {
  TvxEINVOICEDocument document;
  document.seller->id = u"4000001123452";
  document.seller->schemeID = u"0088";
  document.seller->salesTaxId = u"DE123456789";
  document.buyer->name = u"Buyer";
  document.buyer->phoneNumber = u"+49 1";
  document.buyer->emailAddress = u"buyer@example.com";
  // Only the country is given, in lower case. That is enough to make the writer produce an
  // address, with "00000" and "not available" for the missing postcode and city.
  document.buyer->countryId = u"de";
  XPathReader x(write_cii(document, [&](TvxCEFACTMashaller&) { document.documentType = ZUGFeRD; }));
  EXPECT_EQ(x.text(kSeller + "/ram:GlobalID"), "4000001123452");
  EXPECT_EQ(x.text(kSeller + "/ram:GlobalID/@schemeID"), "0088");
  // An id with a scheme goes into GlobalID, and the plain ID must then be absent.
  EXPECT_EQ(x.count(kSeller + "/ram:ID"), 0);
  // The seller has no address data, so none of the fill-ins used for the buyer may appear here.
  EXPECT_EQ(x.count(kSeller + "/ram:PostalTradeAddress/*"), 0);
  EXPECT_EQ(x.text(kSeller + "/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']"), "DE123456789");
  EXPECT_EQ(x.text(kSeller + "/ram:URIUniversalCommunication/ram:URIID"),
            vx::utf16_to_utf8(kElectronicAddressPlaceholderEmail));
  EXPECT_EQ(x.text(kSeller + "/ram:URIUniversalCommunication/ram:URIID/@schemeID"), "EM");
  // Writing changes the model: the placeholder used for a missing seller e-mail is stored back
  // into the document, not just put into the XML.
  EXPECT_EQ(document.seller->emailAddress, kElectronicAddressPlaceholderEmail);
  // The buyer: telephone and e-mail as the contact's two children, the
  // address fill-ins, the country in upper case.
  EXPECT_EQ(x.count(kBuyer + "/ram:DefinedTradeContact/*"), 2);
  EXPECT_EQ(x.text(kBuyer + "/ram:DefinedTradeContact/*[1]/ram:CompleteNumber"), "+49 1");
  EXPECT_EQ(x.text(kBuyer + "/ram:DefinedTradeContact/*[2]/ram:URIID"), "buyer@example.com");
  EXPECT_EQ(x.text(kBuyer + "/ram:PostalTradeAddress/ram:PostcodeCode"), "00000");
  EXPECT_EQ(x.text(kBuyer + "/ram:PostalTradeAddress/ram:CityName"), "not available");
  EXPECT_EQ(x.text(kBuyer + "/ram:PostalTradeAddress/ram:CountryID"), "DE");
  // This document has no shipping address, so no ship-to party is expected; the second one below
  // has a name for it.
  EXPECT_EQ(x.count(kDeliveryX + "/ram:ShipToTradeParty"), 0);

  TvxEINVOICEDocument other;
  other.seller->taxId = u"201/113/40209";
  other.shippingAddress->name = u"Dock 4";
  XPathReader y(write_cii(other));
  // With no seller id set, the tax number serves twice: as the seller's ID and as the registration
  // with scheme "FC".
  EXPECT_EQ(y.text(kSeller + "/ram:ID"), "201/113/40209");
  EXPECT_EQ(y.text(kSeller + "/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']"), "201/113/40209");
  EXPECT_EQ(y.text(kBuyer + "/ram:URIUniversalCommunication/ram:URIID"),
            vx::utf16_to_utf8(kElectronicAddressPlaceholderEmail));
  EXPECT_EQ(other.buyer->emailAddress, kElectronicAddressPlaceholderEmail);
  EXPECT_EQ(y.text(kDeliveryX + "/ram:ShipToTradeParty/ram:Name"), "Dock 4");
  // A name alone creates the ship-to party but no postal address, unlike the buyer above, where a
  // country led to fill-ins.
  EXPECT_EQ(y.count(kDeliveryX + "/ram:ShipToTradeParty/ram:PostalTradeAddress"), 0);
}

// The description is written once escaped by the serialiser, and the
// amounts keep "." under a regional decimal comma that the run leaves alone.
TEST(CiiWriter, NoteRoundTripsAndAmountsIgnoreRegionalSettings) {
  // The default settings are shared by the whole process, so they must be reset before this test
  // ends or later tests would run with a decimal comma.
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  TvxEINVOICEDocument document;
  document.description = u"M\u00FCller & S\u00F6hne <GmbH>";
  document.monetarySum->grandTotalAmount = 1234.5;
  document.addTax(19.5, u"S", u"VAT", 100.25, 19);
  document.addLineItemEx(u"Item", u"H87", u"EUR", 1.5, 2.25, 3.375);
  const std::string bytes = write_cii(document);
  // Read after the writer has run and before the reset. A comma here shows that the writer
  // produced its points without switching the shared settings.
  const char16_t separator = DefaultFormatSettings()->DecimalSeparator;
  // Comes before the checks, so the reset has already happened whatever they find.
  ResetDefaultFormatSettings();
  EXPECT_EQ(separator, u',');
  XPathReader x(bytes);
  // The reader returns the unescaped text. Had the writer escaped it a second time, "&amp;" would
  // show up here in place of "&".
  EXPECT_EQ(x.string_value("/rsm:CrossIndustryInvoice/rsm:ExchangedDocument/ram:IncludedNote/ram:Content"),
            "M\xC3\xBCller & S\xC3\xB6hne <GmbH>");
  EXPECT_EQ(
      x.text(vx::test::kSettlementX + "/ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:GrandTotalAmount"),
      "1234.50");
  EXPECT_EQ(x.text(vx::test::kSettlementX + "/ram:ApplicableTradeTax/ram:BasisAmount"), "100.25");
  // Three number styles meet in this test: header totals have two decimals, line quantities and
  // prices four, and the tax basis keeps its own digits.
  EXPECT_EQ(x.text(vx::test::kLineX + "/ram:SpecifiedLineTradeDelivery/ram:BilledQuantity"), "1.5000");
  EXPECT_EQ(
      x.text(vx::test::kLineX + "/ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount"),
      "2.2500");
}

// Covers a list with a look-alike, an ordinary file, a repeated path, an empty file and a missing
// one. The contract's assignment id uses the same element type, so the positions also prove that
// files come after it.
TEST(CiiWriter, EmbedsTheListedFilesAfterTheContractReferences) {
  vx::test::TempDir dir;
  const std::string pdf = dir / "lookalike.pdf", csv = dir / "list.csv", empty = dir / "empty.txt";
  vx::test::write_file(pdf, "%PDF-1.4 x");
  vx::test::write_file(csv, "a;b\n");
  vx::test::write_file(empty, "");
  const std::string missing = dir / "missing.txt";
  TStringList paths;
  // The order matters, since the checks below address the references by position. The PDF is
  // listed twice on purpose.
  for (const std::string& path : {pdf, csv, pdf, empty, missing}) paths.Add(vx::utf8_to_utf16(path));

  TvxEINVOICEDocument document;
  document.contract->id = u"C-7";
  document.contract->assignmentId = u"T-9";
  vx::test::DevLogRecorder log;
  XPathReader x(write_cii(
      document,
      [&](TvxCEFACTMashaller& m) {
        m.SetLookALikePath(vx::utf8_to_utf16(pdf));
        m.SetDevLog(log.log());
      },
      &paths));
  const std::string refs = kAgreementX + "/ram:AdditionalReferencedDocument";
  EXPECT_EQ(x.text(kAgreementX + "/ram:ContractReferencedDocument/ram:IssuerAssignedID"), "C-7");
  // Four references: the assignment id, the PDF, the CSV and the PDF again. The empty and the
  // missing file add none. The check is fatal because the indexed ones below depend on it.
  ASSERT_EQ(x.count(refs), 4);
  EXPECT_EQ(x.text(refs + "[1]/ram:IssuerAssignedID"), "T-9");
  EXPECT_EQ(x.text(refs + "[1]/ram:TypeCode"), "50");
  EXPECT_EQ(x.text(refs + "[2]/ram:Name"), "Invoice lookalike");
  EXPECT_EQ(x.text(refs + "[2]/ram:IssuerAssignedID"), "lookalike.pdf");
  EXPECT_EQ(x.text(refs + "[2]/ram:TypeCode"), "916");
  EXPECT_EQ(x.text(refs + "[2]/ram:AttachmentBinaryObject/@mimeCode"), "application/pdf");
  EXPECT_EQ(x.text(refs + "[2]/ram:AttachmentBinaryObject/@filename"), "lookalike.pdf");
  // The ten bytes of the PDF file make four base64 groups, the last one padded with "==".
  EXPECT_EQ(x.text(refs + "[2]/ram:AttachmentBinaryObject"), "JVBERi0xLjQgeA==");
  EXPECT_EQ(x.text(refs + "[3]/ram:Name"), "Invoice attachement");
  EXPECT_EQ(x.text(refs + "[4]/ram:Name"), "Invoice attachement");
  // The repeated PDF is embedded again, but as an ordinary attachment; only its first entry got
  // the look-alike name.
  EXPECT_EQ(x.text(refs + "[4]/ram:IssuerAssignedID"), "lookalike.pdf");
  // A skipped file must leave a trace: both the empty and the missing path are reported to the
  // log.
  for (const std::string& path : {empty, missing})
    EXPECT_TRUE(log.has_line(u"File with path " + vx::utf8_to_utf16(path) + u" can't stored in xml")) << path;

  // Each round lacks one condition: first the paths are given but saving is off, then saving is on
  // but there are no paths. This document has no assignment id, so the count of 0 concerns files
  // alone.
  for (bool save : {false, true}) {
    TvxEINVOICEDocument again;
    XPathReader y(write_cii(
        again, [&](TvxCEFACTMashaller& m) { m.SetSaveXMLAttachm(save); }, save ? nullptr : &paths));
    EXPECT_EQ(y.count(refs), 0);
  }
}

// Of the three cases only the one with saving on and an existing file embeds. Each of the others
// fails a single condition, so neither can hide behind the other.
TEST(CiiWriter, LookAlikeFileIsEmbeddedOnlyWhenAskedForAndPresent) {
  vx::test::TempDir dir;
  const std::string pdf = dir / "lookalike.pdf";
  vx::test::write_file(pdf, "%PDF");
  const struct {
    bool save;
    std::string path;
    bool embedded;
  } cases[] = {{true, pdf, true}, {false, pdf, false}, {true, dir / "missing.pdf", false}};
  for (const auto& c : cases) {
    TvxEINVOICEDocument document;
    TvxCEFACTMashaller marshaller(&document);
    marshaller.SetSaveLookALike(c.save);
    marshaller.SetLookALikePath(vx::utf8_to_utf16(c.path));
    std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
    vx::XmlDocument xml;
    std::string error;
    // Fatal, because the next step needs the root element of a loaded template.
    ASSERT_TRUE(vx::load_einvoice_template(xml, *lines, error)) << error;
    // Calls the method directly on the template root instead of running the whole writer, so any
    // reference found below comes from this call. The return value must agree with what the tree
    // contains.
    EXPECT_EQ(marshaller.WriteLookALikeFile(vx::XmlElement(xml.document_element())), c.embedded) << c.path;
    XPathReader x(xml.save_utf8_indented());
    EXPECT_EQ(x.count(kAgreementX + "/ram:AdditionalReferencedDocument"), c.embedded ? 1 : 0);
    if (c.embedded) {
      EXPECT_EQ(x.text(kAgreementX + "/ram:AdditionalReferencedDocument/ram:Name"), "Embeded Invoice pdf");
    }
  }
}

// The schema check serves files below the schema's folder only.
TEST(CiiWriter, SchemaCheckRefusesImportsFromOutsideItsFolder) {
  // Places one schema beside the schema folder and two inside it; the import in main.xsd climbs
  // out with "../".
  vx::test::TempDir dir;
  vx::test::write_file(dir / "outside.xsd",
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:o\"/>");
  std::filesystem::create_directories(dir / "schema");
  vx::test::write_file(dir / "schema/main.xsd",
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:import namespace=\"urn:o\" "
                       "schemaLocation=\"../outside.xsd\"/><xs:element name=\"a\"/></xs:schema>");
  vx::test::write_file(dir / "schema/plain.xsd",
                       "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"/></xs:schema>");
  // The control case: the same "<a/>" passes with a schema that has no import, and an empty result
  // means valid. The failure with main.xsd therefore comes from the import, not from the document.
  EXPECT_TRUE(vx::test::validate_against_xsd("<a/>", dir / "schema/plain.xsd").empty());
  // Shows that the check does reject an undeclared element, so the empty result above carries
  // weight.
  EXPECT_FALSE(vx::test::validate_against_xsd("<b/>", dir / "schema/plain.xsd").empty());
  EXPECT_FALSE(vx::test::validate_against_xsd("<a/>", dir / "schema/main.xsd").empty());
}

}  // namespace
