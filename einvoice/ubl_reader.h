// TvxUBLMashaller: the reader of UBL 2.1 invoices and credit notes (the
// UBL form of EN 16931 and XRechnung). Detection, the root test, dates,
// header, parties, order, terms, delivery, delivery notes, currency and
// payment means (ubl_reader.cpp); taxes, totals, lines and embedded files
// (ubl_reader_lines.cpp). Writes nothing: every write operation is empty.
// One marshaller and its document belong to one thread at a time.
#pragma once
#include <string>

#include "einvoice/marshaller.h"

class TvxUBLMashaller : public TvxEINVOICEMarshaller {
 public:
  explicit TvxUBLMashaller(TvxEINVOICEDocument* Document);

  // The file at Path ends in ".xml" and its root's local name is Invoice
  // or CreditNote. Traces to DevLog whatever Debug says.
  static bool IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog);
  // The descriptor of this class for the format factory.
  static const TvxMarshallerClass& ClassInfo();

  // The write steps do nothing; shipping, contract and look-alike answer
  // true, the others false.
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
  // Raises for a three-digit type code that is no integer.
  bool ReadHeaderInformation(vx::XmlElement StartNode) override;
  bool ReadSellerInformation(vx::XmlElement StartNode) override;
  bool ReadBuyerInformation(vx::XmlElement StartNode) override;
  bool ReadOrderInformations(vx::XmlElement StartNode) override;
  bool ReadTermsInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryNoteInformations(vx::XmlElement StartNode) override;
  bool ReadPaymentInformations(vx::XmlElement StartNode) override;
  // False without a seller or when a payment means failed.
  bool ReadBankInformations(vx::XmlElement StartNode) override;
  bool ReadMonetaryInformations(vx::XmlElement StartNode) override;
  // At least one tax entry was added.
  bool ReadTaxInformations(vx::XmlElement StartNode) override;
  // False when at least one line was dropped for an error.
  bool ReadLineInformations(vx::XmlElement StartNode) override;
  // At least one embedded file was written and listed.
  bool ReadIncludedFiles(vx::XmlElement StartNode) override;
  // Null: there is no template.
  TStringList* GetMainDocumentText() override;
  // The first eight digits after removing "-" as yyyymmdd; 0 when they
  // give no date. Format is not used.
  TDateTime ConvertDocumentStringToDateTime(const std::u16string& Content, const std::u16string& Format) override;
  // Writes nothing; null.
  vx::XmlDocument* DocumentToXML(vx::XmlDocument* XmlDocument, TStringList* AttachmPathes) override;
  // Invoice or CreditNote (trimmed, case ignored); records which.
  bool TestMainNodeName(const std::u16string& ANodeName) override;
  // "ubl:Invoice", or "ubl:CreditNote" once the root test saw a credit note.
  std::u16string GetMainNodeName() override;

 private:
  // The common procedure of seller and buyer below the party element.
  void ReadParty(vx::XmlElement PartyElement, TvxAddress& Party, std::u16string& SchemeID, std::u16string& EmailAddress,
                 std::u16string& SalesTaxId, std::u16string& TaxId, bool Buyer);
  // One line with its allowances and charges.
  void ReadLine(vx::XmlElement Line, TvxEINVOICELineItem& Item);
  // The date of the first element along Path below Start, when its text is
  // not blank.
  bool ReadDate(const std::u16string& Path, vx::XmlElement Start, TDateTime& Target);

  std::u16string FTopLevelNodeName = u"ubl:Invoice";
};
