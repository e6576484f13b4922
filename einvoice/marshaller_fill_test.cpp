// The fill of the model from captured header fields and the captured
// position table (any marshaller: the operations belong to the base).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "einvoice/cii_reader.h"
#include "einvoice/cii_test_util.h"
#include "einvoice/cii_write_test_util.h"
#include "einvoice/model_lists.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

using vx::test::line;

// Builds a field from name and value only; the test cases need nothing else of it.
TvxPluginField captured(const std::u16string& name, const Variant& value) {
  TvxPluginField field;
  field.Name = name;
  field.Value = value;
  return field;
}

// The data type of the record keeps its default, so the lines are filled here without a type given
// by the test.
TvxTableRecord column(const std::u16string& name, std::vector<Variant> values) {
  TvxTableRecord record;
  record.Column = name;
  record.Values = std::move(values);
  return record;
}

// The entry of a list under its key, which is the zero-based index as text: "1" is the second tax
// or bank. The cast is unchecked, so the caller must name the class the list really holds.
template <class Entry>
Entry* keyed(TvxObjectHashList& list, const std::u16string& key) {
  return static_cast<Entry*>(list.Get(key));
}

TEST(FillFromCapturedFields, EmptyListSetsOnlyTheCurrency) {
  TvxEINVOICEDocument filled, fresh;
  // Both marshallers get a document of their own, and only the first one is ever asked to fill.
  TvxCEFACTMashaller marshaller(&filled), untouched(&fresh);
  EXPECT_TRUE(marshaller.FillGrundDataFromCCFields({}));
  EXPECT_EQ(filled.payment->invoiceCurrencyCode, u"EUR");
  // Nothing else differs from a document the fill did not see.
  fresh.payment->invoiceCurrencyCode = u"EUR";
  // The written XML stands in for a comparison field by field, so a difference shows only where
  // the writer puts it out. The currency is set by hand above because it is the one change
  // expected.
  EXPECT_EQ(vx::test::write_cii(filled), vx::test::write_cii(fresh));
}

TEST(FillFromCapturedFields, EachFieldByItsTrimmedNameWithoutCase) {
  struct Case {
    const char* label;
    std::vector<TvxPluginField> fields;
    std::function<void(TvxEINVOICEDocument&)> check;
  };
  // Each row is a list of fields in the order they are applied, and a check on the resulting
  // document. The order matters where a row gives the same name twice.
  const std::vector<Case> cases = {
      {"number with blanks and other case",
       {captured(u" H_InvoiceNumber ", u"R-17")},
       [](TvxEINVOICEDocument& d) { EXPECT_EQ(d.documentId, u"R-17"); }},
      {"empty text sets a text target empty",
       {captured(u"h_invoicenumber", u"R-17"), captured(u"h_invoicenumber", u"")},
       [](TvxEINVOICEDocument& d) { EXPECT_EQ(d.documentId, u""); }},
      {"Null and empty values change nothing",
       {captured(u"h_invoicenumber", u"R-17"), captured(u"h_invoicenumber", Variant::Null()),
        captured(u"h_documentdate", Variant()), captured(u"h_currency1", Variant::Null())},
       [](TvxEINVOICEDocument& d) {
         EXPECT_EQ(d.documentId, u"R-17");
         // 0 is the value of a date never set; the empty Variant must not have reached the date
         // conversion, which would throw.
         EXPECT_EQ(d.issueDate, 0);
         EXPECT_EQ(d.payment->invoiceCurrencyCode, u"EUR");
       }},
      {"notes joined by '; '",
       {captured(u"h_includednote", u"A"), captured(u"h_fatturaheadertext", u"B")},
       [](TvxEINVOICEDocument& d) { EXPECT_EQ(d.description, u"A; B"); }},
      {"incoming only for the text 1",
       {captured(u"h_isincominginvoice", int32_t(0)), captured(u"h_isincominginvoice", true)},
       [](TvxEINVOICEDocument& d) { EXPECT_FALSE(d.IsIncommingInvoice); }},
      {"incoming for 1",
       {captured(u"h_isincominginvoice", int32_t(1))},
       [](TvxEINVOICEDocument& d) { EXPECT_TRUE(d.IsIncommingInvoice); }},
      {"each delivery date adds a delivery",
       {captured(u"h_deliverydate", Variant::FromDate(45000)), captured(u"h_deliverydate", Variant::FromDate(45001))},
       [](TvxEINVOICEDocument& d) {
         // Inside a lambda ASSERT leaves only the lambda, which is enough here to keep the next
         // line from reading an entry that is not there.
         ASSERT_EQ(d.deliveries.Count(), 2);
         EXPECT_EQ(vx::entry_at<TvxEINVOICEDelivery>(d.deliveries, 1)->issueDate, 45001);
       }},
      {"numbered bank names select their bank, the plain one bank 1",
       {captured(u"h_creditorblz3", u"37040044"), captured(u"h_creditorproperitarybankid2", u"P-2"),
        captured(u"h_creditoriban", u"DE02")},
       [](TvxEINVOICEDocument& d) {
         // Name number minus one gives the key: h_creditorblz3 is under "2",
         // h_creditorproperitarybankid2 under "1", and the plain h_creditoriban under "0".
         EXPECT_EQ(keyed<TvxEINVOICESellerBank>(d.seller->bankDatas, u"2")->germanBankleitzahlID, u"37040044");
         EXPECT_EQ(keyed<TvxEINVOICESellerBank>(d.seller->bankDatas, u"1")->proprietaryID, u"P-2");
         EXPECT_EQ(keyed<TvxEINVOICESellerBank>(d.seller->bankDatas, u"0")->ibanID, u"DE02");
       }},
      {"h_taxbasisamount is the tax total",
       {captured(u"h_taxbasisamount", 19.0), captured(u"h_netamount1", u"100")},
       [](TvxEINVOICEDocument& d) {
         // The two amounts differ so that a mix-up shows: 19 from h_taxbasisamount must arrive as
         // the tax total, and the basis of 100 comes from h_netamount1, given as text.
         EXPECT_EQ(d.monetarySum->taxTotalAmount, 19);
         EXPECT_EQ(d.monetarySum->taxBasisTotalAmount, 100);
       }},
      {"numbered tax names select their tax",
       {captured(u"h_taxrate2", u"7,5"), captured(u"h_taxamount2", 3.0)},
       [](TvxEINVOICEDocument& d) {
         // One entry although only the second tax was named: both fields share the entry under
         // "1", and none is made for the first tax.
         ASSERT_EQ(d.tax.Count(), 1);
         // The text "7,5" has a decimal comma and must be read as 7.5.
         EXPECT_EQ(keyed<TvxEINVOICETax>(d.tax, u"1")->applicablePercent, 7.5);
         EXPECT_EQ(keyed<TvxEINVOICETax>(d.tax, u"1")->calculatedAmount, 3);
       }},
      {"references and terms",
       {captured(u"h_ordernumber", u"PO-1"), captured(u"h_termsofpayment2", u"net 30"),
        captured(u"h_despatchadviceno", u"DA-1"), captured(u"h_deliverynotenumber1", u"DN-1")},
       [](TvxEINVOICEDocument& d) {
         EXPECT_EQ(keyed<TvxEINVOICEOrder>(d.orders, u"0")->id, u"PO-1");
         // h_termsofpayment2 is looked up under "1"; the other three names belong to the first
         // entry of their lists.
         EXPECT_EQ(keyed<TvxEINVOICETermsOfPayment>(d.termsOfPaym, u"1")->desc(), u"net 30");
         EXPECT_EQ(keyed<TvxEINVOICEDespatchAdvice>(d.despatchAdvices, u"0")->id, u"DA-1");
         EXPECT_EQ(keyed<TvxEINVOICEDeliveryNote>(d.deliveryNotes, u"0")->id, u"DN-1");
       }},
      {"parties",
       {captured(u"h_creditorname2", u"Sales"), captured(u"h_invoicerecipientpecadr", u"pec@x.it"),
        captured(u"h_shiptoglobalschemeid", u"0088")},
       [](TvxEINVOICEDocument& d) {
         EXPECT_EQ(d.seller->departmentName, u"Sales");
         EXPECT_EQ(d.buyer->RecipientAdr, u"pec@x.it");
         EXPECT_EQ(d.shippingAddress->schemeID, u"0088");
       }},
      {"names without effect and unknown names",
       {captured(u"h_xmlstandard", u"x"), captured(u"h_unknown", u"x"), captured(u"h_testindicator", u"1")},
       [](TvxEINVOICEDocument& d) { EXPECT_EQ(d.description, u""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new document for each row, so no value of an earlier row can satisfy a later check.
    TvxEINVOICEDocument document;
    TvxCEFACTMashaller marshaller(&document);
    EXPECT_TRUE(marshaller.FillGrundDataFromCCFields(c.fields));
    // A failure is reported at a line in the lambda above; the label in the scoped trace names the
    // row.
    c.check(document);
  }
}

TEST(FillFromCapturedFields, DateThatDoesNotConvertStopsTheFill) {
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  // The date is an empty text, not an empty Variant, so it gets past the null test and fails in
  // the conversion. The fields around it show what was done before the failure and what was not.
  const TvxPluginFields fields = {captured(u"h_invoicenumber", u"R-1"), captured(u"h_documentdate", u""),
                                  captured(u"h_currency1", u"CHF")};
  EXPECT_THROW(marshaller.FillGrundDataFromCCFields(fields), std::exception);
  EXPECT_EQ(document.documentId, u"R-1");
  // CHF comes after the bad date and is never applied, so the currency set at the start remains.
  EXPECT_EQ(document.payment->invoiceCurrencyCode, u"EUR");
}

TEST(FillFromCapturedFields, TraceOfAFieldTakenAndOfANullOne) {
  vx::test::DevLogRecorder log;
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  // Without Debug the lines that contain the value would be missing from the expected list.
  marshaller.SetDebug(true);
  marshaller.SetDevLog(log.log());
  // h_name is not a known name, but that plays no part: its Null value ends the handling before
  // the lookup.
  marshaller.FillGrundDataFromCCFields({captured(u"h_ordernumber", u"PO-1"), captured(u"h_name", Variant::Null())});
  // The whole log is compared, so order counts too: the line of the order number comes after the
  // value and before the end line, and the Null field has no end line.
  EXPECT_EQ(log.lines(), (std::vector<std::u16string>{u"Start FillGrundDataFromCCFields", u"The field count is 2",
                                                      u"CheckField : h_ordernumber", u"CheckField in not empty: PO-1",
                                                      u"Headerorderno wird gesetzt auf: PO-1",
                                                      u"End set header field: h_ordernumber", u"CheckField : h_name",
                                                      u"FieldValue is null", u"End FillGrundDataFromCCFields"}));
}

TEST(FillFromPositionTable, OneLinePerRowOfTheFirstColumn) {
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  // The second column name is in mixed case and must still find its field; the quantities are
  // numbers while the other values are texts.
  const TvxPluginTable table = {
      column(u"p_number", {u"1", u"2", u"3", u"4"}),
      column(u"P_ArticleText", {u"a", u"b", u"c", u"d"}),
      column(u"p_quantity", {1.0, 2.0, 3.0, 4.0}),
  };
  EXPECT_TRUE(marshaller.FillLineItemsFromPluginTable(table));
  ASSERT_EQ(document.lineItems.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(line(document, i).id, vx::utf8_to_utf16(std::to_string(i + 1)));
    EXPECT_EQ(line(document, i).name, std::u16string(1, static_cast<char16_t>(u'a' + i)));
    EXPECT_EQ(line(document, i).quantity, i + 1);
  }
  // An empty table is a success and leaves the four lines as they are.
  EXPECT_TRUE(marshaller.FillLineItemsFromPluginTable({}));
  EXPECT_EQ(document.lineItems.Count(), 4);
}

// A second table fills the lines it appended; a column shorter than the
// first leaves its missing rows alone.
TEST(FillFromPositionTable, RowsFillTheAppendedLinesAndShortColumnsStop) {
  TvxEINVOICEDocument document;
  // This line takes position 0, so the rows of the table have to start at position 1.
  document.addLineItem(u"earlier", u"C62", 1);
  TvxCEFACTMashaller marshaller(&document);
  // The first column has three values and the second only one, so just the first appended line
  // gets a number.
  EXPECT_TRUE(marshaller.FillLineItemsFromPluginTable(
      {column(u"p_articletext", {u"x", u"y", u"z"}), column(u"p_number", {u"10"})}));
  // One earlier line plus three rows make four.
  ASSERT_EQ(document.lineItems.Count(), 4);
  EXPECT_EQ(line(document, 0).name, u"earlier");
  EXPECT_EQ(line(document, 1).name, u"x");
  EXPECT_EQ(line(document, 3).name, u"z");
  EXPECT_EQ(line(document, 1).id, u"10");
  // The second appended line lies beyond the end of the short column, so its id keeps the empty
  // default.
  EXPECT_EQ(line(document, 2).id, u"");
}

TEST(FillFromPositionTable, TablesWithoutColumnsAddNothing) {
  TvxEINVOICEDocument document;
  TvxCEFACTMashaller marshaller(&document);
  EXPECT_TRUE(marshaller.FillLineItemsFromPluginTable({}));
  // Here the first column exists but has no values: the row count is 0, and so is the number of
  // lines appended.
  EXPECT_TRUE(marshaller.FillLineItemsFromPluginTable({column(u"p_number", {})}));
  EXPECT_EQ(document.lineItems.Count(), 0);
}

}  // namespace
