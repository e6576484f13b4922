// Reading a CII e-invoice (safe load plus the read pipeline, developer
// trace off) over the vendored public samples, beside a plain pugixml parse
// and a libxml2 xmlReadMemory of the same bytes; and the read of generated
// invoices of 200 and 2,000 lines (the time per line should not grow).
// Likewise the UBL, FatturaPA and ZUGFeRD 1.0 readers over their vendored
// samples, and the FatturaPA read of generated invoices whose lines all
// refer to one order and one delivery note. The heap policy is the
// daemon's.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "einvoice/cii_reader.h"
#include "einvoice/fatturapa_marshaller.h"
#include "einvoice/ubl_reader.h"
#include "einvoice/xml_load.h"
#include "einvoice/zugferd1_marshaller.h"
#include "platform/files/file_io.h"

namespace {

// The .xml files of the folders.
std::vector<std::string> files_of(std::initializer_list<const char*> folders) {
  std::vector<std::string> out;
  for (const char* folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".xml") continue;
      std::string bytes;
      if (vx::read_whole_file(entry.path().string(), bytes).ok()) out.push_back(std::move(bytes));
    }
  return out;
}

const std::vector<std::string>& ubl_samples() {
  static const std::vector<std::string> files = files_of({"testdata/einvoice/ubl", "testdata/einvoice/xrechnung-ubl"});
  return files;
}

const std::vector<std::string>& fatturapa_samples() {
  static const std::vector<std::string> files = files_of({"testdata/einvoice/fatturapa"});
  return files;
}

const std::vector<std::string>& zugferd1_samples() {
  static const std::vector<std::string> files = files_of({"testdata/einvoice/zugferd1"});
  return files;
}

template <class Marshaller>
bool read_with(const std::string& bytes) {
  vx::XmlDocument xml;
  std::string error;
  if (!vx::load_einvoice_xml(xml, bytes, error)) return false;
  TvxEINVOICEDocument document;
  Marshaller marshaller(&document);
  marshaller.SetSaveXMLAttachm(false);
  return marshaller.XmlToDocument(xml) == 0;
}

// Reads every file of files with Marshaller per iteration.
template <class Marshaller>
void read_all(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& bytes : files) benchmark::DoNotOptimize(read_with<Marshaller>(bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void pugixml_all(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& bytes : files) {
      pugi::xml_document document;
      benchmark::DoNotOptimize(document.load_buffer(bytes.data(), bytes.size()));
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void libxml2_all(benchmark::State& state, const std::vector<std::string>& files) {
  for (auto _ : state)
    for (const std::string& bytes : files) {
      xmlDocPtr document =
          xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "invoice.xml", nullptr, XML_PARSE_NONET);
      benchmark::DoNotOptimize(document);
      xmlFreeDoc(document);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

const std::vector<std::string>& samples() {
  static const std::vector<std::string> files = files_of({"testdata/einvoice/cii", "testdata/einvoice/xrechnung"});
  return files;
}

bool read_invoice(const std::string& bytes) { return read_with<TvxCEFACTMashaller>(bytes); }

void BM_CiiRead(benchmark::State& state) { read_all<TvxCEFACTMashaller>(state, samples()); }
BENCHMARK(BM_CiiRead);
void BM_PugixmlParse(benchmark::State& state) { pugixml_all(state, samples()); }
BENCHMARK(BM_PugixmlParse);
void BM_Libxml2Parse(benchmark::State& state) { libxml2_all(state, samples()); }
BENCHMARK(BM_Libxml2Parse);

std::string generated_invoice(int lines) {
  std::string body;
  for (int i = 1; i <= lines; ++i)
    body +=
        "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>" + std::to_string(i) +
        "</ram:LineID></ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct><ram:Name>Article</ram:Name>"
        "</ram:SpecifiedTradeProduct><ram:SpecifiedLineTradeAgreement><ram:BuyerOrderReferencedDocument>"
        "<ram:LineID>1</ram:LineID></ram:BuyerOrderReferencedDocument><ram:NetPriceProductTradePrice>"
        "<ram:ChargeAmount>9.95</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>"
        "<ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"H87\">2</ram:BilledQuantity>"
        "</ram:SpecifiedLineTradeDelivery><ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax>"
        "<ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
        "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>19.9</ram:LineTotalAmount>"
        "</ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>"
        "</ram:IncludedSupplyChainTradeLineItem>";
  return "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
         "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\">"
         "<rsm:ExchangedDocument><ram:ID>G-1</ram:ID><ram:TypeCode>380</ram:TypeCode></rsm:ExchangedDocument>"
         "<rsm:SupplyChainTradeTransaction>" +
         body + "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
}

void BM_CiiReadLines(benchmark::State& state) {
  const std::string bytes = generated_invoice(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(read_invoice(bytes));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CiiReadLines)->Arg(200)->Arg(2000);

void BM_UblRead(benchmark::State& state) { read_all<TvxUBLMashaller>(state, ubl_samples()); }
BENCHMARK(BM_UblRead);
void BM_UblPugixmlParse(benchmark::State& state) { pugixml_all(state, ubl_samples()); }
BENCHMARK(BM_UblPugixmlParse);
void BM_UblLibxml2Parse(benchmark::State& state) { libxml2_all(state, ubl_samples()); }
BENCHMARK(BM_UblLibxml2Parse);

void BM_FatturaPARead(benchmark::State& state) { read_all<TvxFatturaPADocumentMarshaller>(state, fatturapa_samples()); }
BENCHMARK(BM_FatturaPARead);
void BM_FatturaPAPugixmlParse(benchmark::State& state) { pugixml_all(state, fatturapa_samples()); }
BENCHMARK(BM_FatturaPAPugixmlParse);
void BM_FatturaPALibxml2Parse(benchmark::State& state) { libxml2_all(state, fatturapa_samples()); }
BENCHMARK(BM_FatturaPALibxml2Parse);

void BM_Zugferd1Read(benchmark::State& state) { read_all<TvxZUGFerdDocumentMashaller>(state, zugferd1_samples()); }
BENCHMARK(BM_Zugferd1Read);
void BM_Zugferd1PugixmlParse(benchmark::State& state) { pugixml_all(state, zugferd1_samples()); }
BENCHMARK(BM_Zugferd1PugixmlParse);
void BM_Zugferd1Libxml2Parse(benchmark::State& state) { libxml2_all(state, zugferd1_samples()); }
BENCHMARK(BM_Zugferd1Libxml2Parse);

// A FatturaPA invoice of lines that all refer to one order and one
// delivery note.
std::string generated_fatturapa(int lines) {
  std::string order = "<DatiOrdineAcquisto>", note = "<DatiDDT><NumeroDDT>D-1</NumeroDDT><DataDDT>2024-01-02</DataDDT>",
              details;
  for (int i = 1; i <= lines; ++i) {
    const std::string id = std::to_string(i);
    order += "<RiferimentoNumeroLinea>" + id + "</RiferimentoNumeroLinea>";
    note += "<RiferimentoNumeroLinea>" + id + "</RiferimentoNumeroLinea>";
    details += "<DettaglioLinee><NumeroLinea>" + id +
               "</NumeroLinea><Descrizione>Articolo</Descrizione><Quantita>2.00</Quantita><PrezzoUnitario>9.95"
               "</PrezzoUnitario><PrezzoTotale>19.90</PrezzoTotale><AliquotaIVA>22.00</AliquotaIVA></DettaglioLinee>";
  }
  order += "<IdDocumento>PO-1</IdDocumento><Data>2024-01-01</Data><NumItem>1</NumItem></DatiOrdineAcquisto>";
  note += "</DatiDDT>";
  return "<p:FatturaElettronica versione=\"FPR12\" "
         "xmlns:p=\"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2\"><FatturaElettronicaHeader/>"
         "<FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><TipoDocumento>TD01</TipoDocumento><Divisa>EUR"
         "</Divisa><Data>2024-01-03</Data><Numero>G-1</Numero></DatiGeneraliDocumento>" +
         order + note + "</DatiGenerali><DatiBeniServizi>" + details +
         "</DatiBeniServizi></FatturaElettronicaBody></p:FatturaElettronica>";
}

void BM_FatturaPAReadLines(benchmark::State& state) {
  const std::string bytes = generated_fatturapa(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(read_with<TvxFatturaPADocumentMarshaller>(bytes));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FatturaPAReadLines)->Arg(200)->Arg(2000);

}  // namespace

VX_BENCH_PEER(BM_CiiRead, BM_PugixmlParse);
VX_BENCH_PEER(BM_CiiRead, BM_Libxml2Parse);
VX_BENCH_PEER(BM_UblRead, BM_UblPugixmlParse);
VX_BENCH_PEER(BM_UblRead, BM_UblLibxml2Parse);
VX_BENCH_PEER(BM_FatturaPARead, BM_FatturaPAPugixmlParse);
VX_BENCH_PEER(BM_FatturaPARead, BM_FatturaPALibxml2Parse);
VX_BENCH_PEER(BM_Zugferd1Read, BM_Zugferd1PugixmlParse);
VX_BENCH_PEER(BM_Zugferd1Read, BM_Zugferd1Libxml2Parse);
VX_BENCH_NO_PEER(BM_CiiReadLines, "the time per line should not grow from 200 to 2,000 lines");
VX_BENCH_NO_PEER(BM_FatturaPAReadLines, "the time per line should not grow from 200 to 2,000 lines");

VX_BENCH_MAIN_WITH_RATIOS_AS_THE_DAEMON_RUNS()
