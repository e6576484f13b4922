/*
 * Feeds small FatturaPA documents to TvxFatturaPADocumentMarshaller and checks the model that
 * comes out. fattura_body and fattura_document wrap XML fragments into a full invoice, and
 * read_fattura loads it, runs XmlToDocument and returns the model together with its result code.
 * Most checks go through that pipeline; detection is called at class level on real files, and line
 * reading is also called directly on a model prepared by the test. Every read builds its own
 * model, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "einvoice/cii_test_util.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/fatturapa_test_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_test_util.h"
#include "platform/files/file_io.h"
#include "platform/text/text_convert.h"
#include "testing/temp_dir_test_util.h"

namespace {

using vx::test::fattura_body;
using vx::test::fattura_document;
using vx::test::read_fattura;

using vx::test::line;

TEST(FatturaPAReader, DetectionRootAndDates) {
  vx::test::TempDir dir;
  // The prefix here is ns0 while fattura_document uses p, so detection must not depend on one
  // particular prefix.
  const std::string ns0 =
      "<ns0:FatturaElettronica xmlns:ns0=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\"/>";
  // The first two cases hold the same XML and differ only in file name: the extension decides, and
  // .XML in capitals counts. The simplified root fails although its name starts with
  // FatturaElettronica, and XML that does not parse gives false instead of an exception.
  struct Case {
    std::string name, xml;
    bool expected;
  } cases[] = {
      {"invoice.XML", ns0, true},
      {"invoice.txt", ns0, false},
      {"simple.xml", fattura_document("", "", "p:FatturaElettronicaSemplificata"), false},
      {"broken.xml", "<FatturaElettronica", false},
  };
  for (const Case& c : cases) {
    // The files stay in the temporary directory until the test ends; broken.xml is opened again
    // below with a log attached.
    ASSERT_TRUE(vx::replace_file(dir / c.name, c.xml, {}).ok());
    EXPECT_EQ(TvxFatturaPADocumentMarshaller::IsOwnDocumentType(vx::utf8_to_utf16(dir / c.name), nullptr), c.expected)
        << c.name;
  }
  // XmlToDocument refuses the foreign root by itself, without the detection step. Its code 4
  // differs from the 5 that a bad header date gives at the end of this test.
  EXPECT_EQ(read_fattura(fattura_document("", "", "p:FatturaElettronicaSemplificata"))->result, 4);

  vx::test::DevLogRecorder log;  // the class-level test traces whatever Debug says
  EXPECT_FALSE(TvxFatturaPADocumentMarshaller::IsOwnDocumentType(vx::utf8_to_utf16(dir / "broken.xml"), log.log()));
  EXPECT_TRUE(log.has_line(u"Fattura PA tests its accountability"));
  EXPECT_TRUE(log.has_line(u"Wrong document format"));
  TvxEINVOICEDocument document;
  // Creating the marshaller through its class info also stamps documentType and xmlType on the
  // model, as checked below. The model is declared first so that it outlives the marshaller
  // pointing to it.
  std::unique_ptr<TvxEINVOICEMarshaller> made(TvxFatturaPADocumentMarshaller::ClassInfo().Create(&document));
  EXPECT_EQ(made->GetMainNodeName(), u"p:FatturaElettronica");
  EXPECT_EQ(document.documentType, FatturaPA);
  EXPECT_EQ(document.xmlType, FatturaPA_v1x);
  EXPECT_EQ(made->DateIdStrategy(), DateIDStrictly);
  EXPECT_TRUE(made->DissolvePriceUnit());
  // The root name is compared without its prefix and without regard to case.
  EXPECT_TRUE(made->TestMainNodeName(u"FATTURAELETTRONICA"));
  // The milliseconds and the +02:00 offset are dropped, not applied: 16:46:12 stays 16:46:12.
  EXPECT_EQ(made->ConvertDocumentStringToDateTime(u"2017-01-10T16:46:12.000+02:00", u"ISO 8601:2004_HH:MM:SS"),
            EncodeDateTime(2017, 1, 10, 16, 46, 12, 0));
  EXPECT_EQ(made->ConvertDocumentStringToDateTime(u"2017-01-10", u"ISO 8601:2004"), EncodeDate(2017, 1, 10));
  // An empty format still reads an ISO date but cuts off the time, so 09:00:00 becomes midnight.
  EXPECT_EQ(made->ConvertDocumentStringToDateTime(u"2017-01-10T09:00:00", u""), EncodeDate(2017, 1, 10));
  // Two kinds of failure are kept apart: an unsupported format yields 0, while a supported format
  // with an impossible day such as 30 February throws EConvertError.
  EXPECT_EQ(made->ConvertDocumentStringToDateTime(u"2017-01-10", u"dd.mm.yyyy"), 0);
  EXPECT_THROW(made->ConvertDocumentStringToDateTime(u"2017-02-30", u"ISO 8601:2004"), EConvertError);
  // a header date that does not convert ends the read
  EXPECT_EQ(
      read_fattura(
          fattura_document("", fattura_body("<DatiGeneraliDocumento><Data>2017-13-01</Data></DatiGeneraliDocumento>")))
          ->result,
      5);
}

TEST(FatturaPAReader, HeaderAndParties) {
  // The values compete on purpose: the transmitter and the seller both have an Email, the buyer
  // has an empty Denominazione next to a Cognome, and the buyer's IdFiscaleIVA lacks IdPaese.
  const std::string header =
      "<DatiTrasmissione><ContattiTrasmittente><Email>t@x.it</Email></ContattiTrasmittente></DatiTrasmissione>"
      "<CedentePrestatore><DatiAnagrafici><IdFiscaleIVA><IdPaese>DE</IdPaese><IdCodice>123456789</IdCodice>"
      "</IdFiscaleIVA><CodiceFiscale>CF1</CodiceFiscale><Anagrafica><Cognome> Rossi </Cognome><Nome> Mario </Nome>"
      "<CodEORI>E1</CodEORI></Anagrafica></DatiAnagrafici><Sede><Indirizzo>Via Roma</Indirizzo><NumeroCivico>5"
      "</NumeroCivico><CAP>00100</CAP><Comune>Roma</Comune><Nazione>IT</Nazione></Sede><IscrizioneREA><NumeroREA>"
      "REA1</NumeroREA></IscrizioneREA><Contatti><Email>own@x.it</Email></Contatti></CedentePrestatore>"
      "<CessionarioCommittente><DatiAnagrafici><IdFiscaleIVA><IdCodice>01234567890</IdCodice></IdFiscaleIVA>"
      "<Anagrafica><Denominazione></Denominazione><Cognome>Rossi</Cognome></Anagrafica></DatiAnagrafici><Sede>"
      "<Indirizzo>Via Po</Indirizzo><CAP>10100</CAP></Sede><Contatti><Email>b@x.it</Email></Contatti>"
      "</CessionarioCommittente>";
  // Causale parts are trimmed and joined with a blank only while they follow each other directly.
  // Art73 interrupts the run, so D is left out and the result is "A B C".
  auto read = read_fattura(fattura_document(
      header, fattura_body("<DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Divisa>CHF</Divisa><Data>"
                           "2017-01-18</Data><Numero> 123 </Numero><Causale> A </Causale><Causale>B</Causale>"
                           "<Causale>C</Causale><Art73>x</Art73><Causale>D</Causale></DatiGeneraliDocumento>")));
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& d = read->document;
  EXPECT_EQ(d.documentId, u"123");
  EXPECT_EQ(d.name, u"TD01");
  EXPECT_EQ(d.issueDate, EncodeDate(2017, 1, 18));
  EXPECT_EQ(d.description, u"A B C");
  // The input has no DatiPagamento, so this reference does not come from a payment block.
  EXPECT_EQ(d.payment->paymentReference, u"1");
  EXPECT_EQ(d.payment->invoiceCurrencyCode, u"CHF");
  const TvxEINVOICESeller& s = *d.seller;
  // Without a Denominazione the name is Cognome, a blank, then Nome, each trimmed first.
  EXPECT_EQ(s.name, u"Rossi Mario");
  EXPECT_EQ(s.salesTaxId, u"DE123456789");
  EXPECT_EQ(s.taxId, u"CF1");
  EXPECT_EQ(s.buyerRef, u"E1");
  EXPECT_EQ(s.id, u"REA1");
  EXPECT_EQ(s.emailAddress, u"t@x.it");  // the transmitter's contact
  // NumeroCivico is joined to the street with a blank; the buyer's address below has none and gets
  // no trailing blank.
  EXPECT_EQ(s.lineOne, u"Via Roma 5");
  EXPECT_EQ(s.postcode, u"00100");
  EXPECT_EQ(s.city, u"Roma");
  EXPECT_EQ(s.countryId, u"IT");
  const TvxEINVOICEBuyer& b = *d.buyer;
  // An empty Denominazione counts as missing, so the surname is used, again without a trailing
  // blank.
  EXPECT_EQ(b.name, u"Rossi");
  // The country falls back to IT when IdPaese is missing. It cannot come from the address, since
  // the buyer's Sede has no Nazione.
  EXPECT_EQ(b.salesTaxId, u"IT01234567890");
  EXPECT_EQ(b.emailAddress, u"b@x.it");
  EXPECT_EQ(b.lineOne, u"Via Po");
  EXPECT_EQ(read_fattura(fattura_document("", fattura_body("<DatiGeneraliDocumento/>")))->document.description, u"");
}

TEST(FatturaPAReader, OrdersDeliveryNotesAndLineReferences) {
  // PO1 appears twice, once with padding around the id, to force a merge. The other two orders
  // have an impossible date and a blank id, and neither may reach the model.
  const std::string general =
      "<DatiGeneraliDocumento><Numero>1</Numero></DatiGeneraliDocumento>"
      "<DatiOrdineAcquisto><RiferimentoNumeroLinea>1</RiferimentoNumeroLinea><RiferimentoNumeroLinea>2"
      "</RiferimentoNumeroLinea><IdDocumento> PO1 </IdDocumento><Data>2017-01-02</Data><NumItem>10</NumItem>"
      "</DatiOrdineAcquisto><DatiOrdineAcquisto><RiferimentoNumeroLinea>3</RiferimentoNumeroLinea><IdDocumento>PO1"
      "</IdDocumento><Data>2018-05-05</Data></DatiOrdineAcquisto>"
      "<DatiOrdineAcquisto><IdDocumento>BAD</IdDocumento><Data>2017-02-30</Data></DatiOrdineAcquisto>"
      "<DatiOrdineAcquisto><IdDocumento> </IdDocumento></DatiOrdineAcquisto>"
      "<DatiDDT><NumeroDDT>D1</NumeroDDT><DataDDT>2017-01-03</DataDDT><RiferimentoNumeroLinea>2"
      "</RiferimentoNumeroLinea></DatiDDT><DatiDDT/>"
      "<DatiTrasporto><DataOraConsegna/><DataInizioTrasporto>2017-01-04</DataInizioTrasporto></DatiTrasporto>";
  const std::string lines =
      "<DettaglioLinee><NumeroLinea>1</NumeroLinea><CodiceArticolo><CodiceTipo>CREDITOR</CodiceTipo><CodiceValore>"
      "S1</CodiceValore></CodiceArticolo><CodiceArticolo><CodiceTipo>ean</CodiceTipo><CodiceValore>G1</CodiceValore>"
      "</CodiceArticolo><Descrizione>x</Descrizione><PrezzoUnitario>5</PrezzoUnitario><PrezzoTotale>5</PrezzoTotale>"
      "<AliquotaIVA></AliquotaIVA><Natura>N2.2</Natura></DettaglioLinee>"
      "<DettaglioLinee><NumeroLinea>2</NumeroLinea><CodiceArticolo><CodiceTipo>EAN</CodiceTipo><CodiceValore>G2"
      "</CodiceValore></CodiceArticolo><CodiceArticolo><CodiceTipo>SKU</CodiceTipo><CodiceValore>S2</CodiceValore>"
      "</CodiceArticolo><Quantita>2</Quantita><UnitaMisura> PZ </UnitaMisura><PrezzoTotale>-9</PrezzoTotale>"
      "<ScontoMaggiorazione><Tipo>SC</Tipo><Percentuale>10</Percentuale><Importo>1</Importo></ScontoMaggiorazione>"
      "<ScontoMaggiorazione><Tipo>MG</Tipo><Importo>2</Importo></ScontoMaggiorazione></DettaglioLinee>"
      "<DettaglioLinee><NumeroLinea>3</NumeroLinea><DataFinePeriodo>2017-99-01</DataFinePeriodo></DettaglioLinee>"
      "<p:DettaglioLinee><NumeroLinea>4</NumeroLinea></p:DettaglioLinee>";
  auto read = read_fattura(fattura_document("", fattura_body(general, lines)));
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& d = read->document;
  ASSERT_EQ(d.orders.Count(), 1);  // merged by id; the bad date left none behind
  auto* order = static_cast<TvxEINVOICEOrder*>(d.orders.Get(u"PO1"));
  ASSERT_NE(order, nullptr);
  // On a merge the first date stands; 2018-05-05 from the second PO1 block is ignored.
  EXPECT_EQ(order->issueDate, EncodeDate(2017, 1, 2));
  EXPECT_EQ(order->LineOrderPosRef.Count(), 3);
  EXPECT_EQ(order->LineOrderPosRef.Get(u"1"), u"10");
  EXPECT_EQ(order->LineOrderPosRef.Get(u"2"), u"10");
  EXPECT_TRUE(order->isReferingTo(u"3"));
  // The empty DatiDDT makes a delivery note too. DatiTrasporto, with an empty DataOraConsegna,
  // makes no delivery although it has a transport start date.
  EXPECT_EQ(d.deliveryNotes.Count(), 2);
  EXPECT_EQ(d.deliveries.Count(), 0);
  // the discarded third line and the prefixed fourth give no lines
  ASSERT_EQ(d.lineItems.Count(), 2);
  TvxEINVOICELineItem& one = line(d, 0);
  EXPECT_EQ(one.globalArticleId, u"G1");
  EXPECT_EQ(one.sellerArticleId, u"S1");
  // The line itself names no order. Its NumeroLinea 1 is found among PO1's references, which
  // supply the id, position 10 and the order's date.
  EXPECT_EQ(one.orderId, u"PO1");
  EXPECT_EQ(one.orderPos, u"10");
  EXPECT_EQ(one.orderDate, EncodeDate(2017, 1, 2));
  EXPECT_EQ(one.tradeTax, -1);
  EXPECT_EQ(one.taxMwskz, u"");
  EXPECT_EQ(one.deliveryNoteNumber, u"");
  TvxEINVOICELineItem& two = line(d, 1);
  EXPECT_EQ(two.globalArticleId, u"G2");
  EXPECT_EQ(two.sellerArticleId, u"S2");
  EXPECT_EQ(two.deliveryNoteNumber, u"D1");
  EXPECT_EQ(two.deliveryNoteDate, EncodeDate(2017, 1, 3));
  EXPECT_EQ(two.unitId, u"PZ");
  EXPECT_EQ(two.quantity, 2);
  EXPECT_EQ(two.tradeTax, 0);
  ASSERT_EQ(two.tradeAllowanceCharge.Count(), 2);
  auto* discount = vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(two.tradeAllowanceCharge, 0);
  // The sign carries the direction: SC, a discount, is -1 and MG, a surcharge, is 1. The Tipo code
  // itself is kept as the description.
  EXPECT_EQ(discount->typeId, -1);
  EXPECT_EQ(discount->calculationPercent, 10);
  EXPECT_EQ(discount->description, u"SC");
  EXPECT_EQ(vx::entry_at<TvxEINVOICEItemTradeAllowanceCharge>(two.tradeAllowanceCharge, 1)->typeId, 1);

  // the line totals sum to -4: the document's line total stays; the third
  // line is dropped
  TvxEINVOICEDocument direct;
  // 77 is a marker that cannot result from the lines (5 - 9 = -4), so an overwritten total would
  // show.
  direct.monetarySum->lineTotalAmount = 77;
  TvxFatturaPADocumentMarshaller marshaller(&direct);
  vx::XmlDocument xml;
  // False does not mean that nothing was read: both good lines are kept, and the full read of the
  // same XML above ended with 0.
  EXPECT_FALSE(marshaller.ReadLineInformations(
      vx::test::parse_einvoice(xml, fattura_document("", fattura_body(general, lines)))));
  EXPECT_EQ(direct.lineItems.Count(), 2);
  EXPECT_EQ(direct.monetarySum->lineTotalAmount, 77);
}

TEST(FatturaPAReader, TaxesBanksAndTotals) {
  // The second summary leaves out Natura and EsigibilitaIVA, which shows what the reader carries
  // over from the first.
  const std::string goods =
      "<DatiRiepilogo><AliquotaIVA>0.00</AliquotaIVA><Natura>N2.2</Natura><ImponibileImporto>100</ImponibileImporto>"
      "<Imposta>0</Imposta><EsigibilitaIVA>S</EsigibilitaIVA></DatiRiepilogo><DatiRiepilogo><AliquotaIVA>22"
      "</AliquotaIVA><ImponibileImporto>50</ImponibileImporto><Imposta>11</Imposta></DatiRiepilogo>";
  const std::string payment =
      "<CondizioniPagamento>TP02</CondizioniPagamento><DettaglioPagamento><ModalitaPagamento>MP05</ModalitaPagamento>"
      "<ImportoPagamento>161</ImportoPagamento></DettaglioPagamento><DettaglioPagamento><IBAN>IT60X</IBAN>"
      "</DettaglioPagamento>";
  // Within this test the name hides the vx::test::line function.
  const std::string line = "<DettaglioLinee><NumeroLinea>9</NumeroLinea></DettaglioLinee>";
  // The second body differs in its order, line count and total, so anything leaking from it would
  // change a checked value.
  auto read = read_fattura(fattura_document(
      "", fattura_body("<DatiGeneraliDocumento/><DatiOrdineAcquisto><IdDocumento>A</IdDocumento></DatiOrdineAcquisto>",
                       line + goods, payment) +
              fattura_body("<DatiGeneraliDocumento><ImportoTotaleDocumento>9</ImportoTotaleDocumento>"
                           "</DatiGeneraliDocumento><DatiOrdineAcquisto><IdDocumento>B</IdDocumento>"
                           "</DatiOrdineAcquisto>",
                           line + line + goods, payment)));
  ASSERT_EQ(read->result, 0);
  TvxEINVOICEDocument& d = read->document;
  EXPECT_EQ(d.lineItems.Count(), 1);  // the first body only
  ASSERT_EQ(d.orders.Count(), 1);
  EXPECT_EQ(d.orders.Strings(0), u"A");
  ASSERT_EQ(d.tax.Count(), 2);
  auto* second = vx::entry_at<TvxEINVOICETax>(d.tax, 1);
  // Taken over from the first summary, as is the category; the rate of 22 is the entry's own.
  EXPECT_EQ(second->typeCode, u"N2.2");
  EXPECT_EQ(second->category, u"S");
  EXPECT_EQ(second->applicablePercent, 22);
  EXPECT_EQ(vx::entry_at<TvxEINVOICETax>(d.tax, 0)->category, u"S");
  // 100 + 50 and 0 + 11 from the first body; counting both bodies would give 300 and 22.
  EXPECT_EQ(d.monetarySum->taxBasisTotalAmount, 150);
  EXPECT_EQ(d.monetarySum->taxTotalAmount, 11);
  // the first body's DatiGeneraliDocumento has no ImportoTotaleDocumento
  EXPECT_EQ(d.monetarySum->grandTotalAmount, 161);
  // One bank entry per DettaglioPagamento: the first has only a payment method, the second only an
  // IBAN and inherits MP05.
  ASSERT_EQ(d.seller->bankDatas.Count(), 2);
  auto* first_bank = vx::entry_at<TvxEINVOICESellerBank>(d.seller->bankDatas, 0);
  EXPECT_EQ(first_bank->proprietaryID, u"MP05");
  EXPECT_EQ(first_bank->ibanID, u"");
  auto* second_bank = vx::entry_at<TvxEINVOICESellerBank>(d.seller->bankDatas, 1);
  EXPECT_EQ(second_bank->ibanID, u"IT60X");
  EXPECT_EQ(second_bank->proprietaryID, u"MP05");

  // An amount alone, without payment method or IBAN, makes no bank entry.
  auto empty = read_fattura(fattura_document(
      "", fattura_body("<DatiGeneraliDocumento/>", "",
                       "<DettaglioPagamento><ImportoPagamento>5</ImportoPagamento></DettaglioPagamento>")));
  EXPECT_EQ(empty->document.seller->bankDatas.Count(), 0);
}

}  // namespace
