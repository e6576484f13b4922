// The short look-alike: a compact German printout in fixed columns and the
// list of values by their German label and EN 16931 business-term number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "einvoice/lookalike_builder.h"
#include "einvoice/model_document.h"
#include "einvoice/model_lists.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_strings_ex.h"
#include "platform/sysutils/date_time_format.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

constexpr char16_t kShortCrLf[] = u"\r\n";

// White space alone counts as blank. The caller pads its values to full width, so without this
// test an unused address line would print as a row of 80 blanks.
bool short_blank(const std::u16string& text) { return vx::trim_view(text).empty(); }

std::u16string short_decimal_text(int64_t n) { return vx::decimal_key(n); }

}  // namespace

// Trims the value, puts in the default when asked to and nothing is left, then cuts and pads, in
// that order, so a default is cut and padded like a value. The postcode D-80331-X has 9 characters
// for 6 columns: its first 3 stay, the dots take the other 3, and the result is "D-8...".
std::u16string TvxLookALikeBuilder::FitColumn(const std::u16string& Value, const std::u16string& Default,
                                              bool UseDefault, int32_t Width, bool RightAlign) {
  std::u16string value = vx::trim_copy(Value);
  if (UseDefault && value.empty()) value = Default;
  // The three dots count towards Width, so 80 columns keep 77 characters of the value. The max
  // keeps the length from going below zero, which as a size_t would become huge and keep the whole
  // text.
  if (static_cast<int64_t>(value.size()) > Width)
    value = value.substr(0, static_cast<size_t>(std::max(Width - 3, 0))) + u"...";
  return RightAlign ? TvxStringsEx::FillBlankFrontW(value, Width) : TvxStringsEx::FillBlankBackW(value, Width);
}

// Fills each line with as many words as fit, appends the lines to Lines and returns the number
// added, so Lines may already hold entries. Width counts bytes of the ANSI text. With Width 10,
// "aaaa bbbb cccc" gives "aaaa bbbb" and "cccc": the first two words take 10 with their blanks,
// and the third would make it 15.
int32_t TvxLookALikeBuilder::SplitIntoLines(const std::u16string& Text, int32_t Width,
                                            std::vector<std::string>& Lines) {
  // Line ends turn into blanks before the split, so a text that was already wrapped at another
  // width is joined and broken anew at Width.
  const std::string text = vx::utf16_to_ansi(TvxStrings::ReplaceW(vx::trim_copy(Text), u"\r\n", u" "));
  const int32_t before = static_cast<int32_t>(Lines.size());
  // An empty text has no words; otherwise every blank ends one (consecutive
  // blanks give empty words).
  std::vector<std::string> words;
  if (!text.empty()) {
    size_t start = 0;
    for (size_t blank; (blank = text.find(' ', start)) != std::string::npos; start = blank + 1)
      words.push_back(text.substr(start, blank - start));
    words.push_back(text.substr(start));
  }
  std::string line;
  for (const std::string& word : words) {
    // The 1 stands for the joining blank. The first word gets one in front as well, which counts
    // here and is trimmed off when the line is stored. A word longer than Width is not broken; it
    // gets a line to itself.
    if (static_cast<int64_t>(line.size() + 1 + word.size()) > Width) {
      // The replacement is as long as the pair it replaces, so the line still fits Width. Each
      // pass removes a comma, so the loop ends.
      for (size_t at; (at = line.find(",,")) != std::string::npos;) line.replace(at, 2, ", ");
      Lines.push_back(vx::trim_copy(line));
      line = word;
    } else {
      line += ' ';
      line += word;
    }
  }
  // The loop stores a line when the next word overflows it, so the last line is still pending
  // here. Without words it is empty and nothing is added, which ColumnLines sees as a count of 0.
  if (!line.empty()) Lines.push_back(vx::trim_copy(line));
  return static_cast<int32_t>(Lines.size()) - before;
}

// Wraps the text through SplitIntoLines for the value side of a label row. The first line carries
// no indent because it follows the label; the later ones get Indent blanks to stand below it.
std::u16string TvxLookALikeBuilder::ColumnLines(const std::u16string& Text, int32_t MaxLines,
                                                const std::u16string& Default, bool UseDefault, int32_t Indent,
                                                int32_t Width) {
  std::vector<std::string> lines;
  const int32_t count = SplitIntoLines(Text, Width, lines);
  const std::u16string indent(static_cast<size_t>(std::max(Indent, 0)), u' ');
  std::u16string out;
  // The default is returned as it is, neither wrapped nor cut to Width. Without a default the
  // result lacks even a line end, so the caller has to finish the row.
  if (count == 0) return UseDefault ? Default + kShortCrLf : u"";
  out = vx::ansi_to_utf16(lines[0]) + kShortCrLf;
  // The first line is already out, so MaxLines limits the total and not the lines added here: with
  // MaxLines 5 this loop writes at most 4.
  for (int32_t i = 1; i < count && i < MaxLines; ++i) out += indent + vx::ansi_to_utf16(lines[i]) + kShortCrLf;
  if (count > MaxLines) out += indent + u"...";
  return out;
}

// Text that does not parse as a number, or is beyond 32 bits, is treated as 380 and gives
// "Rechnung". A number that is merely not in the table, such as 383, gives an empty name.
std::u16string TvxLookALikeBuilder::TypeCodeName(const std::u16string& Code) {
  struct TypeName {
    int32_t code;
    const char16_t* name;
  };
  static constexpr TypeName kNames[] = {
      {380, u"Rechnung"},
      {381, u"Gutschrift"},
      {382, u"Provisionsabrechnung"},
      {384, u"Korrigierte Rechnung"},
      {385, u"Konsolidierte Rechnung"},
      {386, u"Vorauszahlungsrechnung"},
      {387, u"Rechnung f\u00FCr eine Anstellung"},
      {388, u"Steuerrechnung"},
      {389, u"Selbstfakturierte Rechnung"},
      {390, u"Delkredererechnung"},
      {393, u"Factoring-Rechnung"},
      {394, u"Leasingrechnung"},
      {395, u"Konsignationsrechnung"},
      {396, u"Factoring-Gutschrift"},
      {457, u"Stornierung einer Lastschrift"},
      {458, u"Stornierung einer Gutschrift"},
  };
  int64_t value = 0;
  if (!TryStrToInt64(Code, value) || value < INT32_MIN || value > INT32_MAX) value = 380;
  for (const TypeName& entry : kNames)
    if (entry.code == value) return entry.name;
  return u"";
}

// Appends the printout to InvoiceText, which is not cleared first. Without a document it returns
// false and adds nothing, though the format flag is already set to portrait. The payment, seller,
// buyer, monetary sum and contract objects are used without a test and must exist.
bool TvxLookALikeBuilder::DocumentToTextShort() {
  FLandscapeFormat = false;
  if (FDocument == nullptr) return false;
  const TvxEINVOICEDocument& doc = *FDocument;
  std::u16string& text = InvoiceText;
  const std::u16string crlf = kShortCrLf;
  const std::u16string dashes = RepeatText(u"-", 36);
  const std::u16string underline = RepeatText(u"_", 82);
  const std::u16string currency = doc.payment->invoiceCurrencyCode;
  const TvxEINVOICESeller& seller = *doc.seller;
  const TvxEINVOICEBuyer& buyer = *doc.buyer;
  const TvxEINVOICEMonetarySummation& sums = *doc.monetarySum;
  auto fit = [](const std::u16string& value, int32_t width) { return FitColumn(value, u"", false, width, false); };
  auto fit_na = [](const std::u16string& value, int32_t width) { return FitColumn(value, u"N/A", true, width, false); };
  auto rfit = [](const std::u16string& value, int32_t width) { return FitColumn(value, u"", false, width, true); };
  auto amount = [](double value) { return FormatAmount(value, 2, u""); };
  // The first entries are looked up once, behind a count test, and a null pointer then means an
  // empty list. The sections below choose their N/A texts by that.
  const auto* first_order = doc.orders.Count() > 0 ? vx::entry_at<TvxEINVOICEOrder>(doc.orders, 0) : nullptr;
  const auto* first_bank =
      seller.bankDatas.Count() > 0 ? vx::entry_at<TvxEINVOICESellerBank>(seller.bankDatas, 0) : nullptr;
  const auto* first_tax = doc.tax.Count() > 0 ? vx::entry_at<TvxEINVOICETax>(doc.tax, 0) : nullptr;
  // Limits the discount lines and the discount rows of the list alike, so both show the same
  // terms.
  const int32_t shown_terms = std::min(doc.termsOfPaym.Count(), 2);

  // 1, 2. The title line.
  text += TypeCodeName(doc.typeCodeRaw) + u" Nr. " + doc.documentId + u" vom " + DateToStr(doc.issueDate) + crlf;
  text += underline + RepeatText(crlf, 4);

  // 3, 4. The supplier and the recipient.
  auto address = [&](const TvxAddress& party) {
    // A missing name still takes a line as N/A, while blank street lines are dropped, so the
    // height of the block depends on the party.
    text += fit_na(party.name, 80) + crlf;
    if (!short_blank(party.lineOne)) text += fit(party.lineOne, 80) + crlf;
    if (!short_blank(party.lineTwo)) text += fit(party.lineTwo, 80) + crlf;
    text += FitColumn(party.postcode, u"00000", true, 6, false) + u" " + fit(party.city, 70) + crlf;
    text += fit(party.countryId, 3) + RepeatText(crlf, 4);
  };
  // The closing parenthesis is joined to the id before padding. Added afterwards, it would stand
  // behind the filling blanks.
  text += u"Lieferantendaten (Lieferant " + fit(seller.id + u")", 54) + crlf;
  text += dashes + crlf + crlf;
  address(seller);
  text += u"Empf\u00E4nger" + crlf;
  text += dashes + crlf + crlf;
  address(buyer);

  // 5. The document type.
  text += TypeCodeName(doc.typeCodeRaw) + crlf;
  text += dashes + crlf + crlf;

  // 6. The header data.
  auto header = [&](const std::u16string& label, const std::u16string& value) {
    text += fit(label, 20) + fit_na(value, 63) + crlf;
  };
  header(u"Referenz", doc.documentId);
  // Without an order the line ends right after N/A. A header call would pad the value to 63
  // columns, so the two forms differ in trailing blanks.
  if (first_order != nullptr)
    header(u"Bestellnummer", first_order->id);
  else
    text += fit(u"Bestellnummer", 20) + u"N/A" + crlf;
  header(u"Belegdatum", DateOrEmpty(doc.issueDate));
  // This date comes from getPaymentDueDate, the BT-009 row of the list from the bank collection
  // day, so the two can differ.
  header(u"F\u00E4lligkeitsdatum", DateOrEmpty(FDocument->getPaymentDueDate()));
  text += crlf;
  if (first_bank != nullptr) {
    header(u"IBAN", first_bank->ibanID);
    header(u"SWIFT/BIC", first_bank->bicID);
  } else {
    header(u"IBAN", u"N/A");
    header(u"SWIFT/BIC", u"N/A");
  }
  header(u"Kreditor-USt.-Nr.", seller.salesTaxId);
  header(u"Kreditor-St.-Nr.", seller.taxId);

  // 7. The discounts of the first two payment terms.
  for (int32_t i = 0; i < shown_terms; ++i) {
    const auto* term = vx::entry_at<TvxEINVOICETermsOfPayment>(doc.termsOfPaym, i);
    // Negative values print as 0. A term with -1 days therefore ends in "0Tage".
    text += fit(u"Skonto-Angaben " + short_decimal_text(i + 1), 20) +
            FormatAmount(std::max(term->calcPercent, 0.0), 2, u"%") + u" " +
            short_decimal_text(std::max(term->days, 0)) + u"Tage" + crlf;
  }
  text += RepeatText(crlf, 4);

  // 8. The totals.
  struct Total {
    const char16_t* label;
    double value;
  };
  // The rounding amount is derived: the distance between the due amount and the gross total less
  // prepayments, without its sign. For 5175.63 gross, 100 prepaid and 5075.6 due it is 0.03.
  const Total totals[] = {
      {u"Nettosumme aller Positionen", sums.lineTotalAmount},
      {u"Summe Nachl\u00E4sse Kopfebene", sums.allowanceTotalAmount},
      {u"Summe Zuschl\u00E4ge Kopfebene", sums.chargeTotalAmount},
      {u"Netto-Rechnungs-Gesamtbetrag", sums.taxBasisTotalAmount},
      {u"Summe Umsatzsteuer", sums.taxTotalAmount},
      {u"Gesamtsumme brutto", sums.grandTotalAmount},
      {u"Summe bereits bez. Betr\u00E4ge", sums.prePaidAmount},
      {u"Rundungsbetrag", std::fabs(sums.duePayableAmount - (sums.grandTotalAmount - sums.prePaidAmount))},
      {u"F\u00E4lliger Betrag", sums.duePayableAmount},
  };
  const size_t total_count = std::size(totals);
  // The last total ends with four line ends instead of one, which sets the block off from the line
  // items.
  for (size_t i = 0; i < total_count; ++i)
    text += fit(totals[i].label, 30) + currency + u" " + rfit(amount(totals[i].value), 20) +
            RepeatText(crlf, i + 1 == total_count ? 4 : 1);

  // 9. The first two line items.
  text += u"Positionen" + crlf;
  text += dashes + crlf;
  text += u"Pos.   ArtNr.   Bezeichnung                 Menge     Steuer          Netto            Summe" + crlf;
  int32_t written = 0;
  for (int32_t i = 0; i < doc.lineItems.Count(); ++i) {
    // Reached when a third item exists, so the note that there are more does not appear for
    // exactly two items.
    if (i == 2) {
      text += u" + weitere" + crlf;
      break;
    }
    const auto* item = vx::entry_at<TvxEINVOICELineItem>(doc.lineItems, i);
    // The number is the position in the list, not the id of the item. The parts add up to 92
    // columns: 6, 10, 19, 3, 13, 1, 8, 1, 15, 1 and 15. The heading text above has to follow any
    // change of a width.
    text += TvxStringsEx::FillIntNullW(i + 1, 6) + RepeatText(u" ", 10) + fit_na(item->name, 19) + RepeatText(u" ", 3) +
            rfit(FormatAmount(item->quantity, 3, u"ST"), 13) + u" " + rfit(FormatAmount(item->tradeTax, 1, u"%"), 8) +
            u" " + rfit(amount(item->singlePrice), 15) + u" " + rfit(amount(item->lineTotalAmount), 15) + crlf;
    ++written;
  }
  // Items and filling add up to 16 line ends, so the list below starts at the same height for
  // none, one or two items. The note about further items is not counted and moves it down by one
  // line.
  text += RepeatText(crlf, 16 - written);

  // 10. The business-term list.
  auto row = [&](const std::u16string& label, const std::u16string& value) {
    // The value goes out as it is: no cut, no padding and no N/A. Rows that need these go through
    // fitted.
    text += TvxStringsEx::FillBlankBackW(label, 40) + value + crlf;
  };
  // A row whose value is a column of lines that ends its own lines.
  auto column_row = [&](const std::u16string& label, const std::u16string& lines) {
    text += TvxStringsEx::FillBlankBackW(label, 40) + lines;
  };
  auto fitted = [&](const std::u16string& label, const std::u16string& value, int32_t width = 63) {
    row(label, fit_na(value, width));
  };
  text += TvxStringsEx::FillBlankBackW(u"Bezeichnung", 40) + u"Wert" + crlf;
  text += underline + crlf + crlf;
  fitted(u"Rechnungsart (BT-003)", doc.typeCodeRaw);
  fitted(u"Leitweg-ID (BT-010)", seller.buyerRef);
  fitted(u"Rechnungsnummer (BT-001)", doc.documentId);
  fitted(u"Rechnungsdatum (BT-002)", DateOrEmpty(doc.issueDate));
  fitted(u"W\u00E4hrung (BT-005)", currency);
  fitted(u"USt. abrechnungsrelevant Datum (BT-007)", u"00000000");
  fitted(u"Bestellnummer (BT-013)", first_order != nullptr ? first_order->id : u"N/A");
  fitted(u"F\u00E4lligkeitsdatum (BT-009)", DateOrEmpty(doc.payment->bankCollectionDay));
  fitted(u"Objektkennung (BT-018)", doc.objectId);
  for (int32_t i = 0; i < shown_terms; ++i) {
    const auto* term = vx::entry_at<TvxEINVOICETermsOfPayment>(doc.termsOfPaym, i);
    const std::u16string n = short_decimal_text(i + 1);
    row(u"Skonto-Prozente " + n + u" (BT-020)", amount(std::max(term->calcPercent, 0.0)));
    row(u"Skonto-Tage " + n + u" (BT-020)", short_decimal_text(std::max(term->days, 0)));
  }
  fitted(u"Abrechnungszeitraum von (BT-073)", DateOrEmpty(doc.payment->billingPeriodStart));
  fitted(u"Abrechnungszeitraum bis (BT-074)", DateOrEmpty(doc.payment->billingPeriodEnd));
  // The indent of 40 equals the label width, so the later lines stand below the first one. The
  // wrapped text goes straight into the column; unlike DocumentToText, this method does not store
  // it in the document.
  column_row(u"Rechnungsbeleg Betreff (BT-022)",
             ColumnLines(WrapPlainText(doc.description, 150), 5, u"", false, 40, 40));
  // Ends the row when the column is empty or closes with the dots, since neither brings a line
  // end. Otherwise it leaves a blank line.
  text += crlf;
  fitted(u"Vertragsnummer (BT-012)", doc.contract->id);
  fitted(u"Vergabenummer (BT-017)", doc.objectId);
  fitted(u"Verk\u00E4ufer Kennung (Lfrd.Nr.) (BT-029)", seller.id);
  // Without this test two empty parts would be joined to "()", which is not empty, and fitted
  // would not put in N/A.
  const bool no_contact = seller.contactPerson.empty() && seller.departmentName.empty();
  fitted(u"Verk\u00E4ufer Name (BT-041)",
         no_contact ? u"" : seller.contactPerson + u"(" + seller.departmentName + u")");
  fitted(u"Verk\u00E4ufer E-Mail-Adresse (BT-043)", seller.emailAddress);
  fitted(u"Verk\u00E4ufer Telefon (BT-042)", seller.phoneNumber);
  fitted(u"K\u00E4ufer Kennung (BT-046)", buyer.id);
  fitted(u"K\u00E4ufer St.Nr. (BT-048)", buyer.salesTaxId);
  column_row(u"K\u00E4ufer Ansprechpartner (BT-056)",
             ColumnLines(buyer.contactPerson + u" " + buyer.departmentName, 2, u"N/A", true, 40, 40));
  // The first delivery alone is shown. Its date may still be empty, and fitted then prints N/A.
  if (doc.deliveries.Count() > 0)
    fitted(u"Lieferdatum (BT-072)", DateOrEmpty(vx::entry_at<TvxEINVOICEDelivery>(doc.deliveries, 0)->issueDate));
  else
    row(u"Lieferdatum (BT-072)", u"N/A");
  // Without taxes these four rows are left out altogether, whereas the category row at the end
  // stays and shows N/A.
  if (first_tax != nullptr) {
    fitted(u"Gesamtsumme (netto) (BT-116)", amount(first_tax->basisAmount), 20);
    fitted(u"Umsatzsteuerbetrag  (BT-117)", amount(first_tax->calculatedAmount), 20);
    fitted(u"Bezeichnung USt-Kategorie (BT-118)", first_tax->category, 43);
    fitted(u"Umsatzsteuerrate (BT-119)", amount(first_tax->applicablePercent), 20);
  }
  fitted(u"Summe aller Rech-Pos. Netto (BT-106)", amount(sums.lineTotalAmount), 20);
  fitted(u"Nachl\u00E4sse Summe netto (BT-107)", amount(sums.allowanceTotalAmount), 20);
  fitted(u"Summe Zuschl\u00E4ge Netto Kopf (BT-108)", amount(sums.chargeTotalAmount), 20);
  fitted(u"Gesamtsumme brutto (BT-112)", amount(sums.grandTotalAmount), 20);
  row(u"Verk\u00E4ufer Verwendungszweck (BT-083)", doc.payment->paymentReference);
  // From here N/A in a plain row means that there is no bank account. A bank whose field is empty
  // leaves the value side empty.
  row(u"Zahlungsmittel Code (BT-081)", first_bank != nullptr ? first_bank->typeCode : u"N/A");
  if (first_bank != nullptr)
    fitted(u"Zahlungsempf\u00E4nger Kontoinhaber (BT-085)", first_bank->AccountName, 43);
  else
    row(u"Zahlungsempf\u00E4nger Kontoinhaber (BT-085)", u"N/A");
  row(u"Verk\u00E4ufer IBAN (BT-084)", first_bank != nullptr ? first_bank->ibanID : u"N/A");
  row(u"Verk\u00E4ufer BIC (BT-086)", first_bank != nullptr ? first_bank->bicID : u"N/A");
  fitted(u"Verk\u00E4ufer Artikelbezeichnung (BT-153)",
         doc.lineItems.Count() > 0 ? vx::entry_at<TvxEINVOICELineItem>(doc.lineItems, 0)->name : u"", 43);
  fitted(u"USt-Kategorie (BT-151)", first_tax != nullptr ? first_tax->category : u"", 43);
  return true;
}
