// The parties of an e-invoice: the address base TvxAddress, the seller with
// its bank accounts (TvxEINVOICESellerBank), the buyer and the ship-to
// party. Fields keep the names scripts see. Owned by TvxEINVOICEDocument;
// one thread at a time; Trackable, so a script that keeps a part its
// document freed gets an error, not a dangling pointer.
#pragma once

#include <string>

#include "foundation/vx_hash_lists.h"
#include "platform/classes/object.h"
#include "platform/script/trackable.h"

class TvxAddress : public TObject, public vx::script::Trackable {
 public:
  std::u16string id;
  std::u16string name;
  std::u16string departmentName;  // seller and buyer only; empty on the ship-to party
  std::u16string contactPerson;   // as departmentName
  std::u16string postcode;
  std::u16string lineOne;
  std::u16string lineTwo;
  std::u16string city;
  std::u16string countryId;
};

class TvxEINVOICESellerBank : public TObject, public vx::script::Trackable {
 public:
  std::u16string typeCode;  // payment means code
  std::u16string bicID;
  std::u16string germanBankleitzahlID;
  std::u16string ibanID;
  std::u16string name;
  std::u16string AccountName;
  std::u16string proprietaryID;
};

class TvxEINVOICESeller : public TvxAddress {
 public:
  std::u16string buyerRef;  // routing id of the recipient
  std::u16string schemeID;
  std::u16string taxId;
  std::u16string salesTaxId;
  std::u16string emailAddress;
  std::u16string phoneNumber;
  TvxObjectHashList bankDatas{true};  // of TvxEINVOICESellerBank
};

class TvxEINVOICEBuyer : public TvxAddress {
 public:
  std::u16string schemeID;
  std::u16string taxId;
  std::u16string salesTaxId;
  std::u16string phoneNumber;
  std::u16string emailAddress;
  std::u16string RecipientID;   // recipient code of the Italian exchange system
  std::u16string RecipientAdr;  // the recipient's certified e-mail address
};

class TvxEINVOICEShippingAddress : public TvxAddress {
 public:
  std::u16string globalID;
  std::u16string schemeID;

  // True when one of the party's texts is not blank after trimming.
  bool filled() const;
};
