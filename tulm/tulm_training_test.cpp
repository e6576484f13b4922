// Training examples: the rows of vx_training per project and key, the
// "vxTrainingData" answer, and for an external processor the TIFF, the
// processor XML with the mapped field names, the argument vector of the
// started program and the ".cmd" file left while instant training is off.
// The TIFF join is a double that copies the first blob file and, as the
// imaging writer's single-file copy does, fails when the target exists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/testing/tiff_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"
#include "testing/temp_dir_test_util.h"
#include "tulm/tulm_manager_test_util.h"
#include "tulm/tulm_training_tiff.h"

namespace vx::test {
namespace {

// Exercises the training save and answer of a TvxTULMManager against a test database and checks
// what ends up in the table, in the training folder and at the external processor. The fixture's
// SetUp writes the configuration: one queue with internal training, one with an external processor
// and one without training. Each fixture test then creates a manager, saves through it and reads
// the outcome back through the fixture's helpers. The processor script has to be installed before
// the first save to the external queue, because a manager that misses it stops starting
// processors. The join double and the tests share a call counter.
const std::u16string kProjects = u"/velmo/Software/velmo Dreva/Projects";
const std::u16string kInternalProject = u"0123456789ABCDEF0123456789ABCDEF";
const std::u16string kExternalProject = u"FEDCBA9876543210FEDCBA9876543210";

// The attributes become XML attributes of the field, and SaveTraining turns some of them into
// columns: TwipsZone "10,20,300,40" is stored as left 10, top 20, right 300 and bottom 40.
struct TrainingField {
  std::u16string name;
  std::u16string value;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
};

// Builds the XML with the same config tools that parse the answer later. The id returned for each
// added parameter ties the attributes to their field, so the attributes have to follow their own
// AddConfigParam call.
std::string training_xml(const std::vector<TrainingField>& fields) {
  TvxConfigTools tools;
  for (const TrainingField& field : fields) {
    const int32_t id = tools.AddConfigParam(tools.ConfigList, field.name, Variant(field.value), false);
    for (const auto& [name, value] : field.attributes) tools.AddAttribute(id, name, Variant(value));
  }
  return tools.BuiltConfigString(u"vxTraining", false, false, false);
}

// Gives the tests one string to compare in both outcomes. A call that does not throw yields a text
// that matches no expected message, so a missing exception shows up as an ordinary mismatch.
std::string error_of_call(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

class Training : public TulmManagerTest {
 protected:
  void SetUp() override {
    TulmManagerTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // tested here before the configuration is written.
    if (IsSkipped() || HasFatalFailure()) return;
    // The closing slash is needed, since the tests append file names to this path directly.
    training_ = root_ + "training/";
    set_values(kTulmBasics, {{u"TrainingPath", Variant(utf8_to_utf16(training_))}});
    set_values(kProjects + u"/Internal", {{u"Id", Variant(kInternalProject)}});
    // The path is configured here, but the file exists only after install_processor(). A test that
    // leaves that call out therefore runs with a missing processor.
    set_values(kProjects + u"/External", {{u"Id", Variant(kExternalProject)},
                                          {u"ExternalProcessor", Variant(utf8_to_utf16(processor_path()))},
                                          {u"ExternalProjectId", Variant(u"EXT-7")},
                                          {u"ExternalFieldMappingScheme", Variant(u"/Training")}});
    // One mapping entry, Total to Amount. Date has no entry and serves as the field whose name
    // stays.
    set_values(u"/velmo/Schemes/Mappings/Training/1",
               {{u"Source", Variant(u"Total")}, {u"Target", Variant(u"Amount")}});
    // TrainingInternal is left out, and the queue reader takes it as true, so this queue gets no
    // processor settings.
    active_queue(u"/QUARNEL/Internal", u"QINT",
                 {{u"TrainingAvailable", Variant(true)}, {u"TrainingDrevaProject", Variant(u"/Internal")}});
    active_queue(u"/QUARNEL/External", u"QEXT",
                 {{u"TrainingAvailable", Variant(true)},
                  {u"TrainingDrevaProject", Variant(u"/External")},
                  {u"TrainingInternal", Variant(false)}});
    // Without TrainingAvailable the queue counts as having no training, and a save needs an
    // explicit project id.
    active_queue(u"/QUARNEL/Plain", u"QPLAIN");
    joins_ = std::make_shared<int>(0);
    // The lambda captures a copy of the shared pointer and not the fixture. The setting is
    // process-wide, so the counter must stay valid for as long as the function is held there.
    std::shared_ptr<int> joins = joins_;
    training_tiff_joiner_setting().set([joins](TStringList& sources, const std::u16string& target) {
      // Counted before the copy is tried, so a refused join counts too. The count test in the next
      // line keeps an empty list from being indexed.
      ++*joins;
      return sources.Count() > 0 && copy_file(utf16_to_utf8(sources[0]), utf16_to_utf8(target), true).ok();
    });
  }

  std::string processor_path() const { return root_ + "bin/processor.sh"; }
  // The processor: writes its arguments, one a line, to its path + ".out".
  void install_processor() {
    std::filesystem::create_directories(root_ + "bin");
    // The script writes to a temporary name and renames it when done. The waiting reader looks
    // only for the final name, so it cannot pick up a half-written list.
    write_bytes_file(
        processor_path(),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
    chmod(processor_path().c_str(), 0755);
  }
  // The arguments the processor wrote (waits up to ten seconds).
  std::vector<std::string> processor_arguments() {
    // Polls up to 1000 times with 10 ms between, because the processor runs as a program of its
    // own and may finish after SaveTraining has returned.
    const std::string out = processor_path() + ".out";
    for (int i = 0; i < 1000 && !std::filesystem::exists(out); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::string bytes = file_bytes(utf8_to_utf16(out));
    // Removed so that the next call waits for the next run and does not return the arguments of
    // this one.
    std::filesystem::remove(out);
    size_t start = 0;
    // Takes only pieces that end in a line break: "a\nb\n" gives two entries and no empty third
    // one. An argument that itself holds a line break would be split.
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(bytes.substr(start, end - start));
    return lines;
  }
  // A document of the external queue with one TIFF blob.
  TIdType training_document(TvxTULMManager& m) {
    TDocumentQueueRecord record = document();
    // The length 9 is given because the text contains a zero byte; without it the string would end
    // after "II*".
    record.Blobs = {data_blob(std::string("II*\0 page", 9), u".tif", u"image/tiff")};
    // EXPECT and not ASSERT, since an ASSERT macro cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(m.CreateQueueRecord(record, u"QEXT", false, vxTM_Copy, u"Peter"));
    return record.Id;
  }
  // The stored rows of the key as "field=example" lines, by field.
  std::vector<std::string> stored(const std::u16string& project, const std::string& key) {
    // Sorting by field name makes the result independent of the order in which the rows were
    // inserted, so tests list their expected lines alphabetically.
    std::vector<std::string> lines;
    const ResultSet set = rows("SELECT TRAININGFIELD, TRAININGEXAMPLE FROM vx_training WHERE PROJECTID = '" +
                               u8(project) + "' AND KEYVALUE = '" + key + "' ORDER BY TRAININGFIELD");
    for (size_t row = 0; row < set.row_count(); ++row)
      lines.push_back(u8(set.text(row, "TRAININGFIELD")) + "=" + u8(set.text(row, "TRAININGEXAMPLE")));
    return lines;
  }
  std::vector<std::string> training_files() const {
    std::vector<std::string> files;
    // The folder may not exist yet, and iterating a missing folder throws; the answer is then an
    // empty list.
    if (std::filesystem::exists(training_))
      for (const auto& entry : std::filesystem::directory_iterator(training_))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, and the lists are compared as a whole.
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string training_;
  // Number of calls of the join double, refused ones included.
  std::shared_ptr<int> joins_;
};

// The default joiner is the imaging layer's multi-page TIFF writer: the
// pages of every file in list order, and a second join onto an existing
// single-file target refused.
TEST(TrainingTiffJoiner, JoinsThePagesOfEveryFileIntoOneTiff) {
  TempDir dir("vx-training-join-");
  // Two pages and one page, so the joined file must have 3; a join that took only the first file
  // would give 2.
  write_test_tiff(dir / "a.tif", tiff_of_pages(2, TestImageSpec{}, 5));
  write_test_tiff(dir / "b.tif", tiff_of_pages(1, TestImageSpec{}, 5));
  TStringList both;
  both.Add(utf8_to_utf16(dir / "a.tif"));
  both.Add(utf8_to_utf16(dir / "b.tif"));
  ASSERT_TRUE(join_training_tiff(both, utf8_to_utf16(dir / "joined.tif")));
  EXPECT_EQ(TvxImaging::GetPageCount(utf8_to_utf16(dir / "joined.tif")), 3);

  TStringList one;
  one.Add(utf8_to_utf16(dir / "b.tif"));
  EXPECT_FALSE(join_training_tiff(one, utf8_to_utf16(dir / "joined.tif")));
  // Still 3 pages: the refused join of the one-page file has left the target untouched.
  EXPECT_EQ(TvxImaging::GetPageCount(utf8_to_utf16(dir / "joined.tif")), 3);
}

TEST_P(Training, RowsPerProjectAndKeyAndTheirAnswer) {
  std::unique_ptr<TvxTULMManager> m = manager();
  // Total carries all the attributes that end up in columns, Vendor none, which shows the
  // defaults: type STRING, page 0 and a zone of zeros.
  const std::string xml =
      training_xml({{u"Total", u"12.50", {{u"TwipsZone", u"10,20,300,40"}, {u"Page", u"2"}, {u"DataType", u"AMOUNT"}}},
                    {u"Vendor", u"ACME", {}}});
  // The key is normalised on saving: "000123 " loses its leading zeros and the blank and is stored
  // as "123".
  EXPECT_TRUE(m->SaveTraining(u"QINT", u"Peter", TIdType("DOC1"), u"000123 ", xml, ""));
  const ResultSet set = rows("SELECT * FROM vx_training ORDER BY TRAININGFIELD");
  // ASSERT, because the loop below reads rows 0 and 1.
  ASSERT_EQ(set.row_count(), 2u);
  struct Expected {
    std::string field, datatype;
    int page, left, top, right, bottom;
  };
  const std::vector<Expected> expected = {{"Total", "AMOUNT", 2, 10, 20, 300, 40}, {"Vendor", "STRING", 0, 0, 0, 0, 0}};
  for (size_t row = 0; row < expected.size(); ++row) {
    const Expected& e = expected[row];
    EXPECT_EQ(u8(set.text(row, "TRAININGFIELD")), e.field);
    EXPECT_EQ(u8(set.text(row, "KEYVALUE")), "123");
    EXPECT_EQ(set.text(row, "PROJECTID"), kInternalProject);
    EXPECT_EQ(u8(set.text(row, "USERNAME")), "Peter");
    EXPECT_EQ(u8(set.text(row, "DATATYPE")), e.datatype) << e.field;
    EXPECT_EQ(set.value(row, "ZONEPAGE").to_int32(), e.page) << e.field;
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
    // inside the braces.
    EXPECT_EQ((std::vector<int>{set.value(row, "ZONELEFT").to_int32(), set.value(row, "ZONETOP").to_int32(),
                                set.value(row, "ZONERIGHT").to_int32(), set.value(row, "ZONEBOTTOM").to_int32()}),
              (std::vector<int>{e.left, e.top, e.right, e.bottom}))
        << e.field;
  }

  TvxConfigTools answer;
  // Saved under the queue's id and asked for under its name; both find the same entry. The key
  // "0123" is normalised like the saved one and so meets the rows of "123".
  std::string text = m->GetTrainingXML(u"/QUARNEL/Internal", u"0123");
  std::u16string root;
  ASSERT_TRUE(answer.ParseConfigString(text, root, false)) << text;
  EXPECT_EQ(root, u"vxTrainingData");
  const int32_t total = answer.GetConfigParamListId(u"Total");
  // The attribute look-ups below use this id, so the test stops if the field is absent.
  ASSERT_GE(total, 0) << text;
  EXPECT_EQ(answer.GetConfigParam(u"Total").to_string(), u"12.50");
  auto attribute = [&](const char16_t* name) {
    return u8(answer.GetAttribute(total, name, Variant(u""), true).to_string());
  };
  EXPECT_EQ(attribute(u"Date"), "2024-03-05 14:07:09");
  EXPECT_EQ(attribute(u"User"), "Peter");
  EXPECT_EQ(attribute(u"Page"), "2");
  EXPECT_EQ(attribute(u"Zone"), "10,20,300,40");
  EXPECT_EQ(attribute(u"Expression"), "");
  EXPECT_EQ(attribute(u"Id").size(), 32u);
  // An unknown queue and a blank key are answered with an empty text, not with an exception.
  EXPECT_EQ(m->GetTrainingXML(u"/QUARNEL/Nope", u"123"), "");
  EXPECT_EQ(m->GetTrainingXML(u"QINT", u" "), "");

  // A second save replaces the key's rows; a save that fails part-way
  // leaves them as they were.
  EXPECT_TRUE(m->SaveTraining(u"QINT", u"Paul", TIdType("DOC1"), u"123", training_xml({{u"Net", u"10", {}}}), ""));
  EXPECT_EQ(stored(kInternalProject, "123"), (std::vector<std::string>{"Net=10"}));
  // Gross stands before the field whose insert fails. Afterwards Net is still there and Gross is
  // not, so removing the old rows and writing the new ones must take effect together or not at
  // all.
  fail_inserts("vx_training", "NEW.TRAININGFIELD = 'Boom'");
  EXPECT_EQ(error_of_call([&] {
              m->SaveTraining(u"QINT", u"Paul", TIdType("DOC1"), u"123",
                              training_xml({{u"Gross", u"12", {}}, {u"Boom", u"!", {}}}), "");
            }).find("injected failure") != std::string::npos,
            true);
  EXPECT_EQ(stored(kInternalProject, "123"), (std::vector<std::string>{"Net=10"}));
}

TEST_P(Training, RefusedSavesStoreNothing) {
  std::unique_ptr<TvxTULMManager> m = manager();
  const std::string xml = training_xml({{u"Total", u"1", {}}});
  struct Case {
    std::u16string queue, key;
    std::string project, xml, message;
  };
  // Only the beginning of each message is compared, as the XML case goes on with the parser's own
  // text. The second case shows that a project id does not make up for an empty key.
  const std::vector<Case> cases = {
      {u"QINT", u" ", "", xml, "queue QINT not found"},
      {u"QINT", u"", "PX", xml, "queue QINT not found"},
      {u"/QUARNEL/Nope", u"7", "", xml, "queue /QUARNEL/Nope not found"},
      {u"QPLAIN", u"7", "", xml, "training is not available for queue QPLAIN"},
      {u"QINT", u"7", "", "<vxTraining", "invalid training xml ("},
  };
  for (const Case& c : cases) {
    const std::string message =
        error_of_call([&] { m->SaveTraining(c.queue, u"Peter", TIdType("DOC1"), c.key, c.xml, c.project); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << u8(c.queue) << " " << message;
  }
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_training"), 0);

  // A project id given stores the rows, also for an unknown queue (which
  // has no processor step) and a queue without training.
  EXPECT_TRUE(m->SaveTraining(u"/QUARNEL/Nope", u"Peter", TIdType("DOC1"), u"7", xml, "PX"));
  EXPECT_EQ(stored(u"PX", "7"), (std::vector<std::string>{"Total=1"}));
  // The result is dropped on purpose: whether this call throws is left open, and only the stored
  // rows count.
  error_of_call([&] { m->SaveTraining(u"QPLAIN", u"Peter", TIdType("DOC1"), u"8", xml, "PY"); });
  EXPECT_EQ(stored(u"PY", "8"), (std::vector<std::string>{"Total=1"}));
}

TEST_P(Training, ExternalProcessorGetsFilesAndArguments) {
  install_processor();
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  // Comes back as --instanceid=3 in the arguments. The manager only gets a raw pointer to the
  // tools, which are declared first and so outlive it.
  tools->InstanceId = 3;
  std::unique_ptr<TvxTULMManager> m = manager();
  m->ConsoleTools = tools.get();
  const TIdType doc = training_document(*m);
  // Total has a mapping, Amount is the target of that mapping and Date is in neither role, so the
  // three cover a swap and an unchanged name.
  const std::string xml =
      training_xml({{u"Total", u"12.50", {{u"Page", u"1"}}}, {u"Amount", u"99", {}}, {u"Date", u"x", {}}});

  EXPECT_TRUE(m->SaveTraining(u"QEXT", u"Peter", doc, u"00123", xml, ""));
  const std::string base = training_ + "vxDrevaTraining-" + doc.str() + "~~~";
  // Waits for the processor, and so also shows that it was really started and not merely logged.
  EXPECT_EQ(
      processor_arguments(),
      (std::vector<std::string>{"--task=TRAINING", "--projectid=EXT-7", "--jobid=" + doc.str(), "--instanceid=3",
                                "--keyvalue=123", "--trainingxml=" + base + ".xml", "--sourcefile=" + base + ".tif"}));
  EXPECT_EQ(file_bytes(utf8_to_utf16(base + ".tif")), std::string("II*\0 page", 9));
  // The processor XML: fields as "Field" elements under their mapped names
  // (both ways), attributes kept; the table keeps the names as sent.
  std::string processor_xml = file_bytes(utf8_to_utf16(base + ".xml"));
  EXPECT_NE(processor_xml.find("<Field Name=\"Amount\""), std::string::npos) << processor_xml;
  TvxConfigTools written;
  std::u16string root;
  ASSERT_TRUE(written.ParseConfigString(processor_xml, root, false)) << processor_xml;
  EXPECT_EQ(root, u"vxTraining");
  // The values have changed places: 12.50 was sent as Total and 99 as Amount. Mapping in one
  // direction only would leave two fields called Amount.
  EXPECT_EQ(written.GetConfigParam(u"Amount").to_string(), u"12.50");
  EXPECT_EQ(written.GetAttribute(u"Amount", u"Page", Variant(u""), true).to_string(), u"1");
  EXPECT_EQ(written.GetConfigParam(u"Total").to_string(), u"99");
  EXPECT_EQ(written.GetConfigParam(u"Date").to_string(), u"x");
  EXPECT_EQ(stored(kExternalProject, "123"), (std::vector<std::string>{"Amount=99", "Date=x", "Total=12.50"}));
  // The logged line quotes each argument and puts a blank after it, which explains the blank at
  // the end.
  EXPECT_EQ(logged(*tools, u"executing training with cmd " + utf8_to_utf16(processor_path()) +
                               u" \"--task=TRAINING\" \"--projectid=EXT-7\" \"--jobid=" + doc.text() +
                               u"\" \"--instanceid=3\" \"--keyvalue=123\" \"--trainingxml=" + utf8_to_utf16(base) +
                               u".xml\" \"--sourcefile=" + utf8_to_utf16(base) + u".tif\" "),
            1u);

  // A second save of the document replaces its TIFF; blanks and quotes
  // of the key stay inside one argument.
  EXPECT_TRUE(m->SaveTraining(u"QEXT", u"Peter", doc, u"12 3\"x", xml, ""));
  const std::vector<std::string> arguments = processor_arguments();
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(arguments[4], "--keyvalue=12 3\"x");
  EXPECT_EQ(*joins_, 2);

  // A document id that is no plain file name: the rows are stored, no file
  // is written.
  const std::vector<std::string> before = training_files();
  // The document id becomes part of the file names, and "../x" would lead out of the training
  // folder. The rows are written before the id is checked, hence the three rows below.
  EXPECT_EQ(error_of_call([&] { m->SaveTraining(u"QEXT", u"Peter", TIdType("../x"), u"55", xml, ""); }),
            "invalid document id");
  EXPECT_EQ(training_files(), before);
  EXPECT_EQ(stored(kExternalProject, "55").size(), 3u);
}

TEST_P(Training, MissingProcessorLeavesCommandFiles) {
  std::unique_ptr<TvxConsoleTools> tools = log_target();
  std::unique_ptr<TvxTULMManager> m = manager();
  m->ConsoleTools = tools.get();
  const TIdType doc = training_document(*m);
  const std::string xml = training_xml({{u"Total", u"1", {}}});
  const std::u16string processor = utf8_to_utf16(processor_path());

  // The save succeeds although nothing can be started: the manager logs the missing file, turns
  // instant training off for itself and writes the command line to a file.
  EXPECT_TRUE(m->SaveTraining(u"QEXT", u"Peter", doc, u"42", xml, ""));
  EXPECT_EQ(logged(*tools,
                   u"external processor (" + processor + u") not found for queue QEXT - set instant training offline"),
            1u);
  EXPECT_FALSE(TvxTULMManagerSeam::instant_training(*m));
  const std::string base = training_ + "vxDrevaTraining-" + doc.str() + "~~~";
  EXPECT_EQ(file_bytes(utf8_to_utf16(base + ".cmd")),
            "\"" + processor_path() + "\" \"--task=TRAINING\" \"--projectid=EXT-7\" \"--jobid=" + doc.str() +
                "\" \"--instanceid=0\" \"--keyvalue=42\" \"--trainingxml=" + base + ".xml\" \"--sourcefile=" + base +
                ".tif\" ");

  // Installed later, the processor is still not started by this manager.
  install_processor();
  EXPECT_TRUE(m->SaveTraining(u"QEXT", u"Peter", doc, u"43", xml, ""));
  // The file name depends only on the document, so the second save overwrites the command of key
  // 42.
  EXPECT_NE(file_bytes(utf8_to_utf16(base + ".cmd")).find("\"--keyvalue=43\""), std::string::npos);
  EXPECT_EQ(logged(*tools, u"saving training cmd file " + utf8_to_utf16(base) + u".cmd"), 2u);
  EXPECT_FALSE(std::filesystem::exists(processor_path() + ".out"));

  // A value that cannot stand between the quotes of the command file.
  const std::string cmd_before = file_bytes(utf8_to_utf16(base + ".cmd"));
  // The same kind of key is accepted when the processor is started directly, where it is one
  // argument. In the command file a quote would end the argument early, so the save raises before
  // the file is touched.
  EXPECT_EQ(error_of_call([&] { m->SaveTraining(u"QEXT", u"Peter", doc, u"4\"4", xml, ""); }),
            "invalid training command value");
  EXPECT_EQ(file_bytes(utf8_to_utf16(base + ".cmd")), cmd_before);
}

// Creates the runs of the TEST_P cases; the joiner test above is a plain TEST and needs no engine.
VX_INSTANTIATE_DB_ENGINES(Training);

}  // namespace
}  // namespace vx::test
