// TvxCEFACTMashaller: the marshaller of the UN/CEFACT Cross Industry
// Invoice (EN 16931 in CII, XRechnung, ZUGFeRD 2, Factur-X). Reads a CII
// document into the model: detection, dates, guideline probe, header,
// parties, order reference, terms, delivery, delivery notes, payment data
// and bank accounts (cii_reader.cpp), taxes, totals, lines and embedded
// files (cii_reader_lines.cpp). Writes the model into the CII template:
// pipeline, dates, header and parties (cii_writer.cpp), lines
// (cii_writer_lines.cpp), references, settlement, totals and embedded files
// (cii_writer_settlement.cpp). One marshaller and its document belong to
// one thread at a time.
#pragma once
#include <string>

#include "einvoice/marshaller.h"

class TvxCEFACTMashaller : public TvxEINVOICEMarshaller {
 public:
  explicit TvxCEFACTMashaller(TvxEINVOICEDocument* Document);

  // The file at Path ends in ".xml" and its root's local name is
  // CrossIndustryInvoice. Traces to DevLog whatever Debug says.
  static bool IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog);
  // The descriptor of this class for the format factory.
  static const TvxMarshallerClass& ClassInfo();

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
  bool ReadHeaderInformation(vx::XmlElement StartNode) override;
  bool ReadSellerInformation(vx::XmlElement StartNode) override;
  bool ReadBuyerInformation(vx::XmlElement StartNode) override;
  bool ReadOrderInformations(vx::XmlElement StartNode) override;
  bool ReadTermsInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryNoteInformations(vx::XmlElement StartNode) override;
  bool ReadPaymentInformations(vx::XmlElement StartNode) override;
  bool ReadBankInformations(vx::XmlElement StartNode) override;
  bool ReadMonetaryInformations(vx::XmlElement StartNode) override;
  // At least one tax entry was added.
  bool ReadTaxInformations(vx::XmlElement StartNode) override;
  // False when at least one line was dropped for an error.
  bool ReadLineInformations(vx::XmlElement StartNode) override;
  // At least one embedded file was written and listed.
  bool ReadIncludedFiles(vx::XmlElement StartNode) override;
  TStringList* GetMainDocumentText() override;
  // yyyymmdd for format "102", yyyy-mm-dd otherwise; a part that does not
  // read gives 1 January 1899; an impossible day raises EConvertError.
  TDateTime ConvertDocumentStringToDateTime(const std::u16string& Content, const std::u16string& Format) override;
  vx::XmlDocument* DocumentToXML(vx::XmlDocument* XmlDocument, TStringList* AttachmPathes) override;
  bool TestMainNodeName(const std::u16string& ANodeName) override;
  std::u16string GetMainNodeName() override;

  // The trimmed text of the first element along Path below StartNode and,
  // in AttributeText, its attribute format (both empty when it is missing).
  std::u16string GetNodeTextFromDateNode(const std::u16string& Path, std::u16string& AttributeText,
                                         vx::XmlElement StartNode);

 private:
  // Sets version and (while blank) level from the guideline identifier.
  void ReadGuidelineLevel(vx::XmlElement StartNode);
  // Target := the converted date of the date element Element, when its
  // text is not blank; false otherwise.
  bool ReadDate(vx::XmlElement Element, TDateTime& Target);
  // ReadDate of the first element along Path below StartNode.
  bool ReadDate(const std::u16string& Path, vx::XmlElement StartNode, TDateTime& Target);
  // The seller's and buyer's VA and FC tax registrations.
  void ReadTaxRegistrations(vx::XmlElement Party, std::u16string& SalesTaxId, std::u16string& TaxId);
  // The e-mail of ram:URIUniversalCommunication with schemeID EM, when the
  // target is still blank.
  void ReadEmailCommunication(vx::XmlElement Party, std::u16string& EmailAddress);
  // The rows of one line with its allowances and charges; raises for an
  // invalid date.
  bool ReadLine(vx::XmlElement Line, TvxEINVOICELineItem& Item);
  // One allowance or charge of a line below the line item; false (and a
  // warning) for an amount of 0.
  bool WriteLineAllowanceCharge(TvxEINVOICEItemTradeAllowanceCharge& Entry, vx::XmlElement LineItem);
  // Embeds the file at FilePath as a referenced document of the agreement;
  // false when it gives no bytes (nothing is added then).
  bool WriteAttachmentFile(vx::XmlElement StartNode, const std::u16string& FilePath, const std::u16string& MimeType,
                           const std::u16string& TypeCode, const std::u16string& Description);

 protected:
  // The writer gives amounts their currencyID (the PDF-embedded variant).
  bool FUseCurrency = false;
};

// The address that stands for a buyer whose contact gives none.
inline constexpr char16_t kBuyerPlaceholderEmail[] = u"no-address@invalid.invalid";
// The writer's fill-ins: the electronic address of a seller or buyer
// without one, and the contact e-mail of an XRechnung seller without one.
inline constexpr char16_t kElectronicAddressPlaceholderEmail[] = u"no-electronic-address@invalid.invalid";
inline constexpr char16_t kContactPlaceholderEmail[] = u"no-contact@invalid.invalid";
// The guideline identifiers of the template: XRechnung 1.2 and 2.x (the
// version follows), XRechnung 3.0, and the PEPPOL BIS Billing 3.0 process.
inline constexpr char16_t kXRechnungGuidelinePrefix[] =
    u"urn:cen.eu:en16931:2017#compliant#urn:xoev-de:kosit:standard:xrechnung_";
inline constexpr char16_t kXRechnung3Guideline[] =
    u"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr char16_t kPeppolBillingProcess[] = u"urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
