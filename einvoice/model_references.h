// The references of an e-invoice: orders (with the order positions of the
// lines that refer to them), the contract, delivery notes (with the lines
// they cover), despatch advices and actual deliveries. Owned by
// TvxEINVOICEDocument; one thread at a time; Trackable (scripts reach them
// through the document).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/vx_hash_lists.h"
#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"
#include "platform/script/trackable.h"

class TvxEINVOICEOrder : public TObject, public vx::script::Trackable {
 public:
  std::u16string id;
  TDateTime issueDate = 0;
  std::u16string orderPos;
  TvxSimpleHashMap LineOrderPosRef;  // line id -> order position

  // The order position held for the decimal text of LineId; empty when none.
  std::u16string getOrderPos(int32_t LineId);
  bool isReferingTo(const std::u16string& LineId);
};

class TvxEINVOICECONTRACT : public TObject, public vx::script::Trackable {
 public:
  std::u16string id;
  std::u16string assignmentId;
  TDateTime issueDate = 0;
  std::u16string contractPos;
};

class TvxEINVOICEDeliveryNote : public TObject, public vx::script::Trackable {
 public:
  std::u16string id;
  TDateTime issueDate = 0;
  TStringList LineReference;  // ids of the lines the note covers

  // LineId is one of LineReference, compared as the list compares
  // (without regard to case).
  bool isReferingTo(const std::u16string& LineId) const;
};

class TvxEINVOICEDespatchAdvice : public TObject, public vx::script::Trackable {
 public:
  std::u16string id;
  TDateTime issueDate = 0;
};

class TvxEINVOICEDelivery : public TObject, public vx::script::Trackable {
 public:
  TDateTime issueDate = 0;
};
