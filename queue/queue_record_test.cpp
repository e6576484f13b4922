/*
 * Pins down the behaviour of the queue record helpers: the text forms of states and tasks,
 * document URIs, and the free functions that fill a record or derive its subject and key hash. The
 * tests call a function on a local value or record and compare the outcome field by field. The
 * blob tests share a fixture with a temp folder, a record and a source file, since by-reference
 * blobs end up on disk. Steps inside a test build on each other: slot numbers and field indexes
 * expected late in a test depend on the adds before them.
 */
#include "queue/queue_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "foundation/vx_md5.h"
#include "foundation/vx_tools.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "queue/document_uri.h"
#include "queue/queue_record_fill.h"
#include "testing/basic_test_util.h"

namespace {

// Reading a text ignores case and surrounding white space but needs the whole word, so "idle1"
// yields the fallback passed as second argument. Values just past the last member (state 10, task
// 4) have the text UNKNOWN.
TEST(QueueRecordTexts, StateAndTaskTexts) {
  EXPECT_EQ(StrToQueueState(u" idle ", vxQS_Error), vxQS_Idle);
  EXPECT_EQ(StrToQueueState(u"\tOnHold\r\n", vxQS_Error), vxQS_OnHold);
  EXPECT_EQ(StrToQueueState(u"idle1", vxQS_Error), vxQS_Error);
  EXPECT_EQ(StrToQueueState(u"", vxQS_Warning), vxQS_Warning);
  EXPECT_EQ(QueueTaskToStr(vxQT_Dreva), "DREVA");
  EXPECT_EQ(StrToQueueTask(u"dreva", vxQT_Export), vxQT_Dreva);
  EXPECT_EQ(StrToQueueTask(u"move it", vxQT_Export), vxQT_Export);
  EXPECT_EQ(QueueStateToStr(static_cast<TvxQueueState>(10)), "UNKNOWN");
  EXPECT_EQ(QueueTaskToStr(static_cast<TvxQueueTask>(4)), "UNKNOWN");
  // Every member's text reads back as the member.
  for (int i = 0; i < 10; ++i) {
    const auto state = static_cast<TvxQueueState>(i);
    EXPECT_EQ(StrToQueueState(vx::ansi_to_utf16(QueueStateToStr(state)), vxQS_Error), state) << i;
  }
  for (int i = 0; i < 4; ++i) {
    const auto task = static_cast<TvxQueueTask>(i);
    EXPECT_EQ(StrToQueueTask(vx::ansi_to_utf16(QueueTaskToStr(task)), vxQT_Move), task) << i;
  }
}

// The head is upper-cased while the tail keeps its case, and slashes at the ends are reduced to
// one leading slash. Without a usable head the result is empty even when there is a tail.
TEST(DocumentUri, JoinUrlPath) {
  struct Case {
    std::u16string head, tail, expected;
  };
  const Case cases[] = {
      {u"vxtulm/", u"inbox/", u"/VXTULM/inbox"},
      {u"/VxTulm", u"/In/Box", u"/VXTULM/In/Box"},
      {u"vxtulm", u"", u"/VXTULM"},
      {u"", u"inbox", u""},
      {u"/", u"/", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinUrlPath(c.head, c.tail), c.expected) << ::testing::PrintToString(c.head);
}

TEST(DocumentUri, BuildAndParse) {
  const TIdType id("0123456789ABCDEF0123456789ABCDEF");
  const std::u16string uri = BuildDocumentUri(u"Archive", id, 3);
  EXPECT_EQ(uri, u"doc://Archive/0123456789ABCDEF0123456789ABCDEF/3");

  std::u16string repository;
  TIdType parsed;
  // Starts at a value the URI does not contain, so a version left unset by the parser would be
  // noticed.
  int32_t version = -5;
  EXPECT_TRUE(ParseDocumentUri(uri, repository, parsed, version));
  EXPECT_EQ(repository, u"Archive");
  EXPECT_EQ(parsed, id);
  EXPECT_EQ(version, 3);

  struct Case {
    std::u16string uri, repository;
    std::string id;
    int32_t version;
  };
  // Covers the lenient side of the parser: a URI that ends after the id gives version 0, a version
  // that is no number gives 1, text after the version is ignored, and an id of 40 characters is
  // cut to 32.
  const Case cases[] = {
      {u"doc://R/ID", u"R", "ID", 0},           // ends after the id
      {u"doc://R/ID/x", u"R", "ID", 1},         // no whole number
      {u"doc://R/ID/7/more", u"R", "ID", 7},
      {u"R/ID/2", u"R", "ID", 2},               // no scheme
      {u"doc://R/" + std::u16string(40, u'A') + u"/4", u"R", std::string(32, 'A'), 4},
  };
  // The output variables are reused from case to case, so the parser has to set them anew each
  // time; a leftover would fail the next comparison.
  for (const Case& c : cases) {
    ParseDocumentUri(c.uri, repository, parsed, version);
    EXPECT_EQ(repository, c.repository) << ::testing::PrintToString(c.uri);
    EXPECT_EQ(parsed.str(), c.id) << ::testing::PrintToString(c.uri);
    EXPECT_EQ(version, c.version) << ::testing::PrintToString(c.uri);
  }
}

TEST(InitQueueRecord, DefaultsAndKeptBlobCount) {
  // Freezes the time, so that the Now() calls in the expectations return the very moment the
  // record was stamped with.
  vx::ScopedClock clock(vx::FixedClock::at_utc(45000.5));
  TDocumentQueueRecord record;
  record.BlobCount = 4;
  record.Subject = u"old";
  record.Blobs.emplace_back();
  record.MetaTableData.Header.emplace_back();
  EXPECT_TRUE(InitQueueRecord(record));
  EXPECT_EQ(record.Id.size(), 32u);
  EXPECT_EQ(record.Version, 1u);
  EXPECT_EQ(record.State, vxQS_Unknown);
  EXPECT_EQ(record.Task, vxQT_Unknown);
  EXPECT_EQ(record.CreationDate, Now());
  EXPECT_EQ(record.ChangeDate, Now());
  // Dates count in days, so minus 1 is the same time yesterday and a new record is due at once.
  EXPECT_EQ(record.RetryDate, Now() - 1);
  EXPECT_EQ(record.UserName, TvxTools::GetUserNameEx(8));
  EXPECT_EQ(record.Client, TvxTools::GetComputerName());
  EXPECT_EQ(record.BlobCount, 4);
  EXPECT_TRUE(record.Subject.empty());
  EXPECT_TRUE(record.Blobs.empty());
  EXPECT_TRUE(record.MetaTableData.Header.empty());
  // The clock still stands at the same moment, so a different id shows that ids do not come from
  // the time alone.
  TDocumentQueueRecord other;
  InitQueueRecord(other);
  EXPECT_FALSE(other.Id == record.Id);
}

class AddQueueRecordBlobTest : public ::testing::Test {
 protected:
  vx::test::TempDir tmp_{"vxqueue-"};
  // Initialised from tmp_, which therefore has to be declared first.
  const std::string root_ = tmp_.folder();
  // The folder as UTF-16 text, ending with "/".
  std::u16string dir() const { return vx::utf8_to_utf16(root_); }
  void SetUp() override {
    record_.Id = "DOC1";
    // Nine bytes, the size expected wherever a blob is taken from this file. The upper-case
    // extension lets the tests see where case is kept and where it is lowered.
    vx::test::write_file(root_ + "in.PDF", "%PDF-data");
  }
  bool add(const std::u16string& file, const std::string& data, bool by_ref, const std::string& blob_id,
           int32_t index, const std::u16string& ext = u"") {
    // Blob name and MIME type are passed empty and the data size as -1, so the function has to
    // derive them. SetUp does not create the refs folder; by-reference adds bring it into being.
    return AddQueueRecordBlob(record_, file, u"", data, u"", ext, by_ref, dir() + u"refs", u"Invoice", blob_id,
                              index, -1, vxCM_None);
  }
  TDocumentQueueRecord record_;
};

TEST_F(AddQueueRecordBlobTest, RefusesEmptyInputAndIndexesBeyondTheEnd) {
  try {
    add(u"", "", false, "", -1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "invalid file information - empty data and filename");
  }
  // The refusal comes before a slot is appended, unlike a failed copy, which leaves an empty slot
  // behind.
  EXPECT_TRUE(record_.Blobs.empty());
  add(u"", "x", false, "", -1);
  try {
    // With one blob present, index 1 equals the size and is already out of range; appending goes
    // through a negative index.
    add(u"", "x", false, "", 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "invalid blob index 1");
  }
  EXPECT_EQ(record_.Blobs.size(), 1u);
}

TEST_F(AddQueueRecordBlobTest, InMemoryBlob) {
  const std::u16string file = dir() + u"in.PDF";
  // File name and bytes are both given: the bytes win for content and size (5, not the file's 9),
  // while the name supplies blob name, extension, MIME type and links.
  add(file, "bytes", false, "B7", -1);
  ASSERT_EQ(record_.Blobs.size(), 1u);
  const TvxBlob& blob = record_.Blobs[0];
  EXPECT_EQ(blob.Id, "B7");
  EXPECT_EQ(blob.BlobName, u"in.PDF");
  EXPECT_EQ(blob.BlobData, "bytes");
  EXPECT_EQ(blob.BlobLink, file);
  EXPECT_EQ(blob.OrgLink, file);
  EXPECT_TRUE(blob.BlobRefId.empty());
  EXPECT_EQ(blob.Extension, u".pdf");
  EXPECT_EQ(blob.MimeType, u"application/pdf");
  EXPECT_EQ(blob.DocType, u"Invoice");
  EXPECT_EQ(blob.BlobSize, 5);
  // A data size of -1 falls back to the blob size.
  EXPECT_EQ(blob.DataSize, 5);
  EXPECT_EQ(blob.PageCount, -1);

  // Replacing slot 0 from the file alone: its size, DataSize as given.
  record_.Blobs[0].SortId = 9;
  AddQueueRecordBlob(record_, file, u"Name", "", u"text/plain", u".TXT", false, u"", u"", "", 0, 77, vxCM_AES256);
  EXPECT_EQ(record_.Blobs.size(), 1u);
  EXPECT_EQ(record_.Blobs[0].BlobName, u"Name");
  EXPECT_EQ(record_.Blobs[0].Extension, u".txt");
  EXPECT_EQ(record_.Blobs[0].BlobSize, 9);
  EXPECT_EQ(record_.Blobs[0].DataSize, 77);
  EXPECT_EQ(record_.Blobs[0].Encryption, vxCM_AES256);
  // Replacing works on the existing slot, so a field the function has no argument for survives.
  EXPECT_EQ(record_.Blobs[0].SortId, 9);
}

TEST_F(AddQueueRecordBlobTest, ByReferenceWritesTheBlobFile) {
  add(u"", "one", false, "", -1);
  add(u"", "two", false, "", -1);
  // A third blob without BlobId is named after its position.
  add(dir() + u"in.PDF", "", true, "", -1);
  // The reference holds until the next append, which may move the vector's elements; the
  // replacement of slot 1 further down leaves it valid.
  const TvxBlob& third = record_.Blobs[2];
  EXPECT_EQ(third.BlobRefId, "DOC1-3");
  // The file name keeps the source's upper-case extension, while the Extension field is
  // lower-cased.
  EXPECT_EQ(third.BlobLink, dir() + u"refs/DOC1-3.PDF");
  EXPECT_EQ(third.OrgLink, third.BlobLink);
  EXPECT_TRUE(third.BlobData.empty());
  EXPECT_EQ(third.Extension, u".pdf");
  EXPECT_EQ(third.BlobSize, 9);
  EXPECT_EQ(vx::test::read_file(root_ + "refs/DOC1-3.PDF"), "%PDF-data");

  // Bytes with a BlobId replace the second slot; a read-only copy source
  // still gives a writable blob file.
  add(u"", "data", true, "B2", 1, u".bin");
  // With a BlobId the name no longer depends on the position: slot 1 gets DOC1-B2, not DOC1-2.
  EXPECT_EQ(record_.Blobs[1].BlobRefId, "DOC1-B2");
  EXPECT_EQ(vx::test::read_file(root_ + "refs/DOC1-B2.bin"), "data");
  ::chmod((root_ + "in.PDF").c_str(), 0444);
  add(dir() + u"in.PDF", "", true, "RO", -1);
  struct stat info;
  ASSERT_EQ(::stat((root_ + "refs/DOC1-RO.PDF").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IWUSR);

  try {
    add(dir() + u"missing.pdf", "", true, "M", -1);
    FAIL();
  } catch (const Exception& e) {
    // The message names source and target, the latter built as for a successful copy.
    EXPECT_EQ(e.Message(), u"unable to copy " + dir() + u"missing.pdf to blob " + dir() + u"refs/DOC1-M.pdf");
  }
  // The appended slot stays, empty.
  EXPECT_EQ(record_.Blobs.size(), 5u);
  EXPECT_TRUE(record_.Blobs[4].BlobLink.empty());
}

TEST_F(AddQueueRecordBlobTest, IdsFromOutsideStayInsideTheRefPath) {
  std::filesystem::create_directory(root_ + "refs");
  record_.Id = "../x";
  // Path separators are dropped and the dots stay: "../x" becomes "..x" and "../../y" becomes
  // "....y", joined by "-". The extension is cleaned as well, or the file would land outside refs.
  add(u"", "a", true, "../../y", -1, u"./../z");
  record_.Id = "  ";
  add(u"", "b", true, "", -1, u".txt");
  // Every file written lies directly in refs/.
  size_t files = 0;
  // Walks the whole temp folder, not just refs, to find files that landed beside it; in.PDF is the
  // fixture's own.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
    if (!entry.is_regular_file() || entry.path().filename() == "in.PDF") continue;
    EXPECT_EQ(entry.path().parent_path().string() + "/", root_ + "refs/") << entry.path();
    ++files;
  }
  // The count catches a file written outside the temp folder altogether, which the loop could not
  // see.
  EXPECT_EQ(files, 2u);
  EXPECT_EQ(record_.Blobs[0].BlobRefId, "..x-....y");
  // A blank id takes a new one.
  EXPECT_EQ(record_.Blobs[1].BlobRefId.size(), 32u);
}

TEST(QueueRecordMetaData, FieldsValuesAndExternalNames) {
  TDocumentQueueRecord record;
  EXPECT_EQ(AddQueueRecordMetaField(record, u"", u"x", 100, false), -1);
  EXPECT_EQ(AddQueueRecordMetaField(record, u"Name", u"a", 90, false), 0);
  EXPECT_EQ(AddQueueRecordMetaField(record, u"Name", u"b", 80, false), 1);
  record.MetaData[0].Page = 2;
  // Two fields are called Name by now; replacing hits the first one, at index 0, and leaves the
  // second alone.
  EXPECT_EQ(AddQueueRecordMetaField(record, u"Name", u"c", 70, true), 0);
  EXPECT_EQ(record.MetaData[0].Value, u"c");
  EXPECT_EQ(record.MetaData[0].VarValue, Variant::FromText(u"c", varOleStr));
  EXPECT_EQ(record.MetaData[0].VarType, varOleStr);
  EXPECT_EQ(record.MetaData[0].Page, 2);  // kept
  EXPECT_EQ(AddQueueRecordMetaField(record, u"name", u"d", 70, true), 2);  // case-sensitive

  const TRelRect zone{1, 2, 4, 6, 3, 4};
  // Replace is set but no field is called Date, so the value is appended at index 3.
  EXPECT_EQ(AddQueueRecordMetaValue(record, u"Date", Variant::FromDate(45000), varDate, true, 50, zone, 3), 3);
  EXPECT_EQ(record.MetaData[3].Value, u"2023-03-15");
  EXPECT_EQ(record.MetaData[3].VarValue, Variant::FromDate(45000));
  EXPECT_EQ(record.MetaData[3].VarType, varDate);
  EXPECT_EQ(record.MetaData[3].Zone, zone);
  EXPECT_EQ(record.MetaData[3].Page, 3);
  EXPECT_EQ(record.MetaData[3].ExtField, u"Date");
  EXPECT_EQ(AddQueueRecordExtMetaValue(record, u"Total", u"AMOUNT", Variant(12.5), varDouble, false, 99, {}, 0), 4);
  EXPECT_EQ(record.MetaData[4].ExtField, u"AMOUNT");
  EXPECT_EQ(record.MetaData[4].Value, u"12.50");
}

// Values are joined without a separator, and the second field is left out for lack of an external
// name. In the ANSI code page ü is the byte FC and € the byte 80; hashing UTF-8 would give another
// digest.
TEST(QueueRecordMetaData, KeyHashOfExternallyNamedValuesInAnsi) {
  TvxMetaData fields(3);
  fields[0].ExtField = u"NAME";
  fields[0].Value = u"Müller";
  fields[1].Value = u"not counted";
  fields[2].ExtField = u"CITY";
  fields[2].Value = u"€";
  EXPECT_EQ(CalcQueueRecordKeyHash(fields).str(), TvxMD5::GetMD5FromString("M\xFCller\x80"));
  fields.resize(1);
  EXPECT_EQ(CalcQueueRecordKeyHash(fields).str(), TvxMD5::GetMD5FromString("M\xFCller"));
  // No fields means hashing zero bytes, which has this fixed MD5 value.
  EXPECT_EQ(CalcQueueRecordKeyHash({}).str(), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(QueueRecordMetaData, Subject) {
  TDocumentQueueRecord record;
  record.Blobs.resize(1);
  record.Blobs[0].BlobName = u"scan.pdf";
  EXPECT_EQ(BuildQueueSubject(record), u"");
  record.Blobs.resize(2);
  EXPECT_EQ(BuildQueueSubject(record), u"scan.pdf");

  AddQueueRecordMetaField(record, u"A", u"  Invoice  ", 100, false);
  AddQueueRecordMetaField(record, u"B", u"", 100, false);
  AddQueueRecordMetaValue(record, u"C", Variant(int32_t(42)), varInteger, false, 100, {}, 0);
  AddQueueRecordMetaField(record, u"D", u"x    y", 100, false);
  // Values are trimmed and empty ones add no extra blank. The four blanks inside the last value
  // come out as two, not one.
  EXPECT_EQ(BuildQueueSubject(record), u"Invoice 42 x  y");

  record.MetaData.clear();
  AddQueueRecordMetaField(record, u"A", std::u16string(101, u's'), 100, false);
  // The limit applies before the dots: 101 characters become 100 plus "...", 103 in total.
  EXPECT_EQ(BuildQueueSubject(record), std::u16string(100, u's') + u"...");
}

}  // namespace
