#include "einvoice/model_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "einvoice/model_lists.h"
#include "platform/rtl/exception.h"

namespace {

struct SubTerm {
  int32_t typeId, days;
  double calcPercent;
};

struct ParseCase {
  const char16_t* text;
  int32_t typeId, days;
  double calcPercent;
  std::vector<SubTerm> subTerms;
};

TEST(EInvoiceTermsOfPayment, StructuredDescriptions) {
  const ParseCase cases[] = {
      {u"#SKONTO#TAGE=14#PROZENT=2#", -1, 14, 2, {}},
      {u"#SKONTO#TAGE=10#PROZENT=3#SKONTO#TAGE=30#PROZENT=0#", 0, -1, -1, {{-1, 10, 3}, {-1, 30, 0}}},
      // Two parts only: stored, not parsed.
      {u"#SKONTO#TAGE=14#", 0, -1, -1, {}},
      // The empty first part is passed over.
      {u"##SKONTO#TAGE=14#PROZENT=2", -1, 14, 2, {}},
      // The incomplete last sub-term is dropped; one sub-term stays listed.
      {u"#VERZUG#TAGE=30#PROZENT=5#SKONTO#TAGE=10#", 0, -1, -1, {{1, 30, 5}}},
      // Keys and words in any case and with blanks; "," as the decimal separator.
      {u"  #skonto# tage = 7 #Prozent=1,5#  ", -1, 7, 1.5, {}},
      // A percent that is no number reads as 0; unknown keys are ignored.
      {u"#SKONTO#FOO=1#TAGE=3#PROZENT=x#", -1, 3, 0, {}},
      // Values before any SKONTO / VERZUG set nothing.
      {u"#TAGE=3#PROZENT=2#NOTE#", 0, -1, -1, {}},
      {u"#S#", 0, -1, -1, {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    TvxEINVOICETermsOfPayment term;
    term.SetDesc(c.text);
    std::u16string text = c.text;
    EXPECT_EQ(term.desc(), text.substr(text.find_first_not_of(u' '), text.find_last_not_of(u' ') -
                                                                          text.find_first_not_of(u' ') + 1));
    EXPECT_EQ(term.typeId, c.typeId);
    EXPECT_EQ(term.days, c.days);
    EXPECT_EQ(term.calcPercent, c.calcPercent);
    ASSERT_EQ(term.multiValues().Count(), static_cast<int32_t>(c.subTerms.size()));
    EXPECT_EQ(term.multiDescriptionValue(), c.subTerms.size() > 1);
    for (size_t i = 0; i < c.subTerms.size(); ++i) {
      auto* sub = vx::entry_at<TvxEINVOICETermsOfPayment>(term.multiValues(), static_cast<int32_t>(i));
      EXPECT_EQ(sub->typeId, c.subTerms[i].typeId);
      EXPECT_EQ(sub->days, c.subTerms[i].days);
      EXPECT_EQ(sub->calcPercent, c.subTerms[i].calcPercent);
      EXPECT_EQ(sub->desc(), sub->typeId == -1 ? u"SKONTO" : u"VERZUG");
    }
  }
}

TEST(EInvoiceTermsOfPayment, DaysThatAreNoIntegerRaiseAfterStoring) {
  TvxEINVOICETermsOfPayment term;
  EXPECT_THROW(term.SetDesc(u"#VERZUG#TAGE=30#PROZENT=5#SKONTO#TAGE=zehn#"), EConvertError);
  EXPECT_EQ(term.desc(), u"#VERZUG#TAGE=30#PROZENT=5#SKONTO#TAGE=zehn#");
  EXPECT_EQ(term.multiValues().Count(), 1);
}

}  // namespace
