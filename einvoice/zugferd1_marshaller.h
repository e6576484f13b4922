// TvxZUGFerdDocumentMashaller: the marshaller of ZUGFeRD 1.0 invoices (root
// rsm:CrossIndustryDocument, normally embedded in a PDF as
// "ZUGFeRD-invoice.xml"). Reads the header, parties, order, delivery,
// delivery note, payment data and banks (zugferd1_reader.cpp) and the taxes,
// totals and lines with their allowances and charges
// (zugferd1_reader_lines.cpp); writes the model into its template: the
// pipeline, dates, header, parties and references (zugferd1_writer.cpp),
// the settlement and the lines (zugferd1_writer_lines.cpp). One marshaller
// and its document belong to one thread at a time.
#pragma once
#include <string>

#include "einvoice/marshaller.h"
#include "einvoice/xml_child_lookup.h"

class TvxZUGFerdDocumentMashaller : public TvxEINVOICEMarshaller {
 public:
  // Makes the document a ZUGFeRD one of the XML type ZUGFeRD_v1.
  explicit TvxZUGFerdDocumentMashaller(TvxEINVOICEDocument* Document);

  // Path ends in ".pdf" and the PDF embeds "ZUGFeRD-invoice.xml" (names
  // compared trimmed, without case); any other file is not opened. Traces
  // to DevLog (when given) whatever Debug says.
  static bool IsOwnDocumentType(const std::u16string& Path, TvxDevLog* DevLog);
  // The descriptor of this class for the format factory.
  static const TvxMarshallerClass& ClassInfo();

  // Appends Tack with Date below StartNode unless Date is 1 or less: the
  // long form (yyyy-mm-ddT00:00:00 as text) for ram:IssueDateTime with
  // UseLongFormat, else udt:DateTimeString with format 102. AllowZero
  // changes nothing. Always true.
  bool WriteLongDateTimeTags(vx::XmlElement StartNode, const std::u16string& Tack, TDateTime Date, bool UseLongFormat,
                             bool AllowZero) override;
  // The write steps add their elements below the root and return true.
  bool WriteHeaderInformation(vx::XmlElement StartNode) override;
  bool WriteSellerInformation(vx::XmlElement StartNode) override;
  bool WriteBuyerInformation(vx::XmlElement StartNode) override;
  bool WriteOrderInformations(vx::XmlElement StartNode) override;
  bool WriteDeliveryNoteInformations(vx::XmlElement StartNode) override;
  bool WriteTermsInformations(vx::XmlElement StartNode) override;
  bool WriteDeliveryInformations(vx::XmlElement StartNode) override;
  bool WritePaymentInformations(vx::XmlElement StartNode) override;
  bool WriteBankInformations(vx::XmlElement StartNode) override;
  bool WriteMonetaryInformations(vx::XmlElement StartNode) override;
  bool WriteTaxInformations(vx::XmlElement StartNode) override;
  bool WriteLineInformations(vx::XmlElement StartNode) override;
  // Not part of the pipeline: they write nothing and return true.
  bool WriteShippinInformation(vx::XmlElement StartNode) override;
  bool WriteBillingInformations(vx::XmlElement StartNode) override;
  bool WriteLookALikeFile(vx::XmlElement StartNode) override;
  bool WriteContractInformations(vx::XmlElement StartNode) override;

  // Read steps: true unless said otherwise; an exception ends the pipeline
  // (a type code that is no integer, an impossible header date).
  bool ReadHeaderInformation(vx::XmlElement StartNode) override;
  bool ReadSellerInformation(vx::XmlElement StartNode) override;
  bool ReadBuyerInformation(vx::XmlElement StartNode) override;
  bool ReadOrderInformations(vx::XmlElement StartNode) override;
  // Payment terms do not reach the model: false.
  bool ReadTermsInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryInformations(vx::XmlElement StartNode) override;
  bool ReadDeliveryNoteInformations(vx::XmlElement StartNode) override;
  bool ReadPaymentInformations(vx::XmlElement StartNode) override;
  // False without a seller, or when a bank entry did not read (the walk
  // stops there).
  bool ReadBankInformations(vx::XmlElement StartNode) override;
  bool ReadMonetaryInformations(vx::XmlElement StartNode) override;
  // At least one tax entry was added.
  bool ReadTaxInformations(vx::XmlElement StartNode) override;
  // False when at least one line was dropped for an error.
  bool ReadLineInformations(vx::XmlElement StartNode) override;
  // Attachments do not reach the model: false.
  bool ReadIncludedFiles(vx::XmlElement StartNode) override;

  // The template: a new list the caller frees, with the document's version
  // ("1p0" when blank) and level ("basic" when blank, written in lower case).
  TStringList* GetMainDocumentText() override;
  // yyyymmdd for format "102", yyyy-mm-dd otherwise (a time may follow); a
  // part that does not read gives 1 January 1899, a year, month or day of 0
  // counts as 1899, 1, 1; an impossible date raises EConvertError.
  TDateTime ConvertDocumentStringToDateTime(const std::u16string& Content, const std::u16string& Format) override;
  // The write pipeline on a document loaded from the template; returns
  // XmlDocument. AttachmPathes is not used.
  vx::XmlDocument* DocumentToXML(vx::XmlDocument* XmlDocument, TStringList* AttachmPathes) override;
  bool TestMainNodeName(const std::u16string& ANodeName) override;
  std::u16string GetMainNodeName() override;

 private:
  // Target := the converted date of the date element Element when its text
  // is not blank; false otherwise.
  bool ReadDate(vx::XmlElement Element, TDateTime& Target);
  // The date element along Path below StartNode, or, when there is none,
  // the text of the element along Fallback with an empty format.
  bool ReadDate(const std::u16string& Path, const std::u16string& Fallback, vx::XmlElement StartNode,
                TDateTime& Target);
  // The party's name, identifier, contact e-mail, address and (when it has
  // an address) its VA and FC tax registrations.
  void ReadParty(const vx::XmlChildLookup& Party, TvxAddress& Address, std::u16string& EmailAddress,
                 std::u16string& SalesTaxId, std::u16string& TaxId);
  // The child of Parent named Name as the document writes it, or no element;
  // nothing is added to the document.
  vx::XmlElement ChildNamed(vx::XmlElement Parent, const std::u16string& Name) const;
  // The rows of one line with its allowances and charges; raises for an
  // impossible date.
  void ReadLine(vx::XmlElement Line, TvxEINVOICELineItem& Item);
  // Contact e-mail, address and tax registrations of the party at Party
  // (a path from the root through the first agreement).
  void WritePartyDetails(vx::XmlElement Root, const std::u16string& Party, const TvxAddress& Address,
                         const std::u16string& EmailAddress, const std::u16string& TaxId,
                         const std::u16string& SalesTaxId);
};
