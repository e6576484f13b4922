/*
 * Checks the text a TvxMultipartFormData produces, byte by byte where possible. Since the boundary
 * is new for each form, boundary_of reads it from ContentType and the expected bodies are built
 * around it. The file test also passes a body through TvxNet::ParseMultiPartData, so writer and
 * reader are held to the same format.
 */
#include "config/multipart_form_data.h"

#include <gtest/gtest.h>

#include <string>

#include "config/vx_net.h"
#include "platform/datetime/date_time.h"
#include "testing/basic_test_util.h"

namespace {

std::string boundary_of(const TvxMultipartFormData& form) {
  std::u16string type = form.ContentType();
  std::u16string prefix = u"multipart/form-data; boundary=";
  EXPECT_EQ(type.substr(0, prefix.size()), prefix);
  std::u16string b = type.substr(prefix.size());
  // Copying character by character is enough, as a boundary holds only hyphens and hexadecimal
  // digits.
  return std::string(b.begin(), b.end());
}

TEST(TvxMultipartFormData, EmptyFormAndBoundary) {
  TvxMultipartFormData form;
  std::string boundary = boundary_of(form);
  // 23 hyphens and 32 digits make 55.
  ASSERT_EQ(boundary.size(), 55u) << boundary;
  EXPECT_EQ(boundary.substr(0, 23), std::string(23, '-'));
  EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF", 23), std::string::npos) << boundary;
  EXPECT_EQ(form.ContentText(), "--" + boundary + "--");
  form.SetContentText("ignored");
  EXPECT_EQ(form.ContentText(), "--" + boundary + "--");
  form.Clear();
  EXPECT_NE(boundary_of(form), boundary);
}

TEST(TvxMultipartFormData, ValuePartsInOrderOfAdding) {
  TvxMultipartFormData form;
  form.Add(u"Id", Variant(u"42"));
  // "id" beside "Id" shows that names differ by case. The accented letter must leave as the single
  // byte E9 and not as two UTF-8 bytes.
  auto typed = form.Add(u"id", Variant(u"x\u00e9"));
  // Add returns the part the form holds, so a change made afterwards still reaches the body. A
  // content type without a file name keeps the part "form-data".
  typed->SetContentType(u"text/plain");
  form.Add(u"when", Variant::FromDate(EncodeDate(2024, 2, 29)));
  std::string b = boundary_of(form);
  EXPECT_EQ(form.ContentText(),
            "--" + b +
                "\r\nContent-Disposition: form-data; name=\"Id\"\r\n\r\n42\r\n"
                "--" +
                b +
                "\r\nContent-Disposition: form-data; name=\"id\"\r\nContent-Type: text/plain\r\n\r\nx\xe9\r\n"
                "--" +
                b +
                "\r\nContent-Disposition: form-data; name=\"when\"\r\n\r\n2024-02-29\r\n"
                "--" +
                b + "--");
  EXPECT_EQ(form.Count(), 3);
}

TEST(TvxMultipartFormData, SecondPartOfSameNameIsRefused) {
  TvxMultipartFormData form;
  form.Add(u"Id", Variant(u"first"));
  EXPECT_THROW(form.Add(u"Id", Variant(u"second")), EListError);
  EXPECT_EQ(form.Count(), 1);
  EXPECT_EQ(form.Items(u"Id")->Value(), "first");
  // Removing goes by the same name and leaves the form empty.
  form.Remove(u"Id");
  EXPECT_EQ(form.Count(), 0);
}

TEST(TvxMultipartFormData, FilePartsAreAttachmentsThatReadBack) {
  vx::test::TempDir dir;
  ASSERT_TRUE(vx::test::write_file(dir / "rt7_form_upload.xml", "<doc/>"));
  const std::u16string path16 = vx::utf8_to_utf16(dir / "rt7_form_upload.xml");

  TvxMultipartFormData form;
  auto part = form.AddFile(u"upload", path16);
  EXPECT_EQ(part->FileName(), u"rt7_form_upload.xml");
  EXPECT_EQ(part->AsString(),
            "Content-Disposition: attachment; name=\"upload\"; filename=\"rt7_form_upload.xml\"\r\n"
            "Content-Type: text/xml\r\n\r\n<doc/>\r\n");
  part->SetAsString("ignored");
  EXPECT_EQ(part->Value(), "<doc/>");

  // What the form writes, the multipart reader reads back.
  std::string body = form.ContentText() + "\r\n";
  TMultiParts parts;
  ASSERT_TRUE(TvxNet::ParseMultiPartData(body, parts, false));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Name, "upload");
  EXPECT_EQ(parts[0].FileName, u"rt7_form_upload.xml");
  EXPECT_EQ(parts[0].Data, "<doc/>");

  TvxMultipartFormDataPart encoded;
  encoded.LoadFromFile(path16, u"b", vx::multipart::vxEM_Base64);
  // The six bytes of "<doc/>" fill eight Base64 characters exactly, so there is no padding.
  EXPECT_EQ(encoded.Value(), "PGRvYy8+");
  EXPECT_EQ(encoded.Name(), u"b");
  TvxMultipartFormDataPart percent;
  EXPECT_THROW(percent.LoadFromFile(path16, u"p", vx::multipart::vxEM_Percent), Exception);
}

}  // namespace
