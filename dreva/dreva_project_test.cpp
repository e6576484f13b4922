// The project model: project copies, the projects dictionary and the
// page-compiler settings with their compiler definition.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dreva/compiler_definition_test_util.h"
#include "dreva/dreva_projects.h"
#include "platform/rtl/exception.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// Builds an active form with one field whose key word stands both as text and as a list entry.
// That gives the copy test three nested levels to change: the form, its field and the field's
// KeywordList.
TvxDrevaFormDefinition form_named(const std::u16string& name) {
  TvxDrevaFormDefinition form;
  form.Active = true;
  form.Name = name;
  TvxDrevaField field;
  field.Name = u"InvoiceDate";
  field.Keywords = u"Date";
  field.KeywordList = {u"Date"};
  form.Fields.push_back(field);
  return form;
}

// Fills the parts of a source project, assigns it to a fresh one and compares them, then changes
// both sides to show that neither sees the other's changes.
TEST(DrevaProject, AssignCopiesEverythingAndKeepsTheFormsApart) {
  TvxDrevaProject source;
  source.SetName(u"Invoices");
  source.SetId(u"0123456789ABCDEF0123456789ABCDEF");
  source.SetActive(true);
  source.SetReadOnly(true);
  source.SetHeaderFieldScheme(u"Header");
  source.SetLanguageDefault(u"de");
  source.SetCalendarWeekDayDelta(3);
  source.Forms.push_back(form_named(u"Main"));
  source.ExportSettings.SubjectFields = {u"InvoiceNumber"};
  source.Recognition.Processors.push_back(TvxRecoProcessor{true, vxRE_Tesseract, u"deu", {}});
  source.Barcode.Settings.QRCodes = true;
  source.VirtualSplitting.Separator = u"|";
  source.PDF.RenderQuality = 300;
  source.Table.Fields.push_back(TvxDrevaField{});
  source.FieldOutput = vxRFO_Mixed;
  source.PageCompilerSettings()->TableColumns->AddColumn(u"Amount", vxMT_Number, true);

  TvxDrevaProject copy;
  copy.Assign(&source);
  EXPECT_EQ(u8(copy.Name()), "Invoices");
  EXPECT_EQ(copy.Id(), source.Id());
  EXPECT_TRUE(copy.Active());
  EXPECT_TRUE(copy.ReadOnly());
  EXPECT_EQ(u8(copy.HeaderFieldScheme()), "Header");
  EXPECT_EQ(u8(copy.LanguageDefault()), "de");
  EXPECT_EQ(copy.CalendarWeekDayDelta(), 3);
  EXPECT_EQ(copy.ExportSettings.SubjectFields, source.ExportSettings.SubjectFields);
  ASSERT_EQ(copy.Recognition.Processors.size(), 1u);
  EXPECT_EQ(copy.Recognition.Processors[0].Engine, vxRE_Tesseract);
  EXPECT_TRUE(copy.Barcode.Settings.QRCodes);
  EXPECT_EQ(u8(copy.VirtualSplitting.Separator), "|");
  EXPECT_EQ(copy.PDF.RenderQuality, 300);
  EXPECT_EQ(copy.Table.Fields.size(), 1u);
  EXPECT_EQ(copy.FieldOutput, vxRFO_Mixed);
  // The settings objects stay the copy's own; their contents are copied.
  EXPECT_NE(copy.PageCompilerSettings(), source.PageCompilerSettings());
  // The source got exactly one column, so a count of 1 means that the column arrived although the
  // two settings objects differ.
  EXPECT_EQ(copy.PageCompilerSettings()->TableColumns->Count(), 1);

  // Two independent form arrays.
  ASSERT_EQ(copy.Forms.size(), 1u);
  // From here the copy and the source are changed in turn: a form array, field array or key word
  // list shared between them would break one of the expectations below.
  copy.Forms.push_back(form_named(u"Second"));
  copy.Forms[0].Fields[0].KeywordList.push_back(u"Datum");
  source.Forms[0].Name = u"Renamed";
  EXPECT_EQ(source.Forms.size(), 1u);
  EXPECT_EQ(source.Forms[0].Fields[0].KeywordList.size(), 1u);
  EXPECT_EQ(u8(copy.Forms[0].Name), "Main");
}

// The error text names the class of the source first and the target's second. The reverse
// assignment and a null source raise the same exception class.
TEST(DrevaProject, AssignFromAnotherClassRaises) {
  TvxDrevaProject project;
  TvxPageCompilerSettings settings;
  try {
    project.Assign(&settings);
    // Reached only when Assign returns normally; without it the test would pass with no exception
    // at all.
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(u8(e.Message()), "Cannot assign a TvxPageCompilerSettings to a TvxDrevaProject");
  }
  EXPECT_THROW(settings.Assign(&project), EConvertError);
  EXPECT_THROW(project.Assign(nullptr), EConvertError);
}

TEST(DrevaProject, ProjectsOwnTheirProjects) {
  auto project = std::make_shared<TvxDrevaProject>();
  // A weak pointer doesn't keep the project alive, so it can tell when the last owner lets go.
  std::weak_ptr<TvxDrevaProject> watched = project;
  {
    TvxDrevaProjects projects;
    EXPECT_TRUE(projects.OwnObjects());
    // The move leaves the dictionary as the only owner. With a copy, the local pointer would keep
    // the project alive past the block and the last check would fail.
    projects.Add(u"/Invoices", std::move(project));
    EXPECT_TRUE(projects.ContainsKey(u"/Invoices"));
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_TRUE(watched.expired());
}

TEST(PageCompilerSettings, AssignCopiesTheObjectsButNotTheDefinition) {
  TvxPageCompilerSettings source;
  // Emptied lists in the source show that Assign carries over an empty list too, not only entries.
  source.Lists->UNITS_AREA->Clear();
  source.MergeDefinitions->Clear();
  source.TableColumns->AddColumn(u"Amount", vxMT_Number, true);
  TvxPageCompilerSettings target;
  target.Assign(&source);
  EXPECT_EQ(target.Lists->UNITS_AREA->Count(), 0);
  EXPECT_EQ(target.MergeDefinitions->Count(), 0);
  EXPECT_TRUE(target.TableColumns->ContainsKey(u"Amount"));
  EXPECT_TRUE(target.Definition().empty());
}

using PageCompilerSettingsStore = CompilerDefinitionTest;

TEST_F(PageCompilerSettingsStore, DefinitionLoadsTheListsAndMergeDefinitions) {
  set(u"Invoices", u"Lists", u"UNITS_VOLUME", Variant(u"M3"));
  make_node(u"Invoices", u"Merge");
  TvxPageCompilerSettings settings;
  // Counted before the definition is set: the Merge node made above has no children, and the merge
  // definitions are then expected to keep this count.
  const int32_t built_in = settings.MergeDefinitions->Count();
  settings.SetDefinition(u"Invoices");
  EXPECT_EQ(u8(settings.Definition()), "Invoices");
  EXPECT_EQ(settings.Lists->UNITS_VOLUME->Count(), 1);
  EXPECT_EQ(settings.Lists->UNITS_AREA->Count(), 0);  // no stored value: emptied
  EXPECT_EQ(settings.MergeDefinitions->Count(), built_in);
}

TEST_F(PageCompilerSettingsStore, EmptyOrMissingDefinitionLeavesTheLists) {
  TvxPageCompilerSettings settings;
  // Clearing first makes an unwanted reload visible: if the empty name loaded anything into these
  // two, their counts would no longer be 0.
  settings.Lists->UNITS_AREA->Clear();
  settings.MergeDefinitions->Clear();
  settings.SetDefinition(u"");
  EXPECT_EQ(settings.Lists->UNITS_AREA->Count(), 0);
  EXPECT_GT(settings.Lists->CURRENCY_CODES->Count(), 0);
  EXPECT_EQ(settings.MergeDefinitions->Count(), 0);

  TvxPageCompilerSettings missing;
  const int32_t areas = missing.Lists->UNITS_AREA->Count();
  try {
    missing.SetDefinition(u"Nowhere");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(u8(e.Message()), "compiler definition Nowhere does not exists in V4");
  }
  EXPECT_EQ(missing.Lists->UNITS_AREA->Count(), areas);
  // The name is kept although the load failed, while the list above still has its earlier count.
  EXPECT_EQ(u8(missing.Definition()), "Nowhere");
}

}  // namespace
