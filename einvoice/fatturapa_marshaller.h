// TvxFatturaPADocumentMarshaller: the reader and writer of Italian
// electronic invoices (FatturaPA 1.2). Detection, the root test, dates,
// header, parties, orders, deliveries, delivery notes, payment data and bank
// entries (fatturapa_reader.cpp); taxes, totals and lines
// (fatturapa_reader_lines.cpp). The writer fills its own 19-line skeleton:
// pipeline, dates, header, parties and payment (fatturapa_writer.cpp);
// orders, delivery notes, deliveries, lines and taxes
// (fatturapa_writer_lines.cpp). Numbers are written with the writer's own
// format settings, never the process's. One marshaller and its document
// belong to one thread at a time.
#pragma once
#include <string>
#include <string_view>

#include "einvoice/marshaller.h"

namespace vx {
class XmlPathSteps;
}

class TvxFatturaPADocumentMarshaller : public TvxEINVOICEMarshaller {
 public:
  explicit TvxFatturaPADocumentMarshaller(TvxEINVOICEDocument* Document);

  // The file at Path ends in ".xml" and its root's local name is
  // FatturaElettronica. Traces to DevLog whatever Debug says.
  static bool IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog);
  // The descriptor of this class for the format factory.
  static const TvxMarshallerClass& ClassInfo();

  // Appends Tack holding Date as yyyy-mm-dd, or yyyy-mm-ddThh:nn:ss with
  // UseLongFormat; true.
  bool WriteLongDateTimeTags(vx::XmlElement StartNode, const std::u16string& Tack, TDateTime Date, bool UseLongFormat,
                             bool AllowZero) override;
  bool WriteHeaderInformation(vx::XmlElement StartNode) override;
  bool WriteSellerInformation(vx::XmlElement StartNode) override;
  bool WriteBuyerInformation(vx::XmlElement StartNode) override;
  bool WriteShippinInformation(vx::XmlElement StartNode) override;
  bool WriteOrderInformations(vx::XmlElement StartNode) override;
  bool WriteDeliveryNoteInformations(vx::XmlElement StartNode) override;
  bool WriteTermsInformations(vx::XmlElement StartNode) override;
  bool WriteDeliveryInformations(vx::XmlElement StartNode) override;
  bool WritePaymentInformations(vx::XmlElement StartNode) override;
  bool WriteBankInformations(vx::XmlElement StartNode) override;
  bool WriteMonetaryInformations(vx::XmlElement StartNode) override;
  bool WriteBillingInformations(vx::XmlElement StartNode) override;
  bool WriteTaxInformations(vx::XmlElement StartNode) override;
  bool WriteLineInformations(vx::XmlElement StartNode) override;
  bool WriteLookALikeFile(vx::XmlElement StartNode) override;
  bool WriteContractInformations(vx::XmlElement StartNode) override;
  // Raises for a document date that does not convert.
  bool ReadHeaderInformation(vx::XmlElement StartNode) override;
  bool ReadSellerInformation(vx::XmlElement StartNode) override;
  bool ReadBuyerInformation(vx::XmlElement StartNode) override;
  bool ReadOrderInformations(vx::XmlElement StartNode) override;
  // Payment terms are not read; false.
  bool ReadTermsInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryNoteInformations(vx::XmlElement StartNode) override;
  bool ReadPaymentInformations(vx::XmlElement StartNode) override;
  bool ReadBankInformations(vx::XmlElement StartNode) override;
  bool ReadMonetaryInformations(vx::XmlElement StartNode) override;
  // At least one tax summary was read.
  bool ReadTaxInformations(vx::XmlElement StartNode) override;
  // False when at least one line was dropped for an error.
  bool ReadLineInformations(vx::XmlElement StartNode) override;
  // Attachments are not read; false.
  bool ReadIncludedFiles(vx::XmlElement StartNode) override;
  // The 19-line skeleton; the caller frees the list.
  TStringList* GetMainDocumentText() override;
  // "ISO 8601:2004" (or empty): yyyy-mm-dd; "ISO 8601:2004_HH:MM:SS":
  // yyyy-mm-ddThh:mm:ss; 0 for any other format. Raises EConvertError for a
  // date or time that does not exist.
  TDateTime ConvertDocumentStringToDateTime(const std::u16string& Content, const std::u16string& Format) override;
  // Fills XmlDocument (holding the skeleton) and returns it.
  vx::XmlDocument* DocumentToXML(vx::XmlDocument* XmlDocument, TStringList* AttachmPathes) override;
  bool TestMainNodeName(const std::u16string& ANodeName) override;
  // "p:FatturaElettronica".
  std::u16string GetMainNodeName() override;

 private:
  // The first element along path below the document element StartNode,
  // through the lookups the read pipeline shares while it runs.
  vx::XmlElement FromRoot(std::u16string_view path, vx::XmlElement StartNode) const;
  vx::XmlElement FromRoot(const vx::XmlPathSteps& path, vx::XmlElement StartNode) const;
  // The seller's or buyer's Sede.
  void WriteAddress(vx::XmlElement Party, const TvxAddress& Address);
  // One DettaglioLinee of the line at Position (from 0).
  void WriteLine(vx::XmlElement Lines, TvxEINVOICELineItem& Item, int32_t Position);
};

// The FatturaPA 1.2 namespace.
inline constexpr char16_t kFatturaPANamespace[] = u"http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";
