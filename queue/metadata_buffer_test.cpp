#include "queue/metadata_buffer.h"

#include <gtest/gtest.h>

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
  for (; n > 0; --n) node = node.next_sibling();
  if (!below.empty()) node = node.first_element(below).first_child();
  std::vector<std::u16string> names;
  for (const auto& a : node.attributes()) names.push_back(a.name);
  return names;
}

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
  alternative.Value = u"12.50";
  alternative.VarType = varDouble;
  alternative.Confidence = 40;
  alternative.Page = 1;
  alternative.Zone = {1, 2, 4, 6, 3, 4};
  fields[1].Alternatives = {alternative, alternative};
  fields[1].Alternatives[1].VarValue = Variant(13.0);
  fields[1].Alternatives[1].Value = u"13.00";
  // A value kept as text only.
  fields.push_back(field(u"Note", u"Note", Variant(), varOleStr, 100));
  fields.back().Value = u"line 1\r\nline 2";

  const std::string buffer = MetaDataToXML(fields);
  EXPECT_EQ(buffer.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxMetaData FormatVersion=\"2.0\"", 0), 0u)
      << buffer;
  const TvxMetaData read = MetaDataFromXML(buffer);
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
  EXPECT_EQ(attribute_names(buffer, 0), (Names{u"DataType", u"Confidence"}));
  EXPECT_EQ(attribute_names(buffer, 1),
            (Names{u"ExternalId", u"DataType", u"Confidence", u"Page", u"Zone", u"Alternatives"}));
  EXPECT_EQ(attribute_names(buffer, 1, u"Alternatives"), (Names{u"DataType", u"Confidence", u"Page", u"Zone"}));
  EXPECT_NE(buffer.find("<Amount ExternalId=\"BETRAG\" DataType=\"DOUBLE\" Confidence=\"87.5\" Page=\"2\" "
                        "Zone=\"10,20,30,40\" Alternatives=\"2\">12.25<Alternatives><A0 DataType=\"DOUBLE\""),
            std::string::npos)
      << buffer;
  EXPECT_NE(buffer.find("<first_name Name=\"first name\" ExternalId=\"Vorname\""), std::string::npos) << buffer;
}

TEST(MetaDataBuffer, ConfidenceFollowsTheDecimalSeparatorOfTheProcess) {
  vx::test::ProcessSettingsSaver saver;
  SetDefaultFormatSettings(TFormatSettings::FromLocaleName(u"de-DE"));
  const std::string buffer = MetaDataToXML({field(u"A", u"A", Variant(u"x"), varOleStr, 87.5)});
  EXPECT_NE(buffer.find("Confidence=\"87,5\""), std::string::npos) << buffer;
  ResetDefaultFormatSettings();
  EXPECT_DOUBLE_EQ(MetaDataFromXML(buffer).at(0).Confidence, 87.5);
}

TEST(MetaDataBuffer, FieldsSharingANameComeBackInOrder) {
  const TvxMetaData fields = {field(u"A", u"A", Variant(u"1"), varOleStr, 10),
                              field(u"B", u"B", Variant(u"2"), varOleStr, 20),
                              field(u"A", u"X", Variant(u"3"), varOleStr, 30)};
  const TvxMetaData read = MetaDataFromXML(MetaDataToXML(fields));
  ASSERT_EQ(read.size(), 3u);
  for (size_t i = 0; i < 3; ++i) expect_same_value(read[i], fields[i]);
}

TEST(MetaDataBuffer, ReadsMissingAndEmptyAttributes) {
  const std::string buffer =
      "<?xml version=\"1.0\"?><vxMetaData FormatVersion=\"2.0\">"
      "<Plain>v</Plain>"
      "<Odd ExternalId=\"\" DataType=\"NOSUCHTYPE\" Confidence=\"120\" Page=\"x\" Zone=\"1,2\">7</Odd>"
      "<Alt DataType=\"INT\" Confidence=\"\" Alternatives=\"3\">5<Alternatives><A1 DataType=\"INT\">6</A1>"
      "</Alternatives></Alt>"
      "<Huge Alternatives=\"2000000000\"/>"
      "</vxMetaData>";
  const TvxMetaData read = MetaDataFromXML(buffer);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].ExtField, u"Plain");
  EXPECT_EQ(read[0].VarType, varOleStr);
  EXPECT_EQ(read[0].VarValue, Variant(u"v"));
  EXPECT_DOUBLE_EQ(read[0].Confidence, 100);
  EXPECT_EQ(read[0].Zone, TRelRect());

  EXPECT_EQ(read[1].ExtField, u"");  // present and empty: not the default
  EXPECT_EQ(read[1].VarType, varOleStr);
  EXPECT_DOUBLE_EQ(read[1].Confidence, 100);
  EXPECT_EQ(read[1].Page, 0);
  EXPECT_EQ(read[1].Zone, (TRelRect{1, 2, 1, 2, 0, 0}));

  EXPECT_DOUBLE_EQ(read[2].Confidence, 0);
  EXPECT_EQ(TvxTypes::VarToInt64(read[2].VarValue), 5);
  ASSERT_EQ(read[2].Alternatives.size(), 3u);  // missing ones stay empty
  EXPECT_EQ(read[2].Alternatives[0].Value, u"");
  EXPECT_EQ(read[2].Alternatives[1].Value, u"6");
  EXPECT_EQ(read[2].Alternatives[1].VarType, varInteger);
  EXPECT_EQ(read[2].Alternatives[2].VarType, 0);
  // A count beyond what the buffer can hold is cut to its parameters.
  EXPECT_LE(read[3].Alternatives.size(), 10u);
}

TEST(MetaDataBuffer, EmptyAndMalformedBuffers) {
  EXPECT_TRUE(MetaDataFromXML("").empty());
  EXPECT_TRUE(MetaDataFromXML(" \r\n\t").empty());
  EXPECT_TRUE(MetaDataFromXML(MetaDataToXML({})).empty());
  for (const std::string bad : {"<vxMetaData><A>1</vxMetaData>", "not xml", "<!DOCTYPE x><vxMetaData/>",
                                "<!DOCTYPE x [<!ENTITY e \"a\">]><vxMetaData><A>&e;</A></vxMetaData>"}) {
    try {
      MetaDataFromXML(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(vx::utf16_to_utf8(e.Message()).rfind("metadata xml parser exception (", 0), 0u)
          << bad << ": " << vx::utf16_to_utf8(e.Message());
    }
  }
}

}  // namespace
