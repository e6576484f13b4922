// TvxZUGFerdDocumentMashaller: taxes, totals, lines with their allowances
// and charges, and the (unread) included files.
#include <memory>

#include "einvoice/cii_read_util.h"
#include "einvoice/model_lists.h"
#include "einvoice/xml_entry_walk.h"
#include "einvoice/zugferd1_marshaller.h"
#include "einvoice/zugferd1_util.h"
#include "foundation/vx_conversion.h"
#include "platform/rtl/last_error.h"
#include "platform/text/trim.h"

namespace {

using vx::XmlElement;
using namespace vx::cii;

// target := the trimmed text (blank too) when there is the element.
void zf1_assign_text(std::u16string_view path, XmlElement start, std::u16string& target) {
  if (const XmlElement element = first(path, start)) target = trimmed_text(element);
}

}  // namespace

bool TvxZUGFerdDocumentMashaller::ReadTaxInformations(XmlElement StartNode) {
  // An element that an entry lacks keeps the value of the entry before.
  double calculated = 0, basis = 0, percent = -1;
  std::u16string type_code, category;
  bool added = false;
  for (XmlElement tax = first(std::u16string(vx::zf1::kSettlement) + u"/ram:ApplicableTradeTax", StartNode); tax;
       tax = vx::next_named(tax, u"ram:ApplicableTradeTax")) {
    const auto carry = [&](const char16_t* path, double& target) {
      const XmlElement element = first(path, tax);
      if (!trimmed_text(element).empty()) target = number(element, 0);
    };
    carry(u"ram:CalculatedAmount", calculated);
    carry(u"ram:BasisAmount", basis);
    carry(u"ram:ApplicablePercent", percent);
    read_text(u"ram:TypeCode", tax, type_code);
    read_text(u"ram:CategoryCode", tax, category);
    added = FDocument->addTax(calculated, category, type_code, basis, percent) || added;
  }
  return added;
}

bool TvxZUGFerdDocumentMashaller::ReadMonetaryInformations(XmlElement StartNode) {
  const XmlElement sums =
      first(std::u16string(vx::zf1::kSettlement) + u"/ram:SpecifiedTradeSettlementMonetarySummation", StartNode);
  if (!sums) return true;
  TvxEINVOICEMonetarySummation& target = *FDocument->monetarySum;
  assign_number(u"ram:ChargeTotalAmount", sums, target.chargeTotalAmount);
  assign_number(u"ram:GrandTotalAmount", sums, target.grandTotalAmount);
  assign_number(u"ram:LineTotalAmount", sums, target.lineTotalAmount);
  assign_number(u"ram:TaxBasisTotalAmount", sums, target.taxBasisTotalAmount);
  assign_number(u"ram:TaxTotalAmount", sums, target.taxTotalAmount);
  return true;
}

void TvxZUGFerdDocumentMashaller::ReadLine(XmlElement Line, TvxEINVOICELineItem& Item) {
  zf1_assign_text(u"ram:SpecifiedTradeProduct/ram:Name", Line, Item.name);
  zf1_assign_text(u"ram:AssociatedDocumentLineDocument/ram:LineID", Line, Item.id);
  zf1_assign_text(u"ram:SpecifiedTradeProduct/ram:GlobalID", Line, Item.globalArticleId);
  zf1_assign_text(u"ram:SpecifiedTradeProduct/ram:SellerAssignedID", Line, Item.sellerArticleId);
  zf1_assign_text(u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument/ram:LineId", Line,
                  Item.orderPos);
  zf1_assign_text(u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument/ram:ID", Line,
                  Item.orderId);
  // The reference dates also read as the plain text of ram:IssueDateTime,
  // the form the writer gives them.
  if (const XmlElement order = first(u"ram:SpecifiedSupplyChainTradeAgreement/ram:BuyerOrderReferencedDocument", Line))
    ReadDate(u"ram:IssueDateTime/udt:DateTimeString", u"ram:IssueDateTime", order, Item.orderDate);
  if (const XmlElement note = first(u"ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument", Line))
    ReadDate(u"ram:IssueDateTime/udt:DateTimeString", u"ram:IssueDateTime", note, Item.deliveryDate);
  zf1_assign_text(u"ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument/ram:LineId", Line,
                  Item.deliveryNoteItem);
  zf1_assign_text(u"ram:SpecifiedSupplyChainTradeDelivery/ram:DeliveryNoteReferencedDocument/ram:ID", Line,
                  Item.deliveryNoteNumber);
  if (const XmlElement basis =
          first(u"ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice/ram:BasisQuantity", Line)) {
    Item.priceBasisQuantity = number(basis, 0);
    std::u16string unit;
    basis.attribute(u"unitCode", unit);
    Item.unitId = vx::trim_copy(unit);
  }
  assign_number(u"ram:SpecifiedSupplyChainTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount", Line,
                Item.singlePrice);
  assign_number(u"ram:SpecifiedSupplyChainTradeDelivery/ram:BilledQuantity", Line, Item.quantity);
  assign_number(u"ram:SpecifiedSupplyChainTradeSettlement/ram:SpecifiedTradeSettlementMonetarySummation/"
                u"ram:LineTotalAmount",
                Line, Item.lineTotalAmount);
  zf1_assign_text(u"ram:SpecifiedSupplyChainTradeSettlement/ram:SpecifiedTradeAccountingAccount/ram:ID", Line,
                  Item.costCentre);
  assign_number(u"ram:SpecifiedSupplyChainTradeSettlement/ram:ApplicableTradeTax/ram:ApplicablePercent", Line,
                Item.tradeTax, -1);
  // Every sibling of the first allowance or charge adds an entry; only
  // those named ram:AppliedTradeAllowanceCharge give it values.
  for (XmlElement charge = first(u"ram:SpecifiedSupplyChainTradeAgreement/ram:GrossPriceProductTradePrice/"
                                 u"ram:AppliedTradeAllowanceCharge",
                                 Line);
       charge; charge = charge.next_sibling()) {
    try {
      auto entry = std::make_unique<TvxEINVOICEItemTradeAllowanceCharge>();
      if (vx::has_full_name(charge, u"ram:AppliedTradeAllowanceCharge")) {
        if (const XmlElement indicator = first(u"ram:ChargeIndicator/udt:Indicator", charge))
          entry->typeId = same_text(trimmed_text(indicator), u"true") ? 1 : -1;
        assign_number(u"ram:CalculationPercent", charge, entry->calculationPercent);
        if (const XmlElement amount = first(u"ram:ActualAmount", charge)) {
          entry->amount = number(amount, 0);
          amount.attribute(u"currencyID", entry->currency);
        }
        zf1_assign_text(u"Reason", charge, entry->description);
      }
      vx::append_counted(Item.tradeAllowanceCharge, std::move(entry));
    } catch (...) {
      vx::record_current_exception("ReadLine");
      // an allowance or charge that does not read is left out
    }
  }
}

bool TvxZUGFerdDocumentMashaller::ReadLineInformations(XmlElement StartNode) {
  bool all_read = true;
  for (XmlElement line = first(vx::zf1::kLineItem, StartNode);
       line; line = vx::next_named(line, u"ram:IncludedSupplyChainTradeLineItem")) {
    try {
      auto item = std::make_unique<TvxEINVOICELineItem>();
      ReadLine(line, *item);
      vx::append_counted(FDocument->lineItems, std::move(item));
    } catch (...) {
      vx::record_current_exception("ReadLineInformations");
      all_read = false;
    }
  }
  return all_read;
}

bool TvxZUGFerdDocumentMashaller::ReadIncludedFiles(XmlElement /*StartNode*/) { return false; }
