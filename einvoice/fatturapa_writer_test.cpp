/*
 * Checks the FatturaPA writer from the outside: a test fills a TvxEINVOICEDocument, write_fattura
 * turns it into XML, and XPath queries compare texts, counts and the sequence of child elements.
 * Some tests also look at the model afterwards, because writing adds ids, orders and delivery
 * notes to it. Two further tests validate a complete model, and variants of it, against the
 * FatturaPA schema. The last one compares the log with debug off and on. Each test builds its own
 * documents, so the tests don't depend on one another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "einvoice/cii_test_util.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/fatturapa_test_util.h"
#include "einvoice/model_lists.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "testing/process_settings_test_util.h"
#include "testing/xsd_test_util.h"

namespace {

using vx::test::FatturaXPath;
using vx::test::write_fattura;

// Only the root element is in the FatturaPA namespace, so only it takes a prefix here. The prefix
// p belongs to the queries; the written document uses ns0, as the trace test shows.
const std::string kRoot = "/p:FatturaElettronica";
const std::string kTrans = kRoot + "/FatturaElettronicaHeader/DatiTrasmissione";
const std::string kCedente = kRoot + "/FatturaElettronicaHeader/CedentePrestatore";
const std::string kCessionario = kRoot + "/FatturaElettronicaHeader/CessionarioCommittente";
const std::string kGeneral = kRoot + "/FatturaElettronicaBody/DatiGenerali";
const std::string kDoc = kGeneral + "/DatiGeneraliDocumento";
const std::string kLine = kRoot + "/FatturaElettronicaBody/DatiBeniServizi/DettaglioLinee";
const std::string kSummary = kRoot + "/FatturaElettronicaBody/DatiBeniServizi/DatiRiepilogo";
const std::string kPayment = kRoot + "/FatturaElettronicaBody/DatiPagamento";

// Returns the model's own entry, so a test can fill in more fields before writing and see
// afterwards what the writer changed in it. Id and name are left for the test to set or to leave
// out.
TvxEINVOICELineItem& add_line(TvxEINVOICEDocument& d, double quantity, double total) {
  d.addLineItems(1);
  auto& line = *vx::entry_at<TvxEINVOICELineItem>(d.lineItems, d.lineItems.Count() - 1);
  line.quantity = quantity;
  line.lineTotalAmount = total;
  return line;
}

// Takes rate, basis and amount in reading order, while addTax wants the amount first and the rate
// last. The "S" passed here isn't written as Natura: a zero-rated entry made this way still gets
// N3 unless the test sets mwskz.
TvxEINVOICETax& add_tax(TvxEINVOICEDocument& d, double percent, double basis, double amount) {
  d.addTax(amount, u"S", u"VAT", basis, percent);
  return *vx::entry_at<TvxEINVOICETax>(d.tax, d.tax.Count() - 1);
}

TEST(FatturaPAWriter, SkeletonAndTransmissionRecipient) {
  TvxEINVOICEDocument empty;
  TvxFatturaPADocumentMarshaller marshaller(&empty);
  std::unique_ptr<TStringList> lines(marshaller.GetMainDocumentText());
  // The skeleton is compared by line count and line index, so adding or removing one of its lines
  // means adapting the numbers here. The blank at the end of the DatiPagamento line is part of the
  // expected text.
  ASSERT_EQ(lines->Count(), 19);
  EXPECT_EQ(lines->Strings(15), u"    <DatiPagamento> ");
  EXPECT_NE(lines->Strings(1).find(u"versione=\"FPA12\""), std::u16string::npos);

  // A recipient code of seven characters gives FPR12 and one of six gives FPA12. The code is
  // trimmed before it is measured: " ABC123 " counts as six. An Italian buyer without a code gets
  // seven zeros, and a foreign VAT number gives XXXXXXX even if a code is set.
  struct Case {
    std::u16string vat, country, recipient;
    std::string format, code, version;
  } cases[] = {
      {u"", u"IT", u"", "FPR12", "0000000", "FPR12"},
      {u"", u"IT", u" ABC123 ", "FPA12", "ABC123", "FPA12"},
      {u"", u"it", u"ABCDEFG", "FPR12", "ABCDEFG", "FPR12"},
      {u"DE123456789", u"IT", u"ABC123", "FPR12", "XXXXXXX", "FPR12"},
      {u"01234567890", u"IT", u"ABC123", "FPA12", "ABC123", "FPA12"},
  };
  for (const Case& c : cases) {
    TvxEINVOICEDocument d;
    d.buyer->salesTaxId = c.vat;
    d.buyer->countryId = c.country;
    d.buyer->RecipientID = c.recipient;
    // The first two letters become IdPaese and the rest IdCodice.
    d.transmitterId = u"IT01234567890";
    d.progresiveId = u"00001";
    FatturaXPath x(write_fattura(d));
    SCOPED_TRACE(vx::utf16_to_utf8(c.vat + u"/" + c.recipient));
    EXPECT_EQ(x.text(kTrans + "/FormatoTrasmissione"), c.format);
    EXPECT_EQ(x.text(kTrans + "/CodiceDestinatario"), c.code);
    // The versione attribute of the root has to agree with FormatoTrasmissione; the rows expect
    // the same value for both.
    EXPECT_EQ(x.text(kRoot + "/@versione"), c.version);
    EXPECT_EQ(x.children(kTrans), "IdTrasmittente ProgressivoInvio FormatoTrasmissione CodiceDestinatario");
    EXPECT_EQ(x.text(kTrans + "/IdTrasmittente/IdPaese"), "IT");
    EXPECT_EQ(x.text(kTrans + "/IdTrasmittente/IdCodice"), "01234567890");
  }
}

TEST(FatturaPAWriter, PartiesAndVatNumbers) {
  // The rows cover the buyer. A number without prefix takes the country of the address, and a
  // leading "IT" is split off, so "ITABC123" gives IT and ABC123. With neither VAT number nor tax
  // code the number is filled with nines; with a tax code alone IdFiscaleIVA is left out, and the
  // queries for its children return empty text.
  struct Case {
    std::u16string vat, tax_code, country;
    std::string children, paese, codice;
  } cases[] = {
      {u"", u"", u"IT", "IdFiscaleIVA Anagrafica", "IT", "99999999999"},
      {u"01234567890", u"", u"IT", "IdFiscaleIVA Anagrafica", "IT", "01234567890"},
      {u"ITABC123", u"RSSMRA", u"IT", "IdFiscaleIVA CodiceFiscale Anagrafica", "IT", "ABC123"},
      {u"", u"RSSMRA", u"IT", "CodiceFiscale Anagrafica", "", ""},
  };
  for (const Case& c : cases) {
    TvxEINVOICEDocument d;
    d.buyer->salesTaxId = c.vat;
    d.buyer->taxId = c.tax_code;
    d.buyer->countryId = c.country;
    d.buyer->name = u"Buyer";
    FatturaXPath x(write_fattura(d));
    SCOPED_TRACE(vx::utf16_to_utf8(c.vat + u"/" + c.tax_code));
    EXPECT_EQ(x.children(kCessionario + "/DatiAnagrafici"), c.children);
    EXPECT_EQ(x.text(kCessionario + "/DatiAnagrafici/IdFiscaleIVA/IdPaese"), c.paese);
    EXPECT_EQ(x.text(kCessionario + "/DatiAnagrafici/IdFiscaleIVA/IdCodice"), c.codice);
  }
  TvxEINVOICEDocument d;
  // The seller is treated differently from the buyer: with only a tax code it still gets
  // IdFiscaleIVA, left empty, and no CodiceFiscale.
  d.seller->taxId = u"RSSMRA";
  // Four digits don't make an Italian postcode, so 00000 is expected in its place, while the
  // buyer's five digits are kept.
  d.seller->postcode = u"1234";
  d.seller->name = u"Seller";
  d.seller->lineOne = u"Via Roma 5";
  d.seller->emailAddress = u"s@x.it";
  d.buyer->postcode = u"10100";
  FatturaXPath x(write_fattura(d));
  EXPECT_EQ(x.children(kCedente + "/DatiAnagrafici"), "IdFiscaleIVA Anagrafica RegimeFiscale");
  // The children check above proves that the element exists; this one proves that it has no
  // content.
  EXPECT_EQ(x.count(kCedente + "/DatiAnagrafici/IdFiscaleIVA/*"), 0);
  EXPECT_EQ(x.text(kCedente + "/Sede/CAP"), "00000");
  EXPECT_EQ(x.text(kCedente + "/Sede/Indirizzo"), "Via Roma 5");
  EXPECT_EQ(x.text(kCedente + "/Contatti/Email"), "s@x.it");
  EXPECT_EQ(x.text(kCessionario + "/Sede/CAP"), "10100");
  EXPECT_EQ(x.text(kCedente + "/DatiAnagrafici/Anagrafica/Denominazione"), "Seller");
}

TEST(FatturaPAWriter, LinesPricesNatureAndTaxes) {
  TvxEINVOICEDocument d;
  auto& first = add_line(d, 2, 10);
  // Deliberately at odds with the total: the expected 5.0000000 is 10 / 2, which shows that
  // singlePrice is ignored once there is a quantity.
  first.singlePrice = 99;
  first.id = u"L1";
  first.name = u"Thing";
  first.globalArticleId = u"G";
  first.sellerArticleId = u"S";
  // Quantity 0 rules out the division by quantity, so the price comes from 120 / 100. Id and name
  // stay unset to bring out the generated number and the substitute description.
  auto& second = add_line(d, 0, 0);
  second.singlePrice = 120;
  second.priceBasisQuantity = 100;
  second.tradeTax = 22;
  second.addTradeAllowanceCharge(1, -1, 2.5, 3, u"EUR", u"discount");
  // The document's only tax entry has rate 0 and the code N2.2. The first line, also at 0,
  // inherits the code; the second, at 22, must not.
  add_tax(d, 0, 10, 0).mwskz = u"N2.2";
  d.taxExemption->ExemptionType = u"ESENZ";
  d.taxExemption->ExemptionDate = EncodeDate(2020, 2, 3);
  FatturaXPath x(write_fattura(d));
  // Compares the full sequence of children, since the schema prescribes their order.
  // CodiceArticolo appears twice, once for each article id.
  EXPECT_EQ(x.children(kLine + "[1]"),
            "NumeroLinea CodiceArticolo CodiceArticolo Descrizione Quantita PrezzoUnitario PrezzoTotale AliquotaIVA "
            "Natura AltriDatiGestionali");
  EXPECT_EQ(x.text(kLine + "[1]/PrezzoUnitario"), "5.0000000");
  EXPECT_EQ(x.text(kLine + "[1]/CodiceArticolo[1]/CodiceTipo"), "EAN");
  EXPECT_EQ(x.text(kLine + "[1]/CodiceArticolo[2]/CodiceValore"), "S");
  EXPECT_EQ(x.text(kLine + "[1]/Quantita"), "2.0000");
  EXPECT_EQ(x.text(kLine + "[1]/Natura"), "N2.2");
  EXPECT_EQ(x.text(kLine + "[1]/AltriDatiGestionali/TipoDato"), "ESENZ");
  EXPECT_EQ(x.text(kLine + "[1]/AltriDatiGestionali/RiferimentoData"), "2020-02-03");
  EXPECT_EQ(x.text(kLine + "[2]/NumeroLinea"), "2");
  EXPECT_EQ(second.id, u"2");  // the model keeps the written id
  EXPECT_EQ(x.text(kLine + "[2]/Descrizione"), "Non disponibile");
  EXPECT_EQ(x.text(kLine + "[2]/PrezzoUnitario"), "1.2000000");
  EXPECT_EQ(x.text(kLine + "[2]/ScontoMaggiorazione/Tipo"), "SC");
  EXPECT_EQ(x.text(kLine + "[2]/ScontoMaggiorazione/Percentuale"), "2.50");
  EXPECT_EQ(x.text(kLine + "[2]/ScontoMaggiorazione/Importo"), "3.0000");
  EXPECT_EQ(x.count(kLine + "[2]/Natura"), 0);
  EXPECT_EQ(x.text(kSummary + "/Natura"), "N2.2");

  TvxEINVOICEDocument single;
  // A rate of -1 on the only tax is written as 0.00, and as the entry has no code, Natura falls
  // back to N3.
  add_tax(single, -1, 100, 0);
  FatturaXPath y(write_fattura(single));
  EXPECT_EQ(y.text(kSummary + "/AliquotaIVA"), "0.00");
  EXPECT_EQ(y.text(kSummary + "/Natura"), "N3");
  EXPECT_EQ(y.children(kSummary), "AliquotaIVA Natura ImponibileImporto Imposta");
}

TEST(FatturaPAWriter, OrdersAndDeliveryNotesFromLines) {
  TvxEINVOICEDocument d;
  for (int i = 1; i <= 3; ++i) {
    auto& line = add_line(d, 1, 1);
    line.id = vx::utf8_to_utf16(std::to_string(i));
    line.orderId = u"PO-123456789012345678901";  // cut to 20 characters
    line.orderPos = vx::utf8_to_utf16(std::to_string(10 * i));
    line.orderDate = EncodeDate(2024, 5, 6);
    // The third line has no delivery note, so three order references stand against two notes.
    if (i < 3) {
      line.deliveryNoteNumber = u"DDT1";
      line.deliveryNoteDate = EncodeDate(2024, 5, 7);
    }
  }
  // Added after the lines but before writing, so this order has index 0 and the one derived from
  // the lines follows at index 1.
  d.addOrder(u"", 0);  // no id: nothing under the strict strategy
  FatturaXPath x(write_fattura(d));
  ASSERT_EQ(d.orders.Count(), 2);
  auto* order = vx::entry_at<TvxEINVOICEOrder>(d.orders, 1);
  EXPECT_EQ(order->id, u"PO-12345678901234567");
  EXPECT_EQ(order->LineOrderPosRef.Count(), 3);
  // Three elements come from one order, one for each line; the order without id adds none.
  EXPECT_EQ(x.count(kGeneral + "/DatiOrdineAcquisto"), 3);
  EXPECT_EQ(x.children(kGeneral + "/DatiOrdineAcquisto[3]"), "RiferimentoNumeroLinea IdDocumento Data NumItem");
  EXPECT_EQ(x.text(kGeneral + "/DatiOrdineAcquisto[3]/NumItem"), "30");
  EXPECT_EQ(x.text(kGeneral + "/DatiOrdineAcquisto[3]/Data"), "2024-05-06");
  EXPECT_EQ(d.deliveryNotes.Count(), 2);
  EXPECT_EQ(x.count(kGeneral + "/DatiDDT"), 2);
  EXPECT_EQ(x.children(kGeneral + "/DatiDDT[2]"), "NumeroDDT DataDDT RiferimentoNumeroLinea");
  EXPECT_EQ(x.text(kGeneral + "/DatiDDT[2]/RiferimentoNumeroLinea"), "2");

  // the dummy strategy writes "0" for the missing id
  TvxEINVOICEDocument dummy;
  // Without line items neither entry has line references, so this also covers the branches that
  // write an order or a note just once.
  dummy.addOrder(u"", 0);
  dummy.addDeliveryNote(u"", 0);
  // The strategy has to be set explicitly here; the document above was written with the default,
  // which is the strict one.
  FatturaXPath y(write_fattura(dummy, [](auto& m) { m.SetDateIdStrategy(DummyWhenEmpty); }));
  EXPECT_EQ(y.text(kGeneral + "/DatiOrdineAcquisto/IdDocumento"), "0");
  EXPECT_EQ(y.text(kGeneral + "/DatiDDT/NumeroDDT"), "0");
  EXPECT_EQ(y.text(kGeneral + "/DatiDDT/DataDDT"), "1899-12-30");
}

TEST(FatturaPAWriter, PaymentBanksStampAndNumbers) {
  // The format settings belong to the whole process. The saver must be created before they are
  // changed, so that later tests get the old ones back.
  vx::test::ProcessSettingsSaver saver;
  // German settings use a decimal comma, and the time separator is changed to a dot as well. The
  // expected 1234.50 and 10:30:00 show that the XML doesn't follow the regional settings.
  TFormatSettings regional = TFormatSettings::FromLocaleName(u"de-DE");
  regional.TimeSeparator = u'.';
  SetDefaultFormatSettings(regional);
  TvxEINVOICEDocument d;
  d.monetarySum->grandTotalAmount = 1234.5;
  d.accountingDate = EncodeDate(2024, 1, 2);
  d.documentId = u"7";
  d.addSellerBank(u"BICXXX", u"01234", u"IT60X", u"Banca", u"");
  // Only the IBAN is set, so the second payment entry must leave out institute, ABI and BIC
  // instead of writing them empty.
  d.addSellerBank(u"", u"", u"IT61Y", u"", u"");
  d.addDelivery(EncodeDateTime(2024, 1, 3, 10, 30, 0, 0));
  add_tax(d, 22, 100, 22).taxStamp = true;
  FatturaXPath x(write_fattura(d));
  EXPECT_EQ(x.text(kDoc + "/ImportoTotaleDocumento"), "1234.50");
  // DatiBollo has to stand between Numero and ImportoTotaleDocumento, although it is inserted
  // after the header was written.
  EXPECT_EQ(x.children(kDoc), "TipoDocumento Divisa Data Numero DatiBollo ImportoTotaleDocumento");
  EXPECT_EQ(x.text(kDoc + "/DatiBollo/BolloVirtuale"), "SI");
  EXPECT_EQ(x.text(kDoc + "/DatiBollo/ImportoBollo"), "2.00");
  EXPECT_EQ(x.text(kGeneral + "/DatiTrasporto/DataOraConsegna"), "2024-01-03T10:30:00");
  EXPECT_EQ(x.text(kPayment + "/CondizioniPagamento"), "TP02");
  EXPECT_EQ(x.count(kPayment + "/DettaglioPagamento"), 2);
  EXPECT_EQ(x.children(kPayment + "/DettaglioPagamento[1]"),
            "ModalitaPagamento ImportoPagamento IstitutoFinanziario IBAN ABI BIC");
  EXPECT_EQ(x.children(kPayment + "/DettaglioPagamento[2]"), "ModalitaPagamento ImportoPagamento IBAN");
  EXPECT_EQ(x.text(kPayment + "/DettaglioPagamento[2]/ModalitaPagamento"), "MP05");
  EXPECT_EQ(x.text(kPayment + "/DettaglioPagamento[2]/ImportoPagamento"), "1234.50");

  // Without date and number, DatiBollo moves up to follow Divisa directly. With no bank in the
  // model there is no ModalitaPagamento either.
  TvxEINVOICEDocument bare;
  add_tax(bare, 22, 100, 22).taxStamp = true;
  FatturaXPath y(write_fattura(bare));
  EXPECT_EQ(y.children(kDoc), "TipoDocumento Divisa DatiBollo ImportoTotaleDocumento");
  EXPECT_EQ(y.count(kPayment + "/DettaglioPagamento/ModalitaPagamento"), 0);
}

TEST(FatturaPAWriter, LongDescriptionIsCutIntoCausaleParts) {
  // Causale holds at most 200 characters. A word of 250 has no blank to break at, so it is cut
  // hard into 200 and 50.
  const std::u16string word(250, u'a');
  // 213 characters in all: 150, a blank, 60, a blank and 1. The break falls on the first blank,
  // which is dropped, leaving 150 and 60 + 1 + 1 = 62.
  const std::u16string words = std::u16string(150, u'b') + u" " + std::u16string(60, u'c') + u" d";
  struct Case {
    std::u16string description;
    std::vector<size_t> lengths;
  } cases[] = {
      {word, {200, 50}},
      {words, {150, 62}},
      {std::u16string(200, u'e'), {200}},
  };
  for (const Case& c : cases) {
    TvxEINVOICEDocument d;
    d.description = c.description;
    FatturaXPath x(write_fattura(d));
    ASSERT_EQ(x.count(kDoc + "/Causale"), static_cast<int>(c.lengths.size()));
    // XPath counts from 1, hence i + 1.
    for (size_t i = 0; i < c.lengths.size(); ++i)
      EXPECT_EQ(x.text("string-length(" + kDoc + "/Causale[" + std::to_string(i + 1) + "])"),
                std::to_string(c.lengths[i]));
  }
}

// A model with everything the writer writes.
void complete_model(TvxEINVOICEDocument& d) {
  d.transmitterId = u"IT01234567890";
  d.progresiveId = u"00001";
  d.accountingDate = EncodeDate(2024, 1, 2);
  d.documentId = u"INV-1";
  // 271 characters, more than one Causale can hold, so the split is validated against the schema
  // as well.
  d.description = std::u16string(150, u'x') + u" " + std::u16string(120, u'y');
  // Agrees with the figures below: lines of 100 and 2 give the basis 102, 22 percent of it is
  // 22.44, and together they make 124.44.
  d.monetarySum->grandTotalAmount = 124.44;
  d.seller->name = u"Venditore Srl";
  d.seller->salesTaxId = u"IT01234567890";
  d.seller->taxId = u"01234567890";
  d.seller->lineOne = u"Via Roma 1";
  d.seller->postcode = u"00100";
  d.seller->city = u"Roma";
  d.seller->countryId = u"IT";
  d.seller->emailAddress = u"info@venditore.it";
  d.buyer->name = u"Compratore Spa";
  d.buyer->salesTaxId = u"IT09876543210";
  d.buyer->lineOne = u"Via Po 2";
  d.buyer->postcode = u"10100";
  d.buyer->city = u"Torino";
  d.buyer->countryId = u"IT";
  d.buyer->RecipientID = u"ABCDEFG";
  auto& first = add_line(d, 2, 100);
  first.id = u"1";
  first.name = u"Articolo";
  first.tradeTax = 22;
  first.orderId = u"PO1";
  first.orderPos = u"10";
  first.deliveryNoteNumber = u"DDT1";
  first.deliveryNoteDate = EncodeDate(2024, 1, 1);
  first.addTradeAllowanceCharge(1, -1, 2.5, 2.5, u"EUR", u"sconto");
  auto& second = add_line(d, 1, 2);
  second.id = u"2";
  second.name = u"Servizio";
  second.tradeTax = 22;
  // Same order as the first line but without a position, so the model covers DatiOrdineAcquisto
  // both with and without NumItem.
  second.orderId = u"PO1";
  d.addSellerBank(u"BCITITMM", u"03069", u"IT60X0542811101000000123456", u"Banca", u"");
  d.addSellerBank(u"", u"", u"IT61Y0542811101000000654321", u"", u"");
  add_tax(d, 22, 102, 22.44).taxStamp = true;
  d.addDelivery(EncodeDateTime(2024, 1, 3, 10, 30, 0, 0));
}

TEST(FatturaPAWriter, CompleteModelIsSchemaValid) {
  TvxEINVOICEDocument d;
  complete_model(d);
  // Reports each schema message as a failure of its own, so one run shows them all.
  for (const std::string& message : vx::test::validate_against_xsd(write_fattura(d), vx::test::kFatturaSchema))
    ADD_FAILURE() << message;
}

// Rules of the writer that the FatturaPA 1.2.1 schema rejects, kept as
// they are because the model lacks the data the schema wants or the rule
// is the writer's own; each variant of the complete model gives exactly
// the one message named.
TEST(FatturaPAWriter, RulesTheSchemaRejects) {
  struct Case {
    const char* rule;
    std::function<void(TvxEINVOICEDocument&)> change;
    std::string message;
  } cases[] = {
      // WriteHeaderInformation step 1: IdTrasmittente stays empty without transmitterId
      {"no transmitter", [](auto& d) { d.transmitterId.clear(); },
       "Element 'IdTrasmittente': Missing child element(s)"},
      // WriteHeaderInformation step 6: Data and Numero only when accountingDate and the number are set
      {"no date and number",
       [](auto& d) {
         // Without Data and Numero the duty lands right after Divisa, where the schema still waits
         // for Data.
         d.accountingDate = 0;
         d.documentId.clear();
       },
       "Element 'DatiBollo': This element is not expected. Expected is ( Data )"},
      // WriteHeaderInformation step 7 runs before the orders are written
      {"incoming invoice with orders",
       [](auto& d) {
         d.IsIncommingInvoice = true;
         d.SequentialId = u"S-1";
       },
       "Element 'DatiOrdineAcquisto': This element is not expected"},
      // WriteBuyerInformation step 6: the buyer's Contatti, which the schema's buyer lacks
      {"buyer e-mail", [](auto& d) { d.buyer->emailAddress = u"b@x.it"; },
       "Element 'Contatti': This element is not expected"},
      // WriteDeliveryInformations: one DatiTrasporto per delivery
      {"two deliveries", [](auto& d) { d.addDelivery(EncodeDate(2024, 1, 4)); },
       "Element 'DatiTrasporto': This element is not expected"},
  };
  // Each case starts from a fresh complete model, which is valid by itself, so the message can
  // only come from the one change.
  for (const Case& c : cases) {
    TvxEINVOICEDocument d;
    complete_model(d);
    c.change(d);
    const std::vector<std::string> messages =
        vx::test::validate_against_xsd(write_fattura(d), vx::test::kFatturaSchema);
    // Being an ASSERT, it ends the test before messages[0] is read from an empty list. The exact
    // count also shows that the change breaks nothing else.
    ASSERT_EQ(messages.size(), 1u) << c.rule;
    EXPECT_NE(messages[0].find(c.message), std::string::npos) << c.rule << ": " << messages[0];
  }
}

TEST(FatturaPAWriter, TracesOnlyInDebug) {
  vx::test::DevLogRecorder log;
  TvxEINVOICEDocument d;
  // Needed for the strict trace expected below, which is produced only for an order without id.
  d.addOrder(u"", 0);
  add_tax(d, 22, 100, 22).taxStamp = true;
  // The log is attached but debug stays off, which shows that attaching a log alone doesn't switch
  // tracing on.
  write_fattura(d, [&](auto& m) { m.SetDevLog(log.log()); });
  EXPECT_TRUE(log.lines().empty());
  write_fattura(d, [&](auto& m) {
    m.SetDevLog(log.log());
    m.SetDebug(true);
  });
  // Checks only that the lines occur, not their order or number, so further trace output doesn't
  // break the test. The texts must match the writer's spelling to the letter, including trailing
  // blanks.
  for (const char16_t* line : {u"Starting convert document to xml in FatturaPA format.",
                               u"WriteHeaderInformation starts on Node "
                               u"ns0:FatturaElettronica",
                               u"DateIdStrategy is strict and OrderId is empty so all data will be ignored",
                               u"TaxRate: 22, BasisAmount: "
                               u"100, TaxAmount: 22",
                               u"WriteStamp is: -1", u"WriteStamp Parrent is not nil ", u"Tax written..."})
    EXPECT_TRUE(log.has_line(line)) << vx::utf16_to_utf8(line);
}

}  // namespace
