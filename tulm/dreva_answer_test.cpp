// The reader of the Dreva service's processing answer, on answers written
// by the tests, with both callers' rules.
#include "tulm/dreva_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"
#include "queue/queue_record_fill.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// The two rule sets differ in both switches, so a test that loops over them covers each value of
// each switch.
const TvxDrevaAnswerRules kDrevaDocumentRules = TvxDrevaAnswerRules::DocumentObject();
const TvxDrevaAnswerRules kDrevaDaemonRules = TvxDrevaAnswerRules::ScriptingDocument();

// Zone texts are handed to the caller's reader: this one keeps them and
// gives a rectangle whose Left is the number of the call.
class DrevaZoneLog {
 public:
  // The returned function holds a pointer to this log, so the log must outlive each call that uses
  // it. Texts are kept in call order, and the first call gives Left = 1.
  TvxDrevaZoneReader reader() {
    return [this](const std::u16string& text) {
      texts.push_back(u8(text));
      TRelRect zone;
      zone.Left = static_cast<double>(texts.size());
      return zone;
    };
  }
  std::vector<std::string> texts;
};

// An answer whose result element holds `content`.
std::string dreva_answer_of(const std::string& result_attributes, const std::string& content) {
  return "<?xml version=\"1.0\"?><Answer><Results><Result " + result_attributes + ">" + content +
         "</Result></Results></Answer>";
}

// Attributes and value are pasted in unescaped, so a test can pass character references or nested
// elements. The element name is a parameter because the reader ignores its case.
std::string dreva_field(const std::string& attributes, const std::string& value, const std::string& element = "Field") {
  return "<" + element + " " + attributes + "><Value>" + value + "</Value></" + element + ">";
}

// Turns the outcome into a text, so one comparison covers success and failure. The record and the
// answer belong to the caller, who can check what was set before the exception; the zone texts are
// dropped.
std::string dreva_raised(const std::string& answer, TDocumentQueueRecord& record, TvxDrevaAnswer& out,
                         const TvxDrevaAnswerRules& rules) {
  DrevaZoneLog zones;
  try {
    ReadDrevaAnswer(answer, record, out, zones.reader(), rules);
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

// "Results" must be a direct child of the document element with exactly that spelling: lower case
// or one level deeper counts as missing. Text alone inside it counts as empty, since only child
// elements are looked at.
TEST(DrevaAnswer, ResultsElementTellsMissingFromEmpty) {
  struct Case {
    const char* answer;
    TvxDrevaAnswerResult expected;
  } cases[] = {
      {"<A/>", TvxDrevaAnswerResult::NoResults},
      {"<A><results><R Form=\"x\" Accuracy=\"1\"/></results></A>", TvxDrevaAnswerResult::NoResults},
      {"<A><Other><Results><R Form=\"x\" Accuracy=\"1\"/></Results></Other></A>", TvxDrevaAnswerResult::NoResults},
      {"<A><Results/></A>", TvxDrevaAnswerResult::EmptyResults},
      {"<A><Results>  text only  </Results></A>", TvxDrevaAnswerResult::EmptyResults},
      {"<A><Results><R Form=\"x\" Accuracy=\"1\"/></Results></A>", TvxDrevaAnswerResult::ResultRead},
  };
  for (const Case& c : cases) {
    for (const TvxDrevaAnswerRules& rules : {kDrevaDocumentRules, kDrevaDaemonRules}) {
      TDocumentQueueRecord record;
      AddQueueRecordMetaField(record, u"Kept", u"k", 50, false);
      // Values other than the defaults, so a reader that reset the answer before finding a result
      // would be noticed.
      TvxDrevaAnswer out{u"before", 3};
      DrevaZoneLog zones;
      EXPECT_EQ(ReadDrevaAnswer(c.answer, record, out, zones.reader(), rules), c.expected) << c.answer;
      if (c.expected != TvxDrevaAnswerResult::ResultRead) {
        EXPECT_EQ(u8(out.Form), "before") << c.answer;
        EXPECT_EQ(out.Accuracy, 3) << c.answer;
        EXPECT_EQ(record.MetaData.size(), 1u) << c.answer;
      }
    }
  }
}

TEST(DrevaAnswer, FieldsFormAndAccuracyOfTheFirstResult) {
  // The literal CR is written as a character reference because an XML parser turns a plain CR LF
  // into LF. The second result and the element "Other" are there to be ignored, and the second
  // "Total" to overwrite the first.
  const std::string answer =
      "<Answer><Results><Result Form=\"Invoice\" Accuracy=\"87.5\">" +
      dreva_field("Name=\"Total\" DataType=\"FLOAT\" Confidence=\"93,5\" Zone=\"z1\" Page=\"2\"", " 1.234,50 ") +
      dreva_field("Name=\"Lines\" Page=\"1\"", "a\nb") +
      dreva_field("Name=\"Mixed\" Page=\"1\"", "a&#13;\nb\nc", "field") +
      "<Other Name=\"Skipped\" Page=\"1\"><Value>x</Value></Other>" +
      dreva_field("Name=\"Total\" DataType=\"FLOAT\" Page=\"3\"", "7") +
      "</Result><Result Form=\"Second\" Accuracy=\"1\">" + dreva_field("Name=\"Late\" Page=\"1\"", "x") +
      "</Result></Results></Answer>";
  TDocumentQueueRecord record;
  // Takes index 0 and must stay untouched, as field names are matched with their case.
  AddQueueRecordMetaField(record, u"total", u"lower case is another field", 10, false);
  TvxDrevaAnswer out;
  DrevaZoneLog zones;
  ASSERT_EQ(ReadDrevaAnswer(answer, record, out, zones.reader(), kDrevaDocumentRules),
            TvxDrevaAnswerResult::ResultRead);
  EXPECT_EQ(u8(out.Form), "Invoice");
  EXPECT_EQ(out.Accuracy, 87.5);

  // The field from before plus "Total", "Lines" and "Mixed" make four; "Skipped" and "Late" must
  // not appear.
  ASSERT_EQ(record.MetaData.size(), 4u);
  // "Total" came twice: the second overwrote the first in place.
  const TvxMetaField& total = record.MetaData[1];
  EXPECT_EQ(u8(total.IntField), "Total");
  EXPECT_EQ(u8(total.ExtField), "Total");
  EXPECT_EQ(total.VarValue, Variant(7.0));
  // The second "Total" has no confidence, and the overwriting puts 0 in place of the 93,5 of the
  // first instead of keeping it.
  EXPECT_EQ(total.Confidence, 0);
  EXPECT_EQ(total.Page, 3);
  const TvxMetaField& lines = record.MetaData[2];
  EXPECT_EQ(lines.VarValue, Variant(u"a\r\nb"));
  EXPECT_EQ(lines.VarType, varUString);  // no DataType: text, stored with the value's own type
  EXPECT_EQ(record.MetaData[3].VarValue, Variant(u"a\r\nb\nc"));
  EXPECT_EQ(u8(record.MetaData[0].IntField), "total");
  // The reader is called for each field, even without a "Zone": "z1" from the first "Total", then
  // an empty text each for "Lines", "Mixed" and the second "Total".
  EXPECT_EQ(zones.texts, (std::vector<std::string>{"z1", "", "", ""}));  // the skipped element reads none
}

// The same answer is read under both rule sets into separate records. The daemon's rules accept
// each accuracy, while the document object's rules refuse the missing and the unreadable one.
// Where both succeed they must agree on the number, so daemon_accuracy serves for both: "1.234,5"
// gives 1234.5.
TEST(DrevaAnswer, RulesOfTheTwoCallers) {
  struct Case {
    const char* accuracy_attribute;
    double daemon_accuracy;
    const char* document_error;  // nullptr: the document object reads it too
  } cases[] = {
      {"Accuracy=\"1.234,5\"", 1234.5, nullptr},
      {"Accuracy=\"50,5\"", 50.5, nullptr},
      {"", 0, "float string conversion exception for value \"\""},
      {"Accuracy=\"high\"", 0, "float string conversion exception for value \"high\""},
  };
  for (const Case& c : cases) {
    const std::string answer = dreva_answer_of(std::string("Form=\"F\" ") + c.accuracy_attribute,
                                               dreva_field("Name=\"N\" DataType=\"INT\" Page=\"1\"", "42"));
    TDocumentQueueRecord daemon_record;
    TvxDrevaAnswer daemon_out;
    EXPECT_EQ(dreva_raised(answer, daemon_record, daemon_out, kDrevaDaemonRules), "(no exception)")
        << c.accuracy_attribute;
    EXPECT_EQ(daemon_out.Accuracy, c.daemon_accuracy) << c.accuracy_attribute;
    ASSERT_EQ(daemon_record.MetaData.size(), 1u);
    EXPECT_EQ(daemon_record.MetaData[0].VarType, varInteger);  // the type "DataType" names

    TDocumentQueueRecord record;
    TvxDrevaAnswer out;
    const std::string error = dreva_raised(answer, record, out, kDrevaDocumentRules);
    if (c.document_error) {
      EXPECT_EQ(error, c.document_error);
      EXPECT_EQ(u8(out.Form), "F");  // read before the accuracy failed
      // The accuracy is read ahead of the children, so its failure means that the field "N" was
      // never reached.
      EXPECT_TRUE(record.MetaData.empty());
    } else {
      EXPECT_EQ(error, "(no exception)");
      EXPECT_EQ(out.Accuracy, c.daemon_accuracy);
      ASSERT_EQ(record.MetaData.size(), 1u);
      // The text "42" is converted to a 64-bit integer, and these rules store that type although
      // "DataType" says INT.
      EXPECT_EQ(record.MetaData[0].VarType, varInt64);  // the type of the converted value
      EXPECT_EQ(record.MetaData[0].VarValue, Variant(int64_t{42}));
    }
  }
}

TEST(DrevaAnswer, FailuresKeepWhatWasSetBefore) {
  // Stands in front of each failing element, so its presence afterwards proves that earlier work
  // is kept.
  const std::string first = dreva_field("Name=\"First\" Page=\"1\"", "one");
  struct Case {
    std::string content;
    std::string error;
  } cases[] = {
      {first + dreva_field("Name=\"NoPage\"", "two"), "Could not convert variant of type (Null) into type (Integer)"},
      {first + dreva_field("Name=\"BadPage\" Page=\"two\"", "two"),
       "Could not convert variant of type (UnicodeString) into type (Integer)"},
      {first + dreva_field("Name=\"Nested\" Page=\"1\"", "<b>bold</b>"), "element does not hold a single text node"},
      {first + "<Table><Row Page=\"1\"><C Name=\"A\"><x/></C></Row></Table>",
       "element does not hold a single text node"},
      {first + "<Table><Row><C Name=\"A\">1</C></Row></Table>",
       "Could not convert variant of type (Null) into type (Integer)"},
  };
  // The failures come from the page and the element text, which do not depend on the rules, so
  // both rule sets must give the same error.
  for (const Case& c : cases) {
    for (const TvxDrevaAnswerRules& rules : {kDrevaDocumentRules, kDrevaDaemonRules}) {
      TDocumentQueueRecord record;
      TvxDrevaAnswer out;
      EXPECT_EQ(dreva_raised(dreva_answer_of("Form=\"F\" Accuracy=\"9\"", c.content), record, out, rules), c.error)
          << c.content;
      // One entry means that "First" stayed and the failing field was not added half-filled. In
      // the table cases the failure must not disturb the fields.
      ASSERT_EQ(record.MetaData.size(), 1u) << c.content;
      EXPECT_EQ(u8(record.MetaData[0].IntField), "First");
      EXPECT_EQ(u8(out.Form), "F");
      EXPECT_EQ(out.Accuracy, 9);
    }
  }
  TDocumentQueueRecord record;
  TvxDrevaAnswer out;
  const std::string error = dreva_raised("this is no xml", record, out, kDrevaDaemonRules);
  // The wording belongs to the XML parser, so the test only asks that some text was raised. The
  // second check alone would also pass on "(no exception)".
  EXPECT_NE(error, "(no exception)");
  EXPECT_FALSE(error.empty());
}

TEST(DrevaAnswer, TableRowsCellsAndHeader) {
  TDocumentQueueRecord record;
  // A table before the answer: five rows, two columns with external names.
  record.MetaTableData.Header = {{u"Old", u"OldExt", varOleStr}, {u"Old2", u"Ext2", varOleStr}};
  // More rows than the answer brings, so the shrinking from five to three shows as well as the
  // reuse of old cells.
  record.MetaTableData.Rows.resize(5);
  for (auto& row : record.MetaTableData.Rows) row.Columns.resize(2);
  // Lies in the second row and second column, where the answer names no cell.
  record.MetaTableData.Rows[1].Columns[1].Value = Variant(u"kept");
  // The rows differ in length on purpose: three cells set the header, one cell leaves the rest of
  // its row alone, and the fourth cell of the last row has no column.
  const std::string table =
      "<TABLE>"
      "<R Confidence=\"80\" Page=\"1\" Zone=\"r0\">"
      "<C Name=\"Pos\" DataType=\"INT\" Confidence=\"90\" Zone=\"c00\">1</C>"
      "<C Name=\"Text\" Zone=\"c01\">  a\nb  </C><C Name=\"Price\" DataType=\"FLOAT\">2,5</C></R>"
      "<R Page=\"2\"><C>2</C></R>"
      "<R Page=\"3\"><C>3</C><C>x</C><C>4.5</C><C>beyond the header</C></R>"
      "</TABLE>";
  TvxDrevaAnswer out;
  DrevaZoneLog zones;
  ASSERT_EQ(ReadDrevaAnswer(dreva_answer_of("Form=\"F\" Accuracy=\"1\"", table), record, out, zones.reader(),
                            kDrevaDocumentRules),
            TvxDrevaAnswerResult::ResultRead);
  const TvxMetaTableData& t = record.MetaTableData;
  ASSERT_EQ(t.Header.size(), 3u);
  EXPECT_EQ(u8(t.Header[0].Name), "Pos");
  // The header grew from two columns to three in place, so the old external name now stands beside
  // the new name "Pos".
  EXPECT_EQ(u8(t.Header[0].ExtName), "OldExt");  // external names are not touched
  EXPECT_EQ(t.Header[0].VarType, varInteger);
  EXPECT_EQ(t.Header[1].VarType, varOleStr);
  EXPECT_EQ(u8(t.Header[2].ExtName), "");
  ASSERT_EQ(t.Rows.size(), 3u);
  EXPECT_EQ(t.Rows[0].Confidence, 80);
  EXPECT_EQ(t.Rows[0].Page, 1);
  EXPECT_EQ(t.Rows[0].Zone.Left, 1);  // the first zone text read
  ASSERT_EQ(t.Rows[0].Columns.size(), 3u);
  EXPECT_EQ(t.Rows[0].Columns[0].Value, Variant(int64_t{1}));
  EXPECT_EQ(t.Rows[0].Columns[0].Confidence, 90);
  // The reader sets a page for the row but none for its cells.
  EXPECT_EQ(t.Rows[0].Columns[0].Page, 0);
  EXPECT_EQ(t.Rows[0].Columns[1].Value, Variant(u"a\r\nb"));
  EXPECT_EQ(t.Rows[0].Columns[2].Value, Variant(2.5));
  // Row 1 had cells before: the ones it does not name keep their values.
  ASSERT_EQ(t.Rows[1].Columns.size(), 3u);
  // This cell has no "DataType"; it becomes an integer through the type that the first row gave
  // the column.
  EXPECT_EQ(t.Rows[1].Columns[0].Value, Variant(int64_t{2}));
  EXPECT_EQ(t.Rows[1].Columns[1].Value, Variant(u"kept"));
  ASSERT_EQ(t.Rows[2].Columns.size(), 3u);
  // "4.5" and the "2,5" of the first row both convert, so either decimal sign is read.
  EXPECT_EQ(t.Rows[2].Columns[2].Value, Variant(4.5));
  // Row 0 reads 1 + 3 texts, row 1 reads 1 + 1 and row 2 reads 1 + 3. The cell beyond the header
  // is skipped before its zone is read; otherwise the sum would be 11.
  EXPECT_EQ(zones.texts.size(), 4u + 2u + 4u);  // each row and its cells within the header

  // A second table without rows empties the rows and keeps the header.
  ASSERT_EQ(ReadDrevaAnswer(dreva_answer_of("Form=\"F\" Accuracy=\"1\"", "<table/>"), record, out, zones.reader(),
                            kDrevaDaemonRules),
            TvxDrevaAnswerResult::ResultRead);
  // The header is resized only while a first row is read, so an empty table leaves its three
  // columns standing.
  EXPECT_TRUE(record.MetaTableData.Rows.empty());
  EXPECT_EQ(record.MetaTableData.Header.size(), 3u);
}

}  // namespace
