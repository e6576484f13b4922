// TvxFatturaPADocumentMarshaller: the skeleton, the write pipeline, dates,
// header, parties, payment and banks.
#include <memory>

#include "einvoice/cii_write_util.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/fatturapa_write_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_document_helper.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using vx::cii::equals;
using vx::cii::filled;
using vx::cii::reuse;
using namespace vx::fatturapa;

constexpr char16_t kTransmission[] = u"FatturaElettronicaHeader/DatiTrasmissione";
// Shared by the monetary and bank steps, so both work on the same first DettaglioPagamento.
constexpr char16_t kPaymentDetail[] = u"FatturaElettronicaBody/DatiPagamento/DettaglioPagamento";

}  // namespace

// Builds the empty invoice that the write steps fill. The order of the sections here fixes their
// order in the result, because the steps look them up by path. Only the root carries the namespace
// prefix. The list is newly allocated for each call and returned by raw pointer; the marshaller
// keeps no reference here.
TStringList* TvxFatturaPADocumentMarshaller::GetMainDocumentText() {
  // Only a starting value: WriteHeaderInformation sets versione to FPR12 once the recipient calls
  // for that format.
  const std::u16string version = filled(FDocument->version) ? FDocument->version : u"FPA12";
  auto* lines = new TStringList();
  lines->Add(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  lines->Add(u"<ns0:FatturaElettronica versione=\"" + version + u"\"  xmlns:ns0=\"" + kFatturaPANamespace + u"\">");
  lines->Add(u"  <FatturaElettronicaHeader>");
  lines->Add(u"    <DatiTrasmissione>");
  lines->Add(u"    </DatiTrasmissione>");
  lines->Add(u"    <CedentePrestatore>");
  lines->Add(u"    </CedentePrestatore>");
  lines->Add(u"    <CessionarioCommittente>");
  lines->Add(u"    </CessionarioCommittente>");
  lines->Add(u"  </FatturaElettronicaHeader>");
  lines->Add(u"  <FatturaElettronicaBody>");
  lines->Add(u"    <DatiGenerali>");
  lines->Add(u"    </DatiGenerali>");
  lines->Add(u"    <DatiBeniServizi>");
  lines->Add(u"    </DatiBeniServizi>");
  lines->Add(u"    <DatiPagamento> ");
  lines->Add(u"    </DatiPagamento> ");
  lines->Add(u"  </FatturaElettronicaBody>");
  lines->Add(u"</ns0:FatturaElettronica>");
  return lines;
}

// Fills the document passed in and returns the same pointer, so no second document arises.
// Attachment paths are not used.
vx::XmlDocument* TvxFatturaPADocumentMarshaller::DocumentToXML(vx::XmlDocument* XmlDocument,
                                                               TStringList* /*AttachmPathes*/) {
  Trace(u"Starting convert document to xml in FatturaPA format.");
  XmlElement root(XmlDocument->document_element());
  using M = TvxEINVOICEMarshaller;
  // The order matters. WriteMonetaryInformations has to run before WriteBankInformations, which
  // completes the payment detail and copies its method and amount for further banks. Header before
  // orders and delivery notes likewise puts DatiGeneraliDocumento first in DatiGenerali.
  RunWriteSteps(root, {
                         {&M::WriteHeaderInformation, u"Header written..."},
                         {&M::WriteSellerInformation, u"Seller written..."},
                         {&M::WriteBuyerInformation, u"Buyer written..."},
                         {&M::WriteOrderInformations, u"Order written..."},
                         {&M::WriteTermsInformations, u"Terms written..."},
                         {&M::WriteDeliveryNoteInformations, u"Delivery note written..."},
                         {&M::WriteDeliveryInformations, u"Delivery information written..."},
                         {&M::WritePaymentInformations, u"Payment written..."},
                         {&M::WriteMonetaryInformations, u"Monetary written..."},
                         {&M::WriteBankInformations, u"Bank written..."},
                         {&M::WriteLineInformations, u"Lines written..."},
                         {&M::WriteTaxInformations, u"Tax written..."}});
  return XmlDocument;
}

// AllowZero has no effect, so callers test for a date above 0 themselves; a zero TDateTime would
// otherwise be written as 1899-12-30.
bool TvxFatturaPADocumentMarshaller::WriteLongDateTimeTags(XmlElement StartNode, const std::u16string& Tack,
                                                           TDateTime Date, bool UseLongFormat, bool /*AllowZero*/) {
  append_text_element(StartNode, Tack, date_text(Date, UseLongFormat));
  return true;
}

bool TvxFatturaPADocumentMarshaller::WriteHeaderInformation(XmlElement StartNode) {
  Trace(u"WriteHeaderInformation starts on Node " + StartNode.name());
  TvxEINVOICEDocument& d = *FDocument;
  const TvxEINVOICEBuyer& buyer = *d.buyer;
  // Requested before anything else is appended to DatiTrasmissione, so that IdTrasmittente comes
  // first there.
  XmlElement transmitter = reuse(std::u16string(kTransmission) + u"/IdTrasmittente", StartNode);
  if (filled(d.transmitterId)) {
    std::u16string country, code;
    split_vat_number(d.transmitterId, country, code);
    append_text_element(transmitter, u"IdPaese", country);
    append_text_element(transmitter, u"IdCodice", code);
  }
  XmlElement transmission = transmitter.parent();
  append_if_filled(transmission, u"ProgressivoInvio", d.progresiveId);

  // The country in the buyer's VAT number outranks the one in the address, because it decides the
  // destination code below. DE123456789 with an address in IT counts as DE; a number without
  // letters falls back to countryId.
  std::u16string buyer_country = buyer.countryId;
  if (filled(buyer.salesTaxId)) {
    std::u16string code;
    split_vat_number(vx::trim_copy(buyer.salesTaxId), buyer_country, code);
    if (buyer_country.empty()) buyer_country = buyer.countryId;
  }
  const std::u16string recipient = vx::trim_copy(buyer.RecipientID);
  // These defaults hold for buyers outside Italy. An Italian buyer gets its own RecipientID, or
  // seven zeros when that is empty, and a code of exactly six characters switches the format to
  // FPA12. A seven-character code thus stays FPR12.
  std::u16string format = u"FPR12", destination = u"XXXXXXX";
  if (equals(buyer_country, u"IT")) {
    if (buyer.RecipientID.empty())
      destination = u"0000000";
    else
      destination = recipient;
    if (recipient.size() == 6) format = u"FPA12";
  }
  append_text_element(transmission, u"FormatoTrasmissione", format);
  append_text_element(transmission, u"CodiceDestinatario", destination);
  // Keeps the root attribute in step with FormatoTrasmissione; for FPA12 the attribute stays as
  // the skeleton wrote it.
  if (format == u"FPR12") StartNode.set_attribute(u"versione", u"FPR12");
  append_if_filled(transmission, u"PECDestinatario", buyer.RecipientAdr);

  XmlElement data = reuse(u"FatturaElettronicaBody/DatiGenerali/DatiGeneraliDocumento", StartNode);
  append_text_element(data, u"TipoDocumento", filled(d.sapDocumentType) ? d.sapDocumentType : u"TD01");
  append_text_element(data, u"Divisa",
                      filled(d.payment->invoiceCurrencyCode) ? d.payment->invoiceCurrencyCode : u"EUR");
  if (d.accountingDate > 0) WriteLongDateTimeTags(data, u"Data", d.accountingDate, false, false);
  // For an incoming invoice Numero is the SequentialId, and documentId moves to
  // DatiFattureCollegate below.
  append_if_filled(data, u"Numero", d.IsIncommingInvoice ? d.SequentialId : d.documentId);
  append_text_element(data, u"ImportoTotaleDocumento", fixed(d.monetarySum->grandTotalAmount, 2));
  // Causale holds at most 200 characters and may repeat; the reader joins
  // the parts with a blank again.
  if (filled(d.description))
    for (const std::u16string& part : causale_parts(d.description)) append_text_element(data, u"Causale", part);

  // Links the entry to the invoice received: its own number and issue date go here, while Data
  // above holds the accounting date.
  if (d.IsIncommingInvoice) {
    XmlElement linked = reuse(u"FatturaElettronicaBody/DatiGenerali/DatiFattureCollegate", StartNode);
    append_if_filled(linked, u"IdDocumento", d.documentId);
    if (d.issueDate > 0) WriteLongDateTimeTags(linked, u"Data", d.issueDate, false, false);
  }
  return true;
}

// Appends Sede to the party, so it has to be called after DatiAnagrafici exists and before
// Contatti is added. Blank fields are left out, except CAP.
void TvxFatturaPADocumentMarshaller::WriteAddress(XmlElement Party, const TvxAddress& Address) {
  XmlElement seat = Party.append_child(u"Sede");
  append_if_filled(seat, u"Indirizzo", Address.lineOne);
  // CAP is written in every case: a postcode that is not exactly five characters long, such as
  // 1010, becomes 00000.
  append_text_element(seat, u"CAP",
                      filled(Address.postcode) && Address.postcode.size() == 5 ? Address.postcode : u"00000");
  append_if_filled(seat, u"Comune", Address.city);
  append_if_filled(seat, u"Nazione", Address.countryId);
}

bool TvxFatturaPADocumentMarshaller::WriteSellerInformation(XmlElement StartNode) {
  const TvxEINVOICESeller& seller = *FDocument->seller;
  // Creates the whole path and returns its innermost element; parent() then leads back to
  // DatiAnagrafici and from there to CedentePrestatore.
  XmlElement vat =
      vx::cii::create_pair(u"FatturaElettronicaHeader/CedentePrestatore/DatiAnagrafici/IdFiscaleIVA", StartNode);
  XmlElement personal = vat.parent();
  if (filled(seller.salesTaxId)) {
    std::u16string country, code;
    split_vat_number(seller.salesTaxId, country, code);
    append_if_filled(vat, u"IdPaese", country);
    append_if_filled(vat, u"IdCodice", code);
    append_if_filled(personal, u"CodiceFiscale", seller.taxId);
  }
  // Anagrafica is created before the name is tested, so a blank name still leaves the element,
  // only without Denominazione.
  append_if_filled(personal.append_child(u"Anagrafica"), u"Denominazione", seller.name);
  // A constant; the model is not consulted for the tax regime.
  append_text_element(personal, u"RegimeFiscale", u"RF01");
  XmlElement party = personal.parent();
  WriteAddress(party, seller);
  if (filled(seller.emailAddress)) append_text_element(party.append_child(u"Contatti"), u"Email", seller.emailAddress);
  return true;
}

bool TvxFatturaPADocumentMarshaller::WriteBuyerInformation(XmlElement StartNode) {
  const TvxEINVOICEBuyer& buyer = *FDocument->buyer;
  XmlElement personal =
      vx::cii::create_new(u"FatturaElettronicaHeader/CessionarioCommittente/DatiAnagrafici", StartNode);
  // Three cases: with a VAT number IdFiscaleIVA holds it; with only a taxId the element is left
  // out and CodiceFiscale identifies the buyer; with neither it is written with a filler code.
  if (filled(buyer.salesTaxId) || !filled(buyer.taxId)) {
    XmlElement vat = personal.append_child(u"IdFiscaleIVA");
    if (filled(buyer.salesTaxId)) {
      std::u16string country, code;
      split_vat_number(buyer.salesTaxId, country, code);
      // A number without letters is split again with the buyer's country in front: 01234567890 and
      // IT give IT and 01234567890.
      if (country.empty() && filled(buyer.countryId))
        split_vat_number(buyer.countryId + buyer.salesTaxId, country, code);
      append_if_filled(vat, u"IdPaese", country);
      append_if_filled(vat, u"IdCodice", code);
    } else {
      append_if_filled(vat, u"IdPaese", buyer.countryId);
      append_text_element(vat, u"IdCodice", u"99999999999");
    }
  }
  append_if_filled(personal, u"CodiceFiscale", buyer.taxId);
  append_if_filled(personal.append_child(u"Anagrafica"), u"Denominazione", buyer.name);
  XmlElement party = personal.parent();
  WriteAddress(party, buyer);
  if (filled(buyer.emailAddress)) append_text_element(party.append_child(u"Contatti"), u"Email", buyer.emailAddress);
  return true;
}

// Starts the payment block with a fixed condition and one detail. The amount is the same grand
// total that the header writes as ImportoTotaleDocumento, rounded the same way.
bool TvxFatturaPADocumentMarshaller::WriteMonetaryInformations(XmlElement StartNode) {
  append_text_element(reuse(u"FatturaElettronicaBody/DatiPagamento", StartNode), u"CondizioniPagamento", u"TP02");
  XmlElement detail = reuse(kPaymentDetail, StartNode);
  // A payment reference or at least one bank is enough for the method; the bank step later copies
  // it to the other details.
  if (filled(FDocument->payment->paymentReference) || FDocument->seller->bankDatas.Count() > 0)
    append_text_element(detail, u"ModalitaPagamento", u"MP05");
  append_text_element(detail, u"ImportoPagamento", fixed(FDocument->monetarySum->grandTotalAmount, 2));
  return true;
}

// The first bank completes the detail that WriteMonetaryInformations began, and each further bank
// gets a DettaglioPagamento of its own. With two banks and a total of 161, both details show 161.
bool TvxFatturaPADocumentMarshaller::WriteBankInformations(XmlElement StartNode) {
  const TvxObjectHashList& banks = FDocument->seller->bankDatas;
  XmlElement first_detail;
  for (int32_t i = 0; i < banks.Count(); ++i) {
    const TvxEINVOICESellerBank& bank = *vx::entry_at<TvxEINVOICESellerBank>(banks, i);
    XmlElement detail;
    if (i == 0) {
      first_detail = TXMLDocumentHelper::GetFirstNode(kPaymentDetail, StartNode);
      // Covers a call without the monetary step before it; the detail then holds bank data only.
      if (!first_detail) {
        Trace(u"DettaglioPagamento didnt exists, node will be generated...");
        first_detail = reuse(kPaymentDetail, StartNode);
      }
      detail = first_detail;
    } else {
      // Relies on first_detail from the pass with i == 0; the new detail becomes its sibling.
      detail = first_detail.parent().append_child(u"DettaglioPagamento");
      // Copied before the bank fields so that every detail has the same element order. What the
      // first detail lacks is skipped.
      for (const char16_t* copied : {u"ModalitaPagamento", u"ImportoPagamento"})
        if (XmlElement source = first_detail.find_child(copied))
          append_text_element(detail, copied, vx::trim_copy(source.text()));
    }
    // the schema's order
    append_if_filled(detail, u"IstitutoFinanziario", vx::trim_copy(bank.name));
    append_if_filled(detail, u"IBAN", vx::trim_copy(bank.ibanID));
    append_if_filled(detail, u"ABI", vx::trim_copy(bank.germanBankleitzahlID));
    append_if_filled(detail, u"BIC", vx::trim_copy(bank.bicID));
  }
  return true;
}

bool TvxFatturaPADocumentMarshaller::WriteTermsInformations(XmlElement) { return false; }
// Adds nothing: the payment elements come from the monetary and bank steps.
bool TvxFatturaPADocumentMarshaller::WritePaymentInformations(XmlElement) { return false; }
// Writes nothing and reports true; like the three methods below, it is not among the steps of
// DocumentToXML.
bool TvxFatturaPADocumentMarshaller::WriteShippinInformation(XmlElement) { return true; }
bool TvxFatturaPADocumentMarshaller::WriteBillingInformations(XmlElement) { return true; }
bool TvxFatturaPADocumentMarshaller::WriteContractInformations(XmlElement) { return true; }
bool TvxFatturaPADocumentMarshaller::WriteLookALikeFile(XmlElement) { return true; }
