// Saving Dreva projects to the configuration store: what is written,
// renamed and deleted, the refusals before anything is written, failures,
// SaveProjects and the round trip of a whole project (both engines).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "dreva/dreva_projects.h"
#include "dreva/dreva_storage_test_util.h"
#include "foundation/enum_names.h"
#include "platform/datetime/clock.h"

namespace {

using vx::test::u8;

// Each test puts values into the store or builds a project in memory, saves it through tools(),
// and then reads the nodes directly with text and exists or loads the project again. Tests of a
// refusal compare table snapshots instead, which shows that not even an unrelated row changed.
class DrevaSave : public DrevaStorageTest {
 protected:
  // A stored project "Shop" with form "Invoice" and its fields "Total" and
  // "Net", loaded.
  void load_shop(TvxDrevaProject& project) {
    // The form gets no values of its own: it exists only because the two field nodes lie below it,
    // and that is enough for the load to find it.
    const std::u16string fields = project_node(u"Shop", u"Forms/Invoice/Fields/");
    set(project_node(u"Shop"), u"Name", Variant(u"Shop"));
    set(fields + u"Total", u"Description", Variant(u"total"));
    set(fields + u"Net", u"Description", Variant(u"net"));
    // A failed ASSERT leaves only this helper, so the trace of a failing test can go on past the
    // load. The macro also needs a function returning void, which is why the project comes back
    // through a reference.
    ASSERT_TRUE(tools().LoadProject(u"Shop", project, false, false, false)) << u8(tools().Message);
    ASSERT_FALSE(project.Forms.empty());
  }
  // Path of a field of the form "Invoice" in "Shop", without a closing slash, so it suits both
  // exists and text.
  std::u16string field_node(const std::u16string& field) {
    return project_node(u"Shop", u"Forms/Invoice/Fields/" + field);
  }
};
// TEST_P bodies run only for the parameters instantiated here, so a suite without such a line
// would leave its tests out.
VX_INSTANTIATE_DB_ENGINES(DrevaSave);

// A read-only project is turned away before SaveProject touches Message. The text therefore stays
// empty, as the successful load left it, and the false result is the only sign.
TEST_P(DrevaSave, ReadOnlyProjectIsNotSaved) {
  TvxDrevaProject project;
  load_shop(project);
  project.SetReadOnly(true);
  // Taken after load_shop, because loading writes too: load_values stores the project's "Id". A
  // snapshot from before the load would differ even if the save wrote nothing.
  const std::u16string before = table_snapshot();
  EXPECT_FALSE(tools().SaveProject(project));
  EXPECT_TRUE(tools().Message.empty()) << u8(tools().Message);
  EXPECT_EQ(u8(table_snapshot()), u8(before));
}

// A renamed field is not moved by a store rename. Its values are written from memory to the new
// node, and the old node is deleted if the field is marked changed and nobody uses the old name.
// Values the project does not know, such as "KeptByOthers", therefore vanish with the old node and
// do not appear at the new one.
TEST_P(DrevaSave, RenamedFieldMovesToItsNewNode) {
  struct Case {
    const char* name;
    std::u16string new_name;
    bool changed;
    bool other_field_named_total;  // an active field "total" (other letter case)
    bool old_node_stays;
  } cases[] = {
      {"changed", u"Amount", true, false, false},
      {"not marked changed", u"Amount", false, false, true},
      {"old name taken by another field", u"Amount", true, true, true},
      // The same node in the store: deleting it would lose what others keep there.
      {"only the letter case changed", u"TOTAL", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty project node. Otherwise the "Amount" node written by the
    // first case would still be there in the next two and could hide a missing write.
    store().DeleteConfigTree(project_node(u"Shop"));
    TvxDrevaProject project;
    load_shop(project);
    // The returned id is also the index into Fields, which the line setting Changed relies on.
    const int32_t total = tools().GetDrevaFieldDefinitionId(u"Invoice", u"Total", false, project);
    set(field_node(u"Total"), u"KeptByOthers", Variant(u"kept"));
    ASSERT_TRUE(tools().ChangeDrevaFieldName(0, total, c.new_name, project));
    // Set after the rename, so that the table decides about the flag and not ChangeDrevaFieldName.
    // With false the save skips the deletion, and "Total" and "Amount" then stand side by side.
    project.Forms[0].Fields[static_cast<size_t>(total)].Changed = c.changed;
    // Both "Total" and "total" become "TOTAL" in old_field_node_in_use, so the added field counts
    // as the user of the old node and the deletion is skipped. The save then writes the added
    // field's values into that node.
    if (c.other_field_named_total) {
      ASSERT_TRUE(tools().AddDrevaFieldDefinition(u"Invoice", u"total", u"", project));
    }
    ASSERT_TRUE(tools().SaveProject(project)) << u8(tools().Message);
    EXPECT_EQ(exists(field_node(u"Total")), c.old_node_stays);
    // Reading a value of a deleted node gives an empty text, hence the "" for the cases in which
    // the old node goes.
    EXPECT_EQ(u8(text(field_node(u"Total"), u"KeptByOthers")), c.old_node_stays ? "kept" : "");
    // In the letter case row this reads the node "Total" through the name "TOTAL". It would be
    // empty if the old node were deleted.
    EXPECT_EQ(u8(text(field_node(c.new_name), u"Description")), "total");
    EXPECT_EQ(u8(text(field_node(u"Net"), u"Description")), "net");
  }
}

// Forms, unlike fields, are renamed in the store, so everything below the node moves along. The
// three saves cover a real rename, a change of case, and a name that is already taken.
TEST_P(DrevaSave, RenamedFormMovesItsNode) {
  TvxDrevaProject project;
  load_shop(project);
  ASSERT_TRUE(tools().ChangeDrevaFormName(0, u"Bill", project));
  ASSERT_TRUE(tools().SaveProject(project)) << u8(tools().Message);
  // The save brings BackupName up to date in memory. Without that, the next save of the same
  // project would try to rename "Invoice" again.
  EXPECT_EQ(u8(project.Forms[0].BackupName), "Bill");
  EXPECT_FALSE(exists(project_node(u"Shop", u"Forms/Invoice")));
  EXPECT_EQ(u8(text(project_node(u"Shop", u"Forms/Bill/Fields/Total"), u"Description")), "total");

  // Only the letter case: the same node.
  ASSERT_TRUE(tools().ChangeDrevaFormName(0, u"BILL", project));
  // Upper-cased, "Bill" and "BILL" are equal, so no rename is sent and the values are written to
  // the node already there. Only BackupName changes, to "BILL".
  ASSERT_TRUE(tools().SaveProject(project)) << u8(tools().Message);
  EXPECT_TRUE(exists(project_node(u"Shop", u"Forms/Bill/Fields/Net")));

  // A name another form's node has: the rename and the save fail.
  set(project_node(u"Shop", u"Forms/Other"), u"Description", Variant(u"other"));
  // The save now asks to rename "BILL" to "Other". The store refuses and leaves a message, which
  // StoreWriter::rename turns into an exception, whereas a missing old node would pass.
  ASSERT_TRUE(tools().ChangeDrevaFormName(0, u"Other", project));
  EXPECT_FALSE(tools().SaveProject(project));
  // With position 0, rfind can match only at the start, so this tests a prefix. The rest of the
  // text holds the node and the store's own message and is left open.
  EXPECT_EQ(u8(tools().Message).rfind("unable to save Dreva project (renaming node ", 0), 0u) << u8(tools().Message);
  // The exception comes before any value of the form is written, so the other form keeps its
  // description.
  EXPECT_EQ(u8(text(project_node(u"Shop", u"Forms/Other"), u"Description")), "other");
}

// One save has to replace three stored anchors by two, delete a form and a field that are
// inactive, and raise the change flag.
TEST_P(DrevaSave, AnchorsInactiveFormsAndFieldsAndTheChangeFlag) {
  const std::u16string forms = project_node(u"Shop", u"Forms/");
  set(forms + u"Invoice/Anchors", u"000", Variant(u"[0,0,1,1]old 0"));
  set(forms + u"Invoice/Anchors", u"001", Variant(u"[0,0,1,1]old 1"));
  set(forms + u"Invoice/Anchors", u"002", Variant(u"[0,0,1,1]old 2"));
  set(forms + u"Retired/Fields/X/Deeper", u"Value", Variant(u"below"));
  TvxDrevaProject project;
  load_shop(project);
  // The lines below address the forms by index, so their number and order are settled first.
  ASSERT_EQ(project.Forms.size(), 2u);
  ASSERT_EQ(u8(project.Forms[1].Name), "Retired");
  project.Forms[1].Active = false;
  ASSERT_TRUE(tools().DisableDrevaFieldDefinition(u"Invoice", u"Net", project));
  TvxDrevaFormDefinition& invoice = project.Forms[0];
  // Fewer anchors than are stored, so that a leftover would show. The second has a negative
  // coordinate and brackets in its text, which must be written unchanged behind the zone's own
  // brackets.
  invoice.Anchors = {{u"Invoice no.", TRect{10, 20, 30, 40}}, {u"Total: [EUR]", TRect{-1, 0, 5, 6}}};
  project.SetNotes(u"some notes");
  project.SetActive(false);
  // Loading does not raise the flag, so the value found after the save comes from the save.
  EXPECT_EQ(u8(text(u"/velmo/Classes/Statuses", u"DrevaProjectsChangeTicks")), "");

  tools().BackupChanges = true;  // handed to the store: a backup before each deletion
  ASSERT_TRUE(tools().SaveProject(project)) << u8(tools().Message);
  bool retired_backup = false;
  // The directory is searched for a file name containing "Retired", as the rest of the name is not
  // fixed here.
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "sys/backup"))
    retired_backup = retired_backup || entry.path().filename().string().find("Retired") != std::string::npos;
  EXPECT_TRUE(retired_backup);
  // Anchor names are indexes padded to three digits: 0 becomes "000" and 1 becomes "001".
  EXPECT_EQ(u8(text(forms + u"Invoice/Anchors", u"000")), "[10,20,30,40]Invoice no.");
  EXPECT_EQ(u8(text(forms + u"Invoice/Anchors", u"001")), "[-1,0,5,6]Total: [EUR]");
  // The save removes the whole "Anchors" node before writing the new ones. If it only overwrote,
  // the old third anchor would remain under "002".
  EXPECT_FALSE(store().ConfigValueExists(forms + u"Invoice/Anchors", u"002"));
  EXPECT_FALSE(exists(forms + u"Retired"));
  // The store deletes the tree, including nodes deeper than the form and field levels that a save
  // writes.
  EXPECT_FALSE(exists(forms + u"Retired/Fields/X/Deeper"));
  EXPECT_FALSE(exists(field_node(u"Net")));
  EXPECT_TRUE(exists(field_node(u"Total")));
  EXPECT_EQ(u8(text(project_node(u"Shop"), u"Notes")), "some notes");
  EXPECT_EQ(u8(text(project_node(u"Shop"), u"Active")), "False");
  // The flag is raised as the last step of a save. Its value is not fixed, so only its presence is
  // tested.
  EXPECT_NE(u8(text(u"/velmo/Classes/Statuses", u"DrevaProjectsChangeTicks")), "");
}

// Saving a project loaded without DesignMode writes the resolved key word:
// an editor loads with DesignMode to keep the reference.
TEST_P(DrevaSave, ResolvedKeyWordIsWrittenBack) {
  set(u"/velmo/Resources/Shop", u"Greeting", Variant(u"Dear customer"));
  set(project_node(u"Shop"), u"Name", Variant(u"Shop"));
  set(project_node(u"Shop"), u"ResourceNode", Variant(u"Shop"));
  set(field_node(u"Total"), u"Keywords", Variant(u"<Resource>Greeting</Resource>"));
  // The order matters: the pass with design mode writes the reference back, so the second pass
  // still finds it. The other way round, the reference would already have been replaced by "Dear
  // customer".
  for (bool design_mode : {true, false}) {
    TvxDrevaProject project;
    ASSERT_TRUE(tools().LoadProject(u"Shop", project, false, false, design_mode)) << u8(tools().Message);
    ASSERT_TRUE(tools().SaveProject(project)) << u8(tools().Message);
    EXPECT_EQ(u8(text(field_node(u"Total"), u"Keywords")),
              design_mode ? "<Resource>Greeting</Resource>" : "Dear customer");
  }
}

// A form or field name that is empty or holds "/" would address another
// node; the save refuses before anything is written.
TEST_P(DrevaSave, InvalidNodeNamesAreRefusedBeforeAnythingIsWritten) {
  // The change is a plain function pointer, so the lambdas in the table cannot capture anything.
  // The name is the one expected in the message.
  struct Case {
    const char* what;
    void (*change)(TvxDrevaProject&);
    std::string name;
  } cases[] = {
      {"empty form name", [](TvxDrevaProject& p) { p.Forms[0].Name = u""; }, ""},
      {"blank form name", [](TvxDrevaProject& p) { p.Forms[0].Name = u"  "; }, "  "},
      {"form name with /", [](TvxDrevaProject& p) { p.Forms[0].Name = u"a/b"; }, "a/b"},
      {"inactive form addressing fields",
       [](TvxDrevaProject& p) {
         // A copy of "Invoice" whose name leads to that form's own field nodes. Name and
         // BackupName are equal, so no rename is involved: unchecked, the inactive form would have
         // its node deleted and "Invoice" would lose all its fields.
         p.Forms.push_back(p.Forms[0]);
         p.Forms[1].Name = p.Forms[1].BackupName = u"Invoice/Fields";
         p.Forms[1].Active = false;
       },
       "Invoice/Fields"},
      {"stored form name with /", [](TvxDrevaProject& p) { p.Forms[0].BackupName = u"x/Invoice"; }, "x/Invoice"},
      {"field name with /", [](TvxDrevaProject& p) { p.Forms[0].Fields[1].Name = u"../Total"; }, "../Total"},
      {"old field name with /",
       [](TvxDrevaProject& p) {
         p.Forms[0].Fields[1].BackupName = u"Net/";
         // An old field name is checked only if the field is active and marked changed, since only
         // then would the save delete that node.
         p.Forms[0].Fields[1].Changed = true;
       },
       "Net/"},
  };
  TvxDrevaProject loaded;
  load_shop(loaded);
  // One snapshot serves all cases, because none of them may write.
  const std::u16string before = table_snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TvxDrevaProject project;
    // Each case works on a fresh copy, so the bad name of one case cannot trigger the refusal in
    // the next.
    project.Assign(&loaded);
    c.change(project);
    EXPECT_FALSE(tools().SaveProject(project));
    // Nothing follows the slash because the names are checked before the store is opened, so there
    // is no store message to add.
    EXPECT_EQ(u8(tools().Message), "unable to save Dreva project (invalid form or field name " + c.name + " / )");
    EXPECT_EQ(u8(table_snapshot()), u8(before));
  }
}

TEST_P(DrevaSave, ProjectWithoutNameIsRefused) {
  TvxDrevaProject project;
  load_shop(project);
  project.SetName(u"");
  const std::u16string before = table_snapshot();
  EXPECT_FALSE(tools().SaveProject(project));
  // The project name is tested before the form and field names, and the refusal again comes
  // without a store message.
  EXPECT_EQ(u8(tools().Message), "unable to save Dreva project (empty project name / )");
  EXPECT_EQ(u8(table_snapshot()), u8(before));
}

// The failing project comes first, the read-only one second and the good one last, under keys of
// their own. A loop that stopped at the first failure would leave "Good" unsaved.
TEST_P(DrevaSave, SaveProjectsSavesEveryWritableProjectAfterAFailure) {
  auto make = [&](const std::u16string& name) {
    auto project = std::make_shared<TvxDrevaProject>();
    project->SetName(name);
    project->SetNotes(u"saved");
    // EXPECT and not ASSERT, because the lambda returns a value and ASSERT needs a void function.
    // The call adds the form along with the field, which is why Forms[0] can be used below.
    EXPECT_TRUE(tools().AddDrevaFieldDefinition(u"Form", u"Field", u"", *project));
    return project;
  };
  TvxDrevaProjects projects;
  auto bad = make(u"Bad");
  bad->Forms[0].Name = u"a/b";
  auto locked = make(u"Locked");
  locked->SetReadOnly(true);
  projects.Add(u"/Bad", bad);
  projects.Add(u"/Locked", locked);
  projects.Add(u"/Good", make(u"Good"));
  // The false result comes from "Bad" alone, as SaveProjects passes over read-only projects
  // without counting them as failures.
  EXPECT_FALSE(tools().SaveProjects(projects));
  EXPECT_EQ(u8(text(project_node(u"Good"), u"Notes")), "saved");
  EXPECT_TRUE(exists(project_node(u"Good", u"Forms/Form/Fields/Field")));
  EXPECT_FALSE(exists(project_node(u"Locked")));
  EXPECT_FALSE(exists(project_node(u"Bad")));

  projects.Remove(u"/Bad");
  // "Locked" is still in the list, so this also shows that a skipped project leaves the result
  // true.
  EXPECT_TRUE(tools().SaveProjects(projects));
}

// A write that does not reach the store makes the save fail.
TEST_P(DrevaSave, FailedWriteIsReported) {
  // The project is loaded while the table still exists. It is then dropped through a separate
  // connection, so the save can connect but not write.
  TvxDrevaProject project;
  load_shop(project);
  vx::Connection connection;
  db().open(connection);
  connection.run_script("DROP TABLE vx_configuration");
  // The store's retries and rebuild pauses pass on a clock of the test.
  vx::ScopedClock clock(std::make_shared<vx::FixedClock>(1700000000000));
  EXPECT_FALSE(tools().SaveProject(project));
  // "Active" is the first value a save writes, so it is the one named. The text after the slash is
  // the store's and is not compared.
  EXPECT_EQ(u8(tools().Message).rfind("unable to save Dreva project (writing value Active failed / ", 0), 0u)
      << u8(tools().Message);
}

// ---- Round trip ----------------------------------------------------------------

template <class E>
E nth(size_t i) {
  // The index is cast straight to the enumeration, which suits members numbered from 0 without
  // gaps. With 3 members, i = 4 gives member 1.
  return static_cast<E>(i % vx::enum_member_count<E>());
}

// Field i of a form: every enumeration takes its i-th member (modulo its
// size), zones of non-zero size with at most three decimals.
TvxDrevaField make_field(TvxDrevaTools& tools, const std::u16string& prefix, size_t i) {
  const std::u16string n = vx::utf8_to_utf16(std::to_string(i));
  TvxDrevaField f;
  f.Active = true;
  f.Name = prefix + n;
  f.Description = u"description " + n;
  f.FixedValue = u"fixed " + n;
  f.FieldType = nth<TvxDrevaFieldType>(i);
  f.Scope = nth<TvxDrevaFieldScope>(i);
  f.ZoneType = nth<TvxDrevaZoneType>(i);
  f.ZoneAccuracy = nth<TvxDrevaZoneAccuracy>(i);
  f.DataFieldType = nth<TvxElementSubDataType>(i);
  f.DataUserFieldType = u"user type " + n;
  f.BusinessFieldType = nth<TvxDrevaBusinessFieldType>(i);
  // Odd fields carry a database verifier with its text, even ones none, so both a filled and an
  // empty text make the trip.
  f.VerifierString = i % 2 ? u"TYPE=DATABASE;table=t" + n : u"";
  f.Verifier = i % 2 ? vxRVT_Database : vxRVT_None;
  f.TapSearchString = u"tap " + n;
  f.Charset = u"0-9";
  f.CoordinatesMode = nth<TvxDrevaCoordinatesMode>(i);
  // For i = 3 the zone is "3.125,3.5,100.25,12.75".
  f.ZoneArea = tools.ParseDrevaZoneStr(n + u".125," + n + u".5,100.25,12.75");
  f.ExtractionType = nth<TvxDrevaDrevaType>(i);
  f.ExtractionZone = tools.ParseDrevaZoneStr(u"-5.5,3," + n + u".001,7");
  f.RelZoneAnchorPoint = tools.ParseDrevaPointStr(n + u".25,-2.5");
  f.ZonePage = static_cast<int32_t>(i % 3);
  f.Keywords = u"key " + n + u"\nsecond";
  // Runs from 50 to 99 and then starts again: i = 53 gives 53, i = 103 also gives 53.
  f.KeywordAccuracy = static_cast<int32_t>(50 + i % 50);
  f.KeywordExclusions = u"not " + n;
  f.SearchAlgorithm = nth<TvxDrevaSearchAlgorithm>(i);
  f.ExtractRegEx = u"[0-9]+" + n;
  f.VerifyRegEx = u"^\\d+$";
  f.ScriptName = u"script " + n;
  f.Relevance = static_cast<int32_t>(i);
  f.ClassifyMethod = nth<TvxDrevaClassifyMethod>(i);
  f.ClassifyAccuracy = static_cast<int32_t>(60 + i % 40);
  f.SplitEvent = nth<TvxDrevaSplitEvent>(i);
  f.TrainingRelevance = nth<TvxDrevaTrainingRelevance>(i);
  return f;
}

// The 30 stored values of a field, compared whole; the empty texts of
// vxRFS_None and vxRSE_None come back as vxRFS_Header and vxRSE_OnChange.
void expect_same_definition(const TvxDrevaField& sent, const TvxDrevaField& back) {
  SCOPED_TRACE(u8(sent.Name));
  EXPECT_EQ(u8(back.Description), u8(sent.Description));
  EXPECT_EQ(u8(back.FixedValue), u8(sent.FixedValue));
  EXPECT_EQ(back.FieldType, sent.FieldType);
  EXPECT_EQ(back.Scope, sent.Scope == vxRFS_None ? vxRFS_Header : sent.Scope);
  EXPECT_EQ(back.ZoneType, sent.ZoneType);
  EXPECT_EQ(back.ZoneAccuracy, sent.ZoneAccuracy);
  EXPECT_EQ(back.DataFieldType, sent.DataFieldType);
  EXPECT_EQ(u8(back.DataUserFieldType), u8(sent.DataUserFieldType));
  EXPECT_EQ(back.BusinessFieldType, sent.BusinessFieldType);
  EXPECT_EQ(u8(back.VerifierString), u8(sent.VerifierString));
  EXPECT_EQ(back.Verifier, sent.Verifier);
  EXPECT_EQ(u8(back.TapSearchString), u8(sent.TapSearchString));
  EXPECT_EQ(u8(back.Charset), u8(sent.Charset));
  EXPECT_EQ(back.CoordinatesMode, sent.CoordinatesMode);
  EXPECT_EQ(back.ZoneArea, sent.ZoneArea);
  EXPECT_EQ(back.ExtractionType, sent.ExtractionType);
  EXPECT_EQ(back.ExtractionZone, sent.ExtractionZone);
  EXPECT_EQ(back.RelZoneAnchorPoint.Left, sent.RelZoneAnchorPoint.Left);
  EXPECT_EQ(back.RelZoneAnchorPoint.Top, sent.RelZoneAnchorPoint.Top);
  EXPECT_EQ(back.ZonePage, sent.ZonePage);
  EXPECT_EQ(u8(back.Keywords), u8(sent.Keywords));
  EXPECT_EQ(back.KeywordAccuracy, sent.KeywordAccuracy);
  EXPECT_EQ(u8(back.KeywordExclusions), u8(sent.KeywordExclusions));
  EXPECT_EQ(back.SearchAlgorithm, sent.SearchAlgorithm);
  EXPECT_EQ(u8(back.ExtractRegEx), u8(sent.ExtractRegEx));
  EXPECT_EQ(u8(back.VerifyRegEx), u8(sent.VerifyRegEx));
  EXPECT_EQ(u8(back.ScriptName), u8(sent.ScriptName));
  EXPECT_EQ(back.Relevance, sent.Relevance);
  EXPECT_EQ(back.ClassifyMethod, sent.ClassifyMethod);
  EXPECT_EQ(back.ClassifyAccuracy, sent.ClassifyAccuracy);
  EXPECT_EQ(back.SplitEvent, sent.SplitEvent == vxRSE_None ? vxRSE_OnChange : sent.SplitEvent);
  EXPECT_EQ(back.TrainingRelevance, sent.TrainingRelevance);
  // Holds even for the fields sent with the inherited mark. The save loop does not look at the
  // mark and writes them as fields of their own form.
  EXPECT_FALSE(back.IsInherited);
}

// Finds a field by its exact name, so the comparison does not depend on the order in which fields
// are loaded. The pointer leads into the form and is good only while its Fields are left alone.
const TvxDrevaField* field_named(const TvxDrevaFormDefinition& form, const std::u16string& name) {
  for (const TvxDrevaField& field : form.Fields)
    if (field.Name == name) return &field;
  return nullptr;
}

// The fixed seed gives the same bytes in every run, zero bytes among them. As the generator starts
// anew in each call, a shorter result equals the beginning of a longer one.
std::string random_bytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST_P(DrevaSave, RoundTripOfAWholeProject) {
  TvxDrevaProject sent;
  sent.SetName(u"Round");
  sent.SetActive(true);
  sent.SetNotes(u"notes");
  sent.Recognition.FreeOcrApiKey = u"K3Y";  // never written
  sent.Template.FileName = u"template.pdf";
  // 3 MiB are 3,145,728 bytes, which take at least 4,194,304 characters as base64, so a very long
  // value passes through the store.
  sent.Template.RAWData = random_bytes(3 * 1024 * 1024);
  sent.Template.XMLData = "<xml/>";
  sent.Template.CompilerData = random_bytes(1000);
  // The length must be given: built from the pointer alone, the string would end at the leading
  // zero byte and be empty.
  sent.Template.ViewData = std::string("\0view", 5);

  TvxDrevaFormDefinition a;
  a.Active = true;
  a.Id = TIdType("0123456789ABCDEF0123456789ABCDEF");
  a.Name = u"A";
  a.Description = u"form A";
  a.Script = u"begin end.";
  a.BackgroundForm = {u"a.pdf", std::string("%PDF\0bytes", 10), true, 75};
  // The second text ends in a bracket, so the load must end the zone at the first "]" and not at
  // the last.
  a.Anchors = {{u"Invoice", TRect{10, 20, 30, 40}}, {u"Total: ]", TRect{1, 2, 3, 4}}};
  const size_t count = vx::enum_member_count<TvxElementSubDataType>();  // the largest enumeration
  for (size_t i = 0; i < count; ++i) a.Fields.push_back(make_field(tools(), u"A", i));

  TvxDrevaFormDefinition b;
  b.Active = true;
  b.Id = TIdType("FEDCBA9876543210FEDCBA9876543210");
  b.Name = u"B";
  b.ParentFormDefinition = u"A";
  // B's own values differ from A's on purpose. Otherwise the load could keep them and the
  // comparison with A below would still hold.
  b.Description = u"form B";
  b.Script = u"B script";
  b.BackgroundForm = {u"b.pdf", "b", false, 50};
  b.Anchors = {{u"B anchor", TRect{5, 5, 6, 6}}};
  for (size_t i = 0; i < 3; ++i) b.Fields.push_back(make_field(tools(), u"B", i + 1));
  for (const TvxDrevaField& field : a.Fields) {
    // B also gets copies of A's fields, marked as inherited, next to its own "B1" to "B3".
    b.Fields.push_back(field);
    b.Fields.back().IsInherited = true;
  }
  sent.Forms = {a, b};

  ASSERT_TRUE(tools().SaveProject(sent)) << u8(tools().Message);
  EXPECT_FALSE(store().ConfigValueExists(project_node(u"Round"), u"FreeOcrApiKey"));
  TvxDrevaProject back;
  // The first flag asks for the template. Without it the load would leave the template empty and
  // the byte comparisons would fail.
  ASSERT_TRUE(tools().LoadProject(u"Round", back, true, false, false)) << u8(tools().Message);

  EXPECT_EQ(u8(back.Name()), "Round");
  EXPECT_EQ(u8(back.Notes()), "notes");
  EXPECT_TRUE(back.Recognition.FreeOcrApiKey.empty());
  EXPECT_EQ(u8(back.Template.FileName), "template.pdf");
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(back.Template.RAWData == sent.Template.RAWData) << "template bytes differ";
  EXPECT_EQ(back.Template.XMLData, sent.Template.XMLData);
  EXPECT_TRUE(back.Template.CompilerData == sent.Template.CompilerData);
  EXPECT_EQ(back.Template.ViewData, sent.Template.ViewData);
  ASSERT_EQ(back.Forms.size(), 2u);
  for (const TvxDrevaFormDefinition& form : back.Forms) {
    SCOPED_TRACE(u8(form.Name));
    // B takes A's id, description, script, background form, image quality and anchors.
    EXPECT_EQ(form.Id.str(), a.Id.str());
    EXPECT_EQ(u8(form.Description), "form A");
    EXPECT_EQ(u8(form.Script), u8(a.Script));
    EXPECT_EQ(u8(form.BackgroundForm.FileName), "a.pdf");
    EXPECT_EQ(form.BackgroundForm.FormData, a.BackgroundForm.FormData);
    EXPECT_TRUE(form.BackgroundForm.DeleteEmptyPDFFrames);
    EXPECT_EQ(form.BackgroundForm.ImageQuality, 75);
    ASSERT_EQ(form.Anchors.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(u8(form.Anchors[i].Text), u8(a.Anchors[i].Text));
      EXPECT_EQ(form.Anchors[i].Zone, a.Anchors[i].Zone);
    }
  }
  EXPECT_EQ(u8(back.Forms[1].ParentFormDefinition), "A");
  const TvxDrevaFormDefinition* sent_forms[] = {&a, &b};
  for (size_t f = 0; f < 2; ++f) {
    // Equal counts, together with finding every sent name, rule out extra fields, since the names
    // within a form are all different.
    ASSERT_EQ(back.Forms[f].Fields.size(), sent_forms[f]->Fields.size());
    for (const TvxDrevaField& field : sent_forms[f]->Fields) {
      const TvxDrevaField* loaded = field_named(back.Forms[f], field.Name);
      ASSERT_NE(loaded, nullptr) << u8(field.Name);
      expect_same_definition(field, *loaded);
    }
  }
}

}  // namespace
