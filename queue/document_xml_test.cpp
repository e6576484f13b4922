// The document exchange XML: writer, reader, blob references and sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/vx_base64.h"
#include "foundation/vx_strings.h"
#include "platform/datetime/clock.h"
#include "platform/xml/xml_document.h"
#include "queue/document_limits.h"
#include "queue/metadata_buffer.h"
#include "queue/queue_record_fill.h"
#include "queue/queue_tools_test_util.h"

namespace {

using vx::test::u8;

// Uses EXPECT because the ASSERT macros cannot stand in a function that returns a value; a parse
// failure is recorded and the test goes on.
vx::XmlDocument parse(const std::string& xml) {
  vx::XmlDocument doc;
  std::string error;
  EXPECT_TRUE(doc.load(xml, error)) << error;
  return doc;
}

std::u16string attr(const vx::XmlNode& node, const char16_t* name) {
  std::u16string value;
  return node.attribute(name, value) ? value : u"<none>";
}

// Lists the children in document order, so comparisons check the order of the elements as well as
// their presence.
std::vector<std::u16string> child_names(const vx::XmlNode& node) {
  std::vector<std::u16string> names;
  for (vx::XmlNode c = node.first_child(); c; c = c.next_sibling()) names.push_back(c.name());
  return names;
}

using DocumentXmlWriter = QueueToolsTest;

TEST_F(DocumentXmlWriter, WritesOptionsFieldsTableAndBlobsAsTheFormatSays) {
  TDocumentQueueRecord r = sample_record();
  // A wrong hash on purpose: the writer has to work it out anew from the fields and put it into
  // the caller's record as well as the XML.
  r.KeyHash = "STALE";
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, true)) << u8(tools_->Message);
  // rfind with position 0 matches only at the start, so this is a prefix test. It also shows that
  // nothing stands between the declaration and the root.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><vxDocument ", 0), 0u) << xml.substr(0, 80);
  EXPECT_EQ(r.KeyHash, CalcQueueRecordKeyHash(r.MetaData));

  const vx::XmlDocument doc = parse(xml);
  const vx::XmlNode root = doc.document_element();
  EXPECT_EQ(attr(root, u"Id"), u"0123456789ABCDEF0123456789ABCDEF");
  // The sample names no repository, and without one no URI is written.
  EXPECT_EQ(attr(root, u"URIDocId"), u"<none>");
  const vx::XmlNode options = root.first_element(u"Options");
  // The full list in its order. Retries is not in it although the reader accepts one, which is why
  // the round trip below ends with 0.
  EXPECT_EQ(child_names(options),
            (std::vector<std::u16string>{
                u"State",         u"Task",         u"CreationDate",     u"ChangeDate",   u"RetryDate",
                u"Language",      u"CheckSum",     u"KeyHash",          u"Priority",     u"Subject",
                u"UserName",      u"Client",       u"Application",      u"Origin",       u"Project",
                u"Destination",   u"ExportTitle",  u"Exportservice",    u"EngineBuffer", u"ScriptBuffer",
                u"ConvertScheme", u"ScriptScheme", u"PostScriptScheme", u"ExportScheme", u"Messages"}));
  EXPECT_EQ(options.first_element(u"State").element_text(), u"WARNING");
  EXPECT_EQ(options.first_element(u"KeyHash").element_text(), r.KeyHash.text());
  EXPECT_EQ(options.first_element(u"CreationDate").element_text(), u"000B4686h02AEE0D2h");

  const vx::XmlNode index = root.first_element(u"Content").first_element(u"Index");
  // The first field differs from the defaults in each of its attributes, so all of them are
  // written.
  const vx::XmlNode total = index.first_element(u"Field");
  EXPECT_EQ(attr(total, u"ExternalId"), u"Betrag");
  EXPECT_EQ(attr(total, u"DataType"), u"DOUBLE");
  EXPECT_EQ(attr(total, u"Confidence"), u"87.5");
  EXPECT_EQ(attr(total, u"Page"), u"2");
  EXPECT_EQ(attr(total, u"Zone"), u"10,20,30,40");
  const vx::XmlNode alternative = total.first_element(u"Alternatives").first_child();
  EXPECT_EQ(attr(alternative, u"DataType"), u"<none>");  // same type as the field
  EXPECT_EQ(attr(alternative.next_sibling(), u"DataType"), u"UCS2STR");
  // A confidence of 100 is left out, and the reader puts it back when the attribute is missing.
  EXPECT_EQ(attr(alternative.next_sibling(), u"Confidence"), u"<none>");
  const vx::XmlNode name = total.next_sibling();
  // The second field holds defaults throughout: the external name equals the name, confidence is
  // 100, page 0 and the zone empty. Each is left out because the reader supplies the same value.
  EXPECT_EQ(attr(name, u"ExternalId"), u"<none>");
  EXPECT_EQ(attr(name, u"Confidence"), u"<none>");
  EXPECT_EQ(attr(name, u"Page"), u"<none>");
  EXPECT_EQ(attr(name, u"Zone"), u"<none>");

  const vx::XmlNode rows = index.first_element(u"Table").first_element(u"Rows");
  const vx::XmlNode second = rows.first_child().next_sibling();
  // Rows and cells write confidence with two decimals, while the field above writes "87.5".
  EXPECT_EQ(attr(second, u"Confidence"), u"87.50");
  EXPECT_EQ(child_names(second), (std::vector<std::u16string>{u"Col", u"Col"}));  // the empty cell is left out
  EXPECT_EQ(attr(second.first_child().next_sibling(), u"Confidence"), u"42.25");

  const vx::XmlNode blob = root.first_element(u"Content").first_element(u"Blobs").first_child();
  // This blob carries its content, so it has Data and no Reference.
  EXPECT_EQ(child_names(blob), (std::vector<std::u16string>{u"Id", u"Name", u"DocType", u"MimeType", u"Extension",
                                                            u"Size", u"Date", u"Pages", u"Data"}));
  EXPECT_EQ(blob.first_element(u"Data").first_child().kind(), vx::XmlNodeKind::cdata);
  // This one has just a reference: Reference stands in place of Data, and an empty DocType is left
  // out.
  EXPECT_EQ(child_names(blob.next_sibling()),
            (std::vector<std::u16string>{u"Id", u"Name", u"MimeType", u"Extension", u"Size", u"Date", u"Pages",
                                         u"DataSize", u"Encryption", u"Reference"}));
}

TEST_F(DocumentXmlWriter, ChangesTheCallersRecordAsItWrites) {
  TDocumentQueueRecord r;
  r.Id = "A";
  // Kept for the second half of the test: a name of blanks alone and an external name with blanks
  // around it.
  TvxMetaField blank;
  blank.IntField = u" \t";
  blank.ExtField = u" ext ";
  blank.VarValue = Variant(u"x");
  // The record has no fields of its own, only the buffer, so the writer must unpack the buffer
  // first.
  r.MetaDataBuffer = MetaDataToXML(sample_record().MetaData);
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false));
  ASSERT_EQ(r.MetaData.size(), 2u);  // filled from the buffer
  // An empty subject is built from the fields, and the caller's record gets it too.
  EXPECT_EQ(u8(r.Subject), u8(BuildQueueSubject(r)));
  EXPECT_FALSE(r.Subject.empty());
  // An XML parser turns CR LF into LF, so the parsed subject has LF where the record, checked
  // next, keeps CR LF.
  EXPECT_EQ(u8(parse(xml).document_element().first_element(u"Options").first_element(u"Subject").element_text()),
            u8(vx::utf8_to_utf16("1234.50 Zeile 1\nZeile 2 <&>")));
  EXPECT_EQ(u8(r.Subject), "1234.50 Zeile 1\r\nZeile 2 <&>");
  EXPECT_NE(xml.find("Name=\"Total\""), std::string::npos);

  r.MetaData.push_back(blank);
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false));
  // The names come back trimmed in the caller's record, and the nameless field stays in the list.
  EXPECT_EQ(r.MetaData[2].IntField, u"");
  EXPECT_EQ(r.MetaData[2].ExtField, u"ext");
  // After two steps along the siblings there is no node left: the field without a name was not
  // written.
  EXPECT_EQ(parse(xml)
                .document_element()
                .first_element(u"Content")
                .first_element(u"Index")
                .first_child()
                .next_sibling()
                .next_sibling(),
            vx::XmlNode());
}

TEST_F(DocumentXmlWriter, EmptyRecordAndBlobSources) {
  TDocumentQueueRecord r;
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false));
  // Without table data there is no Table element at all, while Index and Blobs are written even
  // when empty.
  EXPECT_NE(xml.find("<Content><Index/><Blobs/></Content>"), std::string::npos) << xml;

  // Data wins over a reference; a file blob is read; Base64 in lines of 76.
  const std::string bytes(100, 'x');
  // 100 bytes make 136 Base64 characters, enough for a second line: 76 and 60.
  ASSERT_TRUE(vx::test::write_file(work_ + "f.bin", bytes));
  TvxBlob both;
  both.BlobRefId = "4711";
  both.BlobData = "abc";
  TvxBlob file;
  file.BlobLink = w(work_ + "f.bin");
  r.Blobs = {both, file};
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false)) << u8(tools_->Message);
  EXPECT_EQ(xml.find("<Reference>"), std::string::npos);
  // "YWJj" is the Base64 form of "abc", the data of the first blob.
  EXPECT_NE(xml.find("<Data><![CDATA[YWJj]]></Data>"), std::string::npos);
  EXPECT_NE(xml.find("<![CDATA[" + TvxBase64::StrToBase64(bytes, true) + "]]>"), std::string::npos);
  // Makes sure that the comparison before it really covered a line break.
  EXPECT_NE(TvxBase64::StrToBase64(bytes, true).find("\r\n"), std::string::npos);

  r.Blobs[1].BlobLink = w(work_ + "missing.bin");
  // Set beforehand to show that a failure replaces the message and does not add to it.
  tools_->Message = u"before";
  EXPECT_FALSE(tools_->CreateDocumentXML(r, xml, false));
  // The output is emptied too, although the call before had filled it.
  EXPECT_EQ(xml, "");
  EXPECT_EQ(u8(tools_->Message),
            "error creating document xml (blob stream exception of file " + work_ + "missing.bin)");
}

TEST_F(DocumentXmlWriter, CompressedBlobIsWrittenExpanded) {
  std::string big(6 << 20, '\0');
  // The first byte is a NUL, so code that took the data for a C string would lose everything.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  TDocumentQueueRecord r;
  TvxBlob blob;
  blob.BlobData = TvxStrings::CompressString(big);
  blob.Compressed = true;
  r.Blobs = {blob};
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false)) << u8(tools_->Message);
  // The expansion is for the output alone: the caller's blob stays compressed and keeps its flag.
  EXPECT_EQ(r.Blobs[0].BlobData, blob.BlobData);
  EXPECT_TRUE(r.Blobs[0].Compressed);
  TDocumentQueueRecord back;
  // The document carries no mark of compression, so the blob read back holds the plain bytes.
  ASSERT_TRUE(tools_->LoadDocumentXMLFromText(back, xml, false, false, false)) << u8(tools_->Message);
  EXPECT_TRUE(back.Blobs[0].BlobData == big);
}

using DocumentXmlRoundTrip = QueueToolsTest;

TEST_F(DocumentXmlRoundTrip, WithOptionsKeepsEverythingTheFormatCarries) {
  TDocumentQueueRecord r = sample_record();
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, true));
  TDocumentQueueRecord back;
  // Old values in the target show what a load resets. ProcessLog and StateStr are cleared, but
  // BlobCount is left at 7 even though two blobs are read.
  back.BlobCount = 7;
  back.ProcessLog = u"old";
  back.StateStr = "X";
  ASSERT_TRUE(tools_->LoadDocumentXML(back, xml, false, false, false)) << u8(tools_->Message);

  EXPECT_EQ(back.Id, r.Id);
  EXPECT_EQ(back.StackId, r.StackId);
  // Without a URI in the document these two keep the values a new record starts with.
  EXPECT_EQ(back.Version, 1u);
  EXPECT_EQ(back.Repository, u"");
  EXPECT_EQ(back.State, r.State);
  EXPECT_EQ(back.Task, r.Task);
  EXPECT_EQ(back.Retries, 0);
  EXPECT_EQ(back.CreationDate, r.CreationDate);
  EXPECT_EQ(back.ChangeDate, r.ChangeDate);
  EXPECT_EQ(back.RetryDate, r.RetryDate);
  EXPECT_EQ(back.CheckSum, r.CheckSum);
  EXPECT_EQ(back.KeyHash, r.KeyHash);
  EXPECT_EQ(back.Priority, 4);
  // Member pointers let one loop check all the text options. They have one type in common, which
  // the braced list needs; u8 is there so that a failure prints readable text.
  for (auto member :
       {&TDocumentQueueRecord::UserName, &TDocumentQueueRecord::Client, &TDocumentQueueRecord::Application,
        &TDocumentQueueRecord::Origin, &TDocumentQueueRecord::Project, &TDocumentQueueRecord::Destination,
        &TDocumentQueueRecord::ExportTitle, &TDocumentQueueRecord::ExportService, &TDocumentQueueRecord::EngineBuffer,
        &TDocumentQueueRecord::ScriptBuffer, &TDocumentQueueRecord::ConvertScheme, &TDocumentQueueRecord::ScriptScheme,
        &TDocumentQueueRecord::PostScriptScheme, &TDocumentQueueRecord::ExportScheme, &TDocumentQueueRecord::Subject})
    EXPECT_EQ(u8(back.*member), u8(r.*member));
  EXPECT_EQ(u8(back.Messages), "first\nsecond");  // option texts keep the parser's LF
  EXPECT_EQ(back.Language, "de");
  EXPECT_EQ(back.StateStr, "");
  EXPECT_EQ(back.TaskStr, "");
  EXPECT_EQ(back.ProcessLog, u"");
  EXPECT_EQ(back.MetaDataBuffer, "");
  EXPECT_EQ(back.MetaTableDataBuffer, "");
  EXPECT_EQ(back.BlobCount, 7);

  ASSERT_EQ(back.MetaData.size(), 2u);
  const TvxMetaField& total = back.MetaData[0];
  EXPECT_EQ(total.IntField, u"Total");
  EXPECT_EQ(total.ExtField, u"Betrag");
  EXPECT_EQ(total.VarType, varDouble);
  EXPECT_EQ(total.VarValue.to_double(), 1234.5);
  EXPECT_EQ(total.Confidence, 87.5);
  EXPECT_EQ(total.Page, 2);
  EXPECT_EQ(total.Zone, r.MetaData[0].Zone);
  ASSERT_EQ(total.Alternatives.size(), 2u);
  // This alternative was written without a DataType and takes that of its field.
  EXPECT_EQ(total.Alternatives[0].VarType, varDouble);
  EXPECT_EQ(total.Alternatives[0].Confidence, 50);
  EXPECT_EQ(total.Alternatives[1].VarType, varOleStr);
  EXPECT_EQ(u8(total.Alternatives[1].Value), "1.234,5");
  EXPECT_EQ(total.Alternatives[1].Confidence, 100);
  const TvxMetaField& name = back.MetaData[1];
  EXPECT_EQ(name.ExtField, u"Name");
  // Field values get their CR LF back, unlike the option texts above.
  EXPECT_EQ(u8(name.Value), "Zeile 1\r\nZeile 2 <&>");
  EXPECT_EQ(name.Confidence, 100);
  EXPECT_EQ(name.Page, 0);
  EXPECT_EQ(name.Zone, TRelRect());

  ASSERT_EQ(back.MetaTableData.Header.size(), 3u);
  EXPECT_EQ(back.MetaTableData.Header[0].ExtName, u"Position");
  ASSERT_EQ(back.MetaTableData.Rows.size(), 2u);
  const TvxMetaTableDataRow& row = back.MetaTableData.Rows[1];
  EXPECT_EQ(row.Confidence, 87.5);
  EXPECT_EQ(row.Page, 1);
  EXPECT_EQ(row.Columns[0].Value.to_int64(), 2);
  EXPECT_EQ(u8(row.Columns[1].Value.to_string()), "Mutter");
  EXPECT_EQ(row.Columns[1].Confidence, 42.25);
  // The writer left this empty cell out, so it comes back as Null with the default confidence of
  // 100.
  EXPECT_TRUE(row.Columns[2].Value.is_null());
  EXPECT_EQ(row.Columns[2].Confidence, 100);
  EXPECT_EQ(back.MetaTableData.Rows[0].Columns[2].Value.to_double(), 0.5);

  ASSERT_EQ(back.Blobs.size(), 2u);
  const TvxBlob& data = back.Blobs[0];
  EXPECT_EQ(data.Id, "B1");
  EXPECT_EQ(data.BlobData, r.Blobs[0].BlobData);
  EXPECT_EQ(data.BlobSize, 18);
  EXPECT_EQ(data.DocType, u"INVOICE");
  EXPECT_EQ(data.BlobDate, r.Blobs[0].BlobDate);
  EXPECT_EQ(data.PageCount, 3);
  // The reader gives a blob this state itself, as the XML has no element for it.
  EXPECT_EQ(data.State, vxQS_Import);
  EXPECT_EQ(data.BlobLink, u"");
  const TvxBlob& ref = back.Blobs[1];
  // Loaded without looking up references: the id, the encryption and the sizes arrive, but no data
  // and no link.
  EXPECT_EQ(ref.BlobRefId, "4711");
  EXPECT_EQ(ref.Encryption, vxCM_AES256);
  EXPECT_EQ(ref.DataSize, 112);
  EXPECT_EQ(ref.BlobData, "");
  EXPECT_EQ(ref.OrgLink, u"");
}

TEST_F(DocumentXmlRoundTrip, WithoutOptionsIdsAndNewId) {
  // The clock stands still, so the default retry date can be compared exactly with Now() - 1.
  auto clock = vx::FixedClock::at_utc(EncodeDateTime(2025, 1, 2, 3, 4, 5, 0));
  vx::ScopedClock scoped(clock);
  TDocumentQueueRecord r = sample_record();
  std::string xml;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false));
  TDocumentQueueRecord back;
  ASSERT_TRUE(tools_->LoadDocumentXML(back, xml, false, false, false));
  // From here on the options were not written, so State, Task and Priority show the reader's
  // defaults. CreationDate is written even without options and therefore still matches the record.
  EXPECT_EQ(back.State, vxQS_Idle);
  EXPECT_EQ(back.Task, vxQT_Export);
  EXPECT_EQ(back.Priority, 0);
  EXPECT_EQ(back.RetryDate, Now() - 1);
  EXPECT_EQ(back.CreationDate, r.CreationDate);
  EXPECT_EQ(back.UserName, u"");
  EXPECT_EQ(back.Client, u"");
  EXPECT_EQ(back.Application, u"");
  // The result is the same whether the hash came with the document or was worked out from the
  // fields.
  EXPECT_EQ(back.KeyHash, CalcQueueRecordKeyHash(back.MetaData));

  // Naming a repository is what makes the writer add the URI, with the version as its last part.
  r.Repository = u"R";
  r.Version = 3;
  ASSERT_TRUE(tools_->CreateDocumentXML(r, xml, false));
  EXPECT_NE(xml.find("URIDocId=\"doc://R/0123456789ABCDEF0123456789ABCDEF/3\""), std::string::npos);
  // Gives the Id attribute a different value from the id in the URI. The load must then return the
  // id from the URI.
  std::string edited = xml;
  edited.replace(edited.find("Id=\"0123"), 8, "Id=\"9999");
  ASSERT_TRUE(tools_->LoadDocumentXML(back, edited, false, false, false));
  EXPECT_EQ(back.Id, r.Id);
  EXPECT_EQ(back.Repository, u"R");
  EXPECT_EQ(back.Version, 3u);

  // NewId ignores the URI as well: repository and version are back at the values of a new record.
  ASSERT_TRUE(tools_->LoadDocumentXML(back, xml, true, false, false));
  EXPECT_NE(back.Id, r.Id);
  EXPECT_EQ(back.Id.size(), 32u);
  EXPECT_EQ(back.StackId, TIdType());
  EXPECT_EQ(back.Repository, u"");
  EXPECT_EQ(back.Version, 1u);
}

using DocumentXmlReader = QueueToolsTest;

// Wraps index and blob content in a small document with Id "A" and empty options. The line breaks
// and indents are part of the test input, as real files have them between elements.
std::string document(const std::string& index, const std::string& blobs = "") {
  return "<?xml version=\"1.0\"?>\n<vxDocument Id=\"A\">\n  <Options/>\n  <Content>\n    <Index>" + index +
         "</Index>\n    <Blobs>" + blobs + "</Blobs>\n  </Content>\n</vxDocument>";
}

TEST_F(DocumentXmlReader, FailuresNameTheirSection) {
  // Leaves Table open; each case adds its rows and the closing tag. The three columns allow the
  // ids 0 to 2.
  const std::string three = "<Table><Header><Fields><Field>a</Field><Field>b</Field><Field>c</Field></Fields></Header>";
  struct Case {
    std::string xml;
    std::string message;
  } cases[] = {
      {" \r\n ", "error loading document xml (empty xml buffer - processing aborted)"},
      {document(three + "<Rows><Row><Col Id=\"3\">x</Col></Row></Rows></Table>"),
       "error loading document xml (error parsing xml table data (invalid table column id 3 in row 0))"},
      {document(three + "<Rows><Row><Col>x</Col></Row></Rows></Table>"),
       "error loading document xml (error parsing xml table data ('' is not a valid integer value))"},
      {document(three + "<Rows><Row><Col Id=\"x\">x</Col></Row></Rows></Table>"),
       "error loading document xml (error parsing xml table data ('x' is not a valid integer value))"},
      {document("", "<Blob><Name>a<b/></Name></Blob>"),
       "error loading document xml (error parsing xml blob data (element does not hold a single text node))"},
      {"<Other/>", "error loading document xml (node \"vxDocument\" not found)"},
      // Each blob may become a file: past the cap (here 3) none is made.
      {document("", "<B/><B/><B/><B/>"),
       "error loading document xml (error parsing xml blob data (a document of 4 blobs, above the limit of 3 blobs "
       "per document))"},
  };
  // Lowers the limit for this test alone: the object puts the old setting back when it goes out of
  // scope. The other cases have at most one blob and are not affected.
  vx::ProcessSetting<vx::DocumentLimits>::Scoped low(vx::document_limits_setting(), vx::DocumentLimits{3});
  for (const Case& c : cases) {
    TDocumentQueueRecord r;
    // A copy, because a failed load empties its argument, while c.xml is still needed for the
    // messages.
    std::string xml = c.xml;
    EXPECT_FALSE(tools_->LoadDocumentXML(r, xml, false, false, false)) << c.xml;
    EXPECT_EQ(u8(tools_->Message), c.message) << c.xml;
    EXPECT_EQ(xml, "");
  }
  // Text that is not well-formed XML fails with the parse error and its
  // position: an unclosed element, a second document element, a byte that
  // is not UTF-8 in a field, and what the parser itself lets pass: a
  // repeated attribute, an undeclared entity, "<" in an attribute value,
  // characters XML does not allow (raw or referenced), "--" in a comment,
  // "]]>" in text, a declaration after a blank.
  for (const std::string& text :
       {std::string("<vxDocument><Options>"), std::string("<vxDocument/><vxDocument/>"),
        document("<Field Name=\"a\">caf\xE9</Field>"),
        std::string("<vxDocument Id=\"A\" Id=\"B\"><Options/></vxDocument>"),
        document("<Field Name=\"a\">&foo;</Field>"), document("<Field Name=\"a<b\">1</Field>"),
        document("<Field Name=\"a\">\x01</Field>"), document("<Field Name=\"a\">&#0;</Field>"),
        document("<Field Name=\"a\">&#1;</Field>"), document("<Field Name=\"a\">&#xD800;</Field>"),
        document("<Field Name=\"a\">&#x110000;</Field>"), document("<!-- a -- b --><Field Name=\"a\">1</Field>"),
        document("<Field Name=\"a\">]]></Field>"), " " + document("")}) {
    TDocumentQueueRecord r;
    std::string broken = text;
    EXPECT_FALSE(tools_->LoadDocumentXML(r, broken, true, false, false)) << text;
    EXPECT_EQ(u8(tools_->Message).rfind("error loading document xml (", 0), 0u) << u8(tools_->Message);
    // Only the XML parser's errors give a position, so this shows that the text was refused before
    // any section was read.
    EXPECT_NE(u8(tools_->Message).find(" at offset "), std::string::npos) << u8(tools_->Message);
  }
}

TEST_F(DocumentXmlReader, ValuesAndDefaults) {
  // The field values cover line ends, a missing name, a foreign element and attributes that are
  // unreadable or equal to the defaults; the two blobs each lack what the other one has.
  std::string xml = document(
      "<Field Name=\"lf\">a\nb</Field>\n<Field Name=\"crlf\">a&#13;\nb\nc</Field>"
      "<Field>v</Field><Other/><Field Name=\"c\" Confidence=\"x\" Page=\"0\" Zone=\"0,0,0,0\"/>",
      "<Blob><BlobId>OLD</BlobId><Data><![CDATA[YWJj]]></Data><Extension>.PDF</Extension></Blob>"
      "<Blob><MimeType>application/pdf</MimeType><Size>5</Size><Date>bad</Date><Pages>x</Pages></Blob>");
  TDocumentQueueRecord r;
  ASSERT_TRUE(tools_->LoadDocumentXML(r, xml, false, false, false)) << u8(tools_->Message);
  ASSERT_EQ(r.MetaData.size(), 4u);
  // The parser hands over a bare LF and the reader makes CR LF of it.
  EXPECT_EQ(u8(r.MetaData[0].Value), "a\r\nb");
  // "&#13;" puts a real CR into the text. A text that already has one is left alone, so the last
  // LF stays single.
  EXPECT_EQ(u8(r.MetaData[1].Value), "a\r\nb\nc");
  EXPECT_EQ(r.MetaData[2].IntField, u"Field");
  EXPECT_EQ(r.MetaData[2].ExtField, u"Field");
  EXPECT_EQ(r.MetaData[2].VarType, varOleStr);
  // "x" is no number, and for a field that counts as 100.
  EXPECT_EQ(r.MetaData[3].Confidence, 100);
  EXPECT_EQ(r.MetaData[3].Page, 0);
  EXPECT_EQ(r.MetaData[3].Zone, TRelRect());

  ASSERT_EQ(r.Blobs.size(), 2u);
  // There is no Id element, so the value of BlobId is used.
  EXPECT_EQ(r.Blobs[0].Id, "OLD");
  EXPECT_EQ(r.Blobs[0].BlobData, "abc");
  // No Size was given; 3 is the length of the decoded data.
  EXPECT_EQ(r.Blobs[0].BlobSize, 3);
  EXPECT_EQ(r.Blobs[0].Extension, u".pdf");
  // The MIME type follows from the extension here, and in the second blob the extension follows
  // from the MIME type.
  EXPECT_EQ(r.Blobs[0].MimeType, u"application/pdf");
  EXPECT_EQ(r.Blobs[1].Id.size(), 32u);
  EXPECT_EQ(r.Blobs[1].Extension, u".pdf");
  EXPECT_EQ(r.Blobs[1].BlobSize, 5);
  // An unreadable date or page count gives 0 and does not fail the document.
  EXPECT_EQ(r.Blobs[1].BlobDate, 0);
  EXPECT_EQ(r.Blobs[1].PageCount, 0);
}

TEST_F(DocumentXmlReader, ReferencesAreFoundBesideTheFileThenInTheTempFolder) {
  const std::string blob = "<Blob><Extension>.tif</Extension><Reference>4711</Reference></Blob>";
  // The capitals show that the extension is matched without regard to case.
  const std::string xml_path = work_ + "doc.XML";
  ASSERT_TRUE(vx::test::write_file(xml_path, document("", blob)));
  ASSERT_TRUE(vx::test::write_file(blob_temp_ + "4711.tif", "temp"));

  TDocumentQueueRecord r;
  std::string source = xml_path;
  // At first only the temp folder has the file, so the link points there. The last flag also loads
  // the content, and the size is that of the file.
  ASSERT_TRUE(tools_->LoadDocumentXML(r, source, false, true, true)) << u8(tools_->Message);
  EXPECT_EQ(u8(r.Blobs[0].BlobLink), blob_temp_ + "4711.tif");
  EXPECT_EQ(r.Blobs[0].BlobData, "temp");
  EXPECT_EQ(r.Blobs[0].BlobSize, 4);

  // Now both folders have a file of that name, and the one beside the document must win.
  ASSERT_TRUE(vx::test::write_file(work_ + "4711.tif", "beside"));
  source = xml_path;
  ASSERT_TRUE(tools_->LoadDocumentXML(r, source, false, true, false));
  EXPECT_EQ(u8(r.Blobs[0].BlobLink), work_ + "4711.tif");
  EXPECT_EQ(u8(r.Blobs[0].OrgLink), work_ + "4711.tif");
  // Without the last flag the data stays empty, but the size is still taken from the file:
  // "beside" has 6 bytes.
  EXPECT_EQ(r.Blobs[0].BlobData, "");
  EXPECT_EQ(r.Blobs[0].BlobSize, 6);

  source = xml_path;
  // With LoadBlobRefs off the reference is kept as text and no file is looked for, although two
  // exist.
  ASSERT_TRUE(tools_->LoadDocumentXML(r, source, false, false, false));
  EXPECT_EQ(r.Blobs[0].BlobLink, u"");
  EXPECT_EQ(r.Blobs[0].BlobRefId, "4711");

  // With both files gone the same document fails to load, and the message names the id and the
  // file that was looked for.
  std::filesystem::remove(work_ + "4711.tif");
  std::filesystem::remove(blob_temp_ + "4711.tif");
  source = xml_path;
  EXPECT_FALSE(tools_->LoadDocumentXML(r, source, false, true, false));
  EXPECT_EQ(u8(tools_->Message),
            "error loading document xml (error parsing xml blob data (referenced blob with id 4711 not found "
            "(4711.tif)))");
}

// The file form for names the ANSI code page cannot write: the file is
// read under its own name, its references beside it; a missing file fails.
TEST_F(DocumentXmlReader, AFileNamedOutsideTheCodePageIsReadWithItsReferences) {
  const std::string blob = "<Blob><Extension>.tif</Extension><Reference>4711</Reference></Blob>";
  // Cyrillic and Chinese letters in one name, so that no single ANSI code page can hold it.
  const std::string xml_path = work_ + "Счёт-中.xml";
  ASSERT_TRUE(vx::test::write_file(xml_path, document("<Field Name=\"n\">v</Field>", blob)));
  ASSERT_TRUE(vx::test::write_file(work_ + "4711.tif", "beside"));
  TDocumentQueueRecord r;
  ASSERT_TRUE(tools_->LoadDocumentXMLFile(r, vx::utf8_to_utf16(xml_path), false, true, false)) << u8(tools_->Message);
  EXPECT_EQ(r.Id, TIdType("A"));
  EXPECT_EQ(r.MetaData.size(), 1u);
  EXPECT_EQ(u8(r.Blobs[0].OrgLink), work_ + "4711.tif");
  EXPECT_FALSE(tools_->LoadDocumentXMLFile(r, vx::utf8_to_utf16(work_ + "missing.xml"), false, true, false));
  EXPECT_EQ(u8(tools_->Message).rfind("error loading document xml (", 0), 0u) << u8(tools_->Message);
}

// A document given as text has no folder of its own: its references are
// looked for in the temp folder only, never in the process's current folder
// (an uploaded document could otherwise take any file there into the queue).
TEST_F(DocumentXmlReader, ReferencesOfATextAreNeverTakenFromTheCurrentFolder) {
  const std::string blob = "<Blob><Extension>.tif</Extension><Reference>4711</Reference></Blob>";
  ASSERT_TRUE(vx::test::write_file(work_ + "4711.tif", "current folder"));
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The current folder now holds a matching file, so a lookup there would succeed and show itself.
  // The outcomes are kept in variables and checked after the old folder is set back, so a failed
  // check on them cannot leave later tests in work_.
  std::filesystem::current_path(work_);
  TDocumentQueueRecord r;
  std::string text = document("", blob);
  const bool from_text = tools_->LoadDocumentXMLFromText(r, text, false, true, false);
  const std::u16string text_message = tools_->Message;
  // The failed load emptied the text, so it is filled again before each further call.
  text = document("", blob);
  const bool either_form = tools_->LoadDocumentXML(r, text, false, true, false);
  // The same text now loads, which shows that the failures before were due to the folder and not
  // to the document.
  ASSERT_TRUE(vx::test::write_file(blob_temp_ + "4711.tif", "temp"));
  text = document("", blob);
  const bool from_temp = tools_->LoadDocumentXMLFromText(r, text, false, true, true);
  std::filesystem::current_path(cwd);

  EXPECT_FALSE(from_text);
  EXPECT_EQ(u8(text_message),
            "error loading document xml (error parsing xml blob data (referenced blob with id 4711 not found "
            "(4711.tif)))");
  EXPECT_FALSE(either_form);
  ASSERT_TRUE(from_temp) << u8(tools_->Message);
  EXPECT_EQ(u8(r.Blobs[0].BlobLink), blob_temp_ + "4711.tif");
  EXPECT_EQ(r.Blobs[0].BlobData, "temp");
}

TEST_F(DocumentXmlReader, ReferencesMustBePlainFileNames) {
  std::filesystem::create_directories(work_ + "docs");
  // The files made here match the names in the cases, so each load fails because of the name or
  // the kind of file and not because nothing is there.
  ASSERT_TRUE(vx::test::write_file(work_ + "4711.tif", "outside"));
  ASSERT_TRUE(vx::test::write_file(work_ + "docs/4711.", "no extension"));
  ASSERT_TRUE(vx::test::write_file(work_ + "docs/4711.abcdefghijklmnopq", "long extension"));
  ASSERT_TRUE(vx::test::write_file(work_ + "docs/" + std::string(201, 'a') + ".tif", "long name"));
  std::filesystem::create_directories(work_ + "docs/4711");
  ASSERT_TRUE(vx::test::write_file(work_ + "docs/4711/x", "x"));
  ASSERT_TRUE(vx::test::write_file(work_ + "docs/..tif", "hidden"));
  ASSERT_TRUE(vx::test::write_file(work_ + "docs/...tif", "hidden"));
  ASSERT_TRUE(vx::test::write_file(work_ + "secret.tif", "secret"));
  // The link has a plain name and lies in the right folder, but it leads to a file outside; it
  // must be refused like a missing one.
  std::filesystem::create_symlink(work_ + "secret.tif", work_ + "docs/4711.tif");
  struct Case {
    std::string reference;
    std::string extension;
    std::string name;
  } cases[] = {
      // A blob without extension and MIME type gets ".", which names no file.
      {"../4711", ".tif", "../4711.tif"},
      {"4711", "/x", "4711/x"},
      {"4711", ".tif", "4711.tif"},  // a link
      {".", ".tif", "..tif"},
      {"..", ".tif", "...tif"},
      {"4711", "", "4711."},
      {"4711", ".abcdefghijklmnopq", "4711.abcdefghijklmnopq"},
      {std::string(201, 'a'), ".tif", std::string(201, 'a') + ".tif"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, with the extension and the reference put in as they are; the
    // message must show them joined as the file name.
    ASSERT_TRUE(vx::test::write_file(work_ + "docs/doc.xml",
                                     document("", "<Blob><Extension>" + c.extension + "</Extension><Reference>" +
                                                      c.reference + "</Reference></Blob>")));
    TDocumentQueueRecord r;
    std::string source = work_ + "docs/doc.xml";
    EXPECT_FALSE(tools_->LoadDocumentXML(r, source, false, true, true)) << c.reference << c.extension;
    EXPECT_EQ(u8(tools_->Message), "error loading document xml (error parsing xml blob data (referenced blob with id " +
                                       c.reference + " not found (" + c.name + ")))");
  }
}

TEST_F(DocumentXmlReader, OnlyAnAbsoluteXmlPathIsOpenedAndTheTextFormNever) {
  std::string plain = document("<Field Name=\"n\">from file</Field>");
  ASSERT_TRUE(vx::test::write_file(work_ + "a.xml", plain));
  TDocumentQueueRecord r;
  std::string source = work_ + "a.xml";
  ASSERT_TRUE(tools_->LoadDocumentXML(r, source, false, false, false)) << u8(tools_->Message);
  EXPECT_EQ(r.MetaData[0].Value, u"from file");

  // A bare name is text even where it names a file; the text form never
  // opens one.
  const std::filesystem::path cwd = std::filesystem::current_path();
  // From here "a.xml" does name an existing file, so a load that tried to open bare names would
  // succeed.
  std::filesystem::current_path(work_);
  std::string bare = "a.xml";
  EXPECT_FALSE(tools_->LoadDocumentXML(r, bare, false, false, false));
  std::filesystem::current_path(cwd);
  std::string absolute = work_ + "a.xml";
  // The same kind of path that LoadDocumentXML opened above is parsed as XML by the text form and
  // fails.
  EXPECT_FALSE(tools_->LoadDocumentXMLFromText(r, absolute, false, false, false));
  EXPECT_EQ(u8(tools_->Message).rfind("error loading document xml (", 0), 0u);
  // The content is the same good XML; the extension alone keeps the file from being opened.
  std::string json = work_ + "a.json";
  ASSERT_TRUE(vx::test::write_file(json, plain));
  EXPECT_FALSE(tools_->LoadDocumentXML(r, json, false, false, false));
}

TEST_F(DocumentXmlReader, ConvertToInplaceBlobs) {
  ASSERT_TRUE(vx::test::write_file(work_ + "b.tif", "bytes"));
  TDocumentQueueRecord r;
  r.Blobs.resize(2);
  // Data together with a link to a file that does not exist: the call can succeed only if it
  // leaves blobs with data alone.
  r.Blobs[0].BlobData = "kept";
  r.Blobs[0].BlobLink = w(work_ + "missing");
  r.Blobs[1].BlobLink = w(work_ + "b.tif");
  r.Blobs[1].BlobRefId = "4711";
  EXPECT_TRUE(tools_->ConvertToInplaceBlobs(r));
  EXPECT_EQ(r.Blobs[0].BlobData, "kept");
  EXPECT_EQ(r.Blobs[1].BlobData, "bytes");
  // Once the bytes are in the record, the link and the reference are gone, so the blob has one
  // source.
  EXPECT_EQ(r.Blobs[1].BlobLink, u"");
  EXPECT_EQ(r.Blobs[1].BlobRefId, "");

  // The first two blobs have data by now and are passed over, so the error comes from this one.
  r.Blobs.push_back(TvxBlob());
  r.Blobs[2].BlobLink = w(work_ + "gone.tif");
  // This method reports a missing file by throwing, not by false and Message. ADD_FAILURE catches
  // the case that it returns normally.
  try {
    tools_->ConvertToInplaceBlobs(r);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "blob reference " + work_ + "gone.tif not found");
  }
}

}  // namespace
