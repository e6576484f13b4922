// Hot folders of the work queues: which queues are scanned, the count line,
// imported files deleted with their blob files moved into the queue folder,
// failed files left in place (a blob reference leaving the XML's folder
// among them), and the path of a cached Dreva result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "queue/vx_queue_tools.h"
#include "tulm/tulm_manager_test_util.h"

namespace vx::test {
namespace {

class HotFolders : public TulmManagerTest {
 protected:
  std::string hot(const std::string& name) const { return folder_ / ("hot/" + name); }
  // A document XML in the folder whose one blob is the file blob_name +
  // ".pdf" (a name relative to the XML's folder).
  void drop_document(const std::string& folder, const std::string& xml_name, const std::string& blob_name) {
    TvxQueueTools tools;
    TDocumentQueueRecord record = document({{u"Number", utf8_to_utf16(xml_name)}});
    TvxBlob reference;
    reference.BlobRefId = blob_name;
    reference.Extension = u".pdf";
    reference.BlobName = u"page";
    record.Blobs = {reference};
    std::filesystem::create_directories(hot(folder));
    std::u16string path = utf8_to_utf16(hot(folder + "/" + xml_name));
    ASSERT_TRUE(tools.SaveDocumentXML(path, false, record, true)) << u8(tools.Message);
  }
  static size_t lines_with(TvxConsoleTools& tools, const std::u16string& text) {
    size_t count = 0;
    for (const std::u16string& line : tools.IntLogLines()) count += line.find(text) != std::u16string::npos;
    return count;
  }
};

TEST_P(HotFolders, ImportsEveryFileThatBecomesADocument) {
  active_queue(u"/QUARNEL/Hot", u"QHOT", {{u"HotFolderPath", Variant(utf8_to_utf16(hot("main/*.xml")))}});
  active_queue(u"/QUARNEL/Single", u"QONE", {{u"HotFolderPath", Variant(utf8_to_utf16(hot("one/*.xml")))}});
  active_queue(u"/QUARNEL/Escape", u"QESC", {{u"HotFolderPath", Variant(utf8_to_utf16(hot("esc/*.xml")))}});
  active_queue(u"/QUARNEL/Blank", u"QBLANK");
  queue_node(u"/QUARNEL/Cold", {{u"Id", Variant(u"QCOLD")},
                                {u"Active", Variant(false)},
                                {u"HotFolderPath", Variant(utf8_to_utf16(hot("cold/*.xml")))}});
  drop_document("main", "a.xml", "a1");
  test_file("hot/main/a1.pdf", "%PDF a");
  test_file("hot/main/b.xml", "<vxDocument");
  drop_document("main", "c.xml", "c1");
  test_file("hot/main/c1.pdf", "%PDF c");
  drop_document("one", "d.xml", "d1");
  test_file("hot/one/d1.pdf", "%PDF d");
  // A reference that leaves the XML's folder is not imported, and the
  // file it names stays where it is.
  drop_document("esc", "x.xml", "../outside");
  test_file("hot/outside.pdf", "%PDF outside");
  drop_document("esc", "y.xml", "y1");
  test_file("hot/esc/y1.pdf", "%PDF y");
  drop_document("cold", "e.xml", "e1");
  test_file("hot/cold/e1.pdf", "%PDF e");

  std::unique_ptr<TvxConsoleTools> tools = log_target();
  std::unique_ptr<TvxTULMManager> m = manager();
  m->ConsoleTools = tools.get();
  m->ImportHotFolders();

  EXPECT_EQ(logged(*tools, u"importing 3 files to queue /QUARNEL/Hot"), 1u);
  EXPECT_EQ(logged(*tools, u"importing 1 file to queue /QUARNEL/Single"), 1u);
  EXPECT_EQ(logged(*tools, u"importing 2 files to queue /QUARNEL/Escape"), 1u);
  EXPECT_EQ(lines_with(*tools, u"to queue /QUARNEL/Cold"), 0u);
  EXPECT_EQ(lines_with(*tools, u"to queue /QUARNEL/Blank"), 0u);
  EXPECT_EQ(lines_with(*tools, u"import exception ("), 2u);
  EXPECT_EQ(lines_with(*tools, u"successfully imported with docid "), 4u);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(hot("")))
    if (entry.is_regular_file()) left.push_back(std::filesystem::relative(entry.path(), hot("")).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cold/e.xml", "cold/e1.pdf", "esc/x.xml", "main/b.xml", "outside.pdf"}));
  EXPECT_EQ(file_bytes(utf8_to_utf16(hot("outside.pdf"))), "%PDF outside");

  // The imported documents, their blob files in the queue folder.
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks WHERE QUEUEID = 'QHOT'"), 2);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks WHERE QUEUEID = 'QESC'"), 1);
  const ResultSet blobs = rows("SELECT ID FROM vx_tulm_blobs WHERE QUEUEID = 'QHOT' ORDER BY BLOBSIZE");
  ASSERT_EQ(blobs.row_count(), 2u);
  std::vector<std::string> contents;
  for (size_t row = 0; row < blobs.row_count(); ++row)
    contents.push_back(file_bytes(utf8_to_utf16(blob_root() + "QHOT/" + u8(blobs.text(row, "ID")) + ".pdf")));
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"%PDF a", "%PDF c"}));
  EXPECT_EQ(u8(tack_row(TIdType(rows("SELECT ID FROM vx_tulm_tacks WHERE QUEUEID = 'QONE'").text(0, "ID")))
                   .text(0, "USERNAME")),
            "VELMO TULM DAEMON");

  // The next pass tries the failed file again.
  m->ImportHotFolders();
  EXPECT_EQ(logged(*tools, u"importing 1 file to queue /QUARNEL/Hot"), 1u);
}

// Names the 8-bit code page cannot write are imported like any other, and
// the log line names the file as before.
TEST_P(HotFolders, ImportsFilesWhoseNamesAreNotAnsi) {
  active_queue(u"/QUARNEL/Hot", u"QHOT", {{u"HotFolderPath", Variant(utf8_to_utf16(hot("main/*.xml")))}});
  drop_document("main", "\u0444\u0430\u0439\u043b.xml", "f1");
  test_file("hot/main/f1.pdf", "%PDF f");
  drop_document("main", "\u53d1\u7968.xml", "g1");
  test_file("hot/main/g1.pdf", "%PDF g");

  std::unique_ptr<TvxConsoleTools> tools = log_target();
  std::unique_ptr<TvxTULMManager> m = manager();
  m->ConsoleTools = tools.get();
  m->ImportHotFolders();

  EXPECT_EQ(lines_with(*tools, u"import exception ("), 0u);
  EXPECT_EQ(lines_with(*tools, u"successfully imported with docid "), 2u);
  EXPECT_EQ(lines_with(*tools, u"importing " + utf8_to_utf16(hot("main/"))), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(hot("main")));
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_tacks WHERE QUEUEID = 'QHOT' AND USERNAME = 'VELMO TULM DAEMON'"),
            2);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE QUEUEID = 'QHOT'"), 2);
}

TEST_P(HotFolders, DrevaCachePathOfADocument) {
  std::unique_ptr<TvxTULMManager> m = manager();
  const std::u16string cache = TvxTULMManagerSeam::ocr_cache_path(*m);
  EXPECT_EQ(m->GetDrevaXMLCachePath(u"A"), cache + u"A/A.xml");
  EXPECT_EQ(m->GetDrevaXMLCachePath(u"AB12"), cache + u"AB/AB12.xml");
}

VX_INSTANTIATE_DB_ENGINES(HotFolders);

}  // namespace
}  // namespace vx::test
