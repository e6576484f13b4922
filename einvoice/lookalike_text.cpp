// The long look-alike: the English fixed-layout text of an e-invoice in
// landscape, with its parties, references, terms, line items with their
// details and allowances, taxes, totals and bank accounts.
#include <string>

#include "einvoice/lookalike_builder.h"
#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_strings_ex.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/trim.h"

namespace {

constexpr char16_t kLongCrLf[] = u"\r\n";

// White space alone counts as blank, so such an id, address line, email or description is left out
// like an empty one.
bool long_text_blank(const std::u16string& text) { return vx::trim_view(text).empty(); }

// Turns the index of a loop, which starts at 0, into the number printed, which starts at 1.
std::u16string long_text_entry_number(int32_t index) { return vx::decimal_key(index + 1); }

// "A" to "Z" for "a" to "z"; other characters stay.
std::u16string long_text_upper_letters(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
  return text;
}

}  // namespace

// Appends section after section to InvoiceText, which is not cleared first, and returns false with
// nothing added when there is no document. It also changes the model: the description and the name
// and details of each item are replaced by their wrapped plain text, and whatever reads the
// document later sees that form.
bool TvxLookALikeBuilder::DocumentToText() {
  // Set before the document test, so the flag says landscape even after a failed call.
  // DocumentToTextShort sets it the other way.
  FLandscapeFormat = true;
  if (FDocument == nullptr) return false;
  // Not const, unlike in DocumentToTextShort, because the wrapped texts are written back through
  // it.
  TvxEINVOICEDocument& doc = *FDocument;
  std::u16string& text = InvoiceText;
  const std::u16string currency = doc.payment->invoiceCurrencyCode;
  const std::u16string rule = RepeatText(u"-", 134);

  // 1. The title.
  text += LookALikeTitle() + RepeatText(kLongCrLf, 4);

  // 2, 3. The seller and the buyer.
  auto party_block = [&](const std::u16string& heading, const TvxAddress& party, const std::u16string& email,
                         const std::u16string& sales_tax_id, const std::u16string& tax_id,
                         const std::u16string& scheme_id) {
    // Seller and buyer share this block through TvxAddress; the email, the tax ids and the scheme
    // id are handed in as separate texts. Blank ids and second address lines are skipped, so the
    // height of the block varies.
    AppendField(text, 1, u"", u"", heading, u"", 0, 1);
    if (!long_text_blank(party.id)) AppendField(text, 1, u"", u"", party.id, u"", 0, 1);
    AppendField(text, 1, u"", u"", party.name, u"", 0, 1);
    AppendField(text, 1, u"", u"", party.lineOne, u"", 0, 1);
    if (!long_text_blank(party.lineTwo)) AppendField(text, 1, u"", u"", party.lineTwo, u"", 0, 1);
    // The postcode passes 0 as its last argument and the city 1, which keeps both on one line.
    AppendField(text, 1, u"", u"", party.postcode, u"-", 0, 0);
    AppendField(text, 0, u" ", u"", party.city, u"-", 0, 1);
    AppendField(text, 1, u"", u"", long_text_upper_letters(party.countryId), u"-", 0, 1);
    // With or without an email, a blank line precedes the tax ids: the email brings the additional
    // line end itself, otherwise it is added alone.
    if (!long_text_blank(email))
      AppendField(text, 1, u"", u"", email, u"", 0, 2);
    else
      text += kLongCrLf;
    AppendField(text, 1, u"Sales tax id", u": ", PadFrontOrDefault(sales_tax_id, u"no id", 20), u"", 0, 1);
    AppendField(text, 1, u"Tax id", u": ", PadFrontOrDefault(tax_id, u"no id", 15), u"", 0, 1);
    AppendField(text, 1, u"SchemeId", u":", PadFrontOrDefault(scheme_id, u"no id", 15), u"", 0, 1);
    text += RepeatText(kLongCrLf, 3);
  };
  const TvxEINVOICESeller& seller = *doc.seller;
  party_block(u"CREDITOR:", seller, seller.emailAddress, seller.salesTaxId, seller.taxId, seller.schemeID);
  const TvxEINVOICEBuyer& buyer = *doc.buyer;
  party_block(u"RECIPIENT:", buyer, buyer.emailAddress, buyer.salesTaxId, buyer.taxId, buyer.schemeID);

  // 4. The document line.
  AppendField(text, 0, u"", u"", doc.getDocumentTypeFromAllPossibleFields(), u">", 0, 0);
  AppendField(text, 0, u"    Name", u":", doc.name, u">", 0, 0);
  AppendField(text, 0, u"    No.", u": ", doc.documentId, u"no value", 0, 0);
  AppendField(text, 0, u"    Date", u" : ", DateToStr(doc.issueDate), u"no value", 0, 4);

  // 5. The payment line.
  AppendField(text, 1, u"Payment", u": ", doc.payment->paymentReference, u"no value", 0, 0);
  AppendField(text, 2, u" Currency", u": ", currency, u"no value", 0, 3);

  // 6. The orders.
  const int32_t orders = doc.orders.Count();
  for (int32_t i = 0; i < orders; ++i) {
    const auto* order = vx::entry_at<TvxEINVOICEOrder>(doc.orders, i);
    // The heading is written inside the loop, so an empty list leaves neither a heading nor blank
    // lines. The deliveries, delivery notes, payment terms and banks work the same way.
    if (i == 0) AppendField(text, 1, u"Order", u"", u"", u":", 0, 1);
    AppendField(text, 1, u"", u"", long_text_entry_number(i), u"-", 0, 0);
    AppendField(text, 1, u"No.", u": ", order->id, u"no value", 15, 0);
    // The last order passes 3 instead of 1, which sets the next section off without a step after
    // the loop.
    AppendField(text, 1, u"Date", u": ", DateOrEmpty(order->issueDate), u"no value", 10, i == orders - 1 ? 3 : 1);
  }

  // 7. The deliveries; their heading only without a billing period.
  const bool billing_period = doc.payment->billingPeriodStart > 0 && doc.payment->billingPeriodEnd > 0;
  const int32_t deliveries = doc.deliveries.Count();
  for (int32_t i = 0; i < deliveries; ++i) {
    const auto* delivery = vx::entry_at<TvxEINVOICEDelivery>(doc.deliveries, i);
    if (i == 0 && !billing_period) AppendField(text, 1, u"Delivery", u"", u"", u":", 0, 1);
    AppendField(text, 1, u"", u"", long_text_entry_number(i), u"no value", 0, 0);
    AppendField(text, 1, u"Date", u": ", DateToStr(delivery->issueDate), u"no value", 10, i == deliveries - 1 ? 3 : 1);
  }

  // 8. The delivery notes.
  const int32_t notes = doc.deliveryNotes.Count();
  for (int32_t i = 0; i < notes; ++i) {
    const auto* note = vx::entry_at<TvxEINVOICEDeliveryNote>(doc.deliveryNotes, i);
    if (i == 0) AppendField(text, 1, u"Delivery notes", u"", u"", u":", 0, 1);
    AppendField(text, 1, u"", u"", long_text_entry_number(i), u"-", 0, 0);
    AppendField(text, 1, u"No.", u": ", note->id, u"no value", 15, 0);
    AppendField(text, 1, u"Date", u": ", DateOrEmpty(note->issueDate), u"no value", 10, 0);
    text += RepeatText(kLongCrLf, i == notes - 1 ? 3 : 1);
  }

  // 9. The terms of delivery.
  AppendField(text, 1, u"Terms of delivery", u"", u"", u":", 0, 0);
  AppendField(text, 1, u"", u"", doc.deliveryTerms, u"no value", 0, 3);

  // 10. The payment terms.
  const int32_t terms = doc.termsOfPaym.Count();
  for (int32_t i = 0; i < terms; ++i) {
    const auto* term = vx::entry_at<TvxEINVOICETermsOfPayment>(doc.termsOfPaym, i);
    if (i == 0) AppendField(text, 1, u"Terms of payment", u"", u"", u":", 0, 1);
    AppendField(text, 1, u"", u"", long_text_entry_number(i), u"-", 0, 0);
    // A term without an issue date leaves the field out instead of showing "no value".
    if (term->issueDate > 0)
      AppendField(text, 1, u"Issue date", u": ", DateOrEmpty(term->issueDate), u"no value", 0, 0);
    AppendField(text, 1, u" Description", u": ", term->desc(), u"no value", 0, 0);
    // Built ahead of the branches because both print it, as "Til" for a discount and "After" for a
    // surcharge. A measure of 14 with the unit DAY gives "14 DAY".
    const std::u16string period = FloatToStr(term->basisPeriodMeasure) + u" " + term->basisPeriodUnicode;
    // A type other than -1 and 1 matches neither branch, so such a term shows just its number,
    // issue date and description.
    if (term->typeId == -1) {
      AppendField(text, 1, u"Type", u": ", u"Discount", u"-", 0, 0);
      AppendField(text, 1, u"%", u": ", FormatAmount(term->calcPercent, 2, u"%"), u"", 6, 0);
      AppendField(text, 1, u"Amount", u": ", FormatAmount(term->calcAmount, 2, u" " + currency), u"", 13, 0);
      AppendField(text, 1, u"Til", u": ", period, u"-", 0, 0);
    } else if (term->typeId == 1) {
      AppendField(text, 1, u"Type", u": ", u"Surcharge", u"-", 0, 0);
      AppendField(text, 1, u"%", u": ", FormatAmount(term->calcPercent, 2, u"%"), u"", 6, 0);
      AppendField(text, 1, u"Amount", u": ", FormatAmount(term->calcAmount, 2, currency), u"", 13, 0);
      AppendField(text, 1, u"After", u": ", period, u"-", 0, 0);
    }
    text += RepeatText(kLongCrLf, i == terms - 1 ? 5 : 1);
  }
  // Together with the loop this gives 2 line ends for no term, 7 for one and 5 for more.
  if (terms <= 1) text += RepeatText(kLongCrLf, 2);

  // 11. The description, rewritten in the document as its wrapped plain text.
  if (!long_text_blank(doc.description)) {
    text += RepeatText(kLongCrLf, 4);
    AppendField(text, 0, u"", u"", u"Documentdescription:", u"-", 0, 1);
    // The result is stored, so a later run on the same document wraps text that is already plain.
    doc.description = WrapPlainText(doc.description, 150);
    text += kLongCrLf;
    // The runs of blanks are reduced for the printout alone; the document keeps the text as
    // WrapPlainText returned it.
    text += TvxStringsEx::RemoveMoreThenOneBlanks(doc.description);
  }

  // 12, 13. The line items start on a new page, under their heading.
  text += u'\f';
  text += u"\tPos.\t\tQuantity\t\tUnit\tSingle price\t/per\tVAT\t\tVAT-Amount\tSum\r\n";
  text += u"\t\tDescription\r\n";
  text += rule + kLongCrLf + kLongCrLf;

  // 14. The line items with their details and allowances or charges.
  for (int32_t i = 0; i < doc.lineItems.Count(); ++i) {
    // Not const, because the name and the details are rewritten further down.
    auto* item = vx::entry_at<TvxEINVOICELineItem>(doc.lineItems, i);
    AppendField(text, 0, u"", u"", item->id, u"-", 10, 0);
    AppendField(text, 0, u"", u"", FormatAmount(item->quantity, 2, u""), u"-", 18, 0);
    AppendField(text, 2, u"", u"", item->unitId, u"-", 3, 0);
    AppendField(text, 0, u"", u"", FormatAmount(item->singlePrice, 2, u" " + currency), u"-", 22, 0);
    // The slash is joined to the number first, so the value is not empty and needs no default.
    // This column and the tax amount use FormatFixedValue, since a basis of 0 and a tax amount of
    // -1 are treated apart from ordinary figures.
    AppendField(text, 0, u"", u"",
                u"/" + FormatFixedValue(item->priceBasisQuantity, 1, true, false, false, false, 2, u""), u"", 9, 0);
    AppendField(text, 0, u"", u"", FormatAmount(item->tradeTax, 2, u"%"), u"-", 12, 0);
    AppendField(text, 0, u"", u"", FormatFixedValue(item->taxAmount, 0, false, false, false, true, 2, u" " + currency),
                u"-", 18, 0);
    AppendField(text, 0, u"", u"", FormatAmount(item->lineTotalAmount, 2, u" " + currency), u"-", 18, 2);

    // Starts empty for each item, so details of one item cannot run into the next. The helper
    // below hands the same buffer to each AddDetail call, which makes the order of the calls the
    // order in the printout.
    std::u16string details;
    auto detail = [&](const std::u16string& item_text) { AddDetail(item_text, details, 90, text, false); };
    // The labels are filled with blanks to 20 characters, so that the values line up. A new label
    // needs the same length.
    detail(LabelledValue(u"Order item:         ", item->orderPos, 35));
    detail(LabelledValue(u"Order no.:          ", item->orderId, 35));
    detail(LabelledDate(u"Order date:         ", item->orderDate, 35));
    detail(LabelledValue(u"Delivery note item: ", item->deliveryNoteItem, 35));
    detail(LabelledValue(u"Delivery note no.:  ", item->deliveryNoteNumber, 35));
    detail(LabelledDate(u"Delivery note date: ", item->deliveryNoteDate, 35));
    detail(LabelledValue(u"Article no global:  ", item->globalArticleId, 35));
    detail(LabelledValue(u"Creditor art. no:   ", item->sellerArticleId, 35));
    detail(LabelledValue(u"Debitor art. no:    ", item->buyerArticleId, 35));
    detail(LabelledDate(u"Delivery date:      ", item->deliveryDate, 35));
    detail(LabelledValue(u"Cost center:        ", item->costCentre, 35));
    // Both texts are made plain before they are labelled, and the results stay in the item. A
    // short look-alike made afterwards from the same document prints this name.
    item->name = WrapPlainText(item->name, 100);
    item->details = WrapPlainText(item->details, 150);
    detail(LabelledValue(u"Article name:       ", item->name, 35));
    detail(LabelledValue(u"Description:        ", item->details, 35));
    // The closing call passes the buffer itself and sets the last flag, which is false in the
    // calls above. It has to follow them all.
    AddDetail(details, details, 90, text, true);
    text += RepeatText(kLongCrLf, 3);

    const int32_t charges = item->tradeAllowanceCharge.Count();
    for (int32_t k = 0; k < charges; ++k) {
      const auto* charge = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(item->tradeAllowanceCharge, k);
      // The heading belongs to the first entry, so an item without allowances or charges shows no
      // empty table.
      if (k == 0) {
        text += u"\t\tTypeId.\t\tCurrency\t\tPercent\t\tAmount\t\tDescription\r\n";
        text += u"\t\t" + RepeatText(u"-", 109) + kLongCrLf;
      }
      // Every type other than -1 is labelled a surcharge here, whereas the payment terms test for
      // 1 explicitly.
      AppendField(text, 0, u"", u"", charge->typeId == -1 ? u"Discount :" : u"Surcharge:", u"", 27, 0);
      AppendField(text, 0, u"", u"", charge->currency, u"", 10, 0);
      AppendField(text, 0, u"", u"", FormatAmount(charge->calculationPercent, 2, u"%"), u"-", 26, 0);
      AppendField(text, 0, u"", u"", FormatAmount(charge->amount, 2, u" " + currency), u"-", 15, 0);
      AppendField(text, 2, u"", u"", charge->description, u"-", 0, 1);
    }
    // An item with entries is followed by 3 line ends, one without by 2, on top of the 3 written
    // after the details.
    text += RepeatText(kLongCrLf, charges > 0 ? 3 : 2);
  }

  // 15. A rule.
  text += kLongCrLf + rule + kLongCrLf + kLongCrLf;

  // 16. The taxes.
  text += u"\t\tBase value\t\tTax rate\tType\t\tTax amount\r\n\r\n";
  for (int32_t i = 0; i < doc.tax.Count(); ++i) {
    const auto* tax = vx::entry_at<TvxEINVOICETax>(doc.tax, i);
    AppendField(text, 0, u"", u"", FormatAmount(tax->basisAmount, 2, u""), u"-", 26, 0);
    AppendField(text, 0, u"", u"", FormatAmount(tax->applicablePercent, 2, u"%"), u"-", 21, 0);
    AppendField(text, 0, u"", u"", tax->typeCode, u"-", 13, 0);
    AppendField(text, 0, u"", u"", FormatAmount(tax->calculatedAmount, 2, u""), u"-", 18, 1);
  }
  text += RepeatText(kLongCrLf, 2);

  // 17. The totals.
  const TvxEINVOICEMonetarySummation& sums = *doc.monetarySum;
  text += u"\t\tDiscounts\tSurcharges\t\tPos sum\t\tVAT sum\t\tNet amount\tGross amount\r\n\r\n";
  // The six amounts follow the order of the heading above: discounts, surcharges, position sum,
  // VAT, net and gross. Heading and calls have to be changed together.
  AppendField(text, 0, u"", u"", FormatAmount(sums.allowanceTotalAmount, 2, u""), u"-", 25, 0);
  AppendField(text, 0, u"", u"", FormatAmount(sums.chargeTotalAmount, 2, u""), u"-", 17, 0);
  AppendField(text, 0, u"", u"", FormatAmount(sums.lineTotalAmount, 2, u""), u"-", 21, 0);
  AppendField(text, 0, u"", u"", FormatAmount(sums.taxTotalAmount, 2, u""), u"-", 16, 0);
  AppendField(text, 0, u"", u"", FormatAmount(sums.taxBasisTotalAmount, 2, u""), u"-", 18, 0);
  AppendField(text, 0, u"", u"", FormatAmount(sums.grandTotalAmount, 2, u""), u"-", 18, 3);

  // 18. A rule.
  text += kLongCrLf + rule + kLongCrLf + kLongCrLf;

  // 19. The seller's bank accounts.
  for (int32_t i = 0; i < seller.bankDatas.Count(); ++i) {
    const auto* bank = vx::entry_at<TvxEINVOICESellerBank>(seller.bankDatas, i);
    // The tabs of the heading are matched by hand to the widths of the fields below, so a changed
    // width needs a look at this text too.
    if (i == 0) text += u"\t\tBank\t\t\t\tBIC\t\t\tIBAN\t\t\t\tKTO\t\tBLZ\r\n\r\n";
    AppendField(text, 0, u"", u"", bank->name, u"-", 20, 0);
    AppendField(text, 0, u"", u"", bank->bicID, u"-", 31, 0);
    AppendField(text, 0, u"", u"", bank->ibanID, u"-", 33, 0);
    AppendField(text, 0, u"", u"", bank->proprietaryID, u"-", 23, 0);
    AppendField(text, 0, u"", u"", bank->germanBankleitzahlID, u"-", 16, 1);
  }

  // 20. The end.
  text += RepeatText(kLongCrLf, 4);
  return true;
}
