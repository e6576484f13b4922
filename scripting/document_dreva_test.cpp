// TvxDocument.ExecuteDreva through scripts against a fake Dreva service and
// a fake instance on loopback, both taken from the service registry or
// named by the script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/document_library_test_util.h"
#include "tulm/vx_document.h"

namespace {

using vx::test::dreva_answer_xml;
using vx::test::dreva_instance_xml;
using vx::test::FakeService;
using vx::test::FakeServiceAnswer;
using vx::test::FakeServiceRequest;
using vx::test::u8;

// Invoice with 87.5 %: three fields (one written "field"), a table of
// three rows of four cells; a second result that must not be read.
const char kDrevaInvoiceResults[] =
    "<Result Form=\"Invoice\" Accuracy=\"87.5\">"
    "<FIELD Name=\"Lines\" Confidence=\"90\" Zone=\"10,20,30,40\" Page=\"1\"><Value>a\nb</Value></FIELD>"
    "<field Name=\"Mixed\" Page=\"2\"><Value>a&#13;\nb\nc</Value></field>"
    "<Field Name=\"Total\" DataType=\"FLOAT\" Confidence=\"77,5\" Page=\"1\"><Value> 1.234,50 </Value></Field>"
    "<Table>"
    "<Row Confidence=\"95\" Page=\"1\" Zone=\"1,2,3,4\"><Cell Name=\"Pos\" DataType=\"INT\" Confidence=\"80\" "
    "Zone=\"5,6,7,8\">1</Cell><Cell Name=\"Art\">Schraube</Cell><Cell Name=\"Qty\" DataType=\"INT\">10</Cell>"
    "<Cell Name=\"Price\" DataType=\"FLOAT\">0,5</Cell></Row>"
    "<Row Page=\"1\"><Cell>2</Cell><Cell>Mutter</Cell><Cell>20</Cell><Cell>0,25</Cell></Row>"
    "<Row Page=\"2\"><Cell>3</Cell><Cell>Scheibe</Cell><Cell>30</Cell><Cell>0,1</Cell></Row>"
    "</Table></Result>"
    "<Result Form=\"Second\" Accuracy=\"1\"><Field Name=\"Late\" Page=\"1\"><Value>x</Value></Field></Result>";

// Each test sets the canned replies with answer(), runs one script call through call(), and then
// checks three things: the returned text, the requests the two fakes recorded, and the TvxDocument
// that the test owns. SetUp prepares the success case, so a test calls answer() again only when it
// needs other replies. The document is borrowed by the script, which is why its fields and table
// can still be read after the run.
class DocumentDreva : public DocumentLibraryTest {
 protected:
  void SetUp() override {
    DocumentLibraryTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // lines below would go on with a layout or a store that was not fully set up.
    if (HasFatalFailure()) return;
    // The last argument is the code that the tests expect back as AUTHCODE "T" whenever the script
    // names no instance itself.
    vx::test::register_service(*store_, u"Dreva", u"vxdrevasrv", service_.url(), u"T");
    file_ = file("scan.pdf", "%PDF-1.4 the scan");
    answer(200, dreva_instance_xml(instance_.url()), 201, dreva_answer_xml(kDrevaInvoiceResults));
  }
  // The answers of the service's instance request and of the upload.
  void answer(int32_t instance_code, std::string instance_body, int32_t upload_code, std::string upload_body) {
    // Both replies are copied into the handler, so it stays valid after this function and its
    // parameters are gone.
    const FakeServiceAnswer instance{instance_code, instance_body, {}};
    const FakeServiceAnswer upload{upload_code, upload_body, {}};
    // One handler serves both fakes and chooses by path alone. An upload that lands on the service
    // is therefore answered just as at the instance, and the tests tell the two apart only by
    // which fake recorded the request.
    auto handler = [instance, upload](const FakeServiceRequest& request) {
      return request.path == "/vxgetprocessinstance" ? instance : upload;
    };
    service_.answer_with(handler);
    instance_.answer_with(handler);
  }
  // "R|Form|Acc" of the call, or "error: <message>".
  std::string call(TvxDocument& d, const std::string& arguments) {
    // Form and Acc start with the marker values 'f0' and -1, so the result shows whether the call
    // wrote them: a success gives "True|Invoice|87.5", an exception leaves "|f0|-1" at the end.
    // The arguments are pasted in as script source, so text arguments must bring their own quotes.
    const std::string body = "Form := 'f0'; Acc := -1; try R := D.ExecuteDreva(" + arguments +
                             "); except on E: Exception do R := 'error: ' + E.Message; end;"
                             "Result := VarToStr(R) + '|' + Form + '|' + FloatToStr(Acc);";
    return u8(run_on(d, body).to_string());
  }

  // By default service_ gets the instance request and instance_ the upload, because SetUp lets the
  // service's answer name the URL of instance_.
  FakeService service_;
  FakeService instance_;
  std::string file_;
};

TEST_F(DocumentDreva, InstanceFromTheServiceThenTheUpload) {
  TvxDocument d;
  EXPECT_EQ(call(d, "'" + file_ + "', 'P', Form, Acc"), "True|Invoice|87.5");

  const auto asked = service_.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].path, "/vxgetprocessinstance");
  // The vector comparison fixes the order of the parameters as well as their names. For BUILDTIME
  // only the presence is checked, not the value.
  EXPECT_EQ(asked[0].names(), (std::vector<std::u16string>{u"PROJECT", u"AUTHCODE", u"BUILDTIME"}));
  EXPECT_EQ(asked[0].param(u"PROJECT"), "P");
  EXPECT_EQ(asked[0].param(u"AUTHCODE"), "T");
  const auto uploads = instance_.requests();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].method, "PUT");
  EXPECT_EQ(uploads[0].path, "/vxprocessdocument");
  EXPECT_EQ(uploads[0].names(), (std::vector<std::u16string>{u"PROJECT", u"DEBUGMESSAGES", u"DESIGNTIME", u"AUTHCODE",
                                                             u"BLOBNAME", u"BUILDTIME"}));
  EXPECT_EQ(uploads[0].param(u"PROJECT"), "P");
  EXPECT_EQ(uploads[0].param(u"DEBUGMESSAGES"), "false");
  EXPECT_EQ(uploads[0].param(u"DESIGNTIME"), "false");
  EXPECT_EQ(uploads[0].param(u"AUTHCODE"), "T");
  EXPECT_EQ(uploads[0].param(u"BLOBNAME"), "scan.pdf");
  EXPECT_EQ(uploads[0].content_type, "application/pdf");
  EXPECT_EQ(uploads[0].body, "%PDF-1.4 the scan");

  // Fields: line feeds made CR LF unless the value has a pair already; the
  // second result is not read.
  ASSERT_EQ(d.FieldCount(), 3);
  const TvxMetaField& lines = d.Fields()[0];
  // The XML gives one name per field, and it fills both the internal and the external name.
  EXPECT_EQ(u8(lines.IntField) + "/" + u8(lines.ExtField), "Lines/Lines");
  EXPECT_EQ(lines.VarValue, Variant(u"a\r\nb"));
  EXPECT_EQ(lines.Confidence, 90);
  EXPECT_EQ(lines.Page, 1);
  // The zone text is left, top, width, height, while the rectangle also holds the far edges:
  // "10,20,30,40" gives right 10 + 30 = 40 and bottom 20 + 40 = 60.
  EXPECT_EQ(lines.Zone, (TRelRect{10, 20, 40, 60, 30, 40}));
  // The character reference &#13; keeps its carriage return through XML parsing, so the value
  // already holds one CR LF pair. It is then left alone as a whole, and the single line feed
  // before "c" stays single.
  EXPECT_EQ(d.Fields()[1].VarValue, Variant(u"a\r\nb\nc"));
  // For a FLOAT field the blanks around the number are dropped, the dot groups thousands and the
  // comma is the decimal sign, so " 1.234,50 " becomes the number 1234.5 and not a text.
  EXPECT_EQ(d.Fields()[2].VarValue, Variant(1234.5));
  EXPECT_EQ(d.Fields()[2].Confidence, 77.5);

  // The table: three rows, four columns named by the first row.
  const TvxMetaTableData& t = d.Table();
  ASSERT_EQ(t.Header.size(), 4u);
  std::string names;
  for (const auto& h : t.Header) names += u8(h.Name) + ",";
  EXPECT_EQ(names, "Pos,Art,Qty,Price,");
  ASSERT_EQ(t.Rows.size(), 3u);
  EXPECT_EQ(t.Rows[0].Zone, (TRelRect{1, 2, 4, 6, 3, 4}));
  EXPECT_EQ(t.Rows[0].Confidence, 95);
  EXPECT_EQ(t.Rows[2].Page, 2);
  const TvxMetaTableDataColumnField& first = t.Rows[0].Columns[0];
  EXPECT_EQ(first.Value, Variant(int64_t{1}));
  EXPECT_EQ(first.Confidence, 80);
  EXPECT_EQ(first.Zone, (TRelRect{5, 6, 12, 14, 7, 8}));
  // The first cell has no Page attribute and gets 0; it does not take over page 1 from its row.
  EXPECT_EQ(first.Page, 0);
  EXPECT_EQ(t.Rows[2].Columns[1].Value, Variant(u"Scheibe"));
  // Cells of later rows carry neither name nor type and are matched by position. "0,25" in the
  // fourth cell becomes a number because the first row declared that column FLOAT.
  EXPECT_EQ(t.Rows[1].Columns[3].Value, Variant(0.25));

  // A file whose extension has no MIME type goes as text.
  const std::string unknown = file("scan.vxnotype", "bytes");
  TvxDocument other;
  EXPECT_EQ(call(other, "'" + unknown + "', 'P', Form, Acc"), "True|Invoice|87.5");
  EXPECT_EQ(instance_.requests().back().content_type, "text/plain");
  EXPECT_EQ(instance_.requests().back().param(u"BLOBNAME"), "scan.vxnotype");
}

TEST_F(DocumentDreva, NamedInstanceAndInstanceAnswers) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string instance_body;  // the service's answer to the instance request
    size_t instance_requests;
    bool upload_to_service;  // else to the instance
    std::string authcode;
  };
  const std::string instance = u8(instance_.url());
  // In the first two cases the service would name itself as the instance. An upload that followed
  // that answer would reach service_, so finding it at instance_ shows that the URL in the script
  // wins. The registered code "T" is then not sent either: without a sixth argument AUTHCODE is
  // empty.
  const Case cases[] = {
      {"named instance, no code", "'" + file_ + "', 'P', Form, Acc, '" + instance + "'",
       dreva_instance_xml(service_.url()), 0, false, ""},
      {"named instance and code", "'" + file_ + "', 'P', Form, Acc, '" + instance + "', 'C9'",
       dreva_instance_xml(service_.url()), 0, false, "C9"},
      {"code without instance is not used", "'" + file_ + "', 'P', Form, Acc, '', 'C9'",
       dreva_instance_xml(instance_.url()), 1, false, "T"},
      {"answer without InstanceUrl", "'" + file_ + "', 'P', Form, Acc", dreva_instance_xml(u""), 1, true, "T"},
      {"answer that is no config string", "'" + file_ + "', 'P', Form, Acc", "not a config string", 1, true, "T"},
  };
  // The requests of `path` that `fake` received after the first `skip`.
  auto received = [](FakeService& fake, size_t skip, const std::string& path) {
    std::vector<FakeServiceRequest> out;
    const auto all = fake.requests();
    for (size_t i = skip; i < all.size(); ++i)
      if (all[i].path == path) out.push_back(all[i]);
    return out;
  };
  for (const Case& c : cases) {
    answer(200, c.instance_body, 200, dreva_answer_xml(kDrevaInvoiceResults));
    // The fakes keep their requests over the whole loop, so the counts taken here let received()
    // skip what earlier cases sent. They must be read before the call.
    const size_t service_before = service_.requests().size(), instance_before = instance_.requests().size();
    TvxDocument d;
    EXPECT_EQ(call(d, c.arguments), "True|Invoice|87.5") << c.what;
    EXPECT_EQ(received(service_, service_before, "/vxgetprocessinstance").size(), c.instance_requests) << c.what;
    const auto at_service = received(service_, service_before, "/vxprocessdocument");
    const auto at_instance = received(instance_, instance_before, "/vxprocessdocument");
    // These two checks are fatal because the next statement takes element 0 of one of the lists,
    // which must not be empty.
    ASSERT_EQ(at_service.size(), c.upload_to_service ? 1u : 0u) << c.what;
    ASSERT_EQ(at_instance.size(), c.upload_to_service ? 0u : 1u) << c.what;
    const FakeServiceRequest& upload = c.upload_to_service ? at_service[0] : at_instance[0];
    EXPECT_EQ(upload.param(u"AUTHCODE"), c.authcode) << c.what;
    EXPECT_EQ(upload.param(u"PROJECT"), "P") << c.what;
  }
}

TEST_F(DocumentDreva, FailuresReachTheScript) {
  struct Case {
    const char* what;
    int32_t instance_code;
    int32_t upload_code;
    std::string upload_body;
    std::string file;
    std::string expected;  // the text "R|Form|Acc" or its beginning
  };
  const std::string missing = work_ + "missing.pdf";
  // Failures of the instance request reach the script with their own message, while failures of
  // the upload or of reading its answer are wrapped in "dreva processing exception (...)". The
  // last two cases are no errors: the call returns False and writes back an empty form and
  // accuracy 0, hence "False||0" instead of "|f0|-1".
  const Case cases[] = {
      {"instance answered 204", 204, 201, dreva_answer_xml(kDrevaInvoiceResults), file_,
       "error: http result exception (vxgetprocessinstance)|f0|-1"},
      {"instance answered 500", 500, 201, dreva_answer_xml(kDrevaInvoiceResults), file_,
       "error: HTTP response code 500"},
      {"upload answered 202", 200, 202, dreva_answer_xml(kDrevaInvoiceResults), file_,
       "error: dreva processing exception (http result exception (vxprocessdocument))|f0|-1"},
      {"upload answered 404", 200, 404, "", file_, "error: dreva processing exception (HTTP response code 404"},
      {"missing file", 200, 201, dreva_answer_xml(kDrevaInvoiceResults), missing,
       "error: dreva processing exception (Cannot open file"},
      {"no XML", 200, 201, "this is not xml", file_, "error: dreva processing exception ("},
      {"accuracy no number", 200, 201, dreva_answer_xml("<R Form=\"F\" Accuracy=\"high\"/>"), file_,
       "error: dreva processing exception (float string conversion exception for value \"high\")|f0|-1"},
      {"no result", 200, 201, dreva_answer_xml(""), file_, "False||0"},
      {"no Results element", 200, 201, "<vxDreva/>", file_, "False||0"},
  };
  for (const Case& c : cases) {
    answer(c.instance_code, dreva_instance_xml(instance_.url()), c.upload_code, c.upload_body);
    TvxDocument d;
    // With one field present beforehand, the count of 1 below shows that the call neither added
    // fields nor cleared the document.
    d.SetField(u"Kept", u"Kept", Variant(u"k"));
    const std::string text = call(d, "'" + c.file + "', 'P', Form, Acc");
    // Only the beginning is compared, since some expected texts stop before the part of the
    // message that varies. substr cuts at the end of a shorter text, so a short result fails the
    // comparison without throwing.
    EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.what << ": " << text;
    EXPECT_EQ(d.FieldCount(), 1) << c.what;
    EXPECT_TRUE(d.Table().Rows.empty()) << c.what;
  }
}

// Fields enter the document one by one while the answer is read. The second field lacks its Page
// and raises, but the first one is already stored and is not taken back, whereas Form and Acc keep
// their old values.
TEST_F(DocumentDreva, FieldsBeforeAFailureStay) {
  answer(200, dreva_instance_xml(instance_.url()), 200,
         dreva_answer_xml("<R Form=\"F\" Accuracy=\"1\"><Field Name=\"First\" Page=\"1\"><Value>one</Value></Field>"
                             "<Field Name=\"NoPage\"><Value>two</Value></Field></R>"));
  TvxDocument d;
  EXPECT_EQ(call(d, "'" + file_ + "', 'P', Form, Acc"),
            "error: dreva processing exception (Could not convert variant of type (Null) into type (Integer))|f0|-1");
  ASSERT_EQ(d.FieldCount(), 1);
  EXPECT_EQ(u8(d.Fields()[0].IntField), "First");
}

TEST_F(DocumentDreva, TwoArgumentsRunAndWriteNothingBack) {
  TvxDocument d;
  // Form is set but not passed, so it must still be 'f0' afterwards. The field count of 3 below
  // shows that the results are read into the document all the same.
  EXPECT_EQ(
      u8(run_on(d, "Form := 'f0'; R := D.ExecuteDreva('" + file_ + "', 'P'); Result := TF(R) + Form;").to_string()),
      "Truef0");
  EXPECT_EQ(d.FieldCount(), 3);
  // Too many arguments are refused before the call.
  EXPECT_NE(error_on(d, "R := D.ExecuteDreva('" + file_ + "', 'P', F, A, '', '', 7);"), "(no error)");
  // Six arguments are declared and four of them are optional, so a call with one argument is below
  // the minimum of two.
  EXPECT_NE(error_on(d, "R := D.ExecuteDreva('" + file_ + "');"), "(no error)");
}

}  // namespace
