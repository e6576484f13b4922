// The embedded-file class methods of TvxXMPPartWriterPDF_GDP on PDFs with
// chosen attachments: name tests, the extractors' wildcards, the extraction
// of all attachments into a folder (names from outside kept inside it,
// each attachment with its own bytes), encrypted and missing PDFs, caps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/vx_files.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/vx_xmp.h"
#include "platform/classes/classes_errors.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using Writer = TvxXMPPartWriterPDF_GDP;

vx::test::PdfAttachment attachment(const std::string& name, const std::string& bytes,
                                   const std::string& description = "", const std::string& key = "") {
  vx::test::PdfAttachment file;
  file.key = key;
  file.name = vx::utf8_to_utf16(name);
  file.description = vx::utf8_to_utf16(description);
  file.bytes = bytes;
  return file;
}

class EmbeddedFilesTest : public ::testing::Test {
 protected:
  std::u16string pdf(const std::vector<vx::test::PdfAttachment>& files, const std::string& name = "in.pdf",
                     const std::string& user_password = "", const std::string& owner_password = "") {
    vx::test::AttachmentPdfSpec spec;
    spec.files = files;
    spec.user_password = user_password;
    spec.owner_password = owner_password;
    const std::string path = dir_ / name;
    vx::test::write_bytes_file(path, vx::test::attachment_pdf_bytes(spec));
    return u16(path);
  }
  static std::u16string u16(const std::string& s) { return vx::utf8_to_utf16(s); }
  std::string out_folder() {
    const std::string folder = dir_ / "out";
    std::filesystem::create_directories(folder);
    return folder + "/";
  }
  vx::test::TempDir dir_;
};

TEST_F(EmbeddedFilesTest, APdfWithoutAttachmentsGivesFalseEverywhere) {
  const std::u16string path = pdf({});
  const std::u16string target = u16(dir_ / "target.xml");
  EXPECT_FALSE(Writer::ContainsFileName(path, u"ZUGFeRD-invoice.xml"));
  TMemoryStream stream;
  EXPECT_FALSE(Writer::DrevaEmbededFilesByType(path, u"*", stream));
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_FALSE(Writer::DrevaEmbededFileByNameWithWriter(path, u"*", target));
  ASSERT_TRUE(std::filesystem::exists(dir_ / "target.xml"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "target.xml"), 0u);
  EXPECT_FALSE(Writer::DrevaEmbededFileByName(path, u"*", u16(dir_ / "other.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.xml"));
  TvxEINVOICEAttachmentList list;
  EXPECT_FALSE(Writer::DrevaAllEmbededFiles(path, u16(out_folder()), list));
  EXPECT_TRUE(list.empty());
}

TEST_F(EmbeddedFilesTest, ContainsFileNameComparesTrimmedWithoutCaseAndTakesWildcardsLiterally) {
  const std::u16string blanks = pdf({attachment(" ZUGFeRD-Invoice.xml ", "<a/>")}, "blanks.pdf");
  const std::u16string plain = pdf({attachment("ZUGFeRD-invoice.xml", "<a/>")}, "plain.pdf");
  const std::u16string star = pdf({attachment("*.xml", "<a/>")}, "star.pdf");
  EXPECT_TRUE(Writer::ContainsFileName(blanks, u"ZUGFeRD-invoice.xml"));
  EXPECT_TRUE(Writer::ContainsFileName(plain, u" ZUGFeRD-invoice.xml "));
  EXPECT_FALSE(Writer::ContainsFileName(plain, u"*.xml"));
  EXPECT_FALSE(Writer::ContainsFileName(plain, u"ZUGFeRD_invoice.xml"));
  EXPECT_TRUE(Writer::ContainsFileName(star, u"*.XML"));
  EXPECT_FALSE(Writer::ContainsFileName(u16(dir_ / "missing.pdf"), u"ZUGFeRD-invoice.xml"));
}

TEST_F(EmbeddedFilesTest, ByTypeWritesTheFirstMatchAndByNameTheLast) {
  const std::u16string path = pdf(
      {attachment("notes.txt", "text"), attachment("first.xml", "<first/>"), attachment("second.xml", "<second/>")});
  TMemoryStream stream;
  stream.Write("head:", 5);
  ASSERT_TRUE(Writer::DrevaEmbededFilesByType(path, u"*.xml", stream));
  EXPECT_EQ(std::string(stream.Memory().begin(), stream.Memory().end()), "head:<first/>");
  const std::u16string target = u16(dir_ / "target.xml");
  ASSERT_TRUE(Writer::DrevaEmbededFileByNameWithWriter(path, u"*.XML", target));
  EXPECT_EQ(vx::test::read_file(dir_ / "target.xml"), "<first/>");
  ASSERT_TRUE(Writer::DrevaEmbededFileByName(path, u"*.xml", target));
  EXPECT_EQ(vx::test::read_file(dir_ / "target.xml"), "<second/>");
  ASSERT_TRUE(Writer::DrevaEmbededFileByName(path, u" NOTES.TXT ", target));
  EXPECT_EQ(vx::test::read_file(dir_ / "target.xml"), "text");
}

TEST_F(EmbeddedFilesTest, TheWriterEmptiesAnExistingFileKeepsItsModeAndRefusesALink) {
  const std::u16string path = pdf({attachment("factur-x.xml", "<invoice/>")});
  const std::string target = dir_ / "made.xml";
  vx::test::write_bytes_file(target, "old content that is longer");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(Writer::DrevaEmbededFileByNameWithWriter(path, u"factur-x.xml", u16(target)));
  EXPECT_EQ(vx::test::read_file(target), "<invoice/>");
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A symbolic link at the target is not followed.
  const std::string victim = dir_ / "victim.txt";
  vx::test::write_bytes_file(victim, "keep");
  ASSERT_EQ(symlink(victim.c_str(), (dir_ / "link.xml").c_str()), 0);
  EXPECT_THROW(Writer::DrevaEmbededFileByNameWithWriter(path, u"factur-x.xml", u16(dir_ / "link.xml")), EFCreateError);
  EXPECT_EQ(vx::test::read_file(victim), "keep");
  // A missing PDF still leaves the empty target (its callers delete it).
  EXPECT_FALSE(Writer::DrevaEmbededFileByNameWithWriter(u16(dir_ / "missing.pdf"), u"*", u16(dir_ / "empty.xml")));
  EXPECT_EQ(vx::test::read_file(dir_ / "empty.xml"), "");
}

TEST_F(EmbeddedFilesTest, AllFilesButTheInvoiceGoIntoTheFolderWithFreeNames) {
  const std::string folder = out_folder();
  vx::test::write_bytes_file(folder + "a.pdf", "already there");
  const std::u16string path = pdf({
      attachment("a.pdf", "%PDF first", "first a", "a1"),
      attachment("factur-x.xml", "<invoice/>", "the invoice"),
      attachment(" ZUGFeRD-invoice.XML", "<old/>"),
      attachment("a.pdf", "%PDF second", "second a", "a2"),
      attachment("../x.txt", "up", "climbs"),
      attachment("/etc/y.txt", "root", "absolute"),
  });
  TvxEINVOICEAttachmentList list;
  list.push_back(std::make_unique<TvxEINVOICEAttachment>());  // the caller's own record stays first
  ASSERT_TRUE(Writer::DrevaAllEmbededFiles(path, u16(folder), list));
  ASSERT_EQ(list.size(), 5u);
  struct Expected {
    const char* original;
    const char* file;
    const char* description;
    const char* bytes;
  };
  const Expected expected[] = {{"a.pdf", "a-2.pdf", "first a", "%PDF first"},
                               {"a.pdf", "a-3.pdf", "second a", "%PDF second"},
                               {"../x.txt", "x.txt", "climbs", "up"},
                               {"/etc/y.txt", "y.txt", "absolute", "root"}};
  const std::string real_folder = std::filesystem::canonical(folder).string() + "/";
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TvxEINVOICEAttachment& record = *list[i + 1];
    const Expected& e = expected[i];
    EXPECT_EQ(record.OriginalFileName, u16(e.original));
    EXPECT_EQ(record.FilePath, u16(real_folder + e.file));
    EXPECT_EQ(record.ReaderCreatedPath, record.FilePath);
    EXPECT_EQ(record.Description, u16(e.description));
    EXPECT_EQ(record.TypeCode, u"916");
    EXPECT_EQ(record.MimeType, TvxFiles::GetMIMEType(record.FilePath, u"text/plain"));
    EXPECT_EQ(vx::test::read_file(real_folder + e.file), e.bytes) << e.file;
  }
  EXPECT_EQ(vx::test::read_file(folder + "a.pdf"), "already there");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.txt"));
}

TEST_F(EmbeddedFilesTest, EachAttachmentGetsItsOwnBytes) {
  // Extracted by their own index: "_" in a name is no wildcard, and a
  // second file of the same name is not the first one again.
  const std::u16string path =
      pdf({attachment("axb.pdf", "bytes of axb", "", "k1"), attachment("a_b.pdf", "bytes of a_b", "", "k2"),
           attachment("same.txt", "one", "", "k3"), attachment("same.txt", "two", "", "k4")});
  const std::string folder = out_folder();
  TvxEINVOICEAttachmentList list;
  ASSERT_TRUE(Writer::DrevaAllEmbededFiles(path, u16(folder), list));
  ASSERT_EQ(list.size(), 4u);
  const char* bytes[] = {"bytes of axb", "bytes of a_b", "one", "two"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(vx::test::read_file(vx::utf16_to_utf8(list[i]->FilePath)), bytes[i]) << i;
}

TEST_F(EmbeddedFilesTest, OnlyTheInvoiceGivesFalseAndAnEmptyList) {
  const std::u16string path = pdf({attachment("factur-x.xml", "<invoice/>")});
  TvxEINVOICEAttachmentList list;
  EXPECT_FALSE(Writer::DrevaAllEmbededFiles(path, u16(out_folder()), list));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
}

TEST_F(EmbeddedFilesTest, AnEncryptedPdfWithAnEmptyUserPasswordOpens) {
  const std::u16string path =
      pdf({attachment("notes.txt", "secret notes", "notes")}, "locked.pdf", "", "owner-password");
  EXPECT_TRUE(Writer::ContainsFileName(path, u"notes.txt"));
  TvxEINVOICEAttachmentList list;
  ASSERT_TRUE(Writer::DrevaAllEmbededFiles(path, u16(out_folder()), list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(vx::test::read_file(vx::utf16_to_utf8(list[0]->FilePath)), "secret notes");
  // An unknown user password does not open it.
  const std::u16string closed = pdf({attachment("notes.txt", "x")}, "closed.pdf", "user", "owner");
  EXPECT_FALSE(Writer::ContainsFileName(closed, u"notes.txt"));
}

TEST_F(EmbeddedFilesTest, AMissingPdfGivesFalseWithoutException) {
  const std::u16string missing = u16(dir_ / "missing.pdf");
  TMemoryStream stream;
  EXPECT_FALSE(Writer::ContainsFileName(missing, u"a"));
  EXPECT_FALSE(Writer::DrevaEmbededFilesByType(missing, u"*", stream));
  EXPECT_FALSE(Writer::DrevaEmbededFileByName(missing, u"*", u16(dir_ / "t")));
  TvxEINVOICEAttachmentList list;
  EXPECT_FALSE(Writer::DrevaAllEmbededFiles(missing, u16(out_folder()), list));
}

TEST_F(EmbeddedFilesTest, TheStreamCapBoundsAnExtractionAndTheDeclaredSizeIsIgnored) {
  vx::test::ProcessSettingsSaver saver;
  vx::test::PdfAttachment small = attachment("small.txt", "0123456789");
  small.declared_size = 999999;  // the stream's own length counts
  const std::u16string path = pdf({attachment("big.bin", std::string(4096, 'x')), small});
  vx::pdf::PdfLimits limits;
  limits.max_stream_bytes = 1024;
  vx::pdf::pdf_limits_setting().set(limits);
  TvxEINVOICEAttachmentList list;
  ASSERT_TRUE(Writer::DrevaAllEmbededFiles(path, u16(out_folder()), list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->OriginalFileName, u"small.txt");
  EXPECT_EQ(vx::test::read_file(vx::utf16_to_utf8(list[0]->FilePath)), "0123456789");
  // The refused file left nothing under its name.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out/big.bin"));
}

TEST_F(EmbeddedFilesTest, AMissingTargetFolderRaisesTheCreationError) {
  const std::u16string path = pdf({attachment("notes.txt", "x")});
  TvxEINVOICEAttachmentList list;
  EXPECT_THROW(Writer::DrevaAllEmbededFiles(path, u16(dir_ / "no/such/"), list), EFCreateError);
  EXPECT_TRUE(list.empty());
}

// A name too long for the folder fails the call after files before it were
// written: they are removed and their records dropped, so no file stays
// behind that no attachment names; the caller's own records stay.
TEST_F(EmbeddedFilesTest, AFailedWriteTakesTheFilesOfTheCallWithIt) {
  const std::u16string path =
      pdf({attachment("note.txt", "x", "", "k1"), attachment(std::string(300, 'L'), "y", "", "k2")});
  TvxEINVOICEAttachmentList list;
  list.push_back(std::make_unique<TvxEINVOICEAttachment>());
  EXPECT_THROW(Writer::DrevaAllEmbededFiles(path, u16(out_folder()), list), EFCreateError);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
}

}  // namespace
