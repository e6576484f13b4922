/*
 * Copies header, parties, orders, deliveries, delivery notes, currency and bank entries of a
 * FatturaPA invoice from the XML tree into the document model. A reading method finds its section
 * with FromRoot and takes the fields below it, mostly through read_text, which leaves a field as
 * it was when the element is missing or blank. An order, delivery or delivery note that fails to
 * convert is recorded and passed over, while a bad document date leaves the header as an
 * exception. Orders, delivery notes and the currency must be read before the lines, because
 * ReadLineInformations copies from them.
 */
#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/fatturapa_read_util.h"
#include "einvoice/marshaller_detect.h"
#include "einvoice/marshaller_trace.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_entry_walk.h"
#include "einvoice/xml_lookup_cache.h"
#include "foundation/vx_date_time.h"
#include "platform/rtl/last_error.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using vx::cii::first;
using vx::cii::same_text;
using vx::cii::trimmed_text;
using namespace vx::fatturapa;
using vx::operator""_xml_path;

// Cognome and Nome as the name, when Denominazione gave none: for the
// seller both trimmed, for the buyer as they stand.
void read_person_name(const vx::XmlChildLookup& personal, std::u16string& name, bool trim_parts) {
  if (read_text(u"Anagrafica/Denominazione"_xml_path, personal, name)) return;
  const XmlElement surname = personal.find(u"Anagrafica/Cognome"_xml_path);
  // Without a surname the name keeps its earlier value, even when Nome is filled.
  if (trimmed_text(surname).empty()) return;
  const XmlElement given = personal.find(u"Anagrafica/Nome"_xml_path);
  if (!given) {
    name = trimmed_text(surname);
    return;
  }
  // The outer trim drops the joining space when Nome is there but blank. For the buyer, spaces
  // inside stay: "Rossi " and "Anna" give two spaces between the names, where the seller's form
  // gives one.
  name = trim_parts ? vx::trim_copy(trimmed_text(surname) + u" " + trimmed_text(given))
                    : vx::trim_copy(surname.text() + u" " + given.text());
}

// IdPaese directly followed by IdCodice; "IT" without a country.
void read_vat_id(const vx::XmlChildLookup& personal, std::u16string& sales_tax_id) {
  const std::u16string code = personal.find(u"IdFiscaleIVA/IdCodice"_xml_path).text();
  // A country alone makes no VAT id, so sales_tax_id stays untouched when the code is blank.
  if (vx::trim_view(code).empty()) return;
  const std::u16string country = personal.find(u"IdFiscaleIVA/IdPaese"_xml_path).text();
  // Only the ends of the joined text are trimmed. "01234567890" without a country becomes
  // "IT01234567890".
  sales_tax_id = vx::trim_copy((vx::trim_view(country).empty() ? std::u16string(u"IT") : country) + code);
}

// Sede: CAP, Indirizzo with NumeroCivico, Comune, Nazione.
void read_fatturapa_address(XmlElement party, TvxAddress& address) {
  const vx::XmlSectionLookup seat(u"Sede", party);
  read_text(u"CAP"_xml_path, seat, address.postcode);
  std::u16string street;
  // The house number counts only together with a street: "Via Roma" and "10" give "Via Roma 10",
  // while a NumeroCivico without Indirizzo is ignored and lineOne stays as it was.
  if (read_text(u"Indirizzo"_xml_path, seat, street)) {
    std::u16string number;
    address.lineOne =
        read_text(u"NumeroCivico"_xml_path, seat, number) ? vx::trim_copy(street + u" " + number) : street;
  }
  read_text(u"Comune"_xml_path, seat, address.city);
  read_text(u"Nazione"_xml_path, seat, address.countryId);
}

}  // namespace

// Marks the document as FatturaPA at once, before anything is read or written, so Document must
// not be null.
TvxFatturaPADocumentMarshaller::TvxFatturaPADocumentMarshaller(TvxEINVOICEDocument* Document)
    : TvxEINVOICEMarshaller(Document) {
  FDocument->documentType = FatturaPA;
  FDocument->xmlType = FatturaPA_v1x;
  FDebug = false;
  FDateIdStrategy = DateIDStrictly;
  FDissolvePriceUnit = true;
}

const TvxMarshallerClass& TvxFatturaPADocumentMarshaller::ClassInfo() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const TvxMarshallerClass info{u"TvxFatturaPADocumentMarshaller",
                                       &TvxFatturaPADocumentMarshaller::IsOwnDocumentType,
                                       [](TvxEINVOICEDocument* Document) -> TvxEINVOICEMarshaller* {
                                         // The new marshaller is handed over as a plain pointer;
                                         // whoever calls this owns it.
                                         return new TvxFatturaPADocumentMarshaller(Document);
                                       }};
  return info;
}

bool TvxFatturaPADocumentMarshaller::IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog) {
  vx::einvoice_trace(DevLog, u"Fattura PA tests its accountability");
  return vx::xml_file_root_is(Path, DevLog, u"Wrong document format", {u"FatturaElettronica"});
}

XmlElement TvxFatturaPADocumentMarshaller::FromRoot(std::u16string_view path, XmlElement StartNode) const {
  // FReadLookups is set only while the read pipeline runs. Without it the path is walked directly,
  // so a reading method also works when called on its own.
  return FReadLookups != nullptr ? FReadLookups->find(path, StartNode) : first(path, StartNode);
}

XmlElement TvxFatturaPADocumentMarshaller::FromRoot(const vx::XmlPathSteps& path, XmlElement StartNode) const {
  return FReadLookups != nullptr ? FReadLookups->find(path, StartNode) : vx::first_along(path, StartNode);
}

std::u16string TvxFatturaPADocumentMarshaller::GetMainNodeName() { return u"p:FatturaElettronica"; }

bool TvxFatturaPADocumentMarshaller::TestMainNodeName(const std::u16string& ANodeName) {
  return SameMainNodeName(ANodeName);
}

TDateTime TvxFatturaPADocumentMarshaller::ConvertDocumentStringToDateTime(const std::u16string& Content,
                                                                          const std::u16string& Format) {
  const bool with_time = same_text(Format, u"ISO 8601:2004_HH:MM:SS");
  // A blank Format means the plain date. An unknown format gives 0 before Content is looked at, so
  // bad text raises nothing in that case.
  if (!with_time && !vx::trim_view(Format).empty() && !same_text(Format, u"ISO 8601:2004")) return 0;
  std::u16string digits;
  // Only the separators go; any other character is kept for the conversion to judge. "2024-03-15"
  // becomes "20240315", and with time "2024-03-15T10:30:00" becomes "20240315103000".
  for (char16_t c : Content)
    if (c != u'-' && !(with_time && (c == u':' || c == u'T'))) digits += c;
  // Fourteen digits hold date and time to the second. The cut drops what follows, such as a
  // fraction or the "+01:00" of a zone, so the time is taken as written and not shifted.
  if (with_time) return TvxDateTime::StrToDateTime_YYYYMMDDHHNNSS(digits.substr(0, 14));
  return TvxDateTime::StrToDateTime_YYYYMMDD(digits);
}

bool TvxFatturaPADocumentMarshaller::ReadHeaderInformation(XmlElement StartNode) {
  const vx::XmlChildLookup base(
      FromRoot(u"FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento"_xml_path, StartNode));
  read_text(u"Numero"_xml_path, base, FDocument->documentId);
  read_text(u"TipoDocumento"_xml_path, base, FDocument->name);
  std::u16string date;
  // Nothing here catches a failed conversion: number and type are already stored by then, but the
  // description is not.
  if (read_text(u"Data"_xml_path, base, date))
    FDocument->issueDate = ConvertDocumentStringToDateTime(date, u"ISO 8601:2004");
  std::u16string causale;
  const XmlElement first_causale = base.find(u"Causale"_xml_path);
  // The names compared as the document holds them: equal UTF-8 is equal
  // UTF-16.
  const std::string_view name = first_causale.name_utf8();
  // Takes an unbroken run of Causale elements and stops at the first sibling of another name,
  // unlike Siblings, which skips over such elements. "Merce" and "resa" collect as " Merce resa",
  // whose leading space the trim below removes.
  for (XmlElement part = first_causale; part && part.name_utf8() == name; part = part.next_sibling())
    causale += u" " + trimmed_text(part);
  // Assigned in every case, so an invoice without Causale clears an earlier description, whereas
  // the fields read through read_text keep theirs.
  FDocument->description = vx::trim_copy(causale);
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadSellerInformation(XmlElement StartNode) {
  const XmlElement base = FromRoot(u"FatturaElettronicaHeader/CedentePrestatore"_xml_path, StartNode);
  // A missing party is no error: the seller stays as it was and the result is still true.
  if (!base) return true;
  TvxEINVOICESeller& seller = *FDocument->seller;
  const vx::XmlChildLookup party(base);
  read_text(u"IscrizioneREA/NumeroREA"_xml_path, party, seller.id);
  const vx::XmlChildLookup personal(party.find(u"DatiAnagrafici"_xml_path));
  // The EORI code goes to buyerRef here because the seller's id is the REA number; for the buyer
  // the same element fills the id.
  read_text(u"Anagrafica/CodEORI"_xml_path, personal, seller.buyerRef);
  read_person_name(personal, seller.name, true);
  // The seller's address for mail stands in the transmission data, outside CedentePrestatore, so
  // it is looked up from the document element and not through party.
  if (std::u16string email = trimmed_text(
          FromRoot(u"FatturaElettronicaHeader/DatiTrasmissione/ContattiTrasmittente/Email"_xml_path, StartNode));
      !email.empty())
    seller.emailAddress = std::move(email);
  read_fatturapa_address(base, seller);
  read_text(u"CodiceFiscale"_xml_path, personal, seller.taxId);
  read_vat_id(personal, seller.salesTaxId);
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadBuyerInformation(XmlElement StartNode) {
  const XmlElement base = FromRoot(u"FatturaElettronicaHeader/CessionarioCommittente"_xml_path, StartNode);
  if (!base) return true;
  TvxEINVOICEBuyer& buyer = *FDocument->buyer;
  const vx::XmlChildLookup party(base);
  const vx::XmlChildLookup personal(party.find(u"DatiAnagrafici"_xml_path));
  read_text(u"Anagrafica/CodEORI"_xml_path, personal, buyer.id);
  read_person_name(personal, buyer.name, false);
  // Unlike the seller's, the buyer's e-mail is looked for inside the party's own element.
  read_text(u"Contatti/Email"_xml_path, party, buyer.emailAddress);
  read_fatturapa_address(base, buyer);
  read_text(u"CodiceFiscale"_xml_path, personal, buyer.taxId);
  read_vat_id(personal, buyer.salesTaxId);
  return true;
}

// Entries with the same IdDocumento are merged into one order: the first creates it, later ones
// only add their line references. The date is therefore taken from the entry that created the
// order.
bool TvxFatturaPADocumentMarshaller::ReadOrderInformations(XmlElement StartNode) {
  const vx::XmlPathSteps& orders_path = u"FatturaElettronicaBody/DatiGenerali/DatiOrdineAcquisto"_xml_path;
  for (XmlElement element : Entries::from_first(orders_path, FromRoot(orders_path, StartNode))) {
    // Setting the id's text below leaves the entry's children as they are.
    const vx::XmlChildLookup entry(element);
    XmlElement id_element = entry.find(u"IdDocumento"_xml_path);
    const std::u16string id = trimmed_text(id_element);
    if (id.empty()) continue;
    // This changes the XML tree itself: IdDocumento holds the trimmed id afterwards.
    id_element.set_text(id);
    TvxEINVOICEOrder* order = static_cast<TvxEINVOICEOrder*>(FDocument->orders.Get(id));
    try {
      if (order == nullptr) {
        // Held by the unique_ptr until the date has converted, so an exception frees the order and
        // leaves the list unchanged.
        auto created = std::make_unique<TvxEINVOICEOrder>();
        created->id = id;
        std::u16string date;
        // an order whose date does not convert is not kept
        if (read_text(u"Data"_xml_path, entry, date))
          created->issueDate = ConvertDocumentStringToDateTime(date, u"ISO 8601:2004");
        order = vx::append_entry(FDocument->orders, id, std::move(created));
      }
      // One position serves all line references of the entry: NumItem "10" with references "1" and
      // "2" stores 1 with 10 and 2 with 10. The line reader later looks up the position by line
      // id.
      const std::u16string position = trimmed_text(entry.find(u"NumItem"_xml_path));
      for (XmlElement line : Siblings(entry.find(u"RiferimentoNumeroLinea"_xml_path), u"RiferimentoNumeroLinea")) {
        const std::u16string text = line.text();
        if (vx::trim_view(text).empty()) continue;
        if (!position.empty())
          order->LineOrderPosRef.Put(text, position);
        else
          order->LineOrderPosRef.Put(vx::trim_copy(text), std::u16string());
      }
    } catch (...) {
      vx::record_current_exception("ReadOrderInformations");
      // the entry's reading ends here; the walk goes on
    }
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadTermsInformations(XmlElement) { return false; }

bool TvxFatturaPADocumentMarshaller::ReadDeliveryInformations(XmlElement StartNode) {
  // The walk takes in every following sibling whatever its name; an element with neither of the
  // two dates leaves date at 0 and adds nothing.
  for (XmlElement transport = FromRoot(u"FatturaElettronicaBody/DatiGenerali/DatiTrasporto"_xml_path, StartNode);
       transport; transport = transport.next_sibling()) {
    try {
      TDateTime date = 0;
      // The presence of DataOraConsegna decides, not its content: when it is there but blank,
      // DataInizioTrasporto is not tried and no delivery is added.
      if (const XmlElement delivered = first_of(u"DataOraConsegna"_xml_path, transport)) {
        const std::u16string text = delivered.text();
        if (!vx::trim_view(text).empty()) date = ConvertDocumentStringToDateTime(text, u"ISO 8601:2004_HH:MM:SS");
      } else {
        const std::u16string text = first_of(u"DataInizioTrasporto"_xml_path, transport).text();
        if (!vx::trim_view(text).empty()) date = ConvertDocumentStringToDateTime(text, u"ISO 8601:2004");
      }
      // 0 stands for "no date found", so it never becomes a delivery.
      if (date != 0) FDocument->addDelivery(date);
    } catch (...) {
      vx::record_current_exception("ReadDeliveryInformations");
      // a delivery that does not read is left out
    }
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadDeliveryNoteInformations(XmlElement StartNode) {
  const vx::XmlPathSteps& notes_path = u"FatturaElettronicaBody/DatiGenerali/DatiDDT"_xml_path;
  for (XmlElement element : Entries::from_first(notes_path, FromRoot(notes_path, StartNode))) {
    try {
      const vx::XmlChildLookup entry(element);
      // A new note for each entry, without the search for an earlier one of the same number that
      // orders get. It joins the document only once all its fields are read, so a bad DataDDT
      // leaves no half-filled note behind.
      auto note = std::make_unique<TvxEINVOICEDeliveryNote>();
      read_text(u"NumeroDDT"_xml_path, entry, note->id);
      std::u16string date;
      if (read_text(u"DataDDT"_xml_path, entry, date))
        note->issueDate = ConvertDocumentStringToDateTime(date, u"ISO 8601:2004");
      for (XmlElement line : Siblings(entry.find(u"RiferimentoNumeroLinea"_xml_path), u"RiferimentoNumeroLinea"))
        if (std::u16string text = trimmed_text(line); !text.empty()) note->LineReference.Add(text);
      vx::append_counted(FDocument->deliveryNotes, std::move(note));
    } catch (...) {
      vx::record_current_exception("ReadDeliveryNoteInformations");
      // a delivery note that does not read is left out
    }
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadPaymentInformations(XmlElement StartNode) {
  if (const XmlElement base =
          FromRoot(u"FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento"_xml_path, StartNode)) {
    FDocument->payment->paymentReference = u"1";
    // ReadLineInformations copies this currency into allowances and charges, so it has to be set
    // before the lines are read.
    read_text(u"Divisa"_xml_path, base, FDocument->payment->invoiceCurrencyCode);
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadBankInformations(XmlElement StartNode) {
  // Declared outside the loop on purpose of carrying values on: a field missing in one entry keeps
  // the value of the entry before. With an IBAN and "MP05" first and only "MP01" second, the
  // second bank gets the first IBAN with "MP01".
  std::u16string iban, means, bic, abi, name;
  const vx::XmlPathSteps& payments_path = u"FatturaElettronicaBody/DatiPagamento/DettaglioPagamento"_xml_path;
  for (XmlElement element : Entries::from_first(payments_path, FromRoot(payments_path, StartNode))) {
    const vx::XmlChildLookup entry(element);
    read_text(u"IBAN"_xml_path, entry, iban);
    read_text(u"ModalitaPagamento"_xml_path, entry, means);
    read_text(u"BIC"_xml_path, entry, bic);
    read_text(u"ABI"_xml_path, entry, abi);
    read_text(u"IstitutoFinanziario"_xml_path, entry, name);
    // Because values carry over, this skips only entries that come before the first filled field.
    if (iban.empty() && means.empty() && bic.empty() && abi.empty() && name.empty()) continue;
    // All five arguments are strings, so the compiler does not notice a changed order; it differs
    // from the order of reading above.
    FDocument->addSellerBank(bic, abi, iban, name, means);
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::ReadIncludedFiles(XmlElement) { return false; }
