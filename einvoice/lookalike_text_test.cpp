#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/lookalike_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"

namespace {

using vx::test::OpenLookALikeBuilder;

class LookALikeText : public vx::test::LookALikeTest {};

std::vector<std::string> golden_crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// The golden texts of the hand-made model, compared line by line (a line
// shows its tabs and form feeds).
TEST_F(LookALikeText, GoldenTextsOfTheModelInBothRegions) {
  struct Golden {
    const char* file;
    const char16_t* locale;
    bool short_form;
  };
  const Golden goldens[] = {
      {"long_de-DE.txt", u"de-DE", false},
      {"long_en-US.txt", u"en-US", false},
      {"short_de-DE.txt", u"de-DE", true},
      {"short_en-US.txt", u"en-US", true},
  };
  for (const Golden& golden : goldens) {
    SCOPED_TRACE(golden.file);
    use_locale(golden.locale);
    std::string expected;
    ASSERT_TRUE(vx::read_whole_file(std::string("testdata/einvoice/lookalike/") + golden.file, expected).ok());
    auto doc = vx::test::golden_lookalike_model();
    OpenLookALikeBuilder builder(doc.get());
    EXPECT_TRUE(golden.short_form ? builder.DocumentToTextShort() : builder.DocumentToText());
    EXPECT_EQ(builder.LandscapeFormat(), !golden.short_form);
    const std::vector<std::string> want = golden_crlf_lines(expected);
    const std::vector<std::string> got = golden_crlf_lines(vx::utf16_to_utf8(builder.InvoiceText));
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
  }
}

TEST_F(LookALikeText, WithoutADocumentOnlyThePageFormatChanges) {
  OpenLookALikeBuilder builder(nullptr);
  builder.InvoiceText = u"kept";
  EXPECT_FALSE(builder.DocumentToTextShort());
  EXPECT_FALSE(builder.LandscapeFormat());
  EXPECT_FALSE(builder.DocumentToText());
  EXPECT_TRUE(builder.LandscapeFormat());
  EXPECT_EQ(builder.InvoiceText, u"kept");
}

// An empty document: the page break, the line-item heading, the tax heading
// and the totals stand anyway; no payment term leaves 2 CR LF where the list
// would be.
TEST_F(LookALikeText, EmptyDocumentKeepsTheTablesAndThePageBreak) {
  TvxEINVOICEDocument doc;
  OpenLookALikeBuilder builder(&doc);
  ASSERT_TRUE(builder.DocumentToText());
  const std::u16string& text = builder.InvoiceText;
  EXPECT_NE(text.find(u"\tTerms of delivery:\tno value\r\n\r\n\r\n\r\n\r\n\f\tPos.\t\tQuantity"), std::u16string::npos);
  const std::u16string rule(134, u'-');
  EXPECT_NE(text.find(u"\t\tDescription\r\n" + rule + u"\r\n\r\n\r\n" + rule +
                      u"\r\n\r\n\t\tBase value\t\tTax rate\tType"
                      u"\t\tTax amount\r\n\r\n\r\n\r\n\t\tDiscounts"),
            std::u16string::npos);
  EXPECT_NE(text.find(u"0,00             0,00                 0,00            0,00              0,00              "
                      u"0,00\r\n\r\n\r\n\r\n" +
                      rule + u"\r\n\r\n\r\n\r\n\r\n\r\n"),
            std::u16string::npos);
  EXPECT_EQ(text.size() - text.rfind(rule), rule.size() + 12);  // no bank heading after the last rule
}

TEST_F(LookALikeText, PaymentTermsAndTheirLineBreaks) {
  // Exactly one term: its 5 CR LF and the 2 of a list of at most one.
  TvxEINVOICEDocument doc;
  doc.addTermsOfConditions(u"net 30", 0);
  OpenLookALikeBuilder builder(&doc);
  ASSERT_TRUE(builder.DocumentToText());
  EXPECT_NE(builder.InvoiceText.find(u"\tTerms of payment:\r\n\t1\t Description: net 30\r\n\r\n\r\n\r\n\r\n\r\n\r\n\f"),
            std::u16string::npos);
}

// The description and the line texts become their wrapped plain text in
// the document.
TEST_F(LookALikeText, RewritesDescriptionAndLineTextsOfTheDocument) {
  auto doc = vx::test::golden_lookalike_model();
  vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 1)->details = u"<br/><p> </p>";
  const std::u16string description = doc->description;
  OpenLookALikeBuilder builder(doc.get());
  ASSERT_TRUE(builder.DocumentToText());
  EXPECT_EQ(doc->description, OpenLookALikeBuilder::WrapPlainText(description, 150));
  EXPECT_EQ(doc->description.substr(0, 44), u"Wartung & Pflege der Anlagen im Geb\u00E4ude Nord");
  const auto* first = vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 0);
  EXPECT_EQ(first->name, u"Wartung Heizungsanlage Typ A\r\n");
  EXPECT_EQ(first->details, u"Inspektion, Reinigung und Einstellung gem\u00E4\u00DF Herstellervorgaben\r\n");
  const auto* second = vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 1);
  EXPECT_EQ(second->name, u"Ersatzteil Dichtungssatz\r\n");
  EXPECT_EQ(second->details, u"");  // only markup

  // A second call appends a second copy of the rewritten document's text.
  const std::u16string first_text = builder.InvoiceText;
  ASSERT_TRUE(builder.DocumentToText());
  EXPECT_EQ(builder.InvoiceText.substr(0, first_text.size()), first_text);
}

// A row of the business-term list: the label in 40 columns.
std::u16string short_term_row(std::u16string label, const std::u16string& value) {
  label.resize(40, u' ');
  return u"\r\n" + label + value;
}

TEST_F(LookALikeText, ShortFormWithoutListsAndWithADueAmountBelowTheTotal) {
  TvxEINVOICEDocument doc;
  doc.monetarySum->grandTotalAmount = 119;
  doc.monetarySum->duePayableAmount = 100;
  OpenLookALikeBuilder builder(&doc);
  ASSERT_TRUE(builder.DocumentToTextShort());
  const std::u16string& text = builder.InvoiceText;
  const std::u16string na63 = u"N/A" + std::u16string(60, u' ');
  auto blanks = [](size_t n) { return std::u16string(n, u' '); };
  EXPECT_NE(text.find(u"\r\nBestellnummer" + blanks(7) + u"N/A\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"\r\nIBAN" + blanks(16) + na63 + u"\r\nSWIFT/BIC" + blanks(11) + na63 + u"\r\n"),
            std::u16string::npos);
  // The label in 30 columns, no currency, a blank, the amount in 20.
  EXPECT_NE(text.find(u"\r\nRundungsbetrag" + blanks(16 + 1 + 15) + u"19,00\r\n"), std::u16string::npos);
  // No line items: 16 empty lines.
  EXPECT_NE(text.find(u"Summe\r\n" + OpenLookALikeBuilder::RepeatText(u"\r\n", 16) + u"Bezeichnung "),
            std::u16string::npos);
  EXPECT_NE(text.find(short_term_row(u"K\u00E4ufer Ansprechpartner (BT-056)", u"N/A") +
                      short_term_row(u"Lieferdatum (BT-072)", u"N/A\r\n")),
            std::u16string::npos);
  EXPECT_NE(text.find(short_term_row(u"Rechnungsbeleg Betreff (BT-022)", u"\r\nVertragsnummer")), std::u16string::npos);
  EXPECT_EQ(text.find(u"(BT-116)"), std::u16string::npos);  // no tax entry
  EXPECT_NE(text.find(short_term_row(u"Zahlungsempf\u00E4nger Kontoinhaber (BT-085)", u"N/A") +
                      short_term_row(u"Verk\u00E4ufer IBAN (BT-084)", u"N/A\r\n")),
            std::u16string::npos);
  EXPECT_EQ(doc.description, u"");
}

}  // namespace
