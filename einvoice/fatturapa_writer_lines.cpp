// TvxFatturaPADocumentMarshaller: orders, delivery notes and deliveries
// derived from the lines, the lines themselves, the tax summaries and the
// stamp duty.
#include <memory>
#include <unordered_map>

#include "einvoice/cii_write_util.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/fatturapa_write_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_document_helper.h"
#include "foundation/case_copy.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using vx::cii::filled;
using vx::cii::reuse;
using namespace vx::fatturapa;

// Both paths are relative to the StartNode passed to the Write methods, so StartNode has to be the
// invoice's root element.
constexpr char16_t kGeneral[] = u"FatturaElettronicaBody/DatiGenerali";
constexpr char16_t kGoods[] = u"FatturaElettronicaBody/DatiBeniServizi";
// IdDocumento holds at most 20 characters. "PO-123456789012345678901" has 24 and is kept as
// "PO-12345678901234567".
constexpr size_t kOrderIdLength = 20;

// Entries of a list by id, the first of an id winning; ids compared
// without regard to case, as the model's lists compare keys.
template <class T>
class ById {
 public:
  // Takes a snapshot: an entry appended to the list afterwards is unknown here until add is called
  // for it. The table borrows the pointers and the list stays their owner, so the table must not
  // outlive the list's entries.
  explicit ById(const TvxObjectHashList& list) {
    for (int32_t i = 0; i < list.Count(); ++i) add(vx::entry_at<T>(list, i));
  }
  // Returns nullptr when no entry has the id. An empty id is an ordinary key, so callers that
  // don't want a match on it must test for it first.
  T* find(const std::u16string& id) const {
    const auto it = map_.find(LowerCaseCopy(id));
    return it == map_.end() ? nullptr : it->second;
  }
  // emplace leaves an existing key alone, which is what makes the first entry win: after "PO1",
  // adding "po1" changes nothing. The key is the id at this moment, so a later change of entry->id
  // is not seen.
  void add(T* entry) { map_.emplace(LowerCaseCopy(entry->id), entry); }

 private:
  std::unordered_map<std::u16string, T*> map_;
};

}  // namespace

// Works in two passes: the first merges the order data of the lines into the document's orders,
// the second writes that list. The orders it creates and the line references it stores remain in
// the model after the call.
bool TvxFatturaPADocumentMarshaller::WriteOrderInformations(XmlElement StartNode) {
  TvxEINVOICEDocument& d = *FDocument;
  ById<TvxEINVOICEOrder> table(d.orders);
  for (int32_t i = 0; i < d.lineItems.Count(); ++i) {
    TvxEINVOICELineItem& item = *vx::entry_at<TvxEINVOICELineItem>(d.lineItems, i);
    // The cut is written back to the line before the lookup, so lookup, created order and output
    // share one id. Ids that differ only after the twentieth character therefore fall together
    // into one order.
    if (item.orderId.size() > kOrderIdLength) item.orderId.resize(kOrderIdLength);
    if (item.orderId.empty()) continue;
    TvxEINVOICEOrder* order = table.find(item.orderId);
    if (order == nullptr) {
      auto created = std::make_unique<TvxEINVOICEOrder>();
      created->id = item.orderId;
      order = vx::append_counted(d.orders, std::move(created));
      // Without this the next line with the same id would create a second order. Three lines for
      // one order must end up as one entry with three references.
      table.add(order);
    }
    // A date the order already has is kept; otherwise the first line with a date supplies it.
    if (order->issueDate == 0 && item.orderDate > 0) order->issueDate = item.orderDate;
    // A line that has no id yet adds no reference, as there would be nothing to point to. Its
    // order is still written, by the branch for orders without references.
    if (filled(item.id)) order->LineOrderPosRef.Put(item.id, item.orderPos);
  }
  const bool strict = FDateIdStrategy == DateIDStrictly;
  XmlElement general = reuse(kGeneral, StartNode);
  // The "0" branch is reached only when the strategy isn't strict, because the loops below skip an
  // order without id under the strict one.
  const auto id_element = [&](XmlElement entry, const std::u16string& id) {
    if (filled(id)) {
      append_text_element(entry, u"IdDocumento", id);
    } else {
      Trace(u"DateIdStrategy is dummy and OrderId is empty so dummy included");
      append_text_element(entry, u"IdDocumento", u"0");
    }
  };
  for (int32_t i = 0; i < d.orders.Count(); ++i) {
    TvxEINVOICEOrder& order = *vx::entry_at<TvxEINVOICEOrder>(d.orders, i);
    const bool skipped = strict && !filled(order.id);
    const int32_t references = order.LineOrderPosRef.Count();
    // An order that no line refers to still gives one element, with its id and, if known, its
    // date.
    if (references == 0) {
      if (skipped) {
        Trace(u"DateIdStrategy is strict and OrderId is empty so all data will be ignored");
        continue;
      }
      XmlElement entry = general.append_child(u"DatiOrdineAcquisto");
      id_element(entry, order.id);
      if (order.issueDate > 0) WriteLongDateTimeTags(entry, u"Data", order.issueDate, false, false);
      continue;
    }
    // Writes one DatiOrdineAcquisto per line reference, repeating id and date, because NumItem
    // holds a single position and must stay paired with its line number.
    for (int32_t k = 0; k < references; ++k) {
      const std::u16string line_id = order.LineOrderPosRef.Names(k);
      const std::u16string position = order.LineOrderPosRef.ValueFromIndex(k);
      if (FDebug) {
        Trace(u"OrderId    : " + order.id);
        Trace(order.issueDate > 0 ? u"OrderDate  : " + regional_date(order.issueDate) : u"OrderDate  :  None");
        Trace(u"LinePosRef : " + line_id);
        Trace(u"OrderPosRef: " + position);
      }
      // Tested after the debug output, so the trace still shows the references of an order that is
      // left out.
      if (skipped) {
        Trace(u"DateIdStrategy is strict and OrderId is empty so all data will be ignored");
        continue;
      }
      XmlElement entry = general.append_child(u"DatiOrdineAcquisto");
      // The schema fixes the sequence RiferimentoNumeroLinea, IdDocumento, Data, NumItem; these
      // calls must keep it.
      append_if_filled(entry, u"RiferimentoNumeroLinea", line_id);
      id_element(entry, order.id);
      if (order.issueDate > 0) WriteLongDateTimeTags(entry, u"Data", order.issueDate, false, false);
      append_if_filled(entry, u"NumItem", position);
    }
  }
  return true;
}

// Like the orders, notes are first derived from the lines and then written from the document's
// list, and the derived notes stay in the model. A second write finds their numbers in the table
// and adds nothing more.
bool TvxFatturaPADocumentMarshaller::WriteDeliveryNoteInformations(XmlElement StartNode) {
  TvxEINVOICEDocument& d = *FDocument;
  const ById<TvxEINVOICEDeliveryNote> table(d.deliveryNotes);
  for (int32_t i = 0; i < d.lineItems.Count(); ++i) {
    const TvxEINVOICELineItem& item = *vx::entry_at<TvxEINVOICELineItem>(d.lineItems, i);
    // A number that was already listed when the table was built is left as it is: the line adds
    // neither its date nor its reference to that note.
    if (!filled(item.deliveryNoteNumber) || table.find(item.deliveryNoteNumber) != nullptr) continue;
    // not entered into the table: each such line gets a note of its own
    auto note = std::make_unique<TvxEINVOICEDeliveryNote>();
    note->id = item.deliveryNoteNumber;
    if (item.deliveryNoteDate > 0) note->issueDate = item.deliveryNoteDate;
    if (filled(item.id)) note->LineReference.Add(item.id);
    vx::append_counted(d.deliveryNotes, std::move(note));
  }
  const bool strict = FDateIdStrategy == DateIDStrictly;
  XmlElement general = reuse(kGeneral, StartNode);
  // Shared by notes with and without line references. The placeholders for number and date appear
  // only when the strategy isn't strict, since the strict checks below let no note through without
  // both.
  const auto write_note = [&](const TvxEINVOICEDeliveryNote& note) {
    XmlElement entry = general.append_child(u"DatiDDT");
    if (filled(note.id)) {
      append_text_element(entry, u"NumeroDDT", note.id);
    } else {
      Trace(u"DeliveryId is empty and strategy is dummy so date will be set to 0");
      append_text_element(entry, u"NumeroDDT", u"0");
    }
    if (note.issueDate > 0) {
      WriteLongDateTimeTags(entry, u"DataDDT", note.issueDate, false, false);
    } else {
      Trace(u"DeliveryNoteDate is 0 and strategy is dummy so date will be set to 1899");
      // Day zero of the date type is 1899-12-30, so that is the date written.
      WriteLongDateTimeTags(entry, u"DataDDT", 0, false, false);
    }
    return entry;
  };
  constexpr char16_t kStrictSkip[] =
      u"Strategy is strictly, DeleveryNoteId and DeliveryDate must be filled. Once of them is empty so record will be "
      u"ingnored";
  for (int32_t i = 0; i < d.deliveryNotes.Count(); ++i) {
    const TvxEINVOICEDeliveryNote& note = *vx::entry_at<TvxEINVOICEDeliveryNote>(d.deliveryNotes, i);
    const int32_t references = note.LineReference.Count();
    if (references == 0) {
      if (strict && (note.issueDate < 1 || !filled(note.id))) {
        Trace(kStrictSkip);
        continue;
      }
      write_note(note);
      continue;
    }
    for (int32_t k = 0; k < references; ++k) {
      if (strict) Trace(u"DeliveryNote DateStrategy is strictly");
      if (strict && (note.issueDate < 5 || !filled(note.id))) {
        Trace(kStrictSkip);
        continue;
      }
      // write_note returns its element so that the line reference can follow NumeroDDT and
      // DataDDT; in DatiDDT it comes last, while in DatiOrdineAcquisto it comes first.
      append_if_filled(write_note(note), u"RiferimentoNumeroLinea", note.LineReference.Strings(k));
    }
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::WriteDeliveryInformations(XmlElement StartNode) {
  for (int32_t i = 0; i < FDocument->deliveries.Count(); ++i) {
    const TvxEINVOICEDelivery& delivery = *vx::entry_at<TvxEINVOICEDelivery>(FDocument->deliveries, i);
    Trace(u"#### in Delivery ####");
    XmlElement transport = reuse(kGeneral, StartNode).append_child(u"DatiTrasporto");
    if (FDebug) Trace(u"#### parrent isnt nil #### + Date: " + regional_date(delivery.issueDate));
    // The delivery is written with its time of day, for example 2024-01-03T10:30:00, whereas the
    // orders and notes above pass false here and get a plain date.
    WriteLongDateTimeTags(transport, u"DataOraConsegna", delivery.issueDate, true, false);
  }
  return true;
}

// Children are appended in schema sequence, so a new element has to be placed where the schema
// expects it. Position is the zero-based list index and matters only for a line without id.
void TvxFatturaPADocumentMarshaller::WriteLine(XmlElement Lines, TvxEINVOICELineItem& Item, int32_t Position) {
  XmlElement line = Lines.append_child(u"DettaglioLinee");
  // The generated id is stored in the model too: the line at index 1 becomes "2".
  if (!filled(Item.id)) Item.id = vx::decimal_key(Position + 1);
  append_text_element(line, u"NumeroLinea", Item.id);
  const auto article = [&](const char16_t* type, const std::u16string& value) {
    if (!filled(value)) return;
    XmlElement code = line.append_child(u"CodiceArticolo");
    append_text_element(code, u"CodiceTipo", type);
    append_text_element(code, u"CodiceValore", value);
  };
  article(u"EAN", Item.globalArticleId);
  article(u"CREDITOR", Item.sellerArticleId);
  if (FDebug) Trace(u"ARTICLE_LINE_NUMBER: " + Item.globalArticleId + u", " + Item.sellerArticleId);
  // Descrizione is mandatory in the schema, hence the substitute text.
  append_text_element(line, u"Descrizione", filled(Item.name) ? Item.name : u"Non disponibile");
  append_text_element(line, u"Quantita", fixed(Item.quantity, 4));
  append_if_filled(line, u"UnitaMisura", Item.unitId);
  double price = Item.singlePrice;
  if (Item.priceBasisQuantity > 1 && FDissolvePriceUnit) price /= Item.priceBasisQuantity;
  // With a quantity, the price is derived from the line total and replaces the one computed above:
  // 10 for 2 pieces gives 5, whatever singlePrice says. Only at quantity 0, where the division is
  // impossible, does singlePrice count, such as 120 per 100 giving 1.2 when FDissolvePriceUnit is
  // set.
  if (Item.quantity != 0) price = Item.lineTotalAmount / Item.quantity;
  append_text_element(line, u"PrezzoUnitario", fixed(price, 7));
  for (int32_t i = 0; i < Item.tradeAllowanceCharge.Count(); ++i) {
    const auto& entry = *vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(Item.tradeAllowanceCharge, i);
    XmlElement charge = line.append_child(u"ScontoMaggiorazione");
    // SC marks a discount and MG a surcharge; a typeId other than -1 counts as a surcharge.
    append_text_element(charge, u"Tipo", entry.typeId == -1 ? u"SC" : u"MG");
    // the schema's rate type has two decimals
    append_text_element(charge, u"Percentuale", fixed(entry.calculationPercent, 2));
    append_text_element(charge, u"Importo", fixed(entry.amount, 4));
  }
  append_text_element(line, u"PrezzoTotale", fixed(Item.lineTotalAmount, 4));
  append_text_element(line, u"AliquotaIVA", fixed(Item.tradeTax, 2));
  const auto* first_tax = static_cast<TvxEINVOICETax*>(FDocument->tax.Count() > 0 ? FDocument->tax.Get(u"0") : nullptr);
  const std::u16string document_nature = first_tax != nullptr ? first_tax->mwskz : std::u16string();
  // The line's own nature code is written at whatever rate. The document's code stands in only for
  // a line at rate 0, so a line at 22 without a code gets no Natura.
  if (!filled(Item.taxMwskz) && filled(document_nature) && Item.tradeTax == 0)
    append_text_element(line, u"Natura", document_nature);
  else if (filled(Item.taxMwskz))
    append_text_element(line, u"Natura", Item.taxMwskz);
  const TvxEInvoiceTaxExemption& exemption = *FDocument->taxExemption;
  // The exemption belongs to the document but is repeated on each zero-rated line.
  if (filled(exemption.ExemptionType) && Item.tradeTax == 0) {
    XmlElement other = line.append_child(u"AltriDatiGestionali");
    append_text_element(other, u"TipoDato", exemption.ExemptionType);
    append_if_filled(other, u"RiferimentoTesto", exemption.ExemptionDescription);
    if (exemption.ExemptionDate > 0)
      WriteLongDateTimeTags(other, u"RiferimentoData", exemption.ExemptionDate, false, false);
  }
}

bool TvxFatturaPADocumentMarshaller::WriteLineInformations(XmlElement StartNode) {
  XmlElement goods = reuse(kGoods, StartNode);
  for (int32_t i = 0; i < FDocument->lineItems.Count(); ++i)
    WriteLine(goods, *vx::entry_at<TvxEINVOICELineItem>(FDocument->lineItems, i), i);
  return true;
}

// Writes the tax summaries, then the stamp duty. The duty goes into DatiGeneraliDocumento, which
// must already exist under StartNode; otherwise the method still returns true but writes no
// DatiBollo.
bool TvxFatturaPADocumentMarshaller::WriteTaxInformations(XmlElement StartNode) {
  TvxObjectHashList& taxes = FDocument->tax;
  XmlElement goods = reuse(kGoods, StartNode);
  bool stamp = false;
  for (int32_t i = 0; i < taxes.Count(); ++i) {
    TvxEINVOICETax& tax = *vx::entry_at<TvxEINVOICETax>(taxes, i);
    // A sole tax entry with percent -1 is set to 0 in the model, so it is written as 0.00 and,
    // lacking a code of its own, gets N3 below.
    if (taxes.Count() == 1 && tax.applicablePercent == -1) tax.applicablePercent = 0;
    Trace(u"TaxRate: " + vx::cii::general_number(tax.applicablePercent) + u", BasisAmount: " +
          vx::cii::general_number(tax.basisAmount) + u", TaxAmount: " + vx::cii::general_number(tax.calculatedAmount));
    XmlElement summary = goods.append_child(u"DatiRiepilogo");
    append_text_element(summary, u"AliquotaIVA", fixed(tax.applicablePercent, 2));
    if (filled(tax.mwskz))
      append_text_element(summary, u"Natura", tax.mwskz);
    else if (tax.applicablePercent == 0)
      append_text_element(summary, u"Natura", u"N3");
    append_text_element(summary, u"ImponibileImporto", fixed(tax.basisAmount, 2));
    append_text_element(summary, u"Imposta", fixed(tax.calculatedAmount, 2));
    append_if_filled(summary, u"RiferimentoNormativo", tax.taxDescription);
    // One flagged tax is enough, and several still give a single DatiBollo.
    stamp = stamp || tax.taxStamp;
  }
  Trace(stamp ? u"WriteStamp is: -1" : u"WriteStamp is: 0");
  if (!stamp) return true;
  XmlElement data =
      TXMLDocumentHelper::GetFirstNode(u"FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento", StartNode);
  if (!data) {
    Trace(u"DatiGeneraliDocumento is nil ");
    return true;
  }
  Trace(u"WriteStamp Parrent is not nil ");
  // after the last of TipoDocumento, Divisa, Data and Numero
  int32_t position = 0, index = 0;
  // ImportoTotaleDocumento may already be present and must come after DatiBollo, so the duty can't
  // simply be appended. With all four names at the front the position is 4; with only
  // TipoDocumento and Divisa it is 2; with none of them it stays 0.
  for (XmlElement child = data.first_child(); child; child = child.next_sibling(), ++index) {
    const std::u16string name = child.name();
    if (name == u"TipoDocumento" || name == u"Divisa" || name == u"Data" || name == u"Numero") position = index + 1;
  }
  XmlElement duty = data.insert_child(position, u"DatiBollo");
  Trace(u"DatiBollo as  Parrent is not nil ");
  append_text_element(duty, u"BolloVirtuale", u"SI");
  append_text_element(duty, u"ImportoBollo", u"2.00");
  return true;
}
