// Script binding of TvxEINVOICEDocumentProxy (one line per member) and of
// the e-invoice model behind its Document property: the model classes and
// TvxObjectHashList are unpublished, their fields are properties under the
// model's names, single parts and lists are read-only object properties
// borrowed from their owner, and list entries go out under the class of
// their dynamic type.
#include "einvoice/proxy_script_binding.h"

#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "einvoice/model_document.h"
#include "einvoice/proxy.h"
#include "platform/classes/string_list.h"
#include "platform/script/script_binder.h"

// The bindings live in the binder's namespace, so its names need no prefix
// and nothing leaks into the other files of a unity batch.
namespace vx::script {
namespace {

// A read-only property giving the object that get(T&) points to (a single
// part or a list of its owner), borrowed: a script reaches it as long as it
// lives (every such class is Trackable).
template <class T, class Get>
std::function<void(ClassEntry&)> part_property(std::u16string name, Get get) {
  using Part = std::remove_pointer_t<std::invoke_result_t<Get, T&>>;
  // The returned function runs later, when Custom hands it the class entry, so name and get are
  // captured by value and nothing refers to the finished part_property call.
  return [name = std::move(name), get](ClassEntry& entry) {
    RoutineHandler getter = [get](CallContext& ctx) {
      // The part is fetched from the addressed object on each read and not stored in the binding,
      // so a script that reads the property again after the owner has changed its part gets the
      // current one.
      ctx.ReturnOutputArg(ToVariant(get(*ctx.CurrentObject<T>()), ctx));
    };
    // The null setter makes the property read-only and the 0 says that it takes no index.
    // ResultKind::Variant alone does not name a class, so the class of the part is recorded
    // separately; for a getter returning a TvxObjectHashList pointer, Part is TvxObjectHashList.
    entry.DefineProp(name, ResultKind::Variant, std::move(getter), nullptr, 0).ResultType = &typeid(Part);
  };
}

// A read-only property giving a string list of the owner under the run-time
// library's TStringList class; it lives for scripts as long as its owner.
template <class T, class Get>
std::function<void(ClassEntry&)> strings_property(std::u16string name, Get get) {
  // Unlike part_property, this publishes the list under the fixed class TStringList, whatever the
  // type of the owner's field, so the lists of the model need no binding of their own.
  return [name = std::move(name), get](ClassEntry& entry) {
    RoutineHandler getter = [get](CallContext& ctx) {
      // The owner is kept in a variable because it is needed twice: to find the list and, below,
      // as the object whose life limits the script's use of it.
      T* owner = ctx.CurrentObject<T>();
      TStrings* strings = get(*owner);
      // The class is looked up when a script reads the property, not when the binding is made.
      // DefineEInvoiceProxyClass does not define TStringList, so the engine must have it from
      // elsewhere by the time of the first read.
      ClassEntry* cls = ctx.ClassOf(typeid(TStringList));
      // A missing class raises a script error here, whereas hash_list_entry gives a null object
      // when it finds no class at all.
      if (cls == nullptr) throw EScriptError("TStringList is not defined in this engine");
      // The list is a member of its owner, so the script value must not own it. Passing the owner
      // as the tracked object ties the value to the owner's life.
      ctx.ReturnOutputArg(ctx.ObjectValue(strings, *cls, false, {}, owner));
    };
    entry.DefineProp(name, ResultKind::Variant, std::move(getter), nullptr, 0).ResultType = &typeid(TStringList);
  };
}

// An entry of a keyed list, under the class of its dynamic type (TObject for
// a class the engine has none for); borrowed, and for scripts alive as long
// as the entry (or, when it is not Trackable, the list).
Variant hash_list_entry(CallContext& ctx, TvxObjectHashList& list, TObject* item) {
  // This test has to come before typeid(*item) below, which throws std::bad_typeid on a null
  // pointer. The script gets a null object that it can test for.
  if (item == nullptr) return Variant::FromObject(nullptr, varDispatch);
  // TObject says nothing about tracking, so the cast asks the actual object at run time whether it
  // also has a Trackable base.
  const Trackable* tracked = dynamic_cast<const Trackable*>(item);
  // An entry that cannot announce its own end is tied to the list that holds it.
  if (tracked == nullptr) tracked = &list;
  // typeid of the dereferenced pointer gives the class the entry was created with, not TObject.
  // The pointer is then cast to void with dynamic_cast, which yields the start of the complete
  // object; that is the address this class's binding needs, and with several base classes it can
  // differ from the address of the TObject part.
  if (ClassEntry* cls = ctx.ClassOf(typeid(*item)))
    return ctx.ObjectValue(dynamic_cast<void*>(item), *cls, false, {}, tracked);
  // In the fallback the class is TObject, so the TObject pointer is passed unchanged. The script
  // can then use what TObject offers, but none of the entry's own fields.
  ClassEntry* base = ctx.ClassOf(typeid(TObject));
  if (base == nullptr) return Variant::FromObject(nullptr, varDispatch);
  return ctx.ObjectValue(item, *base, false, {}, tracked);
}

// The same binding serves all the keyed lists of the model, from the bank accounts to the
// attachments. Count and Strings follow from the signatures of their getters, while Objects and
// Get are written by hand because the class of their result depends on the entry found.
void bind_hash_list(ClassBinder<TvxObjectHashList>& c) {
  using L = TvxObjectHashList;
  c.Unpublished()
      .Property(u"Count", &L::Count)
      .Property(u"Strings", &L::Strings)
      .Custom([](ClassEntry& entry) {
        // The final 1 declares one index argument, and the null before it leaves out a setter, so
        // a script can read entries by position but not replace them. A loop runs from 0 to Count
        // - 1.
        entry.DefineProp(
            u"Objects", ResultKind::Variant,
            [](CallContext& ctx) {
              L* list = ctx.CurrentObject<L>();
              ctx.ReturnOutputArg(hash_list_entry(ctx, *list, list->Objects(ctx.GetInputArgAsInteger(0))));
            },
            nullptr, 1);
      })
      .Custom([](ClassEntry& entry) {
        // Get finds an entry by its key text where Objects takes a position. Both pass their
        // result through hash_list_entry, so a given entry has the same class and the same
        // lifetime whichever way a script reaches it.
        entry.DefineMethod(u"Get", 1, ResultKind::Variant, nullptr, [](CallContext& ctx) {
          L* list = ctx.CurrentObject<L>();
          ctx.ReturnOutputArg(hash_list_entry(ctx, *list, list->Get(ctx.GetInputArgAsString(0))));
        });
      });
}

// The fields of the address base, for each party class; departmentName and
// contactPerson are not published by the ship-to party.
template <class Party>
void bind_address(ClassBinder<Party>& c, bool with_department) {
  // The member pointers belong to the base TvxAddress and are accepted by the binder of each
  // derived party. A field added here therefore appears in the seller, the buyer and the shipping
  // address at once.
  c.Field(u"id", &TvxAddress::id).Field(u"name", &TvxAddress::name);
  // The seller and the buyer pass true; bind_shipping passes false, so a script that asks the
  // shipping address for these two names finds no such property.
  if (with_department)
    c.Field(u"departmentName", &TvxAddress::departmentName).Field(u"contactPerson", &TvxAddress::contactPerson);
  c.Field(u"postcode", &TvxAddress::postcode)
      .Field(u"lineOne", &TvxAddress::lineOne)
      .Field(u"lineTwo", &TvxAddress::lineTwo)
      .Field(u"city", &TvxAddress::city)
      .Field(u"countryId", &TvxAddress::countryId);
}

// Unpublished comes first, then the shared address fields, then the seller's own. bind_address
// returns nothing, so the chain has to start again from c after it.
void bind_seller(ClassBinder<TvxEINVOICESeller>& c) {
  using S = TvxEINVOICESeller;
  c.Unpublished();
  bind_address(c, true);
  // bankDatas is held by value in the seller, so the getter returns its address, which cannot be
  // null. Its entries come out under the class bound in bind_seller_bank.
  c.Field(u"buyerRef", &S::buyerRef)
      .Field(u"schemeID", &S::schemeID)
      .Field(u"taxId", &S::taxId)
      .Field(u"salesTaxId", &S::salesTaxId)
      .Field(u"emailAddress", &S::emailAddress)
      .Field(u"phoneNumber", &S::phoneNumber)
      .Custom(part_property<S>(u"bankDatas", [](S& s) { return &s.bankDatas; }));
}

// Built like bind_seller, with the address fields first. RecipientID and RecipientAdr are bound
// for the buyer alone, just as buyerRef and the bank list are bound for the seller alone.
void bind_buyer(ClassBinder<TvxEINVOICEBuyer>& c) {
  using B = TvxEINVOICEBuyer;
  c.Unpublished();
  bind_address(c, true);
  c.Field(u"schemeID", &B::schemeID)
      .Field(u"taxId", &B::taxId)
      .Field(u"salesTaxId", &B::salesTaxId)
      .Field(u"phoneNumber", &B::phoneNumber)
      .Field(u"emailAddress", &B::emailAddress)
      .Field(u"RecipientID", &B::RecipientID)
      .Field(u"RecipientAdr", &B::RecipientAdr);
}

void bind_shipping(ClassBinder<TvxEINVOICEShippingAddress>& c) {
  using A = TvxEINVOICEShippingAddress;
  c.Unpublished();
  bind_address(c, false);
  // filled is bound with a getter and no setter, so a script can ask for it but not assign it; the
  // two ids beside it are writable fields.
  c.Field(u"globalID", &A::globalID).Field(u"schemeID", &A::schemeID).Property(u"filled", &A::filled);
}

// Scripts reach these objects through the seller's bankDatas list. The proxy offers the same data
// under shorter names for the bank chosen by BankIndex: its BankBLZ, for example, is
// germanBankleitzahlID here.
void bind_seller_bank(ClassBinder<TvxEINVOICESellerBank>& c) {
  using B = TvxEINVOICESellerBank;
  c.Unpublished()
      .Field(u"typeCode", &B::typeCode)
      .Field(u"bicID", &B::bicID)
      .Field(u"germanBankleitzahlID", &B::germanBankleitzahlID)
      .Field(u"ibanID", &B::ibanID)
      .Field(u"name", &B::name)
      .Field(u"AccountName", &B::AccountName)
      .Field(u"proprietaryID", &B::proprietaryID);
}

// These are plain fields, so assigning one does not recalculate the others. A script that raises
// lineTotalAmount from 100 to 120 has to set the tax basis, the tax and the grand total itself.
void bind_totals(ClassBinder<TvxEINVOICEMonetarySummation>& c) {
  using M = TvxEINVOICEMonetarySummation;
  // The two IsEmpty flags are separate fields as well: setting chargeTotalAmount leaves
  // initialChargeTotalIsEmpty as it was.
  c.Unpublished()
      .Field(u"allowanceTotalAmount", &M::allowanceTotalAmount)
      .Field(u"chargeTotalAmount", &M::chargeTotalAmount)
      .Field(u"grandTotalAmount", &M::grandTotalAmount)
      .Field(u"lineTotalAmount", &M::lineTotalAmount)
      .Field(u"taxBasisTotalAmount", &M::taxBasisTotalAmount)
      .Field(u"taxTotalAmount", &M::taxTotalAmount)
      .Field(u"prePaidAmount", &M::prePaidAmount)
      .Field(u"duePayableAmount", &M::duePayableAmount)
      .Field(u"initialChargeTotalIsEmpty", &M::initialChargeTotalIsEmpty)
      .Field(u"initialAllowaTotalIsEmpty", &M::initialAllowaTotalIsEmpty);
}

void bind_payment(ClassBinder<TvxEINVOICEPayment>& c) {
  using M = TvxEINVOICEPayment;
  // Dates are stored as day numbers, such as the 45100 the proxy test writes to
  // billingPeriodStart. ResultIsDate marks the property defined directly before it, so it has to
  // stay right behind its field; moved down one line, it would mark usedBuyerIban as a date and
  // leave the period's end a bare number.
  c.Unpublished()
      .Field(u"paymentReference", &M::paymentReference)
      .Field(u"invoiceCurrencyCode", &M::invoiceCurrencyCode)
      .Field(u"billingPeriodStart", &M::billingPeriodStart)
      .ResultIsDate()
      .Field(u"billingPeriodEnd", &M::billingPeriodEnd)
      .ResultIsDate()
      .Field(u"usedBuyerIban", &M::usedBuyerIban)
      .Field(u"bankCollectionDay", &M::bankCollectionDay)
      .ResultIsDate();
}

void bind_contract(ClassBinder<TvxEINVOICECONTRACT>& c) {
  using M = TvxEINVOICECONTRACT;
  // The mark after issueDate applies to that one property, so contractPos, which follows it, is
  // not treated as a date.
  c.Unpublished()
      .Field(u"id", &M::id)
      .Field(u"assignmentId", &M::assignmentId)
      .Field(u"issueDate", &M::issueDate)
      .ResultIsDate()
      .Field(u"contractPos", &M::contractPos);
}

// These are the entries of the document's tax list. A line item carries tax fields of its own,
// bound in bind_line_item, and changing one side through a script does not change the other.
void bind_tax(ClassBinder<TvxEINVOICETax>& c) {
  using M = TvxEINVOICETax;
  // Amounts and percentage are independent fields: changing basisAmount from 100 to 200 leaves
  // calculatedAmount at its old value until the script sets it too.
  c.Unpublished()
      .Field(u"calculatedAmount", &M::calculatedAmount)
      .Field(u"typeCode", &M::typeCode)
      .Field(u"taxDescription", &M::taxDescription)
      .Field(u"mwskz", &M::mwskz)
      .Field(u"taxStamp", &M::taxStamp)
      .Field(u"category", &M::category)
      .Field(u"exemptionReason", &M::exemptionReason)
      .Field(u"basisAmount", &M::basisAmount)
      .Field(u"applicablePercent", &M::applicablePercent);
}

// The document has a single exemption and not a list of them, so a script reads it directly from
// the document's taxExemption property, without an index.
void bind_tax_exemption(ClassBinder<TvxEInvoiceTaxExemption>& c) {
  using M = TvxEInvoiceTaxExemption;
  c.Unpublished()
      .Field(u"ExemptionDate", &M::ExemptionDate)
      .ResultIsDate()
      .Field(u"ExemptionType", &M::ExemptionType)
      .Field(u"ExemptionDescription", &M::ExemptionDescription);
}

void bind_order(ClassBinder<TvxEINVOICEOrder>& c) {
  using M = TvxEINVOICEOrder;
  // LineOrderPosRef is a string list inside the order and goes out under TStringList. The property
  // itself is read-only, so a script can work on the list it gets but cannot put another in its
  // place.
  c.Unpublished()
      .Field(u"id", &M::id)
      .Field(u"issueDate", &M::issueDate)
      .ResultIsDate()
      .Field(u"orderPos", &M::orderPos)
      .Custom(strings_property<M>(u"LineOrderPosRef", [](M& m) -> TStrings* { return &m.LineOrderPosRef; }));
}

// Unlike the plain fields around it, desc is bound with its setter, because the text is parsed
// when it is assigned. In the proxy test, assigning #SKONTO#TAGE=14#PROZENT=2# also makes the type
// -1 and the percentage 2. A script that wants its own values in such fields should assign them
// after desc, or the parser may overwrite them.
void bind_terms(ClassBinder<TvxEINVOICETermsOfPayment>& c) {
  using M = TvxEINVOICETermsOfPayment;
  // multiValues is a method that returns a reference, so the getter takes the address of the
  // result. That works because the reference is to something that outlives the call; a method
  // returning by value could not be bound this way.
  c.Unpublished()
      .Property(u"desc", &M::desc, &M::SetDesc)
      .Field(u"issueDate", &M::issueDate)
      .ResultIsDate()
      .Field(u"typeId", &M::typeId)
      .Field(u"days", &M::days)
      .Field(u"calcPercent", &M::calcPercent)
      .Field(u"calcAmount", &M::calcAmount)
      .Field(u"baseDate", &M::baseDate)
      .ResultIsDate()
      .Field(u"basisPeriodMeasure", &M::basisPeriodMeasure)
      .Field(u"basisPeriodUnicode", &M::basisPeriodUnicode)
      .Custom(part_property<M>(u"multiValues", [](M& m) { return &m.multiValues(); }))
      .Property(u"multiDescriptionValue", &M::multiDescriptionValue);
}

void bind_delivery_note(ClassBinder<TvxEINVOICEDeliveryNote>& c) {
  using M = TvxEINVOICEDeliveryNote;
  // LineReference follows the pattern of the order's LineOrderPosRef: an embedded list, borrowed
  // from the note, which a script may use for as long as the note exists.
  c.Unpublished()
      .Field(u"id", &M::id)
      .Field(u"issueDate", &M::issueDate)
      .ResultIsDate()
      .Custom(strings_property<M>(u"LineReference", [](M& m) -> TStrings* { return &m.LineReference; }));
}

void bind_despatch_advice(ClassBinder<TvxEINVOICEDespatchAdvice>& c) {
  using M = TvxEINVOICEDespatchAdvice;
  // A despatch advice publishes its id and date alone; unlike a delivery note, it has no list of
  // line references here.
  c.Unpublished().Field(u"id", &M::id).Field(u"issueDate", &M::issueDate).ResultIsDate();
}

void bind_delivery(ClassBinder<TvxEINVOICEDelivery>& c) {
  // The date is the one value bound for a delivery, so scripts tell deliveries apart by their
  // position in the list or by this date.
  c.Unpublished().Field(u"issueDate", &TvxEINVOICEDelivery::issueDate).ResultIsDate();
}

// These entries sit two lists deep. In the document built by the proxy test,
// lineItems.Objects[0].tradeAllowanceCharge.Objects[1] is the freight charge, which the proxy
// reaches with LineIndex 0 and AllowanceChargeIndex 1.
void bind_allowance_charge(ClassBinder<TvxEINVOICEItemTradeAllowanceCharge>& c) {
  using M = TvxEINVOICEItemTradeAllowanceCharge;
  c.Unpublished()
      .Field(u"typeId", &M::typeId)
      .Field(u"calculationPercent", &M::calculationPercent)
      .Field(u"amount", &M::amount)
      .Field(u"currency", &M::currency)
      .Field(u"description", &M::description);
}

// Scripts get these objects from the document's lineItems list, so several lines can be held at
// the same time. The proxy's Line properties show one line at a time, the one LineIndex selects.
void bind_line_item(ClassBinder<TvxEINVOICELineItem>& c) {
  using M = TvxEINVOICELineItem;
  // Each of the five dates has its own ResultIsDate directly behind it, and a new date field needs
  // one as well. writeDeliveryPeriode has a getter and no setter, so it can be read but not
  // assigned, in spite of its name. The allowances are a list inside the line, and their getter
  // returns its address.
  c.Unpublished()
      .Field(u"id", &M::id)
      .Field(u"name", &M::name)
      .Field(u"unitId", &M::unitId)
      .Field(u"currency", &M::currency)
      .Field(u"details", &M::details)
      .Field(u"quantity", &M::quantity)
      .Field(u"singlePrice", &M::singlePrice)
      .Field(u"lineTotalAmount", &M::lineTotalAmount)
      .Field(u"tradeTax", &M::tradeTax)
      .Field(u"taxAmount", &M::taxAmount)
      .Field(u"taxTypeCode", &M::taxTypeCode)
      .Field(u"taxMwskz", &M::taxMwskz)
      .Field(u"taxCategory", &M::taxCategory)
      .Field(u"globalArticleId", &M::globalArticleId)
      .Field(u"sellerArticleId", &M::sellerArticleId)
      .Field(u"buyerArticleId", &M::buyerArticleId)
      .Field(u"deliveryNoteNumber", &M::deliveryNoteNumber)
      .Field(u"deliveryNoteItem", &M::deliveryNoteItem)
      .Field(u"deliveryNoteDate", &M::deliveryNoteDate)
      .ResultIsDate()
      .Field(u"deliveryPeriodStart", &M::deliveryPeriodStart)
      .ResultIsDate()
      .Field(u"deliveryPeriodEnd", &M::deliveryPeriodEnd)
      .ResultIsDate()
      .Field(u"deliveryDate", &M::deliveryDate)
      .ResultIsDate()
      .Field(u"orderId", &M::orderId)
      .Field(u"orderPos", &M::orderPos)
      .Field(u"orderDate", &M::orderDate)
      .ResultIsDate()
      .Field(u"shipToId", &M::shipToId)
      .Field(u"shipToName", &M::shipToName)
      .Field(u"costCentre", &M::costCentre)
      .Field(u"accountingId", &M::accountingId)
      .Field(u"priceBasisQuantity", &M::priceBasisQuantity)
      .Custom(part_property<M>(u"tradeAllowanceCharge", [](M& m) { return &m.tradeAllowanceCharge; }))
      .Property(u"writeDeliveryPeriode", &M::writeDeliveryPeriode);
}

// Scripts see the description of an attachment, with its file name, path and types; no property
// here gives the content of the file.
void bind_attachment(ClassBinder<TvxEINVOICEAttachment>& c) {
  using M = TvxEINVOICEAttachment;
  // TypeCode has no counterpart among the proxy's attachment properties, so a script that needs it
  // has to go through the Document property to this class.
  c.Unpublished()
      .Field(u"OriginalFileName", &M::OriginalFileName)
      .Field(u"Description", &M::Description)
      .Field(u"FilePath", &M::FilePath)
      .Field(u"MimeType", &M::MimeType)
      .Field(u"TypeCode", &M::TypeCode);
}

// The root of the model as scripts see it, reached through the proxy's Document property. The
// single parts are held by smart pointers, so their getters use get(), while the lists are members
// and are passed by address. In both cases the script receives a borrowed object and the document
// remains the owner.
void bind_document(ClassBinder<TvxEINVOICEDocument>& c) {
  using D = TvxEINVOICEDocument;
  // documentType, xmlType and standard are writable here, and the proxy works out its read-only
  // XMLFileType from them, so assigning one of them can change what the proxy reports. The quoted
  // names are what scripts write, which is why spellings such as IsIncommingInvoice,
  // attachementName and progresiveId must stay: correcting one would break the scripts that use
  // it. proxyFilePath goes through a getter and setter pair where the other texts are bound as
  // fields.
  c.Unpublished()
      .Field(u"documentType", &D::documentType)
      .Field(u"IsIncommingInvoice", &D::IsIncommingInvoice)
      .Field(u"xmlType", &D::xmlType)
      .Field(u"documentId", &D::documentId)
      .Field(u"SequentialId", &D::SequentialId)
      .Field(u"attachementName", &D::attachementName)
      .Field(u"sapDocumentType", &D::sapDocumentType)
      .Field(u"name", &D::name)
      .Field(u"typeCode", &D::typeCode)
      .Field(u"typeCodeRaw", &D::typeCodeRaw)
      .Field(u"issueDate", &D::issueDate)
      .ResultIsDate()
      .Field(u"accountingDate", &D::accountingDate)
      .ResultIsDate()
      .Field(u"description", &D::description)
      .Field(u"standard", &D::standard)
      .Field(u"version", &D::version)
      .Field(u"level", &D::level)
      .Field(u"codeDestGOV", &D::codeDestGOV)
      .Field(u"filePath", &D::filePath)
      .Property(u"proxyFilePath", &D::proxyFilePath, &D::SetProxyFilePath)
      .Field(u"progresiveId", &D::progresiveId)
      .Field(u"transmitterId", &D::transmitterId)
      .Field(u"deliveryTerms", &D::deliveryTerms)
      .Field(u"objectId", &D::objectId)
      .Custom(part_property<D>(u"seller", [](D& d) { return d.seller.get(); }))
      .Custom(part_property<D>(u"buyer", [](D& d) { return d.buyer.get(); }))
      .Custom(part_property<D>(u"shippingAddress", [](D& d) { return d.shippingAddress.get(); }))
      .Custom(part_property<D>(u"monetarySum", [](D& d) { return d.monetarySum.get(); }))
      .Custom(part_property<D>(u"payment", [](D& d) { return d.payment.get(); }))
      .Custom(part_property<D>(u"contract", [](D& d) { return d.contract.get(); }))
      .Custom(part_property<D>(u"tax", [](D& d) { return &d.tax; }))
      .Custom(part_property<D>(u"taxExemption", [](D& d) { return d.taxExemption.get(); }))
      .Custom(part_property<D>(u"orders", [](D& d) { return &d.orders; }))
      .Custom(part_property<D>(u"termsOfPaym", [](D& d) { return &d.termsOfPaym; }))
      .Custom(part_property<D>(u"lineItems", [](D& d) { return &d.lineItems; }))
      .Custom(part_property<D>(u"deliveries", [](D& d) { return &d.deliveries; }))
      .Custom(part_property<D>(u"deliveryNotes", [](D& d) { return &d.deliveryNotes; }))
      .Custom(part_property<D>(u"despatchAdvices", [](D& d) { return &d.despatchAdvices; }))
      .Custom(part_property<D>(u"attachments", [](D& d) { return &d.attachments; }));
}

// This is the one class here with a constructor, so a script starts by creating a proxy and gets
// the model objects from it. It is also the one binder that does not call Unpublished.
void bind_proxy(ClassBinder<TvxEINVOICEDocumentProxy>& c) {
  using P = TvxEINVOICEDocumentProxy;
  // LoadFromFile has two overloads, and the casts pick one each, since the bare member pointer
  // would be ambiguous. Both go out under one name and differ in their number of arguments. The
  // Index properties are state that the properties of their group depend on: a script sets
  // LineIndex to 1 and then reads LineUnit for the second line. The allowance properties depend on
  // two of them, LineIndex and AllowanceChargeIndex. Standard, DocumentType, XMLFileType and
  // DocumentProxy have no setter and are read-only.
  c.Constructor(u"Create")
      .Method(u"LoadFromFile", static_cast<int32_t (P::*)(const std::u16string&)>(&P::LoadFromFile))
      .Method(u"LoadFromFile", static_cast<int32_t (P::*)(const std::u16string&, bool)>(&P::LoadFromFile))
      .Method(u"LoadFromPDF", &P::LoadFromPDF)
      .Method(u"SaveLookALikeOnPath", &P::SaveLookALikeOnPath)
      .Method(u"GetDeliveryCount", &P::GetDeliveryCount)
      .Method(u"GetDeliveryNoteCount", &P::GetDeliveryNoteCount)
      .Method(u"GetDespatchAdviceCount", &P::GetDespatchAdviceCount)
      .Method(u"GetOrderCount", &P::GetOrderCount)
      .Method(u"GetSellerBankCount", &P::GetSellerBankCount)
      .Method(u"GetTermsOfPaymentCount", &P::GetTermsOfPaymentCount)
      .Method(u"GetTaxCount", &P::GetTaxCount)
      .Method(u"GetLineItemCount", &P::GetLineItemCount)
      .Method(u"GetAttachmentCount", &P::GetAttachmentCount)
      .Method(u"GetAllowanceChargeCount", &P::GetAllowanceChargeCount)
      .Property(u"DocumentID", &P::DocumentID, &P::SetDocumentID)
      .Property(u"Name", &P::Name, &P::SetName)
      .Property(u"TypeCode", &P::TypeCode, &P::SetTypeCode)
      .Property(u"Description", &P::Description, &P::SetDescription)
      .Property(u"IssueDate", &P::IssueDate, &P::SetIssueDate)
      .ResultIsDate()
      .Property(u"DeliveryTerms", &P::DeliveryTerms, &P::SetDeliveryTerms)
      .Property(u"Standard", &P::Standard)
      .Property(u"DocumentType", &P::DocumentType)
      .Property(u"XMLFileType", &P::XMLFileType)
      .Property(u"Document", &P::Document, &P::SetDocument)
      .Property(u"DocumentProxy", &P::DocumentProxy)
      .Property(u"IsDocumentCreated", &P::IsDocumentCreated, &P::SetIsDocumentCreated)
      .Property(u"OwnObject", &P::OwnObject, &P::SetOwnObject)
      .Property(u"PaymentID", &P::PaymentID, &P::SetPaymentID)
      .Property(u"PaymentCurrencyCode", &P::PaymentCurrencyCode, &P::SetPaymentCurrencyCode)
      .Property(u"PaymentBuyerIban", &P::PaymentBuyerIban, &P::SetPaymentBuyerIban)
      .Property(u"PaymentBankCollectionDay", &P::PaymentBankCollectionDay, &P::SetPaymentBankCollectionDay)
      .ResultIsDate()
      .Property(u"DeliveryPeriodStart", &P::DeliveryPeriodStart, &P::SetDeliveryPeriodStart)
      .ResultIsDate()
      .Property(u"DeliveryPeriodEnd", &P::DeliveryPeriodEnd, &P::SetDeliveryPeriodEnd)
      .ResultIsDate()
      .Property(u"MonetarySumAllowanceTotalAmount", &P::MonetarySumAllowanceTotalAmount,
                &P::SetMonetarySumAllowanceTotalAmount)
      .Property(u"MonetarySumChargeTotalAmount", &P::MonetarySumChargeTotalAmount, &P::SetMonetarySumChargeTotalAmount)
      .Property(u"MonetarySumGrandTotalAmount", &P::MonetarySumGrandTotalAmount, &P::SetMonetarySumGrandTotalAmount)
      .Property(u"MonetarySumLineTotalAmount", &P::MonetarySumLineTotalAmount, &P::SetMonetarySumLineTotalAmount)
      .Property(u"MonetarySumTaxBasisTotalAmount", &P::MonetarySumTaxBasisTotalAmount,
                &P::SetMonetarySumTaxBasisTotalAmount)
      .Property(u"MonetarySumTaxTotalAmount", &P::MonetarySumTaxTotalAmount, &P::SetMonetarySumTaxTotalAmount)
      .Property(u"SellerID", &P::SellerID, &P::SetSellerID)
      .Property(u"SellerName", &P::SellerName, &P::SetSellerName)
      .Property(u"SellerLine1", &P::SellerLine1, &P::SetSellerLine1)
      .Property(u"SellerLine2", &P::SellerLine2, &P::SetSellerLine2)
      .Property(u"SellerPostCode", &P::SellerPostCode, &P::SetSellerPostCode)
      .Property(u"SellerCity", &P::SellerCity, &P::SetSellerCity)
      .Property(u"SellerCountry", &P::SellerCountry, &P::SetSellerCountry)
      .Property(u"SellerSchemeID", &P::SellerSchemeID, &P::SetSellerSchemeID)
      .Property(u"SellerTaxID", &P::SellerTaxID, &P::SetSellerTaxID)
      .Property(u"SellerSalesTaxId", &P::SellerSalesTaxId, &P::SetSellerSalesTaxId)
      .Property(u"SellerEmailAddress", &P::SellerEmailAddress, &P::SetSellerEmailAddress)
      .Property(u"BuyerID", &P::BuyerID, &P::SetBuyerID)
      .Property(u"BuyerName", &P::BuyerName, &P::SetBuyerName)
      .Property(u"BuyerLine1", &P::BuyerLine1, &P::SetBuyerLine1)
      .Property(u"BuyerLine2", &P::BuyerLine2, &P::SetBuyerLine2)
      .Property(u"BuyerPostCode", &P::BuyerPostCode, &P::SetBuyerPostCode)
      .Property(u"BuyerCity", &P::BuyerCity, &P::SetBuyerCity)
      .Property(u"BuyerCountry", &P::BuyerCountry, &P::SetBuyerCountry)
      .Property(u"BuyerSchemeId", &P::BuyerSchemeId, &P::SetBuyerSchemeId)
      .Property(u"BuyerTaxId", &P::BuyerTaxId, &P::SetBuyerTaxId)
      .Property(u"BuyerSalesTaxId", &P::BuyerSalesTaxId, &P::SetBuyerSalesTaxId)
      .Property(u"BuyerEmailAddress", &P::BuyerEmailAddress, &P::SetBuyerEmailAddress)
      .Property(u"BankIndex", &P::BankIndex, &P::SetBankIndex)
      .Property(u"BankID", &P::BankID, &P::SetBankID)
      .Property(u"BankBiC", &P::BankBiC, &P::SetBankBiC)
      .Property(u"BankBLZ", &P::BankBLZ, &P::SetBankBLZ)
      .Property(u"BankIBAN", &P::BankIBAN, &P::SetBankIBAN)
      .Property(u"BankName", &P::BankName, &P::SetBankName)
      .Property(u"BankTypeCode", &P::BankTypeCode, &P::SetBankTypeCode)
      .Property(u"PaymentTermsIndex", &P::PaymentTermsIndex, &P::SetPaymentTermsIndex)
      .Property(u"PaymentTermsDesc", &P::PaymentTermsDesc, &P::SetPaymentTermsDesc)
      .Property(u"PaymentTermsDueDate", &P::PaymentTermsDueDate, &P::SetPaymentTermsDueDate)
      .ResultIsDate()
      .Property(u"PaymentTermsTypeId", &P::PaymentTermsTypeId, &P::SetPaymentTermsTypeId)
      .Property(u"PaymentTermsCalcPercent", &P::PaymentTermsCalcPercent, &P::SetPaymentTermsCalcPercent)
      .Property(u"PaymentTermsCalcAmount", &P::PaymentTermsCalcAmount, &P::SetPaymentTermsCalcAmount)
      .Property(u"PaymentTermsBaseDate", &P::PaymentTermsBaseDate, &P::SetPaymentTermsBaseDate)
      .ResultIsDate()
      .Property(u"PaymentTermsBasisPeriodMeasure", &P::PaymentTermsBasisPeriodMeasure,
                &P::SetPaymentTermsBasisPeriodMeasure)
      .Property(u"PaymentTermsBasisPeriodMeasureUnit", &P::PaymentTermsBasisPeriodMeasureUnit,
                &P::SetPaymentTermsBasisPeriodMeasureUnit)
      .Property(u"OrderIndex", &P::OrderIndex, &P::SetOrderIndex)
      .Property(u"OrderId", &P::OrderId, &P::SetOrderId)
      .Property(u"OrderIssueDate", &P::OrderIssueDate, &P::SetOrderIssueDate)
      .ResultIsDate()
      .Property(u"DeliveryIndex", &P::DeliveryIndex, &P::SetDeliveryIndex)
      .Property(u"DeliveryDate", &P::DeliveryDate, &P::SetDeliveryDate)
      .ResultIsDate()
      .Property(u"DeliveryNoteIndex", &P::DeliveryNoteIndex, &P::SetDeliveryNoteIndex)
      .Property(u"DeliveryNoteId", &P::DeliveryNoteId, &P::SetDeliveryNoteId)
      .Property(u"DeliveryNoteDate", &P::DeliveryNoteDate, &P::SetDeliveryNoteDate)
      .ResultIsDate()
      .Property(u"despatchAdviceIndex", &P::despatchAdviceIndex, &P::SetDespatchAdviceIndex)
      .Property(u"despatchAdviceNo", &P::despatchAdviceNo, &P::SetDespatchAdviceNo)
      .Property(u"despatchAdviceDate", &P::despatchAdviceDate, &P::SetDespatchAdviceDate)
      .ResultIsDate()
      .Property(u"TaxIndex", &P::TaxIndex, &P::SetTaxIndex)
      .Property(u"TaxTypeCode", &P::TaxTypeCode, &P::SetTaxTypeCode)
      .Property(u"TaxCategory", &P::TaxCategory, &P::SetTaxCategory)
      .Property(u"TaxApplicablePercent", &P::TaxApplicablePercent, &P::SetTaxApplicablePercent)
      .Property(u"TaxBasisAmount", &P::TaxBasisAmount, &P::SetTaxBasisAmount)
      .Property(u"TaxCalculatedAmount", &P::TaxCalculatedAmount, &P::SetTaxCalculatedAmount)
      .Property(u"LineIndex", &P::LineIndex, &P::SetLineIndex)
      .Property(u"LineId", &P::LineId, &P::SetLineId)
      .Property(u"LineName", &P::LineName, &P::SetLineName)
      .Property(u"LineUnit", &P::LineUnit, &P::SetLineUnit)
      .Property(u"LineQuantity", &P::LineQuantity, &P::SetLineQuantity)
      .Property(u"LineSinglePrice", &P::LineSinglePrice, &P::SetLineSinglePrice)
      .Property(u"LineTotalAmount", &P::LineTotalAmount, &P::SetLineTotalAmount)
      .Property(u"LineTradeTax", &P::LineTradeTax, &P::SetLineTradeTax)
      .Property(u"LinePriceBasisQuantity", &P::LinePriceBasisQuantity, &P::SetLinePriceBasisQuantity)
      .Property(u"LineGlobalArticleId", &P::LineGlobalArticleId, &P::SetLineGlobalArticleId)
      .Property(u"LineSellerArticleId", &P::LineSellerArticleId, &P::SetLineSellerArticleId)
      .Property(u"LineBuyerArticleId", &P::LineBuyerArticleId, &P::SetLineBuyerArticleId)
      .Property(u"LineDeliveryNoteNumber", &P::LineDeliveryNoteNumber, &P::SetLineDeliveryNoteNumber)
      .Property(u"LineDeliveryNoteItem", &P::LineDeliveryNoteItem, &P::SetLineDeliveryNoteItem)
      .Property(u"LineDeliveryNoteDate", &P::LineDeliveryNoteDate, &P::SetLineDeliveryNoteDate)
      .ResultIsDate()
      .Property(u"LineDeliveryPeriodStart", &P::LineDeliveryPeriodStart, &P::SetLineDeliveryPeriodStart)
      .ResultIsDate()
      .Property(u"LineDeliveryPeriodEnd", &P::LineDeliveryPeriodEnd, &P::SetLineDeliveryPeriodEnd)
      .ResultIsDate()
      .Property(u"LineDeliveryDate", &P::LineDeliveryDate, &P::SetLineDeliveryDate)
      .ResultIsDate()
      .Property(u"LineOrderId", &P::LineOrderId, &P::SetLineOrderId)
      .Property(u"LineOrderPos", &P::LineOrderPos, &P::SetLineOrderPos)
      .Property(u"LineOrderDate", &P::LineOrderDate, &P::SetLineOrderDate)
      .ResultIsDate()
      .Property(u"LineCostCentre", &P::LineCostCentre, &P::SetLineCostCentre)
      .Property(u"AllowanceChargeIndex", &P::AllowanceChargeIndex, &P::SetAllowanceChargeIndex)
      .Property(u"AllChargeIndexTypeID", &P::AllChargeIndexTypeID, &P::SetAllChargeIndexTypeID)
      .Property(u"AllChargeCalculationPercent", &P::AllChargeCalculationPercent, &P::SetAllChargeCalculationPercent)
      .Property(u"AllChargeAmountValue", &P::AllChargeAmountValue, &P::SetAllChargeAmountValue)
      .Property(u"AllChargeAmountCurrency", &P::AllChargeAmountCurrency, &P::SetAllChargeAmountCurrency)
      .Property(u"AllChargeAmountDescription", &P::AllChargeAmountDescription, &P::SetAllChargeAmountDescription)
      .Property(u"AttachmentIndex", &P::AttachmentIndex, &P::SetAttachmentIndex)
      .Property(u"AttachmentId", &P::AttachmentId, &P::SetAttachmentId)
      .Property(u"AttachmentName", &P::AttachmentName, &P::SetAttachmentName)
      .Property(u"AttachmentDescription", &P::AttachmentDescription, &P::SetAttachmentDescription)
      .Property(u"AttachmentMimeType", &P::AttachmentMimeType, &P::SetAttachmentMimeType)
      .Property(u"AttachmentPath", &P::AttachmentPath, &P::SetAttachmentPath);
}

}  // namespace
}  // namespace vx::script

// To be called for each engine whose scripts use the proxy. It adds the model classes together
// with the proxy, because the parts and list entries that scripts reach from Document are shown
// through these classes.
void DefineEInvoiceProxyClass(vx::script::Engine& engine) {
  using namespace vx::script;
  // The tables are static, so they are built once, on the first call, and shared by the engines of
  // later calls; C++ makes this initialization safe against concurrent first calls. A new model
  // class needs its own row: without one, hash_list_entry finds no class for its entries and shows
  // them as plain TObject, without their fields.
  static const std::shared_ptr<const ClassTable> tables[] = {
      MakeClassTable<TvxObjectHashList>(u"TvxObjectHashList", {}, bind_hash_list),
      MakeClassTable<TvxEINVOICESeller>(u"TvxEINVOICESeller", {}, bind_seller),
      MakeClassTable<TvxEINVOICEBuyer>(u"TvxEINVOICEBuyer", {}, bind_buyer),
      MakeClassTable<TvxEINVOICEShippingAddress>(u"TvxEINVOICEShippingAddress", {}, bind_shipping),
      MakeClassTable<TvxEINVOICESellerBank>(u"TvxEINVOICESellerBank", {}, bind_seller_bank),
      MakeClassTable<TvxEINVOICEMonetarySummation>(u"TvxEINVOICEMonetarySummation", {}, bind_totals),
      MakeClassTable<TvxEINVOICEPayment>(u"TvxEINVOICEPayment", {}, bind_payment),
      MakeClassTable<TvxEINVOICECONTRACT>(u"TvxEINVOICECONTRACT", {}, bind_contract),
      MakeClassTable<TvxEINVOICETax>(u"TvxEINVOICETax", {}, bind_tax),
      MakeClassTable<TvxEInvoiceTaxExemption>(u"TvxEInvoiceTaxExemption", {}, bind_tax_exemption),
      MakeClassTable<TvxEINVOICEOrder>(u"TvxEINVOICEOrder", {}, bind_order),
      MakeClassTable<TvxEINVOICETermsOfPayment>(u"TvxEINVOICETermsOfPayment", {}, bind_terms),
      MakeClassTable<TvxEINVOICEDeliveryNote>(u"TvxEINVOICEDeliveryNote", {}, bind_delivery_note),
      MakeClassTable<TvxEINVOICEDespatchAdvice>(u"TvxEINVOICEDespatchAdvice", {}, bind_despatch_advice),
      MakeClassTable<TvxEINVOICEDelivery>(u"TvxEINVOICEDelivery", {}, bind_delivery),
      MakeClassTable<TvxEINVOICEItemTradeAllowanceCharge>(u"TvxEINVOICEItemTradeAllowanceCharge", {},
                                                          bind_allowance_charge),
      MakeClassTable<TvxEINVOICELineItem>(u"TvxEINVOICELineItem", {}, bind_line_item),
      MakeClassTable<TvxEINVOICEAttachment>(u"TvxEINVOICEAttachment", {}, bind_attachment),
      MakeClassTable<TvxEINVOICEDocument>(u"TvxEINVOICEDocument", {}, bind_document),
      MakeClassTable<TvxEINVOICEDocumentProxy>(u"TvxEINVOICEDocumentProxy", {}, bind_proxy),
  };
  // This step runs on every call, since each engine needs its own definitions even though the
  // tables behind them are shared.
  for (const auto& table : tables) table->DefineIn(engine);
}
