// The document exchange JSON: the exact writer, the reader and its blobs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "foundation/zip_reader.h"
#include "platform/bson/bson_value.h"
#include "queue/document_limits.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "queue/queue_tools_test_util.h"

namespace {

using vx::test::u8;

// Drives the document JSON writer and reader through tools_ and pins what they produce, accept and
// raise. Records come from small_record, sample_record or literal JSON; the fixture's write, read
// and load_failure wrap the calls, and field_json cuts one field out of the written text. Writer
// tests compare text or the parsed document, reader tests compare the filled record, and two tests
// send written JSON back through the reader. Writing changes the record passed in, so later checks
// in a test see the trimmed names and filled metadata of earlier writes.
TDocumentQueueRecord small_record() {
  TDocumentQueueRecord r;
  r.Id = "A";
  r.StackId = "S";
  r.CreationDate = EncodeDateTime(2024, 3, 5, 12, 30, 15, 250);
  r.ChangeDate = r.CreationDate;
  r.Language = "de";
  // A set subject keeps the writer from building one out of the record, and the non-ASCII letter
  // shows the escaping in the exact text.
  r.Subject = u"é";
  return r;
}

// Both names are equal, so the writer leaves out ExternalId unless a test changes ExtField. The
// Value text stays unset, as the writer reads VarValue.
TvxMetaField field(const std::u16string& name, const Variant& value, double confidence) {
  TvxMetaField f;
  f.IntField = name;
  f.ExtField = name;
  f.VarValue = value;
  f.VarType = value.VarType();
  f.Confidence = confidence;
  return f;
}

class DocumentJson : public QueueToolsTest {
 protected:
  // Takes the record by reference because CreateDocumentJson writes back into it: metadata,
  // subject, key hash and trimmed names. A failing write raises instead of returning false, so the
  // exception ends the test.
  std::string write(TDocumentQueueRecord& r, bool options, bool data) {
    std::string json;
    EXPECT_TRUE(tools_->CreateDocumentJson(r, json, options, data));
    return json;
  }
  // The JSON of one field alone: the text between "Fields" : [ and ].
  std::string field_json(const TvxMetaField& f) {
    TDocumentQueueRecord r = small_record();
    r.MetaData = {f};
    const std::string json = write(r, false, false);
    // The marker is 12 characters long, so begin lands just behind the opening bracket.
    const size_t begin = json.find("\"Fields\" : [") + 12;
    // The closing bracket of an Alternatives or Zone array is not followed by the Rows key, so the
    // search stops at the end of Fields.
    return json.substr(begin, json.find("], \"Rows\"") - begin);
  }
  // The text may be JSON or the path of a .json file, as ReaderBlobs shows. An exception is
  // recorded as a test failure and the record is still returned, perhaps partly filled, so
  // follow-up checks may fail too.
  TDocumentQueueRecord read(std::string json, bool new_id = false, bool refs = false, bool data = false) {
    TDocumentQueueRecord r;
    EXPECT_NO_THROW(tools_->LoadDocumentJson(r, json, new_id, refs, data)) << json << u8(tools_->Message);
    return r;
  }
  // The text raised (and left in Message) by a failing load.
  std::string load_failure(std::string json, bool refs = false) {
    TDocumentQueueRecord r;
    try {
      tools_->LoadDocumentJson(r, json, false, refs, false);
    } catch (const std::exception& e) {
      // The exception carries the bare reason while Message wraps it in a prefix and parentheses;
      // checking both here spares the callers from comparing Message.
      EXPECT_EQ(u8(tools_->Message), "error loading document json (" + std::string(e.what()) + ")");
      return e.what();
    }
    // Reached only when the load raised nothing. The empty text then also fails callers that
    // merely expect some message.
    ADD_FAILURE() << json;
    return "";
  }
};

TEST_F(DocumentJson, ExactTextWithoutAndWithOptions) {
  TDocumentQueueRecord r = small_record();
  EXPECT_EQ(write(r, false, false),
            "{ \"Id\" : \"A\", \"StackId\" : \"S\", \"CreationDate\" : \"2024-03-05T12:30:15.250Z\", \"ChangeDate\" : "
            "\"2024-03-05T12:30:15.250Z\", \"Language\" : \"de\", \"Subject\" : \"\\u00e9\", \"Messages\" : \"\", "
            "\"Fields\" : [], \"Rows\" : [], \"Blobs\" : [] }");
  r.Repository = u"R";
  r.Version = 3;
  EXPECT_NE(write(r, false, false).find("\"StackId\" : \"S\", \"URIDocId\" : \"doc://R/A/3\", \"CreationDate\""),
            std::string::npos);

  TDocumentQueueRecord full = sample_record();
  // Covers a Latin-1 letter, a letter beyond Latin-1 and a surrogate pair, which must come out as
  // two escapes, one for each UTF-16 unit.
  full.UserName = u"Jürgen\x20ac\xD83D\xDE00";
  const std::string json = write(full, true, true);
  const TgoBsonDocument doc = TgoBsonDocument::Parse(json);
  std::vector<std::u16string> keys;
  for (const TgoBsonElement& e : doc) keys.push_back(e.Name);
  // Pins the order as well as the names: the options sit between Messages and Fields. URIDocId is
  // absent because the sample names no repository.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Id",
                                               u"StackId",
                                               u"CreationDate",
                                               u"ChangeDate",
                                               u"Language",
                                               u"Subject",
                                               u"Messages",
                                               u"State",
                                               u"Task",
                                               u"RetryDate",
                                               u"CheckSum",
                                               u"KeyHash",
                                               u"Priority",
                                               u"UserName",
                                               u"Client",
                                               u"Application",
                                               u"Origin",
                                               u"Project",
                                               u"Destination",
                                               u"ExportTitle",
                                               u"Exportservice",
                                               u"EngineBuffer",
                                               u"ScriptBuffer",
                                               u"ConvertScheme",
                                               u"ScriptScheme",
                                               u"PostScriptScheme",
                                               u"ExportScheme",
                                               u"Fields",
                                               u"Rows",
                                               u"Blobs"}));
  EXPECT_TRUE(doc[u"Priority"].IsInt32());
  EXPECT_EQ(doc[u"KeyHash"].AsString(), full.KeyHash.text());
  EXPECT_NE(json.find("\"J\\u00fcrgen\\u20ac\\ud83d\\ude00\""), std::string::npos);
  // The output must be plain ASCII. ASSERT stops at the first byte above 127 instead of reporting
  // every one.
  for (unsigned char c : json) ASSERT_LT(c, 128u);
}

TEST_F(DocumentJson, FieldObjects) {
  // 99.6 is below 100, so Confidence is written, yet it rounds to 100. The test for writing looks
  // at the unrounded value.
  TvxMetaField zoned = field(u"Z", Variant(int32_t{5}), 99.6);
  zoned.ExtField = u"Ext";
  zoned.Page = 2;
  // Halves round to the even neighbour: 20.5 becomes 20 and 30.5 becomes 30, so with page 2 the
  // array is [2, 10, 20, 30, 40]. The third and fourth members are not written.
  zoned.Zone = {10.4, 20.5, 0, 0, 30.5, 40};
  TvxMetaField dated = field(u"D", Variant::FromDate(EncodeDate(2024, 3, 5)), 42.5);
  dated.Alternatives.resize(1);
  dated.Alternatives[0].VarValue = Variant(true);
  // Full confidence and no zone leave the alternative with its Value alone; alternatives carry no
  // Type.
  dated.Alternatives[0].Confidence = 100;
  // Pairs a field with its whole JSON object. A double keeps its fraction, so 3.0 is not mistaken
  // for an integer on reading, a confidence of 101 is left out like 100, and NaN is written as a
  // bare word that standard JSON does not know.
  struct Case {
    TvxMetaField field;
    std::string json;
  } cases[] = {
      {field(u"F", Variant(3.0), 100), "{ \"Name\" : \"F\", \"Value\" : 3.0, \"Type\" : \"DOUBLE\" }"},
      {field(u"F", Variant(0.1), 101), "{ \"Name\" : \"F\", \"Value\" : 0.1, \"Type\" : \"DOUBLE\" }"},
      {field(u"F", Variant(std::numeric_limits<double>::quiet_NaN()), 100),
       "{ \"Name\" : \"F\", \"Value\" : NaN, \"Type\" : \"DOUBLE\" }"},
      {zoned,
       "{ \"Name\" : \"Z\", \"Value\" : 5, \"Type\" : \"INT\", \"ExternalId\" : \"Ext\", \"Confidence\" : 100, "
       "\"Zone\" : [2, 10, 20, 30, 40] }"},
      {dated,
       "{ \"Name\" : \"D\", \"Value\" : \"2024-03-05\", \"Type\" : \"DATE\", \"Confidence\" : 42, "
       "\"Alternatives\" : [{ \"Value\" : true }] }"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_json(c.field), c.json);

  TDocumentQueueRecord r = small_record();
  // A space and U+0085 are both trimmed away, so the name becomes empty and the field is left out
  // of the output.
  TvxMetaField blank = field(u" \x85", Variant(1), 100);
  // The ideographic space, the plain space and the tab all go, leaving x.
  blank.ExtField = u"\x3000 x\t";
  r.MetaData = {blank};
  EXPECT_NE(write(r, false, false).find("\"Fields\" : []"), std::string::npos);
  // Names are trimmed in the record itself. The nameless field stays in MetaData and is missing
  // only from the JSON.
  EXPECT_EQ(r.MetaData[0].IntField, u"");
  EXPECT_EQ(r.MetaData[0].ExtField, u"x");

  TDocumentQueueRecord buffered = small_record();
  // With MetaData empty the writer parses this XML buffer and stores the result in the record,
  // which the size check below confirms.
  buffered.MetaDataBuffer = MetaDataToXML({field(u"B", Variant(u"v"), 100)});
  EXPECT_NE(write(buffered, false, false).find("\"Name\" : \"B\""), std::string::npos);
  ASSERT_EQ(buffered.MetaData.size(), 1u);
}

TEST_F(DocumentJson, RowsAndBlobs) {
  TDocumentQueueRecord r = small_record();
  r.MetaTableData = sample_record().MetaTableData;
  // Adds a cell beyond the header's columns; it must be written with an empty name rather than
  // dropped.
  r.MetaTableData.Rows[0].Columns.push_back(TvxMetaTableDataColumnField{Variant(int32_t{9}), 100, {}, 0});
  std::string json = write(r, false, false);
  // The second row shows the key order of a row: Confidence and Zone come before Fields. Its zone
  // is written although all measures are 0, because page 1 is enough.
  EXPECT_NE(
      json.find("\"Rows\" : [{ \"Fields\" : [{ \"Name\" : \"Pos\", \"Value\" : 1, \"Type\" : \"INT64\" }, { "
                "\"Name\" : \"Art\", \"Value\" : \"Schraube\", \"Type\" : \"UCS4STR\", \"Confidence\" : 42 }, { "
                "\"Name\" : \"Preis\", \"Value\" : 0.5, \"Type\" : \"DOUBLE\" }, { \"Name\" : \"\", \"Value\" : 9, "
                "\"Type\" : \"INT\" }] }, { \"Confidence\" : 88, \"Zone\" : [1, 0, 0, 0, 0], \"Fields\" : [{ "),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\"Name\" : \"Preis\", \"Value\" : null, \"Type\" : \"NULL\""), std::string::npos);
  // Without a header no row is written, even though the rows are still in the record.
  r.MetaTableData.Header.clear();
  EXPECT_NE(write(r, false, false).find("\"Rows\" : []"), std::string::npos);
  r.MetaTableData = sample_record().MetaTableData;
  // Empty rows would be refilled from MetaTableDataBuffer, but small_record leaves that buffer
  // unset, so the array stays empty.
  r.MetaTableData.Rows.clear();
  EXPECT_NE(write(r, false, false).find("\"Rows\" : []"), std::string::npos);

  TDocumentQueueRecord b = small_record();
  b.Blobs = sample_record().Blobs;  // data; reference only (encrypted)
  b.Blobs.push_back(b.Blobs[0]);
  // Held data takes precedence over the reference: this blob is written with Data when data is
  // asked for, and its reference R does not appear.
  b.Blobs[2].BlobRefId = "R";  // reference and data
  json = write(b, false, false);
  // Without the data flag a blob held in memory shows its description only, with neither Data nor
  // Reference, so the object ends after Pages.
  EXPECT_NE(json.find("\"Blobs\" : [{ \"Id\" : \"B1\", \"Name\" : \"scan.pdf\", \"DocType\" : \"INVOICE\", "
                      "\"MimeType\" : \"application/pdf\", \"Extension\" : \".pdf\", \"Size\" : 18, \"Date\" : "
                      "\"2024-03-05T12:00:00.000Z\", \"Pages\" : 3 }, "),
            std::string::npos)
      << json;
  // An encrypted blob adds DataSize and Encryption. Its reference is written whether or not data
  // is asked for.
  EXPECT_NE(json.find("\"Pages\" : 0, \"DataSize\" : 112, \"Encryption\" : \"AES256\", \"Reference\" : \"4711\" }"),
            std::string::npos);
  json = write(b, false, true);
  EXPECT_NE(json.find("\"Pages\" : 3, \"Data\" : \"JVBERi0xLjQAAf8gYmluYXJ5\" }"), std::string::npos) << json;
  EXPECT_EQ(json.find("\"Reference\" : \"R\""), std::string::npos);

  TDocumentQueueRecord missing = small_record();
  missing.Blobs.resize(1);
  missing.Blobs[0].BlobLink = w(work_ + "gone.pdf");
  // The missing file does no harm here, as the link is opened only when data is asked for.
  EXPECT_EQ(write(missing, false, false).find("\"Data\""), std::string::npos);
  std::string out = "old";
  EXPECT_THROW(tools_->CreateDocumentJson(missing, out, false, true), Exception);
  // Old content must not survive a failure, or a caller that catches the exception could take it
  // for the result.
  EXPECT_EQ(out, "");
  EXPECT_EQ(u8(tools_->Message), "error creating document json (blob stream exception of file " + work_ + "gone.pdf)");

  // Six MiB of patterned bytes, 6291456 in all, which divide evenly by 3 and so need no base64
  // padding: 2097152 groups of 4 give 8388608 characters.
  std::string big(6 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  TDocumentQueueRecord compressed = small_record();
  compressed.Blobs.resize(1);
  compressed.Blobs[0].BlobData = TvxStrings::CompressString(big);
  // The flag tells the writer to unpack first: Data holds the original bytes, not the packed ones.
  compressed.Blobs[0].Compressed = true;
  const TgoBsonDocument doc = TgoBsonDocument::Parse(write(compressed, false, true));
  EXPECT_TRUE(doc[u"Blobs"].AsBsonArray()[0].AsBsonDocument()[u"Data"].AsString().size() == (big.size() + 2) / 3 * 4);
  // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of both strings.
  EXPECT_TRUE(read(doc.ToJsonUtf8()).Blobs[0].BlobData == big);
  // Unpacking works on a copy; the record keeps its compressed bytes and flag.
  EXPECT_TRUE(compressed.Blobs[0].Compressed);
}

TEST_F(DocumentJson, SaveWritesFileAndArchive) {
  TDocumentQueueRecord r = sample_record();
  std::u16string file = w(work_ + "out/doc.json");
  ASSERT_TRUE(tools_->SaveDocumentJson(file, true, r, true)) << u8(tools_->Message);
  const std::string json = vx::test::read_file(work_ + "out/doc.json");
  EXPECT_NE(json.find("\"Data\" : "), std::string::npos);
  vx::ZipReader zip(w(work_ + "out/doc.zip"));
  ASSERT_EQ(zip.count(), 1);
  uint64_t budget = 1 << 20;
  // The archive holds one entry, named like the JSON file, with exactly the same bytes.
  EXPECT_EQ(zip.extract("doc.json", budget), json);

  // Without bytes in memory the writer turns to the link, whose file does not exist.
  r.Blobs[0].BlobData.clear();
  r.Blobs[0].BlobLink = w(work_ + "gone.pdf");
  file = w(work_ + "bad.json");
  // Unlike CreateDocumentJson, saving turns the exception into false and a Message.
  EXPECT_FALSE(tools_->SaveDocumentJson(file, false, r, true));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // inner reason follows directly, without the prefix that CreateDocumentJson puts into Message.
  EXPECT_EQ(u8(tools_->Message).rfind("error creating document json file (blob stream exception of file ", 0), 0u);
  // The JSON is built completely before anything is written, so a failed build leaves no file.
  EXPECT_FALSE(std::filesystem::exists(work_ + "bad.json"));
}

TEST_F(DocumentJson, ReaderRootKeys) {
  EXPECT_EQ(load_failure(""), "empty json buffer - processing aborted");
  EXPECT_EQ(load_failure(" \r\n\t "), "empty json buffer - processing aborted");
  // Known keys of the wrong shape are refused, not skipped, down to the zone of a table cell.
  EXPECT_EQ(load_failure("{ \"Fields\" : {} }"), "Invalid cast (TgoBsonValue.AsBsonArray)");
  EXPECT_EQ(load_failure("{ \"Fields\" : [1] }"), "Invalid cast (TgoBsonValue.AsBsonDocument)");
  EXPECT_EQ(load_failure("{ \"Rows\" : [{ \"Fields\" : [{ \"Zone\" : 1 }] }] }"),
            "Invalid cast (TgoBsonValue.AsBsonArray)");
  // A repeated key and a root that is not an object are refused; the wording of these errors is
  // left open.
  EXPECT_NE(load_failure("{ \"Id\" : \"A\", \"Id\" : \"B\" }"), "");
  EXPECT_NE(load_failure("[]"), "");

  // An empty object is a valid document. This pins the defaults a sender gets for keys it leaves
  // out.
  TDocumentQueueRecord empty = read("{ }");
  EXPECT_EQ(empty.Id, TIdType());
  EXPECT_EQ(empty.State, vxQS_Idle);
  EXPECT_EQ(empty.Task, vxQT_Export);
  EXPECT_EQ(empty.CreationDate, 0);
  EXPECT_EQ(empty.RetryDate, 0);
  EXPECT_EQ(empty.UserName, u"");
  EXPECT_EQ(empty.Client, u"");
  EXPECT_TRUE(empty.MetaData.empty() && empty.MetaTableData.Header.empty() && empty.Blobs.empty());
  EXPECT_EQ(read("{ }", true).Id.size(), 32u);

  // A state that is present but not recognised gives vxQS_Unknown, while a missing one gives
  // vxQS_Idle.
  EXPECT_EQ(read("{ \"State\" : \"nonsense\" }").State, vxQS_Unknown);
  // Values of another type are converted: "7" becomes 7, 12 becomes "12" and 2.5 becomes 2. The
  // URI supplies id, repository and version, so Id X gives way to U1.
  TDocumentQueueRecord mixed = read(
      "{ \"Priority\" : \"7\", \"Subject\" : 12, \"Retries\" : 2.5, \"Id\" : \"X\", "
      "\"URIDocId\" : \"doc://Repo/U1/5\" }");
  EXPECT_EQ(mixed.Priority, 7);
  EXPECT_EQ(mixed.Subject, u"12");
  EXPECT_EQ(mixed.Retries, 2);
  EXPECT_EQ(mixed.Id, TIdType("U1"));
  EXPECT_EQ(mixed.Repository, u"Repo");
  EXPECT_EQ(mixed.Version, 5u);
  // Asking for a new id discards both Id and the URI: repository and version stay at their
  // defaults, so the copy does not pass for the original.
  TDocumentQueueRecord fresh = read("{ \"Id\" : \"X\", \"URIDocId\" : \"doc://Repo/U1/5\" }", true);
  EXPECT_EQ(fresh.Id.size(), 32u);
  EXPECT_EQ(fresh.Repository, u"");
  EXPECT_EQ(fresh.Version, 1u);
}

TEST_F(DocumentJson, ReaderValuesAndTable) {
  TDocumentQueueRecord r = read(
      "{ \"Fields\" : [{ \"Name\" : \"n\", \"Value\" : NaN }, { \"Name\" : \"d\", \"Type\" : \"DATE\", \"Value\" : "
      "\"2024-03-05\" }, { \"Name\" : \"s\", \"Type\" : \"UCS4STR\", \"Value\" : \"2024-03-05\" }, { \"Name\" : \"i\", "
      "\"Value\" : 12, \"Zone\" : [1, 2, 3, 4], \"Confidence\" : 2.5 }, { \"Name\" : \"z\", \"Zone\" : [3, 10, 20, 30, "
      "40.5], \"Alternatives\" : [{ \"Value\" : 1.5 }] }], \"Rows\" : [{ \"Fields\" : [{ \"Name\" : \"A\", \"Value\" : "
      "1 }, { \"Name\" : \"B\", \"ExternalId\" : \"b\", \"Value\" : \"x\" }] }, { \"Fields\" : [{ \"Name\" : \"B\", "
      "\"ExternalId\" : \"ignored\", \"Value\" : \"y\" }, { \"Name\" : \"C\", \"Value\" : true, \"Confidence\" : 50 "
      "}] }] }");
  ASSERT_EQ(r.MetaData.size(), 5u);
  EXPECT_TRUE(std::isnan(r.MetaData[0].VarValue.to_double()));
  // A missing ExternalId falls back to Name, and a missing Confidence counts as 100.
  EXPECT_EQ(r.MetaData[0].ExtField, u"n");
  EXPECT_EQ(r.MetaData[0].Confidence, 100);
  // Type decides how text is read: the same characters become a date under DATE and stay text
  // under UCS4STR.
  EXPECT_EQ(r.MetaData[1].VarValue.VarType(), varDate);
  EXPECT_EQ(r.MetaData[1].VarValue.to_date(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(u8(r.MetaData[2].VarValue.to_string()), "2024-03-05");
  EXPECT_EQ(TvxTypes::GetVarTypeStr(r.MetaData[2].VarType), u"UCS4STR");
  // Without a Type the field takes the type of its value.
  EXPECT_EQ(r.MetaData[3].VarType, r.MetaData[3].VarValue.VarType());
  EXPECT_EQ(r.MetaData[3].Value, u"12");
  // A zone needs five numbers; the four given here are ignored and the rectangle stays empty.
  EXPECT_EQ(r.MetaData[3].Zone, TRelRect());
  EXPECT_EQ(r.MetaData[3].Confidence, 2);
  EXPECT_EQ(r.MetaData[4].Page, 3);
  // The first number is the page, the rest are left, top, width and height. 40.5 ends up as 40.
  EXPECT_EQ(r.MetaData[4].Zone, (TRelRect{10, 20, 0, 0, 30, 40}));
  // An alternative without a Type keeps 0, unlike a field, though its value is a double.
  EXPECT_EQ(r.MetaData[4].Alternatives[0].VarType, 0);
  EXPECT_EQ(r.MetaData[4].Alternatives[0].VarValue.to_double(), 1.5);
  EXPECT_EQ(r.KeyHash, CalcQueueRecordKeyHash(r.MetaData));

  const TvxMetaTableData& t = r.MetaTableData;
  // The header collects column names over all rows in order of first appearance: A and B from the
  // first row, C from the second.
  ASSERT_EQ(t.Header.size(), 3u);
  EXPECT_EQ(t.Header[1].Name, u"B");
  // The first external name of a column counts; the one in the second row does not replace it.
  EXPECT_EQ(t.Header[1].ExtName, u"b");
  EXPECT_EQ(TvxTypes::GetVarTypeStr(t.Header[2].VarType), u"BOOLEAN");
  ASSERT_EQ(t.Rows.size(), 2u);
  // Rows are filled up to the full header, so the first row gets a null cell for C and the second
  // a null cell for A. Cells can therefore be matched to the header by index.
  EXPECT_EQ(t.Rows[0].Columns.size(), 3u);
  EXPECT_TRUE(t.Rows[0].Columns[2].Value.is_null());
  EXPECT_EQ(t.Rows[0].Columns[2].Confidence, 100);
  EXPECT_TRUE(t.Rows[1].Columns[0].Value.is_null());
  EXPECT_EQ(u8(t.Rows[1].Columns[1].Value.to_string()), "y");
  EXPECT_EQ(t.Rows[1].Columns[2].Confidence, 50);
}

TEST_F(DocumentJson, RoundTripWithOptionsAndData) {
  TDocumentQueueRecord r = sample_record();
  std::string json = write(r, true, true);
  TDocumentQueueRecord back = read(json);
  EXPECT_EQ(back.Id, r.Id);
  EXPECT_EQ(back.StackId, r.StackId);
  EXPECT_EQ(back.State, r.State);
  EXPECT_EQ(back.Task, r.Task);
  EXPECT_EQ(back.CreationDate, r.CreationDate);
  EXPECT_EQ(back.RetryDate, r.RetryDate);
  EXPECT_EQ(back.KeyHash, r.KeyHash);
  EXPECT_EQ(back.Priority, 4);
  EXPECT_EQ(back.ExportService, u"svc");
  EXPECT_EQ(u8(back.Messages), "first\r\nsecond");
  ASSERT_EQ(back.MetaData.size(), 2u);
  EXPECT_EQ(back.MetaData[0].ExtField, u"Betrag");
  EXPECT_EQ(back.MetaData[0].VarType, varDouble);
  EXPECT_EQ(back.MetaData[0].VarValue.to_double(), 1234.5);
  EXPECT_EQ(back.MetaData[0].Confidence, 88);
  EXPECT_EQ(back.MetaData[1].VarType, varOleStr);
  EXPECT_EQ(back.MetaData[1].Value, r.MetaData[1].Value);
  EXPECT_EQ(back.Blobs[0].BlobData, r.Blobs[0].BlobData);
  // The second blob travels as a reference even though data was asked for, because the sample
  // holds no bytes for it.
  EXPECT_EQ(back.Blobs[1].BlobRefId, "4711");
  EXPECT_EQ(back.Blobs[1].Encryption, vxCM_AES256);
}

TEST_F(DocumentJson, ReaderBlobs) {
  std::filesystem::create_directories(work_ + "f");
  const std::string file = work_ + "f/doc.json";
  // The extension is in capitals while the files below are R.pdf, so the match depends on lowering
  // it.
  const std::string doc = "{ \"Blobs\" : [{ \"Reference\" : \"R\", \"Extension\" : \".PDF\" }] }";
  ASSERT_TRUE(vx::test::write_file(file, doc));
  ASSERT_TRUE(vx::test::write_file(blob_temp_ + "R.pdf", "temp"));
  // Nothing lies beside the JSON file yet, so the reference resolves to the temporary blob folder.
  EXPECT_EQ(u8(read(file, false, true).Blobs[0].BlobLink), blob_temp_ + "R.pdf");
  ASSERT_TRUE(vx::test::write_file(work_ + "f/R.pdf", "beside"));
  TDocumentQueueRecord r = read(file, false, true, true);
  // A file beside the JSON now wins over the temporary one. With the data flag its bytes are
  // loaded too, and the size follows them: 6 for "beside".
  EXPECT_EQ(u8(r.Blobs[0].BlobLink), work_ + "f/R.pdf");
  EXPECT_EQ(r.Blobs[0].BlobData, "beside");
  EXPECT_EQ(r.Blobs[0].BlobSize, 6);
  r = read(file);
  EXPECT_EQ(r.Blobs[0].BlobRefId, "R");
  // Without the flag for references only the id is kept, even though both files exist.
  EXPECT_EQ(r.Blobs[0].BlobLink, u"");
  std::filesystem::remove(work_ + "f/R.pdf");
  std::filesystem::remove(blob_temp_ + "R.pdf");
  EXPECT_EQ(load_failure(file, true), "referenced blob with id R not found (R.pdf)");
  // A reference that climbs a folder is not resolved, although an R.pdf lies in work_.
  ASSERT_TRUE(vx::test::write_file(work_ + "R.pdf", "outside"));
  EXPECT_EQ(load_failure("{ \"Blobs\" : [{ \"Reference\" : \"../R\", \"Extension\" : \".pdf\" }] }", true),
            "referenced blob with id ../R not found (../R.pdf)");

  {
    // Each blob may become a file: past the cap (here 1) none is made.
    vx::ProcessSetting<vx::DocumentLimits>::Scoped low(vx::document_limits_setting(), vx::DocumentLimits{1});
    // Two blobs exceed the cap of 1, and the message names both numbers.
    EXPECT_EQ(load_failure("{ \"Blobs\" : [{ }, { }] }"),
              "a document of 2 blobs, above the limit of 1 blobs per document");
  }
  // Two blobs load again, as the cap of 1 held only inside the block above.
  r = read("{ \"Blobs\" : [{ \"Data\" : \"AAEC\", \"MimeType\" : \"application/pdf\" }, { }] }");
  // The length is given because the first byte is zero and would otherwise end the string at once.
  EXPECT_EQ(r.Blobs[0].BlobData, std::string("\0\1\2", 3));
  EXPECT_EQ(r.Blobs[0].BlobSize, 3);
  // A missing extension is derived from the MIME type; with neither given it becomes a bare dot.
  EXPECT_EQ(r.Blobs[0].Extension, u".pdf");
  EXPECT_EQ(r.Blobs[1].Extension, u".");
  EXPECT_EQ(r.Blobs[1].MimeType, TvxFiles::GetMIMEType(u"~~~.", u""));  // what the table gives a bare "."

  const std::string other = work_ + "f/doc.txt";
  ASSERT_TRUE(vx::test::write_file(other, doc));
  // The same content under .txt is refused: a path is accepted by its .json name.
  EXPECT_NE(load_failure(other), "");
  TDocumentQueueRecord text_only;
  std::string name = file;
  // The text variant does not open files, so the path itself is parsed as JSON and fails.
  EXPECT_THROW(tools_->LoadDocumentJsonFromText(text_only, name, false, false, false), EgoJsonParserError);
}

}  // namespace
