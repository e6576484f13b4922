/*
 * Pins the metadata buffer down in two ways: fixed expectations on the XML written and the fields
 * read back, and comparisons of the direct reader and writer with the general config-string path.
 * Small builders make the input fields, and the comparing helpers take either a written and a read
 * field or two readings of one buffer. Two readings also agree when both raise an Exception with
 * the same message. The decimal separator comes from process-wide format settings, so the tests
 * that change them create a saver first.
 */
#include "queue/metadata_buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/sysutils/format_settings.h"
#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using vx::test::u8;

TvxMetaField field(const std::u16string& name, const std::u16string& ext, const Variant& value, uint16_t type,
                   double confidence, int32_t page = 0, TRelRect zone = {}) {
  TvxMetaField f;
  f.IntField = name;
  f.ExtField = ext;
  f.VarValue = value;
  // Value is derived from the typed value because the buffer stores one text per field, from which
  // the reader fills both. A field with an empty Variant needs its Value set afterwards, since the
  // writer falls back to Value only then.
  f.Value = TvxTypes::VarToStrExt(value);
  f.VarType = type;
  f.Confidence = confidence;
  f.Page = page;
  f.Zone = zone;
  return f;
}

// The attribute names of the n-th element below the root, in order.
std::vector<std::u16string> attribute_names(const std::string& buffer, size_t n, const std::u16string& below = u"") {
  vx::XmlDocument doc;
  std::string error;
  EXPECT_TRUE(doc.load(buffer, error)) << error;
  vx::XmlNode node = doc.document_element().first_child();
  // Steps over nodes of every kind, so n equals the element index only where no text or comment
  // stands between the elements, as in the writer's output.
  for (; n > 0; --n) node = node.next_sibling();
  // With a name in below, the attributes come from the first child of that element: for
  // "Alternatives" this is A0.
  if (!below.empty()) node = node.first_element(below).first_child();
  std::vector<std::u16string> names;
  for (const auto& a : node.attributes()) names.push_back(a.name);
  return names;
}

// Compares a field with what was written, leaving its alternatives to the caller. The checks are
// non-fatal, so one run shows every differing member, labelled with the field's name. A written
// confidence above 100 would not match, because the reader caps it at 100.
void expect_same_value(const TvxMetaField& read, const TvxMetaField& written) {
  EXPECT_EQ(read.IntField, written.IntField);
  EXPECT_EQ(read.ExtField, written.ExtField) << u8(read.IntField);
  EXPECT_EQ(read.Value, written.Value) << u8(read.IntField);
  EXPECT_EQ(read.VarType, written.VarType) << u8(read.IntField);
  // A field kept as text only reads back with its text as typed value.
  EXPECT_EQ(TvxTypes::VarToStrExt(read.VarValue),
            TvxTypes::VarIsInitial(written.VarValue) ? written.Value : TvxTypes::VarToStrExt(written.VarValue))
      << u8(read.IntField);
  EXPECT_DOUBLE_EQ(read.Confidence, written.Confidence) << u8(read.IntField);
  EXPECT_EQ(read.Page, written.Page) << u8(read.IntField);
  EXPECT_EQ(read.Zone, written.Zone) << u8(read.IntField);
}

// Covers text, double, integer and date values, a name that is no valid element name, a field with
// alternatives and a field that has text but no typed value.
TEST(MetaDataBuffer, FieldsAndAlternativesRoundTrip) {
  TvxMetaData fields = {
      field(u"Invoice", u"Invoice", Variant(u"R-1 <&> \"x\""), varOleStr, 100),
      field(u"Amount", u"BETRAG", Variant(12.25), varDouble, 87.5, 2, {10, 20, 40, 60, 30, 40}),
      field(u"Count", u"Count", Variant(int32_t{42}), varInteger, 0),
      field(u"Due", u"Due", Variant::FromDate(45000.0), varDate, 99.125),
      field(u"first name", u"Vorname", Variant(u"Jürgen"), varOleStr, 50),
  };
  TvxAlternativeValue alternative;
  alternative.VarValue = Variant(12.5);
  // For an alternative the writer uses VarValue alone, so "12.50" never reaches the buffer and the
  // text read back is that of 12.5. The checks below therefore compare VarValue and not Value.
  alternative.Value = u"12.50";
  alternative.VarType = varDouble;
  alternative.Confidence = 40;
  alternative.Page = 1;
  alternative.Zone = {1, 2, 4, 6, 3, 4};
  fields[1].Alternatives = {alternative, alternative};
  // Different values in the two alternatives make a mix-up of A0 and A1 visible; the rest of their
  // members are equal.
  fields[1].Alternatives[1].VarValue = Variant(13.0);
  fields[1].Alternatives[1].Value = u"13.00";
  // A value kept as text only.
  fields.push_back(field(u"Note", u"Note", Variant(), varOleStr, 100));
  // Set after field() has run, which derived Value from the empty Variant. As VarValue is still
  // initial, the writer takes this text, line break included.
  fields.back().Value = u"line 1\r\nline 2";

  const std::string buffer = MetaDataToXML(fields);
  // A search with rfind from position 0 can match only at the start, so this is a prefix test; the
  // remaining root attributes are left open.
  EXPECT_EQ(buffer.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxMetaData FormatVersion=\"2.0\"", 0), 0u)
      << buffer;
  const TvxMetaData read = MetaDataFromXML(buffer);
  // Fatal on purpose: the loop and the accesses to read[1] below need the full number of fields.
  ASSERT_EQ(read.size(), fields.size()) << buffer;
  for (size_t i = 0; i < fields.size(); ++i) expect_same_value(read[i], fields[i]);
  ASSERT_EQ(read[1].Alternatives.size(), 2u);
  for (size_t j = 0; j < 2; ++j) {
    EXPECT_EQ(TvxTypes::VarToStrExt(read[1].Alternatives[j].VarValue),
              TvxTypes::VarToStrExt(fields[1].Alternatives[j].VarValue));
    EXPECT_EQ(read[1].Alternatives[j].VarType, varDouble);
    EXPECT_DOUBLE_EQ(read[1].Alternatives[j].Confidence, 40);
    EXPECT_EQ(read[1].Alternatives[j].Page, 1);
    EXPECT_EQ(read[1].Alternatives[j].Zone, alternative.Zone);
  }

  // Which attributes are written.
  using Names = std::vector<std::u16string>;
  // Invoice has the same internal and external name, page 0, an all-zero zone and no alternatives,
  // so just the two unconditional attributes remain.
  EXPECT_EQ(attribute_names(buffer, 0), (Names{u"DataType", u"Confidence"}));
  EXPECT_EQ(attribute_names(buffer, 1),
            (Names{u"ExternalId", u"DataType", u"Confidence", u"Page", u"Zone", u"Alternatives"}));
  EXPECT_EQ(attribute_names(buffer, 1, u"Alternatives"), (Names{u"DataType", u"Confidence", u"Page", u"Zone"}));
  // The zone {10, 20, 40, 60, 30, 40} is written as "10,20,30,40": the third and fourth members,
  // 40 = 10 + 30 and 60 = 20 + 40, follow from the others and are not stored.
  EXPECT_NE(buffer.find("<Amount ExternalId=\"BETRAG\" DataType=\"DOUBLE\" Confidence=\"87.5\" Page=\"2\" "
                        "Zone=\"10,20,30,40\" Alternatives=\"2\">12.25<Alternatives><A0 DataType=\"DOUBLE\""),
            std::string::npos)
      << buffer;
  // The space cannot stand in an element name, so the element becomes first_name and the "Name"
  // attribute keeps the real name for the reader.
  EXPECT_NE(buffer.find("<first_name Name=\"first name\" ExternalId=\"Vorname\""), std::string::npos) << buffer;
}

// Uses 87.5 because a whole confidence from 0 to 100 skips the formatter in the direct writer and
// would show no separator.
TEST(MetaDataBuffer, ConfidenceFollowsTheDecimalSeparatorOfTheProcess) {
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  const std::string buffer = MetaDataToXML({field(u"A", u"A", Variant(u"x"), varOleStr, 87.5)});
  EXPECT_NE(buffer.find("Confidence=\"87,5\""), std::string::npos) << buffer;
  // The German settings are dropped before reading, so "87,5" has to be understood whatever
  // separator the process uses at that time.
  ResetDefaultFormatSettings();
  EXPECT_DOUBLE_EQ(MetaDataFromXML(buffer).at(0).Confidence, 87.5);
}

// The second A makes both direct forms step aside. The general reader counts how often a key was
// listed, so the first A gets slot 0 of that key and the second gets slot 1, with "X" and "3"
// rather than a repeat of the first.
TEST(MetaDataBuffer, FieldsSharingANameComeBackInOrder) {
  const TvxMetaData fields = {field(u"A", u"A", Variant(u"1"), varOleStr, 10),
                              field(u"B", u"B", Variant(u"2"), varOleStr, 20),
                              field(u"A", u"X", Variant(u"3"), varOleStr, 30)};
  const TvxMetaData read = MetaDataFromXML(MetaDataToXML(fields));
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) expect_same_value(read[i], fields[i]);
}

// The buffer is written by hand because the writer never leaves out DataType or Confidence. It
// separates a missing attribute, which gets a default, from one that is present but empty or
// unusable.
TEST(MetaDataBuffer, ReadsMissingAndEmptyAttributes) {
  const std::string buffer =
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"2.0\">"
      "<Plain>v</Plain>"
      "<Odd ExternalId=\"\" DataType=\"NOSUCHTYPE\" Confidence=\"120\" Page=\"x\" Zone=\"1,2\">7</Odd>"
      "<Alt DataType=\"INT\" Confidence=\"\" Alternatives=\"3\">5<Alternatives><A1 DataType=\"INT\">6</A1>"
      "</Alternatives></Alt>"
      "<Huge Alternatives=\"2000000000\"/>"
      "</vxMetaData>";
  // The buffer has six elements below the root: Plain, Odd, Alt, Alternatives, A1 and Huge. That
  // is the budget for alternatives of all fields together, so Alt takes its 3 and Huge gets the
  // remaining 3 instead of two billion.
  const TvxMetaData read = MetaDataFromXML(buffer);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].ExtField, u"Plain");
  EXPECT_EQ(read[0].VarType, varOleStr);
  EXPECT_EQ(read[0].VarValue, Variant(u"v"));
  EXPECT_DOUBLE_EQ(read[0].Confidence, 100);
  EXPECT_EQ(read[0].Zone, TRelRect());

  EXPECT_EQ(read[1].ExtField, u"");  // present and empty: not the default
  // An unknown type name falls back to varOleStr, just as a missing DataType does.
  EXPECT_EQ(read[1].VarType, varOleStr);
  // 120 is capped at 100.
  EXPECT_DOUBLE_EQ(read[1].Confidence, 100);
  EXPECT_EQ(read[1].Page, 0);
  // The two missing numbers count as 0, so the zone has no extent and its far corner falls on 1,2
  // again.
  EXPECT_EQ(read[1].Zone, (TRelRect{1, 2, 1, 2, 0, 0}));

  // An empty Confidence is present, so it is converted and gives 0; the default of 100 applies
  // only when the attribute is missing.
  EXPECT_DOUBLE_EQ(read[2].Confidence, 0);
  EXPECT_EQ(TvxTypes::VarToInt64(read[2].VarValue), 5);
  ASSERT_EQ(read[2].Alternatives.size(), 3u);  // missing ones stay empty
  EXPECT_EQ(read[2].Alternatives[0].Value, u"");
  EXPECT_EQ(read[2].Alternatives[1].Value, u"6");
  EXPECT_EQ(read[2].Alternatives[1].VarType, varInteger);
  // No element A2 exists, so read_value never ran for this entry and its type stays 0 instead of
  // becoming the varOleStr default.
  EXPECT_EQ(read[2].Alternatives[2].VarType, 0);
  // A count beyond what the buffer can hold is cut to its parameters.
  EXPECT_LE(read[3].Alternatives.size(), 10u);
}

// Builds an alternative for the path comparisons. Value stays empty because the writers do not use
// it, and the zone is consistent in itself (1 + 3 = 4, 2 + 4 = 6), so it survives the text form.
TvxAlternativeValue sample_alternative(int32_t page) {
  TvxAlternativeValue alternative;
  alternative.VarValue = Variant(12.5);
  alternative.VarType = varDouble;
  alternative.Confidence = 40;
  alternative.Page = page;
  alternative.Zone = {1, 2, 4, 6, 3, 4};
  return alternative;
}

// The direct reader against the general path: every buffer gives the same
// fields or the same failure, whether the direct reader takes it or leaves
// it to the general path.
void expect_same_fields(const TvxMetaData& direct, const TvxMetaData& general, const std::string& buffer) {
  // Ends this helper on a size mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(direct.size(), general.size()) << buffer;
  // Generic because fields and alternatives are different types that share these member names.
  auto same_value = [&](const auto& a, const auto& b) {
    EXPECT_EQ(a.Value, b.Value) << buffer;
    EXPECT_EQ(a.VarType, b.VarType) << buffer;
    // Compared apart from the text, because an integer 5 and a string "5" give the same text while
    // their Variants differ.
    EXPECT_EQ(a.VarValue.VarType(), b.VarValue.VarType()) << buffer;
    EXPECT_EQ(TvxTypes::VarToStrExt(a.VarValue), TvxTypes::VarToStrExt(b.VarValue)) << buffer;
    // Exact comparison without tolerance, as both paths must convert alike. NaN is unequal to
    // itself, so two NaNs are accepted explicitly.
    EXPECT_TRUE(a.Confidence == b.Confidence || (a.Confidence != a.Confidence && b.Confidence != b.Confidence))
        << buffer;
    EXPECT_EQ(a.Page, b.Page) << buffer;
    EXPECT_EQ(a.Zone, b.Zone) << buffer;
  };
  for (size_t i = 0; i < direct.size(); ++i) {
    EXPECT_EQ(direct[i].IntField, general[i].IntField) << buffer;
    EXPECT_EQ(direct[i].ExtField, general[i].ExtField) << buffer;
    same_value(direct[i], general[i]);
    ASSERT_EQ(direct[i].Alternatives.size(), general[i].Alternatives.size()) << buffer;
    for (size_t j = 0; j < direct[i].Alternatives.size(); ++j)
      same_value(direct[i].Alternatives[j], general[i].Alternatives[j]);
  }
}

// Reads the buffer by both routes and keeps either the fields or the message of each. When
// read_direct declines or fails, MetaDataFromXML ends in the same general function, so the two
// implementations are really set against each other only for buffers that read_direct takes.
void expect_same_reading(const std::string& buffer) {
  std::optional<TvxMetaData> direct, general;
  std::u16string direct_error, general_error;
  try {
    direct = MetaDataFromXML(buffer);
  } catch (const Exception& e) {
    direct_error = e.Message();
  }
  try {
    general = vx::metadata_from_config_string(buffer);
  } catch (const Exception& e) {
    general_error = e.Message();
  }
  // Both messages are empty when neither side raised, so this check holds for successful reads
  // too.
  EXPECT_EQ(u8(direct_error), u8(general_error)) << buffer;
  ASSERT_EQ(direct.has_value(), general.has_value()) << buffer;
  // The assertion above guarantees that general has a value whenever direct has one.
  if (direct) expect_same_fields(*direct, *general, buffer);
}

TEST(MetaDataBuffer, DirectReaderReadsAsTheGeneralPath) {
  TvxMetaData written = {
      field(u"Invoice", u"Invoice", Variant(u"R-1 <&> \"x\"\r\nline 2"), varOleStr, 100),
      field(u"Amount", u"BETRAG", Variant(12.25), varDouble, 87.5, 2, {10, 20, 40, 60, 30, 40}),
      field(u"first name", u"Vorname", Variant(u"J\u00fcrgen \u20ac"), varOleStr, 50),
      field(u"1st", u"1st", Variant(int32_t{7}), varInteger, 0),
      field(u"xmlData", u"x", Variant::FromDate(45000.5), varDate, 99.125),
      field(u"Empty", u"Empty", Variant(u""), varOleStr, 100),
  };
  const TvxAlternativeValue alternative = sample_alternative(1);
  written[1].Alternatives = {alternative, alternative, alternative};
  written[2].Alternatives = {alternative};
  // Format version 2.0 and no "Compressed" attribute, so that the body alone decides whether
  // read_direct takes the buffer.
  const std::string head = "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"2.0\">";
  auto doc = [&](const std::string& body) { return head + body + "</vxMetaData>"; };
  // Mixes buffers in the writer's form with ones that meet the conditions under which read_direct
  // steps aside, such as shared keys, old versions, compression, binary values or nested elements.
  // The count of 2000000000 is cut to 6, the elements A, Alternatives, A0, A5, B and C, so A5
  // still just fits as index 5. A new condition in read_direct needs a buffer here.
  const std::vector<std::string> buffers = {
      MetaDataToXML(written),
      MetaDataToXML({written[0], written[1], written[1]}),  // one name twice, alternatives included
      doc("<A Alternatives=\"1\">1<Alternatives><A0>x</A0></Alternatives></A>"
          "<a Alternatives=\"1\">2<Alternatives><A0>y</A0></Alternatives></a>"),  // one key in two cases
      doc("<a_b>1</a_b><F Name=\"a b\">2</F><G Name=\"a:b\">3</G>"),
      doc("<A Name=\"\" Alternatives=\"1\">1<Alternatives><A0>x</A0></Alternatives></A>"),
      doc("<A Name=\"x/y\">1</A><B Name=\" padded \">2</B><C Name=\"/lead\">3</C><D Name=\"X\">4</D>"),
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"1.5\"><A Name=\"B\" DataType=\"INT\">1</A></vxMetaData>",
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"1.2\"><A DataType=\"INT\">1</A></vxMetaData>",
      "<?xml version=\"1.0\"?><vxMetaData><A DataType=\"INT\">1</A></vxMetaData>",
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"9.9\" Compressed=\"false\"><A>1</A></vxMetaData>",
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"2.0\" Compressed=\"yes\"><A>1</A></vxMetaData>",
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"2.0\" Compressed=\"1\"><A>eJwzBAAAMgAy</A></vxMetaData>",
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"2.0\" Compressed=\"0\"><A>1</A></vxMetaData>",
      doc("<A Type=\"BINARY\">AAEC</A><B Type=\"int\" DataType=\"DOUBLE\">1.5</B><C Type=\" INT \">x</C>"),
      doc("<A Alternatives=\"4\">1<Alternatives><A3 DataType=\"INT\">3</A3><A1>1</A1><A1>dup</A1>"
          "<A0 Type=\"BINARY\">AAEC</A0></Alternatives></A>"),
      doc("<A Alternatives=\"2\">1<Alternatives><A01>x</A01><a0>y</a0></Alternatives></A>"),
      doc("<A Alternatives=\"2\">1<Alternatives><A0>x<B>z</B></A0><A1 Name=\"A0\">y</A1></Alternatives></A>"),
      doc("<A Alternatives=\"1\">1<Other>o</Other><Alternatives><A0>x</A0></Alternatives></A>"),
      doc("<A Alternatives=\"2\">1<Alternatives><A0>x</A0></Alternatives><Alternatives><A1>y</A1></Alternatives></A>"),
      doc("<A Alternatives=\"1\">1<Alternatives Name=\"Alternatives\"><A0>x</A0></Alternatives></A>"
          "<B Alternatives=\"1\">1<alternatives><A0>x</A0></alternatives></B>"),
      doc("<A Alternatives=\"2000000000\">1<Alternatives><A0>x</A0><A5>y</A5></Alternatives></A><B/><C/>"),
      doc("<A Alternatives=\"-3\">1</A><B Alternatives=\"x\">2</B><C Alternatives=\"99999999999\">3</C>"),
      doc("<!-- c --><A>1</A> text <![CDATA[x]]><B><![CDATA[a<b]]></B><C>a\nb</C><D>a\r\nb\nc</D>"),
      doc("<A><B>inner</B></A><C>x<D/>y</C>"),
      doc("<A DataType=\"NOSUCHTYPE\" Confidence=\"abc\" Page=\"x\" Zone=\"1,2\">7</A>"
          "<B DataType=\"INT\" Confidence=\"\" Page=\"99999999999\" Zone=\"a,b,c,d\">x</B>"
          "<C DataType=\"DATE\" Confidence=\"1e400\" Page=\"-2\" Zone=\"1,2,3,4,5\">2024-01-02</C>"
          "<D ExternalId=\"\" Confidence=\"150\" confidence=\"1\" DataType=\"BOOLEAN\">true</D>"),
      doc("<A DataType=\"INT\" DataType=\"DOUBLE\">1</A>"),
      doc(""),
      "<vxMetaData/>",
      "<?xml version=\"1.0\"?><Other FormatVersion=\"2.0\"><A>1</A></Other>",
      "<vxMetaData><A>1</vxMetaData>",
      "not xml",
      "<!DOCTYPE x><vxMetaData/>",
  };
  for (const std::string& buffer : buffers) expect_same_reading(buffer);
}

// The direct writer against the general path: byte-identical texts, also
// for names, values and numbers that need care, and for the field sets the
// direct writer leaves to the general path.
TEST(MetaDataBuffer, DirectWriterWritesAsTheGeneralPath) {
  const TvxAlternativeValue alternative = sample_alternative(3);
  // Default-constructed, so its initial VarValue and zero members go through the writer as well.
  const TvxAlternativeValue empty_alternative;
  auto with_alternatives = [&](TvxMetaField f) {
    f.Alternatives = {alternative, empty_alternative};
    return f;
  };
  // 0 and 100 take the integer shortcut of confidence_text. The others go to FloatToStr: -0.0 by
  // its sign bit, fractions because they are not whole, and -5, 100.5, 1e300, 1e15 and NaN by the
  // range test, which also keeps the cast to int within range.
  const std::vector<double> confidences = {0, -0.0, 100, 99.999, 87.5, 100.5, 1e300, -5, 1e15, 1e-7,
                                           std::numeric_limits<double>::quiet_NaN()};
  TvxMetaData numbers;
  // Pages run from -2 to 8, so the first three fields get no "Page" attribute, and zones alternate
  // between set and all zero.
  for (size_t i = 0; i < confidences.size(); ++i)
    numbers.push_back(field(u"C" + vx::ansi_to_utf16(std::to_string(i)), u"x", Variant(u"v"), varOleStr,
                            confidences[i], static_cast<int32_t>(i) - 2, i % 2 ? TRelRect{} : TRelRect{1, 2, 3, 4, 2, 2}));
  TvxMetaField text_only = field(u"Note", u"Note", Variant(), varOleStr, 100);
  text_only.Value = u"line 1\r\nline 2\ttab";
  // The direct writer gives up on the set with A twice, on "a b" beside "a_b", which share the
  // element name a_b, and on the path "a/b". The empty name yields no element at all.
  const std::vector<TvxMetaData> sets = {
      {},
      numbers,
      {field(u" padded ", u" padded ", Variant(u"1"), varOleStr, 100),
       with_alternatives(field(u"/lead", u"lead", Variant(u"2"), varOleStr, 100)),
       with_alternatives(field(u"first name", u"first name", Variant(u"3"), varOleStr, 100)),
       field(u"1st", u"", Variant(int32_t{-4}), varInteger, 100), field(u"xmlX", u"xmlX", Variant(true), varBoolean, 1),
       with_alternatives(field(u"a:b ", u"a:b", Variant(u"<&>\"'\x01\u00e9\u20ac\U0001F600"), varOleStr, 100)),
       field(u"", u"", Variant(u"no key"), varOleStr, 100), field(u"  ", u"x", Variant(u"no key"), varOleStr, 100),
       text_only, field(u"Lone", u"Lone", Variant(std::u16string(1, char16_t(0xD800))), varOleStr, 100),
       field(u"Date", u"Date", Variant::FromDate(45000.25), varDate, 100)},
      {field(u"A", u"A", Variant(u"1"), varOleStr, 100), with_alternatives(field(u"A", u"A", Variant(u"2"), varOleStr, 9))},
      {field(u"A", u"A", Variant(u"1"), varOleStr, 100), field(u"a", u"a", Variant(u"2"), varOleStr, 100)},
      {field(u"a b", u"x", Variant(u"1"), varOleStr, 100), with_alternatives(field(u"a_b", u"y", Variant(u"2"), varOleStr, 100))},
      {with_alternatives(field(u"a/b", u"a/b", Variant(u"1"), varOleStr, 100)), field(u"a", u"a", Variant(u"2"), varOleStr, 5)},
  };
  for (const TvxMetaData& fields : sets) {
    const std::string general = vx::metadata_to_config_string(fields);
    EXPECT_EQ(MetaDataToXML(fields), general);
    // The general text also serves as reader input, so names and values that need care are checked
    // in both directions.
    expect_same_reading(general);
  }
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  // Repeated with a decimal comma, because the integer shortcut must match FloatToStr under these
  // settings too.
  EXPECT_EQ(MetaDataToXML(numbers), vx::metadata_to_config_string(numbers));
}

TEST(MetaDataBuffer, EmptyAndMalformedBuffers) {
  EXPECT_TRUE(MetaDataFromXML("").empty());
  EXPECT_TRUE(MetaDataFromXML(" \r\n\t").empty());
  // With no fields the buffer holds just the root, so this one is really parsed, unlike the two
  // blank buffers above.
  EXPECT_TRUE(MetaDataFromXML(MetaDataToXML({})).empty());
  // Covers mismatched tags, plain text, a document type, a second root, a byte that is not valid
  // UTF-8 and an entity. The direct reader's failure stays silent, and the general path raises the
  // error.
  for (const std::string bad : {"<vxMetaData><A>1</vxMetaData>", "not xml", "<!DOCTYPE x><vxMetaData/>",
                                "<vxMetaData/><vxMetaData/>", "<vxMetaData><A>\xFC</A></vxMetaData>",
                                "<!DOCTYPE x [<!ENTITY e \"a\">]><vxMetaData><A>&e;</A></vxMetaData>"}) {
    try {
      MetaDataFromXML(bad);
      // Reached only when no exception was raised; the loop then goes on with the next buffer.
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      // Checks the fixed start of the message alone, because the reason in parentheses depends on
      // the parser.
      EXPECT_EQ(vx::utf16_to_utf8(e.Message()).rfind("metadata xml parser exception (", 0), 0u)
          << bad << ": " << vx::utf16_to_utf8(e.Message());
    }
  }
}

}  // namespace
