// Test support of the look-alike tests: the builder with its formatting
// rules reachable, a frame with the regional settings of de-DE (every
// process-wide setting put back afterwards), and the hand-made model of the
// golden texts with every block filled. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "einvoice/lookalike_builder.h"
#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "platform/sysutils/format_settings.h"
#include "testing/process_settings_test_util.h"

namespace vx::test {

// The builder with its formatting rules reachable.
class OpenLookALikeBuilder : public TvxLookALikeBuilder {
 public:
  using TvxLookALikeBuilder::AddDetail;
  using TvxLookALikeBuilder::AppendField;
  using TvxLookALikeBuilder::ColumnLines;
  using TvxLookALikeBuilder::DateOrDefault;
  using TvxLookALikeBuilder::DateOrEmpty;
  using TvxLookALikeBuilder::FitColumn;
  using TvxLookALikeBuilder::FormatAmount;
  using TvxLookALikeBuilder::FormatFixedValue;
  using TvxLookALikeBuilder::LabelledDate;
  using TvxLookALikeBuilder::LabelledValue;
  using TvxLookALikeBuilder::LandscapeFormat;
  using TvxLookALikeBuilder::LookALikeTitle;
  using TvxLookALikeBuilder::PadFrontOrDefault;
  using TvxLookALikeBuilder::RepeatText;
  using TvxLookALikeBuilder::SanitizeValue;
  using TvxLookALikeBuilder::SplitIntoLines;
  using TvxLookALikeBuilder::TvxLookALikeBuilder;
  using TvxLookALikeBuilder::TypeCodeName;
  using TvxLookALikeBuilder::WrapPlainText;

  // The using declarations above make the inherited rules public, so a test can call each of them
  // on its own. The default of no document suits tests of these rules, which take their input as
  // arguments.
  explicit OpenLookALikeBuilder(TvxEINVOICEDocument* document = nullptr)
      : TvxLookALikeBuilder(u"", true, 1, document) {}
};

// Regional settings of a locale for the test's scope.
class LookALikeTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so saver_ already exists when the locale is changed.
  LookALikeTest() { use_locale(u"de-DE"); }
  // Replaces the default format settings for the whole process, not just for the fixture, and a
  // test may call it again to switch the locale midway.
  static void use_locale(const std::u16string& name) {
    SetDefaultFormatSettings(TFormatSettings::FromLocaleName(name));
  }

  // Destroyed with the fixture after each test, so a locale set in one test does not reach the
  // next.
  ProcessSettingsSaver saver_;
};

// The model of the golden texts: every block of the long and the short
// look-alike filled, with the cases the layouts treat apart (a seller
// without id, texts with markup and references, a price basis quantity of
// 0, a tax amount of -1, a billing period that hides the delivery heading,
// three line items, three payment terms, one line with allowances and
// charges). Dates are days since 30 December 1899 (45000 is 15 March 2023).
inline std::unique_ptr<TvxEINVOICEDocument> golden_lookalike_model() {
  // The caller owns the model and has to keep it alive while a builder points to it.
  // DocumentToText rewrites the description and the names and details of the items, so a test that
  // needs the untouched texts should build a new model.
  auto doc = std::make_unique<TvxEINVOICEDocument>();
  doc->documentType = ZUGFeRD;
  doc->version = u"2.1";
  doc->level = u"EN 16931";
  doc->documentId = u"RE-2023-0815";
  doc->name = u"Rechnung";
  doc->typeCode = u"380";
  // TypeCodeName reads this raw text in the short look-alike, where 380 gives "Rechnung" in the
  // title and again in the document type section.
  doc->typeCodeRaw = u"380";
  doc->issueDate = 45000;
  doc->deliveryTerms = u"Frei Haus (DAP)";
  doc->objectId = u"OBJ-77";
  doc->description =
      u"<p>Wartung &amp; Pflege der Anlagen im Geb&auml;ude Nord, Quartal 1/2023.</p><p>Alle Arbeiten wurden "
      u"gem&auml;&szlig; Wartungsvertrag &quot;WV-12&quot; ausgef&uuml;hrt; Ersatzteile sind gesondert "
      u"aufgef&uuml;hrt. Bitte geben Sie bei Zahlung die Rechnungsnummer an. Bei Fragen wenden Sie sich an "
      u"unseren Kundendienst, der Ihnen werktags von 8 bis 17 Uhr zur Verf&uuml;gung steht.</p>";

  // The id stays unset: the long text leaves out its line, and the short one prints a closing
  // parenthesis right after "Lieferant".
  TvxEINVOICESeller& seller = *doc->seller;
  seller.name = u"M\u00FCller & S\u00F6hne GmbH (Zentrale)";
  seller.lineOne = u"Hauptstra\u00DFe 1";
  seller.lineTwo = u"Geb\u00E4ude \"B\"";
  seller.postcode = u"10115";
  seller.city = u"Berlin";
  // In lower case on purpose of the layouts' difference: the long text prints DE, the short one
  // keeps the letters as they are.
  seller.countryId = u"de";
  seller.emailAddress = u"rechnung@mueller.example";
  seller.salesTaxId = u"DE123456789";
  // Empty, so the short text shows N/A in the tax number line of its header.
  seller.taxId = u"";
  seller.schemeID = u"0088";
  seller.buyerRef = u"04011000-12345-67";
  seller.contactPerson = u"Anna Schmidt";
  seller.departmentName = u"Buchhaltung";
  seller.phoneNumber = u"+49 30 1234567";
  doc->addSellerBank(u"COBADEFFXXX", u"10040000", u"DE89370400440532013000", u"Commerzbank", u"532013000");
  // The type code and the account holder are set on the entry after it was added. They feed the
  // BT-081 and BT-085 rows, which read the first bank.
  auto* bank = vx::entry_at<TvxEINVOICESellerBank>(seller.bankDatas, 0);
  bank->typeCode = u"58";
  bank->AccountName = u"M\u00FCller & S\u00F6hne GmbH";
  // A second account without a BIC. It appears in the long text alone, since the short one stops
  // at the first bank.
  doc->addSellerBank(u"", u"", u"DE02120300000000202051", u"DKB", u"");

  TvxEINVOICEBuyer& buyer = *doc->buyer;
  buyer.id = u"K-4711";
  // Longer than the 80 columns of the short address block. There 77 characters stay, which end
  // just before the blank in front of "Haftung", and the dots follow.
  buyer.name =
      u"Stadtwerke Musterstadt Versorgungs- und Verkehrsgesellschaft mit beschr\u00E4nkter Haftung, "
      u"Niederlassung S\u00FCd";
  buyer.lineOne = u"Postfach 12 34";
  // Nine characters for a column of six, so the short text cuts it to "D-8...".
  buyer.postcode = u"D-80331-X";
  buyer.city = u"M\u00FCnchen";
  buyer.countryId = u"DE";
  buyer.salesTaxId = u"DE987654321";
  buyer.taxId = u"143/215/12345";
  // Joined with the department, this wraps at 40 into exactly two lines. The first reaches 39 with
  // its leading blank, the second 37, so the limit of two lines is met without dots.
  buyer.contactPerson = u"Dr. Hans-Peter Oberhuber-Lindenschmidt";
  buyer.departmentName = u"Zentraleinkauf und Materialwirtschaft";

  TvxEINVOICEPayment& payment = *doc->payment;
  payment.paymentReference = u"RE-2023-0815 / K-4711";
  payment.invoiceCurrencyCode = u"EUR";
  payment.billingPeriodStart = 44927;  // 1 January 2023
  payment.billingPeriodEnd = 45016;    // 31 March 2023
  // This is 14 April 2023, and it feeds the BT-009 row of the short text.
  payment.bankCollectionDay = 45030;

  doc->contract->id = u"WV-12";

  doc->addOrder(u"PO-9001", 44990);
  doc->addOrder(u"PO-9002", 0);
  doc->addDelivery(44995);
  doc->addDelivery(0);
  doc->addDeliveryNote(u"LS-100", 44996);

  doc->addTermsOfConditions(u"", 45014);
  auto* discount = vx::entry_at<TvxEINVOICETermsOfPayment>(doc->termsOfPaym, 0);
  discount->SetDesc(u"2 % Skonto bei Zahlung innerhalb von 14 Tagen");
  // The type selects the branch in the long text: -1 prints a discount with "Til", and the 1 of
  // the next term prints a surcharge with "After".
  discount->typeId = -1;
  discount->days = 14;
  discount->calcPercent = 2;
  discount->calcAmount = 23.8;
  discount->basisPeriodMeasure = 14;
  discount->basisPeriodUnicode = u"DAY";
  doc->addTermsOfConditions(u"", 0);
  auto* surcharge = vx::entry_at<TvxEINVOICETermsOfPayment>(doc->termsOfPaym, 1);
  surcharge->SetDesc(u"Verzugszinsen nach 45 Tagen");
  surcharge->typeId = 1;
  // The short text raises this to 0 days.
  surcharge->days = -1;
  surcharge->calcPercent = 5.5;
  surcharge->calcAmount = 65.45;
  surcharge->basisPeriodMeasure = 1.5;
  surcharge->basisPeriodUnicode = u"MON";
  doc->addTermsOfConditions(u"", 45030);
  // A third term, beyond the two that the short text shows.
  vx::entry_at<TvxEINVOICETermsOfPayment>(doc->termsOfPaym, 2)->SetDesc(u"Zahlbar ohne Abzug bis 30 Tage");

  doc->addLineItemEx(u"Wartung <b>Heizungsanlage</b> Typ&nbsp;A", u"HUR", u"EUR", 12.5, 80, 1000);
  auto* first = vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 0);
  first->id = u"1";
  first->details = u"Inspektion, Reinigung und Einstellung gem\u00E4\u00DF Herstellervorgaben";
  first->tradeTax = 19;
  first->taxAmount = 190;
  first->priceBasisQuantity = 1;
  first->orderPos = u"10";
  first->orderId = u"PO-9001";
  first->orderDate = 44990;
  first->deliveryNoteItem = u"1";
  first->deliveryNoteNumber = u"LS-100";
  first->deliveryNoteDate = 44996;
  first->globalArticleId = u"4012345000016";
  first->sellerArticleId = u"WA-HZ-01";
  first->buyerArticleId = u"M-778";
  first->deliveryDate = 44995;
  first->costCentre = u"KST 4100";
  first->addTradeAllowanceCharge(1, -1, 5, 50, u"EUR", u"Treuerabatt (5 %)");
  first->addTradeAllowanceCharge(2, 1, 0, 12.34, u"EUR", u"Anfahrt");

  doc->addLineItemEx(u"Ersatzteil Dichtungssatz", u"C62", u"EUR", 3, 1234.5678, 3703.7);
  // The sum of this item is 3 times 1234.5678, which is 3703.7034, rounded to 3703.7.
  auto* second = vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 1);
  second->id = u"2";
  second->tradeTax = 7;
  second->taxAmount = -1;
  second->priceBasisQuantity = 0;

  // Both 0.125 and 2.675 sit at a rounding edge for two decimals: the first is an exact half in
  // binary, the second is stored slightly below its half. The short text shows the quantity with
  // three decimals instead.
  doc->addLineItemEx(u"Entsorgung Alt\u00F6l", u"LTR", u"EUR", 0.125, 2.675, 0.33);
  auto* third = vx::entry_at<TvxEINVOICELineItem>(doc->lineItems, 2);
  third->id = u"3";
  third->tradeTax = 19;
  third->taxAmount = 0.06;
  third->priceBasisQuantity = 10;

  doc->addTax(190, u"S", u"VAT", 1000, 19);
  doc->addTax(259.26, u"S", u"VAT", 3703.7, 7);

  // The figures follow from the items: 1000, 3703.7 and 0.33 make 4704.03; less 50 and plus 12.34
  // that is 4666.37; and the taxes 190, 259.26 and 0.06 make 449.32. A change to an item has to be
  // carried over here by hand.
  doc->addMonetarySums(50, 12.34, 5175.63, 4704.03, 4666.37, 449.32);
  doc->monetarySum->prePaidAmount = 100;
  // Set 0.03 below 5175.63 less the 100 prepaid, so the rounding line of the short text has
  // something to show.
  doc->monetarySum->duePayableAmount = 5075.6;
  return doc;
}

}  // namespace vx::test
