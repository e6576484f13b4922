// TvxEINVOICEMarshaller: the abstract base of the e-invoice readers and
// writers. Holds the document being read or written (not owned), the run's
// settings and the namespace converter; declares the format operations in
// their fixed order and runs the read pipeline (XmlToDocument), which calls
// the read steps, corrects the type code and completes the totals, and
// fills the document from the fields and table of a capture run.
// TvxMarshallerClass describes a marshaller class (name, class-level
// detection test, factory) for the format factory.
// Used by the format marshallers (einvoice/cii_*, ...) and the factory.
// One marshaller and its document belong to one thread at a time.
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "einvoice/model_document.h"
#include "einvoice/model_enums.h"
#include "einvoice/plugin_records.h"
#include "einvoice/xml_namespace_converter.h"
#include "einvoice/xml_scheme_adapter.h"
#include "platform/classes/object.h"
#include "platform/datetime/date_time.h"
#include "platform/xml/xml_element.h"

#include "platform/classes/string_list.h"
class TvxDevLog;
namespace vx {
class XmlLookupCache;
}

class TvxEINVOICEMarshaller : public TObject {
 public:
  explicit TvxEINVOICEMarshaller(TvxEINVOICEDocument* Document);
  ~TvxEINVOICEMarshaller() override;
  TvxEINVOICEMarshaller(const TvxEINVOICEMarshaller&) = delete;
  TvxEINVOICEMarshaller& operator=(const TvxEINVOICEMarshaller&) = delete;

  // Slot 0, IsOwnDocumentType, is a static member of each format class
  // (see TvxMarshallerClass).

  // Write steps (slots 1 to 17).
  virtual bool WriteLongDateTimeTags(vx::XmlElement StartNode, const std::u16string& Tack, TDateTime Date,
                                     bool UseLongFormat, bool AllowZero) = 0;
  virtual bool WriteHeaderInformation(vx::XmlElement StartNode) = 0;
  virtual bool WriteSellerInformation(vx::XmlElement StartNode) = 0;
  virtual bool WriteBuyerInformation(vx::XmlElement StartNode) = 0;
  virtual bool WriteShippinInformation(vx::XmlElement StartNode) = 0;
  virtual bool WriteOrderInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteDeliveryNoteInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteTermsInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteDeliveryInformations(vx::XmlElement StartNode) = 0;
  virtual bool WritePaymentInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteBankInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteMonetaryInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteBillingInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteTaxInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteLineInformations(vx::XmlElement StartNode) = 0;
  virtual bool WriteLookALikeFile(vx::XmlElement StartNode) = 0;
  virtual bool WriteContractInformations(vx::XmlElement StartNode) = 0;
  // Read steps (slots 18 to 30), called by the pipeline in this order.
  virtual bool ReadHeaderInformation(vx::XmlElement StartNode) = 0;
  virtual bool ReadSellerInformation(vx::XmlElement StartNode) = 0;
  virtual bool ReadBuyerInformation(vx::XmlElement StartNode) = 0;
  virtual bool ReadOrderInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadTermsInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadDeliveryInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadDeliveryNoteInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadPaymentInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadBankInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadMonetaryInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadTaxInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadLineInformations(vx::XmlElement StartNode) = 0;
  virtual bool ReadIncludedFiles(vx::XmlElement StartNode) = 0;
  // Slots 31 to 35. GetMainDocumentText: a new list the caller frees, or
  // null. DocumentToXML: the write pipeline; the document written.
  virtual TStringList* GetMainDocumentText() = 0;
  virtual TDateTime ConvertDocumentStringToDateTime(const std::u16string& Content, const std::u16string& Format) = 0;
  virtual vx::XmlDocument* DocumentToXML(vx::XmlDocument* XmlDocument, TStringList* AttachmPathes) = 0;
  virtual bool TestMainNodeName(const std::u16string& ANodeName) = 0;
  virtual std::u16string GetMainNodeName() = 0;

  // The read pipeline on a loaded document: 0 read, 4 root element not
  // accepted, 5 an exception occurred (not passed on).
  int32_t XmlToDocument(vx::XmlDocument& XmlDocument);
  // Loads the file at Path (the safe e-invoice load) into XmlDocument and
  // reads it without testing the root name: 0 read, 1 no file at Path, 5 an
  // exception occurred. AttachmPathes is not used.
  int32_t XmlToDocument(const std::u16string& Path, vx::XmlDocument& XmlDocument, TStringList* AttachmPathes);

  // The fill from a capture run, into Document. FillGrundDataFromCCFields
  // sets the invoice currency "EUR", then each field whose name (trimmed,
  // case ignored) it knows and whose value is not Null or empty; the other
  // fields are passed over. A date value that does not convert raises, with
  // the fields before it applied. FillLineItemsFromPluginTable appends one
  // line per value of the first column and fills the appended lines column
  // by column through fillFieldByName; a shorter column leaves its missing
  // rows alone. Both return true and trace when Debug is set.
  bool FillGrundDataFromCCFields(const TvxPluginFields& PluginFields);
  bool FillLineItemsFromPluginTable(const TvxPluginTable& Table);

  // The local names of ANodeName and GetMainNodeName are equal (case
  // ignored); for the formats' TestMainNodeName.
  bool SameMainNodeName(const std::u16string& ANodeName);

  TvxEINVOICEDocument* Document() const { return FDocument; }
  TvxDevLog* DevLog() const { return FDevLog; }
  void SetDevLog(TvxDevLog* Value) { FDevLog = Value; }
  bool Debug() const { return FDebug; }
  void SetDebug(bool Value) { FDebug = Value; }
  TvxDateIdStrategy DateIdStrategy() const { return FDateIdStrategy; }
  void SetDateIdStrategy(TvxDateIdStrategy Value) { FDateIdStrategy = Value; }
  bool DissolvePriceUnit() const { return FDissolvePriceUnit; }
  void SetDissolvePriceUnit(bool Value) { FDissolvePriceUnit = Value; }
  const std::u16string& LookALikePath() const { return FLookALikePath; }
  void SetLookALikePath(const std::u16string& Value) { FLookALikePath = Value; }
  bool SaveLookALike() const { return FSaveLookALike; }
  void SetSaveLookALike(bool Value) { FSaveLookALike = Value; }
  bool SaveXMLAttachm() const { return FSaveXMLAttachm; }
  void SetSaveXMLAttachm(bool Value) { FSaveXMLAttachm = Value; }
  bool SavePDFAttachm() const { return FSavePDFAttachm; }
  void SetSavePDFAttachm(bool Value) { FSavePDFAttachm = Value; }

 protected:
  // Adds text to DevLog when Debug is set and a log is given.
  void Trace(std::u16string_view text);

  // One step of a write pipeline and the trace line after it.
  struct WriteStep {
    bool (TvxEINVOICEMarshaller::*write)(vx::XmlElement StartNode);
    const char16_t* trace;
  };
  // Runs the write steps on root in their order, each followed by its trace.
  void RunWriteSteps(vx::XmlElement root, std::initializer_list<WriteStep> steps);

  TvxEINVOICEDocument* FDocument;
  TSchemeAdapter FSchemeAdapter;
  std::unique_ptr<TvxEInvoiceNameSpaceConverter> FNameSpConverter;
  TvxDevLog* FDevLog = nullptr;
  bool FDebug = false;
  TvxDateIdStrategy FDateIdStrategy = DateIDStrictly;
  bool FDissolvePriceUnit = false;
  std::u16string FLookALikePath;
  bool FSaveLookALike = false;
  bool FSaveXMLAttachm = false;
  bool FSavePDFAttachm = false;
  // While the read pipeline runs its steps (null otherwise): the lookups
  // the steps share, for paths from the document element. The steps add or
  // remove no element child along those paths.
  vx::XmlLookupCache* FReadLookups = nullptr;

 private:
  // The read steps in their order with their trace lines (the texts of the
  // file overload when FromFile), the type code correction and the totals
  // completion.
  void ReadSteps(vx::XmlElement root, bool FromFile);
  // Replaces "O" by "M" for an order-based document and "R" by "G" for
  // negative totals; true when typeCode changed.
  bool CorrectTypeCode();
};

// A marshaller class as the format factory sees it.
struct TvxMarshallerClass {
  const char16_t* name;
  bool (*IsOwnDocumentType)(const std::u16string& Path, TvxDevLog* DevLog);
  TvxEINVOICEMarshaller* (*Create)(TvxEINVOICEDocument* Document);
};
