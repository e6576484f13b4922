// TvxEINVOICETermsOfPayment: one payment term of an e-invoice. Writing its
// description through SetDesc parses the structured form
// "#SKONTO#TAGE=14#PROZENT=2#..." into sub-terms (multiValues) or, for a
// single one, into the term's own days, percent and kind. Owned by the
// document's termsOfPaym list; one thread at a time; Trackable (scripts
// reach it through the document).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/vx_hash_lists.h"
#include "platform/classes/object.h"
#include "platform/datetime/date_time.h"
#include "platform/script/trackable.h"

class TvxEINVOICEDocument;

class TvxEINVOICETermsOfPayment : public TObject, public vx::script::Trackable {
 public:
  TvxEINVOICETermsOfPayment() = default;
  // Keeps aDesc as given: the description is not parsed.
  TvxEINVOICETermsOfPayment(const std::u16string& aDesc, TDateTime aIssueDate, int32_t aDays, double aCalcPercent);

  // The description property. SetDesc stores the trimmed text and parses a
  // structured description; a "TAGE" value that is no integer raises
  // EConvertError after the text and the sub-terms read so far are stored.
  const std::u16string& desc() const { return FDesc; }
  void SetDesc(const std::u16string& Value);

  TDateTime issueDate = 0;  // due date
  int32_t typeId = 0;       // -1 discount ("SKONTO"), 1 penalty ("VERZUG"), 0 plain
  int32_t days = -1;        // -1: not given
  double calcPercent = -1;  // -1: not given
  double calcAmount = 0;
  TDateTime baseDate = 0;
  double basisPeriodMeasure = 0;
  std::u16string basisPeriodUnicode;

  // The sub-terms parsed from a structured description.
  TvxObjectHashList& multiValues() { return FMultiValues; }
  const TvxObjectHashList& multiValues() const { return FMultiValues; }
  // More than one sub-term.
  bool multiDescriptionValue() const { return FMultiValues.Count() > 1; }

 private:
  // The document's field setter stores a description unparsed.
  friend class TvxEINVOICEDocument;

  std::u16string FDesc;
  TvxObjectHashList FMultiValues{true};
};
