// The enumerations of the e-invoice model: the kind and XML syntax of an
// invoice, the writers' treatment of references without id or date, and
// the position-field names (PField) that fill a line item by name. Each
// knows its member names (VX_ENUM). Used by the model, the marshallers and
// the fill from captured fields. Constants; safe on any thread.
#pragma once

#include "foundation/enum_names.h"

#define VX_MEMBERS_TvxEInvoiceType(X) X(ZUGFeRD) X(FatturaPA) X(XRechnung) X(WithLookALike)
VX_ENUM(TvxEInvoiceType, VX_MEMBERS_TvxEInvoiceType)

#define VX_MEMBERS_TvxEInvoiceXMLType(X) X(ZUGFeRD_v1) X(FatturaPA_v1x) X(UBL) X(CEFACT)
VX_ENUM(TvxEInvoiceXMLType, VX_MEMBERS_TvxEInvoiceXMLType)

#define VX_MEMBERS_TvxDateIdStrategy(X) X(DateIDStrictly) X(DummyWhenEmpty)
VX_ENUM(TvxDateIdStrategy, VX_MEMBERS_TvxDateIdStrategy)

// The 61 position fields, in their stored order.
#define VX_MEMBERS_PField(X)                                                                             \
  X(p_number) X(p_quantity) X(p_articletext) X(p_quantityunit) X(p_priceunit) X(p_singleprice)           \
  X(p_totalnetamount) X(p_taxrate) X(p_taxcode) X(p_taxcategorycode) X(p_mwskz) X(p_taxcategory)         \
  X(p_taxamount) X(p_eancode) X(p_articlenumber) X(p_deliverynotenumber) X(p_deliverydate)               \
  X(p_deliveryperiodstart) X(p_deliveryperiodend) X(p_deliverynotedate) X(p_deliverynoteitem)            \
  X(p_ordernumber) X(p_orderitem) X(p_orderdate) X(p_currency) X(p_description) X(p_costcenter)          \
  X(p_accountingid) X(p_shiptoid) X(p_shiptoname) X(p_buyerarticlenumber)                                \
  X(p_discount1) X(p_discount2) X(p_discount3) X(p_discount4) X(p_discount5)                             \
  X(p_extracharge1) X(p_extracharge2) X(p_extracharge3) X(p_extracharge4) X(p_extracharge5)              \
  X(p_discountrate1) X(p_discountrate2) X(p_discountrate3) X(p_discountrate4) X(p_discountrate5)         \
  X(p_discountreason1) X(p_discountreason2) X(p_discountreason3) X(p_discountreason4)                    \
  X(p_discountreason5) X(p_extrachargerate1) X(p_extrachargerate2) X(p_extrachargerate3)                 \
  X(p_extrachargerate4) X(p_extrachargerate5) X(p_extrachargereason1) X(p_extrachargereason2)            \
  X(p_extrachargereason3) X(p_extrachargereason4) X(p_extrachargereason5)
VX_ENUM(PField, VX_MEMBERS_PField)
static_assert(vx::enum_member_count<PField>() == 61);
