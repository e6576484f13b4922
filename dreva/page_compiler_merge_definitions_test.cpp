/*
 * Checks the list of merge definitions against fixed expectations: the built-in entries a new list
 * starts with, copying, and loading from the configuration store. The plain tests build their
 * lists directly. The store tests write nodes and properties through a fixture first, then call
 * LoadFromV4 and compare the resulting names or values. Loading appends to the built-ins unless
 * the definition's mode clears them, so an expected list is often the built-in names followed by
 * the loaded children. A change to the built-in tables therefore has to be carried into the name
 * table, the fixed counts and the positions used here.
 */
#include "dreva/page_compiler_merge_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dreva/compiler_definition_test_util.h"
#include "dreva/page_compiler_lists.h"
#include "platform/regex/regex.h"
#include "platform/rtl/exception.h"
#include "testing/list_test_util.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::items;
using vx::test::u8;
using Items = std::vector<std::u16string>;
using enum TvxElementSubDataType;

std::vector<std::string> names_of(const TvxPageCompilerMergeDefinitions& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(u8(list.Items(i)->Name));
  return names;
}

// Linear search for the exact name, nullptr when there is none. The tests dereference the result
// directly, so they pass names the list holds, and the pointer is good only while the list lives.
const TvxPageCompilerMergeDefinition* find(const TvxPageCompilerMergeDefinitions& list, const std::u16string& name) {
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Items(i)->Name == name) return list.Items(i);
  return nullptr;
}

// The order matters, because whole name vectors are compared with this one and positions are
// counted from it. With 31 names, IBANKeyWordMerge is item 13 and the first definition loaded
// after the built-ins is item 31.
const std::vector<std::string> kBuiltInNames = {
    "NumericMerge",      "IntegerMerge",    "TextMerge",           "UCaseText",        "FloatMerge",
    "FloatMergeDetached", "FloatKeyWordMerge", "SeparatorMerge",   "IdMerge",          "EMailMerge",
    "EMailFreeMerge",    "UrlMerge",        "UrlFreeMerge",        "IBANKeyWordMerge", "IBANFreeMerge",
    "SWIFTKeyWordMerge", "SWIFTFreeMerge",  "USTIDKeyWordMerge",   "BLZKeyWordMerge",  "KtoKeyWordMerge",
    "TaxKeyWordMerge",   "ISINKeyWordMerge", "WKNKeyWordMerge",    "CNPhoneKeyWordMerge", "CRMerge",
    "GLNMerge",          "WEEEMerge",       "CustomerIdMerge",     "DocumentIdMerge",  "DateMerge",
    "TimeMerge"};

TEST(MergeDefinitions, NewListHoldsTheBuiltInDefinitionsInOrder) {
  TvxPageCompilerMergeDefinitions list;
  EXPECT_EQ(names_of(list), kBuiltInNames);
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TvxPageCompilerMergeDefinition& d = *list.Items(i);
    // SWIFTKeyWordMerge is the one built-in with a non-zero accuracy. The name streamed after the
    // check tells which definition failed, since the loop goes on after a failure.
    EXPECT_EQ(d.KeyWordAccurracy, d.Name == u"SWIFTKeyWordMerge" ? 80.0 : 0.0) << u8(d.Name);
    // The built-in words sit in MasterKeyWords, so KeyWords has to be empty even for the key word
    // definitions.
    EXPECT_EQ(d.KeyWords->Count(), 0) << u8(d.Name);
    EXPECT_TRUE(d.UserDataType.empty() && d.Script.empty() && d.Description.empty()) << u8(d.Name);
  }

  const TvxPageCompilerMergeDefinition& iban = *find(list, u"IBANKeyWordMerge");
  EXPECT_EQ(iban.MinLength, 8);
  EXPECT_EQ(iban.MaxLength, 40);
  EXPECT_EQ(items(*iban.MasterKeyWords), (Items{u"IBAN", u"KONTA"}));
  EXPECT_EQ(iban.ProcessPriority, vxPP_High);
  EXPECT_EQ(iban.DataType, vxDT_Identifier_IBAN);
  EXPECT_EQ(iban.MergeConditions,
            (TvxMergeConditions{vxMC_CompileElementsByRegEx, vxMC_UppercaseRegExCheck, vxMC_IgnoreSeparators}));
  EXPECT_EQ(iban.MergeModifiers, (TvxMergeModifiers{vxMM_UpperCase, vxMM_RemoveDashes}));
  EXPECT_EQ(iban.KeyWordPositions, (TvxRelativePositions{vxRP_Left, vxRP_Above}));
  EXPECT_TRUE(iban.AutoKeyWords);
  EXPECT_EQ(iban.MaxCharDistanceFactor, 1.5);
  EXPECT_EQ(iban.PageArea, TvxPageArea{vxPA_FullPage});
  // Kept as stored, a backslash being a backslash.
  ASSERT_EQ(iban.ValidationRegEx->Count(), 1);
  // Looks for one fragment, not the whole expression. The doubled backslash is C++ escaping; the
  // text searched for holds a single one before the d.
  EXPECT_NE(iban.ValidationRegEx->Strings(0).find(u"|(KW)\\d{2}[A-Z]{4}22!|"), std::u16string::npos);
  // The free form shares its expressions.
  EXPECT_EQ(items(*find(list, u"IBANFreeMerge")->ValidationRegEx), items(*iban.ValidationRegEx));

  const TvxPageCompilerMergeDefinition& phone = *find(list, u"CNPhoneKeyWordMerge");
  EXPECT_EQ(phone.ProcessPriority, vxPP_Low);
  EXPECT_EQ(phone.FinalAttributeRequirements, TvxElementAttributes{vxEA_Numeric});
  EXPECT_EQ(phone.KeyWordPositions, (TvxRelativePositions{vxRP_Left, vxRP_Right, vxRP_Above}));
  EXPECT_EQ(phone.ValidationRegEx->Count(), 6);
  EXPECT_EQ(phone.MasterKeyWords->Count(), 22);

  const TvxPageCompilerMergeDefinition& swift_free = *find(list, u"SWIFTFreeMerge");
  EXPECT_EQ(items(*swift_free.ExclusionRegEx), (Items{u"BIC([0-9A-Z]){3,10}"}));
  EXPECT_EQ(swift_free.PageArea, (TvxPageArea{vxPA_Header, vxPA_LowerThird}));
  EXPECT_EQ(find(list, u"USTIDKeyWordMerge")->MasterKeyWords->Count(), 25);  // "NIP" is listed twice
  EXPECT_EQ(find(list, u"DocumentIdMerge")->PageArea, TvxPageArea{vxPA_UpperHalf});
}

// The words come from a table that is neither required to be sorted nor free of repeats; the list
// has to provide both properties.
TEST(MergeDefinitions, FloatKeyWordsAreSortedWithoutDuplicates) {
  TvxPageCompilerMergeDefinitions list;
  const TStringList& words = *find(list, u"FloatKeyWordMerge")->MasterKeyWords;
  // 206 entries less 173 words means 33 entries were dropped as duplicates. Adding a word that is
  // already present leaves this count alone.
  EXPECT_EQ(words.Count(), 173);  // of 206 table entries
  // Uses the list's own comparison, and strictly: equal neighbours would compare as 0 and fail, so
  // one pass proves both the order and the absence of duplicates.
  for (int32_t i = 1; i < words.Count(); ++i)
    EXPECT_LT(words.CompareItems(words.Strings(i - 1), words.Strings(i)), 0) << i;
  for (const char16_t* word : {u"%", u"\"", u"\u20AC", u"US$", u"ST(K)", u"PI\u00C8CE", u"\u039CG", u"METER"})
    EXPECT_GE(words.IndexOf(word), 0) << u8(word);
}

// Expressions are plain text until a Regex is built from them, so a typing error in the tables
// shows up here, with the definition's name and the regex error.
TEST(MergeDefinitions, EveryBuiltInExpressionCompiles) {
  TvxPageCompilerMergeDefinitions list;
  int expressions = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TvxPageCompilerMergeDefinition& d = *list.Items(i);
    // Both lists of a definition go through the same check; get() lends the raw pointers while the
    // definition keeps ownership.
    for (const TStringList* regexes : {d.ValidationRegEx.get(), d.ExclusionRegEx.get()})
      for (int32_t k = 0; k < regexes->Count(); ++k, ++expressions) {
        const vx::Regex regex(regexes->Strings(k));
        EXPECT_TRUE(regex.ok()) << u8(d.Name) << ": " << u8(regex.error());
      }
  }
  // The total keeps the loop honest: with empty lists no expression would be compiled and the
  // checks above would pass without testing anything.
  EXPECT_EQ(expressions, 36);
}

// These values differ from what the list and the loader pass in: the accuracy is 80 here but 0 for
// a stored definition without one, and MaxLength is 0 here but 99 there.
TEST(MergeDefinitions, BareDefinitionStartsWithItsConstructionValues) {
  TvxPageCompilerMergeDefinition d;
  EXPECT_EQ(d.KeyWordAccurracy, 80.0);
  EXPECT_EQ(d.MaxCharDistanceFactor, 1.0);
  EXPECT_EQ(d.MaxLength, 0);
  EXPECT_EQ(d.ProcessPriority, vxPP_Highest);
  EXPECT_TRUE(d.PageArea.empty());
  EXPECT_TRUE(d.KeyWordPositions.empty());
  EXPECT_EQ(d.DataType, vxDT_Undefined);
}

TEST(MergeDefinitions, AssignGivesIndependentCopies) {
  TvxPageCompilerMergeDefinitions source;
  TvxPageCompilerMergeDefinitions copy;
  // A new list already holds the built-ins, so without this Clear the name check below would pass
  // even if Assign did nothing.
  copy.Clear();
  copy.Assign(source);
  ASSERT_EQ(names_of(copy), kBuiltInNames);
  // Item 13 is IBANKeyWordMerge, picked because it has key words, an expression, modifiers and a
  // length limit to compare.
  TvxPageCompilerMergeDefinition& copied = *copy.Items(13);
  const TvxPageCompilerMergeDefinition& original = *source.Items(13);
  EXPECT_EQ(items(*copied.ValidationRegEx), items(*original.ValidationRegEx));
  EXPECT_EQ(copied.MergeModifiers, original.MergeModifiers);
  EXPECT_EQ(copied.MaxLength, 40);
  // Changes the copy and then looks at the source: its two words, IBAN and KONTA, and its name
  // must survive, which fails if the word list were shared.
  copied.MasterKeyWords->Clear();
  copied.Name = u"Changed";
  EXPECT_EQ(original.MasterKeyWords->Count(), 2);
  EXPECT_EQ(u8(original.Name), "IBANKeyWordMerge");

  TvxPageCompilerLists lists;
  // An object of an unrelated class must be refused with both class names in the message; reaching
  // ADD_FAILURE means that nothing was thrown.
  try {
    copied.Assign(&lists);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(u8(e.Message()), "Cannot assign a TvxPageCompilerLists to a TvxPageCompilerMergeDefinition");
  }
}

// Fixture for the tests that load from the store. A definition's children lie under its Merge
// node, while Mode and Parent are set on the definition node itself, by passing an empty sub path.
class MergeDefinitionsStore : public CompilerDefinitionTest {
 protected:
  // A merge child of a definition with the given values.
  void child(const std::u16string& definition, const std::u16string& name,
             std::vector<std::pair<std::u16string, Variant>> values = {}) {
    // The node is made even when no values follow, so a child can exist with nothing but its name.
    make_node(definition, u"Merge/" + name);
    for (const auto& [key, value] : values) set(definition, u"Merge/" + name, key, value);
  }
  // Turns the outcome into text, so a load that unexpectedly succeeds shows up as "no error" in
  // the comparison. The list is passed by reference, which lets the caller inspect what a failed
  // load left in it.
  std::string load_error(TvxPageCompilerMergeDefinitions& list, const std::u16string& definition) {
    try {
      list.LoadFromV4(definition);
    } catch (const Exception& e) {
      return u8(e.Message());
    }
    return "no error";
  }
};

// Full stores values that differ from the loader's fallbacks, so a property read under a wrong
// name would be noticed. Sets and enumerations appear both with and without brackets, as both
// forms are accepted.
TEST_F(MergeDefinitionsStore, StoredDefinitionIsReadWithItsDefaults) {
  child(u"Inv", u"Full",
        {{u"AttributeRequirements", Variant(u"[vxEA_Text, vxEA_Numeric]")},
         {u"FinalAttributeRequirements", Variant(u"vxEA_Identifier")},
         {u"MergeConditions", Variant(u"[vxMC_Detached,vxMC_RemoveBlanks]")},
         {u"MergeModifiers", Variant(u"[vxMM_LowerCase]")},
         {u"KeyWordPositions", Variant(u"[vxRP_Right]")},
         {u"PageArea", Variant(u"[vxPA_Footer]")},
         {u"ProcessPriority", Variant(u"vxPP_Low")},
         {u"DataType", Variant(u"[vxDT_Identifier_GLN]")},
         {u"ValidationRegEx", Variant(u"\\d{13}\r\n[A-Z]+\r\n\\d{13}")},
         {u"ExclusionRegEx", Variant(u"X+")},
         {u"KeyWords", Variant(u"GLN\r\nILN")},
         {u"KeyWordAccurracy", Variant(75.5)},
         {u"AutoKeyWords", Variant(true)},
         {u"MaxDistanceFactor", Variant(2.5)},
         {u"MinLength", Variant(int32_t{4})},
         {u"MaxLength", Variant(int32_t{13})},
         {u"UserDataType", Variant(u"gln")},
         {u"Script", Variant(u"Result := 1;")},
         {u"Description", Variant(u"trade numbers")}});
  // Stores just two properties, so the remaining members show the loader's fallbacks.
  child(u"Inv", u"Sparse", {{u"ProcessPriority", Variant(u"Urgent")}, {u"DataType", Variant(u"vxDT_Nothing")}});
  TvxPageCompilerMergeDefinitions list;
  list.LoadFromV4(u"Inv");
  // 31 built-ins plus the two children, which follow in name order: Full at 31, Sparse at 32.
  ASSERT_EQ(list.Count(), 33);
  const TvxPageCompilerMergeDefinition& full = *list.Items(31);
  EXPECT_EQ(u8(full.Name), "Full");
  EXPECT_EQ(full.AttributeRequirements, (TvxElementAttributes{vxEA_Text, vxEA_Numeric}));
  EXPECT_EQ(full.FinalAttributeRequirements, TvxElementAttributes{vxEA_Identifier});
  EXPECT_EQ(full.MergeConditions, (TvxMergeConditions{vxMC_Detached, vxMC_RemoveBlanks}));
  EXPECT_EQ(full.MergeModifiers, TvxMergeModifiers{vxMM_LowerCase});
  EXPECT_EQ(full.KeyWordPositions, TvxRelativePositions{vxRP_Right});
  EXPECT_EQ(full.PageArea, TvxPageArea{vxPA_Footer});
  EXPECT_EQ(full.ProcessPriority, vxPP_Low);
  EXPECT_EQ(full.DataType, vxDT_Identifier_GLN);
  // Three lines were stored, one of them twice; the list keeps two, in sorted order.
  EXPECT_EQ(items(*full.ValidationRegEx), (Items{u"[A-Z]+", u"\\d{13}"}));
  EXPECT_EQ(items(*full.ExclusionRegEx), (Items{u"X+"}));
  // The stored property KeyWords fills MasterKeyWords, and the member KeyWords stays empty.
  EXPECT_EQ(items(*full.MasterKeyWords), (Items{u"GLN", u"ILN"}));
  EXPECT_EQ(full.KeyWords->Count(), 0);
  EXPECT_EQ(full.KeyWordAccurracy, 75.5);
  EXPECT_TRUE(full.AutoKeyWords);
  EXPECT_EQ(full.MaxCharDistanceFactor, 2.5);
  EXPECT_EQ(full.MinLength, 4);
  EXPECT_EQ(full.MaxLength, 13);
  EXPECT_EQ(u8(full.UserDataType), "gln");
  EXPECT_EQ(u8(full.Script), "Result := 1;");
  EXPECT_EQ(u8(full.Description), "trade numbers");

  const TvxPageCompilerMergeDefinition& sparse = *list.Items(32);
  EXPECT_EQ(u8(sparse.Name), "Sparse");
  EXPECT_EQ(sparse.KeyWordAccurracy, 0.0);  // not the constructor's 80
  EXPECT_EQ(sparse.MaxLength, 99);
  EXPECT_EQ(sparse.MinLength, 0);
  EXPECT_EQ(sparse.MaxCharDistanceFactor, 1.0);
  EXPECT_FALSE(sparse.AutoKeyWords);
  EXPECT_TRUE(sparse.AttributeRequirements.empty());
  // Names of no member give the first member.
  EXPECT_EQ(sparse.ProcessPriority, vxPP_Highest);
  EXPECT_EQ(sparse.DataType, vxDT_Undefined);
}

// B is created before A to show that the order comes from the names. B has no Active property and
// is still loaded, because a missing one counts as true.
TEST_F(MergeDefinitionsStore, ChildrenComeInNameOrderAndInactiveOnesAreSkipped) {
  child(u"Inv", u"B");
  child(u"Inv", u"A", {{u"Active", Variant(true)}});
  child(u"Inv", u"C", {{u"Active", Variant(false)}});
  TvxPageCompilerMergeDefinitions list;
  list.LoadFromV4(u"Inv");
  std::vector<std::string> expected = kBuiltInNames;
  expected.insert(expected.end(), {"A", "B"});
  EXPECT_EQ(names_of(list), expected);
}

// A definition without a parent follows its own mode. With a parent, its own vxDM_New is ignored
// and the parent's mode settles whether the built-ins go.
TEST_F(MergeDefinitionsStore, ModeNewReplacesTheBuiltInsUnlessAParentDecides) {
  struct Case {
    const char* name;
    const char16_t* child_mode;
    const char16_t* parent;       // of the child
    const char16_t* parent_mode;  // of the parent
    bool built_ins_stay;
  };
  const Case cases[] = {
      {"new without parent", u"vxDM_New", u"", u"", false},
      {"new in brackets", u"[vxdm_new]", u"", u"", false},
      {"extend", u"vxDM_Extend", u"", u"", true},
      {"no member", u"New", u"", u"", true},
      {"new with extending parent", u"vxDM_New", u"Base", u"vxDM_Extend", true},
      {"new with new parent", u"vxDM_New", u"Base", u"vxDM_New", false},
      {"extend with new parent", u"", u"Base", u"vxDM_New", false},
  };
  // Each case gets its own nodes, Own1 and Base1, then Own2 and so on, so children stored for one
  // case can't appear in the next.
  int round = 0;
  for (const Case& c : cases) {
    const std::u16string suffix = vx::utf8_to_utf16(std::to_string(++round));
    const std::u16string own = u"Own" + suffix, base = u"Base" + suffix;
    child(own, u"Mine");
    set(own, u"", u"Mode", Variant(c.child_mode));
    // An empty literal starts with the terminating zero, which stands for no parent. The text
    // otherwise serves as a flag; the stored parent name is the numbered one.
    if (*c.parent) {
      set(own, u"", u"Parent", Variant(base));
      child(base, u"Inherited");
      set(base, u"", u"Mode", Variant(c.parent_mode));
    }
    TvxPageCompilerMergeDefinitions list;
    list.LoadFromV4(own);
    std::vector<std::string> expected;
    if (c.built_ins_stay) expected = kBuiltInNames;
    // The parent is loaded before the definition's own children, so Inherited precedes Mine.
    if (*c.parent) expected.push_back("Inherited");
    expected.push_back("Mine");
    EXPECT_EQ(names_of(list), expected) << c.name;
  }
}

// One list goes through all the failing loads, so the name check after them shows that none of
// them changed it.
TEST_F(MergeDefinitionsStore, MissingNodesAndLoopsRaise) {
  TvxPageCompilerMergeDefinitions list;
  EXPECT_EQ(load_error(list, u"Nowhere"), "compiler definition Nowhere does not exists in V4");

  set(u"Inv", u"", u"Parent", Variant(u"Gone"));
  child(u"Inv", u"Mine");
  EXPECT_EQ(load_error(list, u"Inv"), "compiler definition Gone does not exists in V4");

  // A and B each other's parent: the load stops at the second visit of A,
  // before anything of either is loaded.
  set(u"A", u"", u"Parent", Variant(u"B"));
  set(u"A", u"", u"Mode", Variant(u"vxDM_New"));
  child(u"A", u"FromA");
  set(u"B", u"", u"Parent", Variant(u"A"));
  child(u"B", u"FromB");
  // The chain is A, B, A. A has mode vxDM_New, yet the built-ins survive, since the error comes
  // before any clearing.
  EXPECT_EQ(load_error(list, u"A"), "merge definition exception - infinite loop in nesting");
  EXPECT_EQ(names_of(list), kBuiltInNames);

  // An empty name is no error and loads nothing.
  list.LoadFromV4(u"");
  EXPECT_EQ(list.Count(), 31);
}

// Only a property on the definition node is set up, so the Merge node found at the end was made by
// the load.
TEST_F(MergeDefinitionsStore, MissingMergeNodeIsCreated) {
  set(u"Empty", u"", u"Mode", Variant(u"vxDM_Extend"));
  TvxPageCompilerMergeDefinitions list;
  list.LoadFromV4(u"Empty");
  EXPECT_EQ(list.Count(), 31);
  EXPECT_TRUE(store_->NodeExists(definition_node(u"Empty") + u"/Merge", false));
}

}  // namespace
