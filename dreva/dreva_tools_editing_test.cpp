/*
 * Exercises adding, changing, renaming and disabling forms and fields on projects held in memory.
 * Each test starts from an empty project, lets the add operations fill it, and then reads the
 * project's lists directly to see what an operation changed and what it left alone. Many
 * expectations concern members that must survive, so these are set to recognizable values
 * beforehand. One test also writes a file below the fixture's root directory, which serves as a
 * background form.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "dreva/dreva_project.h"
#include "dreva/dreva_tools_test_util.h"
#include "platform/text/text_convert.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

using DrevaEditing = DrevaToolsTest;

// Accepts exactly 32 hexadecimal digits in upper or lower case, so separators or braces in an id
// would fail.
bool is_form_id(const TIdType& id) {
  if (id.size() != 32) return false;
  // The cast is required, because std::isxdigit is undefined for negative values and char may be
  // signed.
  for (char c : id.view())
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A field as the add operations make it: active, named, described, twips
// mode, and nothing else set.
void expect_new_field(const TvxDrevaField& field, const std::u16string& name, const std::u16string& description) {
  EXPECT_TRUE(field.Active);
  EXPECT_EQ(u8(field.Name), u8(name));
  EXPECT_EQ(u8(field.Description), u8(description));
  EXPECT_EQ(field.CoordinatesMode, vxRCM_Twips);
  // Adding does not count as an edit; the flag is set by SetDrevaFieldOptions.
  EXPECT_FALSE(field.Changed);
  EXPECT_TRUE(field.BackupName.empty());
  EXPECT_TRUE(field.Keywords.empty());
  EXPECT_EQ(field.ZoneArea, TRelRect{});
  EXPECT_EQ(field.CompiledZoneArea, TRelRect{});
  EXPECT_EQ(field.ZonePage, 0);
  EXPECT_EQ(field.KeywordAccuracy, 0);
  EXPECT_EQ(field.ClassifyAccuracy, 0);
  EXPECT_EQ(field.FieldType, vxRFT_Unknown);
  EXPECT_EQ(field.Scope, vxRFS_None);
  EXPECT_EQ(field.SplitEvent, vxRSE_None);
  EXPECT_EQ(field.DataFieldType, TvxElementSubDataType::vxDT_Undefined);
  EXPECT_TRUE(field.Value.is_empty());
  EXPECT_FALSE(field.IsInherited);
  EXPECT_FALSE(field.Mandatory);
  EXPECT_EQ(field.Decimals, 0);
}

TEST_F(DrevaEditing, AddedFieldHasOnlyActiveNameAndDescription) {
  TvxDrevaProject project;
  // The form does not exist yet, so this one call has to create both the form and the field.
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"the total", project));
  ASSERT_EQ(project.Forms.size(), 1u);
  const TvxDrevaFormDefinition& form = project.Forms[0];
  EXPECT_TRUE(form.Active);
  EXPECT_EQ(u8(form.Name), "Invoice");
  // The quality that find_or_add_form passes for a form created on the way.
  EXPECT_EQ(form.BackgroundForm.ImageQuality, 90);
  EXPECT_TRUE(is_form_id(form.Id)) << form.Id.str();
  ASSERT_EQ(form.Fields.size(), 1u);
  expect_new_field(form.Fields[0], u"Total", u"the total");

  // Adding it again reactivates the same field and changes its description.
  ASSERT_TRUE(tools().DisableDrevaFieldDefinition(u"Invoice", u"Total", project));
  // The two look-ups differ just in the active filter: the disabled field is hidden from the
  // first, but still sits at index 0.
  EXPECT_EQ(tools().GetDrevaFieldDefinitionId(u"Invoice", u"Total", true, project), -1);
  EXPECT_EQ(tools().GetDrevaFieldDefinitionId(u"Invoice", u"Total", false, project), 0);
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"again", project));
  ASSERT_EQ(project.Forms[0].Fields.size(), 1u);
  EXPECT_TRUE(project.Forms[0].Fields[0].Active);
  EXPECT_EQ(u8(project.Forms[0].Fields[0].Description), "again");
}

TEST_F(DrevaEditing, GetFieldOptionsAddsMissingFormAndField) {
  TvxDrevaProject project;
  const TvxDrevaField field = tools().GetDrevaFieldOptions(u"Order", u"Number", project);
  // The copy handed back must look like a field that was added directly, with an empty
  // description.
  expect_new_field(field, u"Number", u"");
  ASSERT_EQ(project.Forms.size(), 1u);
  EXPECT_TRUE(is_form_id(project.Forms[0].Id)) << project.Forms[0].Id.str();
  ASSERT_EQ(project.Forms[0].Fields.size(), 1u);
  EXPECT_EQ(u8(project.Forms[0].Fields[0].Name), "Number");

  // A present field comes back as it is, without adding anything.
  project.Forms[0].Fields[0].Keywords = u"Order no.";
  EXPECT_EQ(u8(tools().GetDrevaFieldOptions(u"Order", u"Number", project).Keywords), "Order no.");
  EXPECT_EQ(project.Forms[0].Fields.size(), 1u);
  EXPECT_EQ(project.Forms.size(), 1u);
}

TEST_F(DrevaEditing, NamesAreFoundExactly) {
  TvxDrevaProject project;
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"", project));
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Credit", u"Total", u"", project));
  // The index is the position in the list, so the form added second is 1.
  EXPECT_EQ(tools().GetDrevaFormDefinitionId(u"Credit", project), 1);
  EXPECT_EQ(tools().GetDrevaFormDefinitionId(u"credit", project), -1);
  EXPECT_EQ(tools().GetDrevaFieldDefinitionId(u"Credit", u"TOTAL", false, project), -1);
  // A field name that exists in other forms does not help when the form itself is missing.
  EXPECT_EQ(tools().GetDrevaFieldDefinitionId(u"Missing", u"Total", false, project), -1);
}

TEST_F(DrevaEditing, SetFieldOptionsCopiesTheDefinitionAndMarksTheFieldChanged) {
  TvxDrevaProject project;
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"", project));
  TvxDrevaField& field = project.Forms[0].Fields[0];
  // These values show what happens to existing members: the inherited flag must be cleared, while
  // the compiled zone and the two texts must stay.
  field.IsInherited = true;
  field.CompiledZoneArea = TRelRect{1, 1, 2, 2, 1, 1};
  field.ExternalField = u"TOTAL_EXT";
  field.RawValue = u"12,50";

  TvxDrevaField options;
  options.Name = u"GrandTotal";
  options.Keywords = u"Total\nSum";
  options.ZoneArea = TRelRect{10, 20, 40, 60, 30, 40};
  options.CoordinatesMode = vxRCM_Dynamic;
  options.BusinessFieldType = vxRBT_GrossAmount;
  options.VerifierString = u"type=database;";
  options.Verifier = vxRVT_Database;
  options.TrainingRelevance = vxRTR_Mandatory;
  // These three are not part of what is taken over, so none of their values may show up in the
  // project.
  options.BackupName = u"ignored";
  options.ExternalField = u"ignored";
  options.CompiledZoneArea = TRelRect{9, 9, 9, 9, 9, 9};
  // The options are passed by value, so they still hold their texts for the comparisons below and
  // for the second call.
  ASSERT_TRUE(tools().SetDrevaFieldOptions(u"Invoice", u"Total", options, project));

  ASSERT_EQ(project.Forms[0].Fields.size(), 1u);
  const TvxDrevaField& changed = project.Forms[0].Fields[0];
  EXPECT_EQ(u8(changed.Name), "GrandTotal");
  EXPECT_TRUE(changed.BackupName.empty());  // a rename by options does not keep the old name
  EXPECT_TRUE(changed.Changed);
  EXPECT_TRUE(changed.Active);
  EXPECT_FALSE(changed.IsInherited);
  EXPECT_EQ(u8(changed.Keywords), "Total\nSum");
  EXPECT_EQ(changed.ZoneArea, options.ZoneArea);
  EXPECT_EQ(changed.CoordinatesMode, vxRCM_Dynamic);
  EXPECT_EQ(changed.BusinessFieldType, vxRBT_GrossAmount);
  EXPECT_EQ(changed.Verifier, vxRVT_Database);
  EXPECT_EQ(changed.TrainingRelevance, vxRTR_Mandatory);
  // Derived, scheme and result fields stay.
  EXPECT_EQ(changed.CompiledZoneArea, (TRelRect{1, 1, 2, 2, 1, 1}));
  EXPECT_EQ(u8(changed.ExternalField), "TOTAL_EXT");
  EXPECT_EQ(u8(changed.RawValue), "12,50");

  // A missing field is added first.
  ASSERT_TRUE(tools().SetDrevaFieldOptions(u"Invoice", u"Date", options, project));
  // Read through the project again, because appending the second field may have moved the first
  // and left the reference above dangling.
  ASSERT_EQ(project.Forms[0].Fields.size(), 2u);
  // The field is added as "Date" and then renamed at once, as the name in the options wins. Both
  // fields are now called "GrandTotal".
  EXPECT_EQ(u8(project.Forms[0].Fields[1].Name), "GrandTotal");
}

TEST_F(DrevaEditing, RenamesKeepTheOldFieldNameButNotChanged) {
  TvxDrevaProject project;
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"", project));
  ASSERT_TRUE(tools().ChangeDrevaFieldName(0, 0, u"Sum", project));
  const TvxDrevaField& field = project.Forms[0].Fields[0];
  EXPECT_EQ(u8(field.Name), "Sum");
  EXPECT_EQ(u8(field.BackupName), "Total");
  // A rename stores the old name but does not mark the field as edited.
  EXPECT_FALSE(field.Changed);

  // Set by hand, since no operation used here fills the BackupName of a form.
  project.Forms[0].BackupName = u"Invoice";
  ASSERT_TRUE(tools().ChangeDrevaFormName(0, u"Bill", project));
  EXPECT_EQ(u8(project.Forms[0].Name), "Bill");
  EXPECT_EQ(u8(project.Forms[0].BackupName), "Invoice");
}

TEST_F(DrevaEditing, IndexesOutsideTheListsFailAndChangeNothing) {
  TvxDrevaProject project;
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"", project));
  // With one form the only valid index is 0, so -1 and 1 are the nearest values on either side.
  // The trace names the value that failed.
  for (int32_t form : {-1, 1}) {
    SCOPED_TRACE(form);
    EXPECT_FALSE(tools().ChangeDrevaFormName(form, u"Other", project));
    EXPECT_FALSE(tools().DisableDrevaFormDefinition(form, project));
    EXPECT_FALSE(tools().ChangeDrevaFieldName(form, 0, u"Other", project));
    EXPECT_FALSE(tools().DisableDrevaFieldDefinition(form, 0, project));
  }
  // The form index is valid here, so the refusal must come from the field index.
  for (int32_t field : {-1, 1}) {
    SCOPED_TRACE(field);
    EXPECT_FALSE(tools().ChangeDrevaFieldName(0, field, u"Other", project));
    EXPECT_FALSE(tools().DisableDrevaFieldDefinition(0, field, project));
  }
  EXPECT_FALSE(tools().DisableDrevaFormDefinition(u"Missing", project));
  EXPECT_FALSE(tools().DisableDrevaFieldDefinition(u"Invoice", u"Missing", project));
  // The form is missing here, though a field of that name exists elsewhere; the call must fail
  // before it indexes the form list.
  EXPECT_FALSE(tools().DisableDrevaFieldDefinition(u"Missing", u"Total", project));
  // After all the refused calls the project must be just as it was built.
  ASSERT_EQ(project.Forms.size(), 1u);
  EXPECT_EQ(u8(project.Forms[0].Name), "Invoice");
  EXPECT_TRUE(project.Forms[0].Active);
  EXPECT_EQ(u8(project.Forms[0].Fields[0].Name), "Total");
  EXPECT_TRUE(project.Forms[0].Fields[0].Active);

  EXPECT_TRUE(tools().DisableDrevaFormDefinition(u"Invoice", project));
  EXPECT_FALSE(project.Forms[0].Active);
  // Fields of a disabled form can still be reached by index, since disabling removes nothing.
  EXPECT_TRUE(tools().DisableDrevaFieldDefinition(0, 0, project));
  EXPECT_FALSE(project.Forms[0].Fields[0].Active);
}

TEST_F(DrevaEditing, AddFormReadsTheBackgroundFormAndKeepsIdAndFields) {
  const std::string background = root_ + "data/background.pdf";
  // The explicit length of 14 is 8 characters, the zero byte and 5 more; without it the text would
  // end at the zero byte. The temporary stream is closed at the end of this statement, so the file
  // is complete before it is loaded.
  std::ofstream(background, std::ios::binary) << std::string("%PDF-1.4\0bytes", 14);
  TvxDrevaProject project;
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"", project));
  // A copy, not a reference, as the comparison below would otherwise compare the id with itself.
  const TIdType id = project.Forms[0].Id;
  project.Forms[0].BackupName = u"Invoice";

  ASSERT_TRUE(tools().AddDrevaFormDefinition(u"Invoice", u"desc", u"Base", u"script", vx::utf8_to_utf16(background),
                                             true, 75, project));
  ASSERT_EQ(project.Forms.size(), 1u);
  const TvxDrevaFormDefinition& form = project.Forms[0];
  EXPECT_EQ(form.Id, id);
  EXPECT_EQ(u8(form.Description), "desc");
  EXPECT_EQ(u8(form.ParentFormDefinition), "Base");
  EXPECT_EQ(u8(form.Script), "script");
  // The zero byte in the middle shows that the file is loaded as bytes and not cut off as a C
  // string.
  EXPECT_EQ(form.BackgroundForm.FormData, std::string("%PDF-1.4\0bytes", 14));
  EXPECT_TRUE(form.BackgroundForm.DeleteEmptyPDFFrames);
  EXPECT_EQ(form.BackgroundForm.ImageQuality, 75);
  EXPECT_EQ(form.Fields.size(), 1u);
  EXPECT_EQ(u8(form.BackupName), "Invoice");

  // A background form that does not exist empties the data.
  ASSERT_TRUE(tools().AddDrevaFormDefinition(u"Invoice", u"", u"", u"", u"/no/such/file.pdf", false, 90, project));
  EXPECT_TRUE(project.Forms[0].BackgroundForm.FormData.empty());
  // The name is kept although nothing could be loaded from it.
  EXPECT_EQ(u8(project.Forms[0].BackgroundForm.FileName), "/no/such/file.pdf");
}

TEST_F(DrevaEditing, SetFormOptionsCopiesTheFormSettings) {
  TvxDrevaProject project;
  ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"Total", u"", project));
  TvxDrevaFormDefinition options;
  options.Id = TIdType("0123456789ABCDEF0123456789ABCDEF");
  options.Name = u"Bill";
  options.Description = u"bills";
  options.Script = u"begin end.";
  options.BackgroundForm.FileName = u"bg.tif";
  options.BackgroundForm.FormData = "data";
  options.BackgroundForm.ImageQuality = 60;
  // The active flag, the three fields and the recognized flag are not taken over, so the form must
  // end up active, with its one field and not recognized.
  options.Active = false;
  options.Fields.resize(3);
  options.Recognized = true;
  ASSERT_TRUE(tools().SetDrevaFormOptions(u"Invoice", options, project));
  ASSERT_EQ(project.Forms.size(), 1u);
  const TvxDrevaFormDefinition& form = project.Forms[0];
  EXPECT_TRUE(form.Active);
  EXPECT_EQ(form.Id, options.Id);
  EXPECT_EQ(u8(form.Name), "Bill");
  EXPECT_EQ(u8(form.Script), "begin end.");
  EXPECT_EQ(form.BackgroundForm.FormData, "data");
  EXPECT_EQ(form.BackgroundForm.ImageQuality, 60);
  EXPECT_EQ(form.Fields.size(), 1u);
  EXPECT_FALSE(form.Recognized);

  // A missing form is added first.
  ASSERT_TRUE(tools().SetDrevaFormOptions(u"Credit", options, project));
  // "Credit" matches no form, so one is appended and then takes the name "Bill" from the options,
  // like the first.
  EXPECT_EQ(project.Forms.size(), 2u);
}

}  // namespace
