// TvxEINVOICEDocumentProxy: the object through which scripts work with one
// e-invoice. A load (LoadFromFile, LoadFromPDF) frees the document of an
// earlier load of the proxy, creates a new one and reads an XML file, or the
// invoice XML embedded in a PDF, into it through the format factory; the
// properties read and write the current document, lists through selection
// indices that live in the proxy and keep their values across loads. Its
// members are the script interface of the class (proxy_script_binding.h).
// Every step of a load traces to the proxy's own developer log.
//
// Index rules: an index of a list (bank, term, order, delivery, delivery
// note, despatch advice, tax, line) outside its list reads an empty text or
// 0 and ignores writes. An AttachmentIndex at or above the count does the
// same, a negative one raises the list's index error. For allowances and
// charges only LineIndex at or above the number of lines reads empty; a
// negative LineIndex or an AllowanceChargeIndex outside the line's list
// raises the list's index error. Without a document (before the first load
// and assignment) the properties read empty or 0, writes do nothing and the
// counts are 0 (GetAllowanceChargeCount -1).
//
// A document another proxy or a load freed counts as no document: the proxy
// keeps the document's liveness token beside the pointer.
// One thread at a time (the script run that created it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "einvoice/model_document.h"
#include "platform/classes/object.h"
#include "platform/datetime/date_time.h"

class TvxDevLog;
class TvxEINVOICEMarshaller;

class TvxEINVOICEDocumentProxy : public TObject {
 public:
  TvxEINVOICEDocumentProxy();
  ~TvxEINVOICEDocumentProxy() override;
  TvxEINVOICEDocumentProxy(const TvxEINVOICEDocumentProxy&) = delete;
  TvxEINVOICEDocumentProxy& operator=(const TvxEINVOICEDocumentProxy&) = delete;

  // The load status: 0 read; 1 no file at Path; 2 no reader recognises the
  // file, or the PDF holds no invoice XML that could be extracted; 4 the XML
  // does not load or its root is not the reader's; 5 an Exception during
  // reading or the load. Other exceptions pass on. After any load the proxy
  // holds a document of its own, filled as far as reading got.
  // IsXInvoiceReader changes nothing; LoadFromFile(Path) and LoadFromPDF
  // load as LoadFromFile(Path, false).
  int32_t LoadFromFile(const std::u16string& Path);
  int32_t LoadFromFile(const std::u16string& Path, bool IsXInvoiceReader);
  int32_t LoadFromPDF(const std::u16string& Path);

  // Writes the long look-alike of the current document as a PDF at Path
  // (TvxLookALikeBuilder: DocumentToText, then GeneratePDF) and returns its
  // status: 0 written, 28 nothing to write (no document), else the failing
  // status of the PDF object. The document's description and line texts
  // become their wrapped plain text, and the attachment files embedded are
  // deleted (the document still lists them, so a second call fails on the
  // first of them). Exceptions pass on.
  int32_t SaveLookALikeOnPath(const std::u16string& Path);

  // The number of entries of a list of the current document.
  int32_t GetDeliveryCount() const;
  int32_t GetDeliveryNoteCount() const;
  int32_t GetDespatchAdviceCount() const;
  int32_t GetOrderCount() const;
  int32_t GetSellerBankCount() const;
  int32_t GetTermsOfPaymentCount() const;
  int32_t GetTaxCount() const;
  int32_t GetLineItemCount() const;
  int32_t GetAttachmentCount() const;
  // The allowances and charges of line LineNumber; -1 when LineNumber is
  // not below the number of lines, the list's index error below 0.
  int32_t GetAllowanceChargeCount(int32_t LineNumber) const;

  // Document header (the current document).
  std::u16string DocumentID() const;
  void SetDocumentID(const std::u16string& Value);
  std::u16string Name() const;
  void SetName(const std::u16string& Value);
  std::u16string TypeCode() const;
  void SetTypeCode(const std::u16string& Value);
  std::u16string Description() const;
  void SetDescription(const std::u16string& Value);
  TDateTime IssueDate() const;
  void SetIssueDate(TDateTime Value);
  std::u16string DeliveryTerms() const;
  void SetDeliveryTerms(const std::u16string& Value);
  std::u16string Standard() const;
  // documentType as 0 (ZUGFeRD), 1 (FatturaPA), 2 (XRechnung) or 3
  // (WithLookALike).
  int32_t DocumentType() const;
  // "FatturaPA", "UBL/XInvoice", "CEFACT/XInvoice" (a standard that names
  // XRechnung, or DocumentType 2) or "CEFACT/ZUGFeRD".
  std::u16string XMLFileType() const;

  // Proxy state. Assigning Document replaces the reference only: nothing is
  // freed and IsDocumentCreated and OwnObject stay.
  TvxEINVOICEDocument* Document() const;
  void SetDocument(TvxEINVOICEDocument* Value);
  TvxEINVOICEDocumentProxy* DocumentProxy() { return this; }
  bool IsDocumentCreated() const { return FIsDocumentCreated; }
  void SetIsDocumentCreated(bool Value) { FIsDocumentCreated = Value; }
  bool OwnObject() const { return FOwnObject; }
  void SetOwnObject(bool Value) { FOwnObject = Value; }

  // Payment data (payment).
  std::u16string PaymentID() const;
  void SetPaymentID(const std::u16string& Value);
  std::u16string PaymentCurrencyCode() const;
  void SetPaymentCurrencyCode(const std::u16string& Value);
  std::u16string PaymentBuyerIban() const;
  void SetPaymentBuyerIban(const std::u16string& Value);
  TDateTime PaymentBankCollectionDay() const;
  void SetPaymentBankCollectionDay(TDateTime Value);
  TDateTime DeliveryPeriodStart() const;
  void SetDeliveryPeriodStart(TDateTime Value);
  TDateTime DeliveryPeriodEnd() const;
  void SetDeliveryPeriodEnd(TDateTime Value);

  // Totals (monetarySum).
  double MonetarySumAllowanceTotalAmount() const;
  void SetMonetarySumAllowanceTotalAmount(double Value);
  double MonetarySumChargeTotalAmount() const;
  void SetMonetarySumChargeTotalAmount(double Value);
  double MonetarySumGrandTotalAmount() const;
  void SetMonetarySumGrandTotalAmount(double Value);
  double MonetarySumLineTotalAmount() const;
  void SetMonetarySumLineTotalAmount(double Value);
  double MonetarySumTaxBasisTotalAmount() const;
  void SetMonetarySumTaxBasisTotalAmount(double Value);
  double MonetarySumTaxTotalAmount() const;
  void SetMonetarySumTaxTotalAmount(double Value);

  // Seller (seller).
  std::u16string SellerID() const;
  void SetSellerID(const std::u16string& Value);
  std::u16string SellerName() const;
  void SetSellerName(const std::u16string& Value);
  std::u16string SellerLine1() const;
  void SetSellerLine1(const std::u16string& Value);
  std::u16string SellerLine2() const;
  void SetSellerLine2(const std::u16string& Value);
  std::u16string SellerPostCode() const;
  void SetSellerPostCode(const std::u16string& Value);
  std::u16string SellerCity() const;
  void SetSellerCity(const std::u16string& Value);
  std::u16string SellerCountry() const;
  void SetSellerCountry(const std::u16string& Value);
  std::u16string SellerSchemeID() const;
  void SetSellerSchemeID(const std::u16string& Value);
  std::u16string SellerTaxID() const;
  void SetSellerTaxID(const std::u16string& Value);
  std::u16string SellerSalesTaxId() const;
  void SetSellerSalesTaxId(const std::u16string& Value);
  std::u16string SellerEmailAddress() const;
  void SetSellerEmailAddress(const std::u16string& Value);

  // Buyer (buyer).
  std::u16string BuyerID() const;
  void SetBuyerID(const std::u16string& Value);
  std::u16string BuyerName() const;
  void SetBuyerName(const std::u16string& Value);
  std::u16string BuyerLine1() const;
  void SetBuyerLine1(const std::u16string& Value);
  std::u16string BuyerLine2() const;
  void SetBuyerLine2(const std::u16string& Value);
  std::u16string BuyerPostCode() const;
  void SetBuyerPostCode(const std::u16string& Value);
  std::u16string BuyerCity() const;
  void SetBuyerCity(const std::u16string& Value);
  std::u16string BuyerCountry() const;
  void SetBuyerCountry(const std::u16string& Value);
  std::u16string BuyerSchemeId() const;
  void SetBuyerSchemeId(const std::u16string& Value);
  std::u16string BuyerTaxId() const;
  void SetBuyerTaxId(const std::u16string& Value);
  std::u16string BuyerSalesTaxId() const;
  void SetBuyerSalesTaxId(const std::u16string& Value);
  std::u16string BuyerEmailAddress() const;
  void SetBuyerEmailAddress(const std::u16string& Value);

  // Seller bank accounts: BankIndex selects in seller.bankDatas.
  int32_t BankIndex() const { return FBankIndex; }
  void SetBankIndex(int32_t Value) { FBankIndex = Value; }
  std::u16string BankID() const;
  void SetBankID(const std::u16string& Value);
  std::u16string BankBiC() const;
  void SetBankBiC(const std::u16string& Value);
  std::u16string BankBLZ() const;
  void SetBankBLZ(const std::u16string& Value);
  std::u16string BankIBAN() const;
  void SetBankIBAN(const std::u16string& Value);
  std::u16string BankName() const;
  void SetBankName(const std::u16string& Value);
  std::u16string BankTypeCode() const;
  void SetBankTypeCode(const std::u16string& Value);

  // Payment terms: PaymentTermsIndex selects in termsOfPaym. Writing
  // PaymentTermsDesc goes through the term's parser (SetDesc).
  int32_t PaymentTermsIndex() const { return FPaymentTermsIndex; }
  void SetPaymentTermsIndex(int32_t Value) { FPaymentTermsIndex = Value; }
  std::u16string PaymentTermsDesc() const;
  void SetPaymentTermsDesc(const std::u16string& Value);
  TDateTime PaymentTermsDueDate() const;
  void SetPaymentTermsDueDate(TDateTime Value);
  int32_t PaymentTermsTypeId() const;
  void SetPaymentTermsTypeId(int32_t Value);
  double PaymentTermsCalcPercent() const;
  void SetPaymentTermsCalcPercent(double Value);
  double PaymentTermsCalcAmount() const;
  void SetPaymentTermsCalcAmount(double Value);
  TDateTime PaymentTermsBaseDate() const;
  void SetPaymentTermsBaseDate(TDateTime Value);
  double PaymentTermsBasisPeriodMeasure() const;
  void SetPaymentTermsBasisPeriodMeasure(double Value);
  std::u16string PaymentTermsBasisPeriodMeasureUnit() const;
  void SetPaymentTermsBasisPeriodMeasureUnit(const std::u16string& Value);

  // Order references: OrderIndex selects in orders.
  int32_t OrderIndex() const { return FOrdersIndex; }
  void SetOrderIndex(int32_t Value) { FOrdersIndex = Value; }
  std::u16string OrderId() const;
  void SetOrderId(const std::u16string& Value);
  TDateTime OrderIssueDate() const;
  void SetOrderIssueDate(TDateTime Value);

  // Deliveries: DeliveryIndex selects in deliveries.
  int32_t DeliveryIndex() const { return FDeliveryIndex; }
  void SetDeliveryIndex(int32_t Value) { FDeliveryIndex = Value; }
  TDateTime DeliveryDate() const;
  void SetDeliveryDate(TDateTime Value);

  // Delivery notes: DeliveryNoteIndex selects in deliveryNotes.
  int32_t DeliveryNoteIndex() const { return FDeliveryNoteIndex; }
  void SetDeliveryNoteIndex(int32_t Value) { FDeliveryNoteIndex = Value; }
  std::u16string DeliveryNoteId() const;
  void SetDeliveryNoteId(const std::u16string& Value);
  TDateTime DeliveryNoteDate() const;
  void SetDeliveryNoteDate(TDateTime Value);

  // Despatch advices: despatchAdviceIndex selects in despatchAdvices.
  int32_t despatchAdviceIndex() const { return FDespatchAdviceIndex; }
  void SetDespatchAdviceIndex(int32_t Value) { FDespatchAdviceIndex = Value; }
  std::u16string despatchAdviceNo() const;
  void SetDespatchAdviceNo(const std::u16string& Value);
  TDateTime despatchAdviceDate() const;
  void SetDespatchAdviceDate(TDateTime Value);

  // Tax breakdown: TaxIndex selects in tax.
  int32_t TaxIndex() const { return FTaxIndex; }
  void SetTaxIndex(int32_t Value) { FTaxIndex = Value; }
  std::u16string TaxTypeCode() const;
  void SetTaxTypeCode(const std::u16string& Value);
  std::u16string TaxCategory() const;
  void SetTaxCategory(const std::u16string& Value);
  double TaxApplicablePercent() const;
  void SetTaxApplicablePercent(double Value);
  double TaxBasisAmount() const;
  void SetTaxBasisAmount(double Value);
  double TaxCalculatedAmount() const;
  void SetTaxCalculatedAmount(double Value);

  // Invoice lines: LineIndex selects in lineItems. LinePriceBasisQuantity
  // reads 1 when no line is selected.
  int32_t LineIndex() const { return FLineIndex; }
  void SetLineIndex(int32_t Value) { FLineIndex = Value; }
  std::u16string LineId() const;
  void SetLineId(const std::u16string& Value);
  std::u16string LineName() const;
  void SetLineName(const std::u16string& Value);
  std::u16string LineUnit() const;
  void SetLineUnit(const std::u16string& Value);
  double LineQuantity() const;
  void SetLineQuantity(double Value);
  double LineSinglePrice() const;
  void SetLineSinglePrice(double Value);
  double LineTotalAmount() const;
  void SetLineTotalAmount(double Value);
  double LineTradeTax() const;
  void SetLineTradeTax(double Value);
  double LinePriceBasisQuantity() const;
  void SetLinePriceBasisQuantity(double Value);
  std::u16string LineGlobalArticleId() const;
  void SetLineGlobalArticleId(const std::u16string& Value);
  std::u16string LineSellerArticleId() const;
  void SetLineSellerArticleId(const std::u16string& Value);
  std::u16string LineBuyerArticleId() const;
  void SetLineBuyerArticleId(const std::u16string& Value);
  std::u16string LineDeliveryNoteNumber() const;
  void SetLineDeliveryNoteNumber(const std::u16string& Value);
  std::u16string LineDeliveryNoteItem() const;
  void SetLineDeliveryNoteItem(const std::u16string& Value);
  TDateTime LineDeliveryNoteDate() const;
  void SetLineDeliveryNoteDate(TDateTime Value);
  TDateTime LineDeliveryPeriodStart() const;
  void SetLineDeliveryPeriodStart(TDateTime Value);
  TDateTime LineDeliveryPeriodEnd() const;
  void SetLineDeliveryPeriodEnd(TDateTime Value);
  TDateTime LineDeliveryDate() const;
  void SetLineDeliveryDate(TDateTime Value);
  std::u16string LineOrderId() const;
  void SetLineOrderId(const std::u16string& Value);
  std::u16string LineOrderPos() const;
  void SetLineOrderPos(const std::u16string& Value);
  TDateTime LineOrderDate() const;
  void SetLineOrderDate(TDateTime Value);
  std::u16string LineCostCentre() const;
  void SetLineCostCentre(const std::u16string& Value);

  // Allowances and charges of the selected line: AllowanceChargeIndex selects
  // in its tradeAllowanceCharge (see the class comment for the index errors).
  int32_t AllowanceChargeIndex() const { return FAllowanceChargeIndex; }
  void SetAllowanceChargeIndex(int32_t Value) { FAllowanceChargeIndex = Value; }
  int32_t AllChargeIndexTypeID() const;
  void SetAllChargeIndexTypeID(int32_t Value);
  double AllChargeCalculationPercent() const;
  void SetAllChargeCalculationPercent(double Value);
  double AllChargeAmountValue() const;
  void SetAllChargeAmountValue(double Value);
  std::u16string AllChargeAmountCurrency() const;
  void SetAllChargeAmountCurrency(const std::u16string& Value);
  std::u16string AllChargeAmountDescription() const;
  void SetAllChargeAmountDescription(const std::u16string& Value);

  // Attachments: AttachmentIndex selects in attachments. AttachmentId and
  // AttachmentName are one field, OriginalFileName.
  int32_t AttachmentIndex() const { return FattachmentIndex; }
  void SetAttachmentIndex(int32_t Value) { FattachmentIndex = Value; }
  std::u16string AttachmentId() const;
  void SetAttachmentId(const std::u16string& Value);
  std::u16string AttachmentName() const;
  void SetAttachmentName(const std::u16string& Value);
  std::u16string AttachmentDescription() const;
  void SetAttachmentDescription(const std::u16string& Value);
  std::u16string AttachmentMimeType() const;
  void SetAttachmentMimeType(const std::u16string& Value);
  std::u16string AttachmentPath() const;
  void SetAttachmentPath(const std::u16string& Value);

 protected:
  // The steps of a load, given the reader the factory made. ReadXMLFile
  // loads Path; ReadEmbeddedXML extracts the first of "ZUGFeRD-invoice.xml",
  // "factur-x.xml" and "xrechnung.xml" that the PDF at Path embeds into a
  // new file of the installation's temporary folder (left there) and loads
  // that. Both set the standard labels and run the reader: its result, 4
  // when the XML does not load, and for the PDF 2 when it embeds none of the
  // names or the extraction writes nothing.
  int32_t ReadXMLFile(const std::u16string& Path, TvxEINVOICEMarshaller& Marshaller);
  int32_t ReadEmbeddedXML(const std::u16string& Path, TvxEINVOICEMarshaller& Marshaller);
  // Sets standard, version, level and description of the reader's document
  // by the reader's class (and, for readers of invoices in PDFs, by the
  // name of the embedded file), before the reader runs.
  void SetStandardLabels(const std::u16string& FileName, TvxEINVOICEMarshaller& Marshaller);

 private:
  // The current document while it lives; null without one.
  TvxEINVOICEDocument* LiveDocument() const;
  // Makes Value the current document (null for none).
  void Refer(TvxEINVOICEDocument* Value);
  // Frees the current document when it lives, and refers to none.
  void FreeDocument();
  void Trace(const std::u16string& Text);

  // The single parts and the selected entries; null where there is none.
  TvxEINVOICEPayment* LivePayment() const;
  TvxEINVOICEMonetarySummation* LiveTotals() const;
  TvxEINVOICESeller* LiveSeller() const;
  TvxEINVOICEBuyer* LiveBuyer() const;
  TvxEINVOICESellerBank* SelectedBank() const;
  TvxEINVOICETermsOfPayment* SelectedTerm() const;
  TvxEINVOICEOrder* SelectedOrder() const;
  TvxEINVOICEDelivery* SelectedDelivery() const;
  TvxEINVOICEDeliveryNote* SelectedDeliveryNote() const;
  TvxEINVOICEDespatchAdvice* SelectedDespatchAdvice() const;
  TvxEINVOICETax* SelectedTax() const;
  TvxEINVOICELineItem* SelectedLine() const;
  TvxEINVOICEItemTradeAllowanceCharge* SelectedAllowanceCharge() const;
  TvxEINVOICEAttachment* SelectedAttachment() const;

  int32_t FAllowanceChargeIndex = 0;
  int32_t FBankIndex = 0;
  int32_t FDeliveryIndex = 0;
  int32_t FDeliveryNoteIndex = 0;
  int32_t FDespatchAdviceIndex = 0;
  bool FIsDocumentCreated = false;
  TvxEINVOICEDocument* FDocument = nullptr;
  std::weak_ptr<char> FDocumentAlive;  // FDocument's liveness token
  int32_t FLineIndex = 0;
  int32_t FOrdersIndex = 0;
  bool FOwnObject = true;
  int32_t FTaxIndex = 0;
  int32_t FPaymentTermsIndex = 0;
  int32_t FattachmentIndex = 0;
  bool FDebug = false;  // cleared by every load; read by nothing
  std::unique_ptr<TvxDevLog> FDevLog;
};
