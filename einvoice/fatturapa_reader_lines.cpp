// TvxFatturaPADocumentMarshaller: taxes, totals and lines.
#include <memory>
#include <unordered_map>

#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/fatturapa_read_util.h"
#include "einvoice/model_lists.h"
#include "foundation/case_copy.h"
#include "foundation/vx_conversion.h"
#include "platform/rtl/last_error.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using vx::cii::first;
using vx::cii::number;
using vx::cii::same_text;
using vx::cii::trimmed_text;
using namespace vx::fatturapa;
using vx::operator""_xml_path;

// target := the number of the element when it is there.
template <class Path, class Start>
bool assign_fatturapa_number(const Path& path, const Start& start, double& target, double fallback = 0) {
  const XmlElement element = first_of(path, start);
  // Presence alone decides: an element with blank text still overwrites target and counts as
  // found, while a missing one leaves target untouched.
  if (element) target = number(element, fallback);
  return static_cast<bool>(element);
}

// target := the number of the element when its text is not blank.
template <class Path, class Start>
bool carry_number(const Path& path, const Start& start, double& target) {
  const XmlElement element = first_of(path, start);
  // Unlike assign_fatturapa_number, a blank element counts as missing, so target keeps the value
  // it had from an earlier entry.
  if (trimmed_text(element).empty()) return false;
  target = number(element, 0);
  return true;
}

// The orders and delivery notes that refer to a line id, as the model's
// isReferingTo tests find them (the first in list order, case ignored),
// looked up by hash: a document may hold thousands of lines that all refer
// to one order or one delivery note.
class LineReferences {
 public:
  // Takes a snapshot, so orders and delivery notes must be complete before it is built. The maps
  // hold plain pointers into the document's lists and own nothing; the entries must outlive this
  // object.
  explicit LineReferences(TvxEINVOICEDocument& document) {
    for (int32_t i = 0; i < document.orders.Count(); ++i) {
      auto* order = vx::entry_at<TvxEINVOICEOrder>(document.orders, i);
      // emplace keeps an existing key, which makes the first order in the list win: if orders A
      // and B both name line "3", order("3") gives A. Keys are lower-cased here and in find, so
      // both sides must go on using the same folding.
      for (int32_t k = 0; k < order->LineOrderPosRef.Count(); ++k)
        orders_.emplace(LowerCaseCopy(order->LineOrderPosRef.Names(k)), order);
    }
    for (int32_t i = 0; i < document.deliveryNotes.Count(); ++i) {
      // Delivery notes are fetched by their running number as key, not by position, hence the test
      // for a key that finds nothing.
      auto* note = static_cast<TvxEINVOICEDeliveryNote*>(document.deliveryNotes.Get(vx::decimal_key(i)));
      if (note == nullptr) continue;
      for (int32_t k = 0; k < note->LineReference.Count(); ++k)
        notes_.emplace(LowerCaseCopy(note->LineReference.Strings(k)), note);
    }
  }
  TvxEINVOICEOrder* order(const std::u16string& line_id) const { return find(orders_, line_id); }
  TvxEINVOICEDeliveryNote* note(const std::u16string& line_id) const { return find(notes_, line_id); }

 private:
  template <class T>
  static T* find(const std::unordered_map<std::u16string, T*>& map, const std::u16string& line_id) {
    const auto it = map.find(LowerCaseCopy(line_id));
    return it == map.end() ? nullptr : it->second;
  }
  std::unordered_map<std::u16string, TvxEINVOICEOrder*> orders_;
  std::unordered_map<std::u16string, TvxEINVOICEDeliveryNote*> notes_;
};

// The EAN code as the global id, the first other code as the seller's.
void read_article_codes(const vx::XmlChildLookup& line, TvxEINVOICELineItem& item) {
  bool global = false, seller = false;
  for (XmlElement code : Siblings(line.find(u"CodiceArticolo"_xml_path), u"CodiceArticolo")) {
    const XmlElement type = first_of(u"CodiceTipo"_xml_path, code);
    // A code without CodiceTipo fills neither id.
    if (!type) continue;
    const std::u16string value = first_of(u"CodiceValore"_xml_path, code).text();
    const bool filled = !vx::trim_view(value).empty();
    // A blank EAN leaves global unset, so a later filled one still counts. Once global is set, a
    // further EAN fails this test and goes to the branch below, where it may become the seller's
    // id.
    if (same_text(type.text(), u"EAN") && !global) {
      if (filled) {
        item.globalArticleId = value;
        global = true;
      }
    } else if (!seller && filled) {
      item.sellerArticleId = value;
      seller = true;
    }
    if (global && seller) break;
  }
}

void read_allowance_charge(XmlElement entry, TvxEINVOICEItemTradeAllowanceCharge& target,
                           const std::u16string& currency) {
  std::u16string type;
  if (read_text(u"Tipo"_xml_path, entry, type)) {
    // The sign of the entry: "SC" gives -1, any other type, such as "MG", gives 1. Without Tipo
    // both typeId and description keep their defaults.
    target.typeId = same_text(type, u"SC") ? -1 : 1;
    target.description = type;
  }
  assign_fatturapa_number(u"Percentuale"_xml_path, entry, target.calculationPercent);
  // The currency belongs to the amount, so an entry with only a percentage gets none.
  if (assign_fatturapa_number(u"Importo"_xml_path, entry, target.amount)) target.currency = currency;
  // Must come after Tipo: a filled Reason replaces the type code as the description, which
  // otherwise remains.
  read_text(u"Reason"_xml_path, entry, target.description);
}

}  // namespace

bool TvxFatturaPADocumentMarshaller::ReadTaxInformations(XmlElement StartNode) {
  // These live across the loop, so a summary that lacks a field passes the previous summary's
  // value to addTax. The rate starts at -1, which addTax receives until an AliquotaIVA has been
  // read.
  double calculated = 0, basis = 0, percent = -1, tax_sum = 0, basis_sum = 0;
  std::u16string nature, chargeability;
  bool read = false;
  const vx::XmlPathSteps& summaries_path = u"FatturaElettronicaBody/DatiBeniServizi/DatiRiepilogo"_xml_path;
  for (XmlElement element : Entries::from_first(summaries_path, FromRoot(summaries_path, StartNode))) {
    const vx::XmlChildLookup entry(element);
    // Only a value the entry holds itself is added; a carried one is not counted twice. With
    // Imposta 22 in the first summary and none in the second, both taxes get 22 but tax_sum stays
    // 22.
    if (carry_number(u"Imposta"_xml_path, entry, calculated)) tax_sum += calculated;
    if (carry_number(u"ImponibileImporto"_xml_path, entry, basis)) basis_sum += basis;
    carry_number(u"AliquotaIVA"_xml_path, entry, percent);
    read_text(u"Natura"_xml_path, entry, nature);
    read_text(u"EsigibilitaIVA"_xml_path, entry, chargeability);
    FDocument->addTax(calculated, chargeability, nature, basis, percent);
    read = true;
  }
  // A sum of zero or less leaves the total in the document as it was.
  if (basis_sum > 0) FDocument->monetarySum->taxBasisTotalAmount = basis_sum;
  if (tax_sum > 0) FDocument->monetarySum->taxTotalAmount = tax_sum;
  return read;
}

bool TvxFatturaPADocumentMarshaller::ReadMonetaryInformations(XmlElement StartNode) {
  const XmlElement data = FromRoot(u"FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento"_xml_path, StartNode);
  // The stated document total takes precedence, even when its text is blank; the payment below is
  // consulted only when the element is missing.
  if (const XmlElement total = first_of(u"ImportoTotaleDocumento"_xml_path, data)) {
    FDocument->monetarySum->grandTotalAmount = number(total, 0);
    return true;
  }
  // Only the first DettaglioPagamento is asked; the amounts of further instalments are not added.
  // Without any payment, or without its amount, the result is false.
  const XmlElement payment = FromRoot(u"FatturaElettronicaBody/DatiPagamento/DettaglioPagamento"_xml_path, StartNode);
  return payment &&
         assign_fatturapa_number(u"ImportoPagamento"_xml_path, payment, FDocument->monetarySum->grandTotalAmount);
}

bool TvxFatturaPADocumentMarshaller::ReadLineInformations(XmlElement StartNode) {
  // Built once for all lines, so ReadOrderInformations and ReadDeliveryNoteInformations must have
  // run before; otherwise the lines get no order or delivery note data.
  const LineReferences references(*FDocument);
  const std::u16string currency = FDocument->payment->invoiceCurrencyCode;
  double line_sum = 0;
  bool all_read = true;
  const vx::XmlPathSteps& lines_path = u"FatturaElettronicaBody/DatiBeniServizi/DettaglioLinee"_xml_path;
  for (XmlElement element : Entries::from_first(lines_path, FromRoot(lines_path, StartNode))) {
    try {
      const vx::XmlChildLookup entry(element);
      auto item = std::make_unique<TvxEINVOICELineItem>();
      if (const XmlElement id = entry.find(u"NumeroLinea"_xml_path)) item->id = trimmed_text(id);
      read_article_codes(entry, *item);
      if (TvxEINVOICEOrder* order = references.order(item->id)) {
        item->orderId = order->id;
        item->orderDate = order->issueDate;
        // The position stored for this line: with 1 stored with 10, line "1" gets orderPos "10".
        item->orderPos = order->LineOrderPosRef.Get(item->id);
      }
      std::u16string end;
      // A date that does not convert drops the whole line. As this comes before PrezzoTotale is
      // read, the dropped line adds nothing to line_sum.
      if (read_text(u"DataFinePeriodo"_xml_path, entry, end))
        item->deliveryDate = ConvertDocumentStringToDateTime(end, u"ISO 8601:2004");
      if (const TvxEINVOICEDeliveryNote* note = references.note(item->id)) {
        item->deliveryNoteNumber = note->id;
        item->deliveryNoteDate = note->issueDate;
      }
      if (const XmlElement unit = entry.find(u"UnitaMisura"_xml_path)) item->unitId = trimmed_text(unit);
      assign_fatturapa_number(u"PrezzoUnitario"_xml_path, entry, item->singlePrice);
      assign_fatturapa_number(u"Quantita"_xml_path, entry, item->quantity);
      if (assign_fatturapa_number(u"PrezzoTotale"_xml_path, entry, item->lineTotalAmount))
        line_sum += item->lineTotalAmount;
      // -1 as the fallback keeps a rate that gives no number apart from a true rate of 0.
      assign_fatturapa_number(u"AliquotaIVA"_xml_path, entry, item->tradeTax, -1);
      for (XmlElement charge : Siblings(entry.find(u"ScontoMaggiorazione"_xml_path), u"ScontoMaggiorazione")) {
        // An inner try of its own, so that a bad allowance or charge costs neither the line nor
        // the true result of the method.
        try {
          auto added = std::make_unique<TvxEINVOICEItemTradeAllowanceCharge>();
          read_allowance_charge(charge, *added, currency);
          vx::append_counted(item->tradeAllowanceCharge, std::move(added));
        } catch (...) {
          vx::record_current_exception("ReadLineInformations");
          // an allowance or charge that does not read is left out
        }
      }
      // The line enters the document only here, after all its fields are read, so an exception
      // above leaves no partial line in the list.
      vx::append_counted(FDocument->lineItems, std::move(item));
    } catch (...) {
      vx::record_current_exception("ReadLineInformations");
      all_read = false;
    }
  }
  // Like the tax sums, a result of zero or less does not overwrite the total already there.
  if (line_sum > 0) FDocument->monetarySum->lineTotalAmount = line_sum;
  return all_read;
}
