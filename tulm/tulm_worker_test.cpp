// The page-image worker on both engines with driven rounds: nothing while
// page images are off, the page-count pass of every tenth round, the
// rendered files and counts of PDFs, missing and damaged files,
// GenerateAlternativeBlob's shortcuts and the stop while waiting or
// rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/tiff_fixtures_test_util.h"
#include "platform/db/statement_counter.h"
#include "platform/rtl/exception.h"
#include "testing/basic_test_util.h"
#include "tulm/tulm_manager_test_util.h"
#include "tulm/tulm_web_images.h"

namespace vx::test {
namespace {

class PageImageWorker : public TulmManagerTest {
 protected:
  void SetUp() override {
    TulmManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    active_queue(u"/QUARNEL/Invoices", u"QINV");
  }
  void page_images_on() {
    set_values(kTulmBasics, {{u"WebImageGenerate", Variant(true)}, {u"WebImageDPI", Variant(int32_t{40})}});
  }
  // A manager whose round 0 is over.
  std::unique_ptr<TvxTULMManager> started_manager() {
    std::unique_ptr<TvxTULMManager> m = manager();
    ticks_->drive(0);
    return m;
  }
  // Runs `rounds` more rounds.
  void rounds(uint32_t count) { ticks_->drive(count * 10); }
  // Statements of the worker's rounds that name the blob table.
  size_t blob_table_statements(uint32_t count) {
    StatementCounter::start_capture();
    rounds(count);
    const std::vector<CapturedStatement> statements = StatementCounter::stop_capture();
    return static_cast<size_t>(std::count_if(statements.begin(), statements.end(), [](const CapturedStatement& s) {
      return s.sql.find("vx_tulm_blobs") != std::string::npos;
    }));
  }
  int64_t uncounted() { return count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE PAGECOUNT = -1 OR PAGECOUNT IS NULL"); }
  std::string page_count(const std::string& id) {
    return u8(rows("SELECT PAGECOUNT FROM vx_tulm_blobs WHERE ID = '" + id + "'").text(0, "PAGECOUNT"));
  }
  std::string page_image(const std::string& id, int page) {
    return blob_root() + "cache/" + id.substr(0, 2) + "/" + id + "_0000" + std::to_string(page) + ".jpg";
  }
  // Stores file blobs through CreateBlobRecord (ids given).
  void store(TvxTULMManager& m, const std::vector<std::pair<std::string, std::string>>& id_and_bytes,
             const std::u16string& extension) {
    TvxBlobs blobs;
    for (const auto& [id, bytes] : id_and_bytes) {
      blobs.push_back(data_blob(bytes, extension, u""));
      blobs.back().BlobRefId = id;
      blobs.back().SortId = 1;
    }
    m.CreateBlobRecord(blobs, u"QINV", u"Peter", TIdType(), vxTM_Copy, vxQS_Idle, false, u"");
  }
};

TEST_P(PageImageWorker, WithPageImagesOffNothingHappens) {
  std::unique_ptr<TvxTULMManager> m = started_manager();
  insert_blob_row("U1", "QINV", 1);
  run("UPDATE vx_tulm_blobs SET PAGECOUNT = -1");
  store(*m, {{"W1", "text"}}, u".txt");
  EXPECT_EQ(m->BlobWorkListSize(), 0u);
  EXPECT_EQ(blob_table_statements(20), 0u);
  EXPECT_EQ(uncounted(), 2);
  int32_t pages = 7;
  EXPECT_FALSE(m->GenerateAlternativeBlob(TIdType("W1"), pages, u"", true));
  EXPECT_EQ(pages, 0);
}

// Rounds 0, 10 and 20 take up at most 1000 uncounted blobs; the others
// touch nothing while the work list is empty. Blobs without a file count 0.
TEST_P(PageImageWorker, EveryTenthRoundCountsAtMostAThousandBlobs) {
  page_images_on();
  run("INSERT INTO vx_tulm_blobs (ID, QUEUEID, EXTENSION, BLOBLINK, PAGECOUNT) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
      "ALL SELECT i + 1 FROM n WHERE i < 1001) SELECT 'N' || CAST(i AS VARCHAR(8)), 'QINV', '.pdf', '', CASE WHEN i % "
      "2 = 0 THEN -1 ELSE NULL END FROM n");
  std::unique_ptr<TvxTULMManager> m = started_manager();
  EXPECT_EQ(uncounted(), 1);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE PAGECOUNT = 0"), 1000);
  EXPECT_EQ(blob_table_statements(9), 0u);
  rounds(1);
  EXPECT_EQ(uncounted(), 0);
  EXPECT_EQ(blob_table_statements(9), 0u);
  EXPECT_EQ(blob_table_statements(1), 1u);  // round 20 selects and finds nothing
}

// A three-page PDF gives three page images and PAGECOUNT 3, a two-page
// TIFF two; a blob whose file is missing and a damaged PDF get 0 and are
// not taken up again.
TEST_P(PageImageWorker, WorkListBlobsAreRenderedAndCounted) {
  page_images_on();
  std::unique_ptr<TvxTULMManager> m = started_manager();
  const std::string three = simple_pdf_bytes({{0, 0, 0, 0, 0, "one"}, {0, 0, 0, 0, 0, "two"}, {0, 0, 0, 0, 0, "three"}});
  std::string damaged;
  for (const DamagedPdf& pdf : damaged_pdf_table(three, three))
    if (pdf.name.find("random") != std::string::npos) damaged = pdf.bytes;
  ASSERT_FALSE(damaged.empty());
  store(*m, {{"P3", three}, {"GONE", three}, {"BAD", damaged}}, u".pdf");
  const std::string tiff_path = folder_ / "two.tif";
  write_test_tiff(tiff_path, tiff_of_pages(2, TestImageSpec{}, 5));
  store(*m, {{"T2", file_bytes(utf8_to_utf16(tiff_path))}}, u".tif");
  std::filesystem::remove(blob_root() + "QINV/GONE.pdf");
  rounds(2);  // round 2 takes the work list
  EXPECT_EQ(m->BlobWorkListSize(), 0u);
  EXPECT_EQ(page_count("P3") + page_count("T2") + page_count("GONE") + page_count("BAD"), "3200");
  for (const auto& [id, pages] : std::vector<std::pair<std::string, int>>{{"P3", 3}, {"T2", 2}}) {
    for (int page = 0; page < pages; ++page) {
      std::string bytes;
      ASSERT_TRUE(read_whole_file(page_image(id, page), bytes)) << id << " " << page;
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
    }
    EXPECT_FALSE(std::filesystem::exists(page_image(id, pages))) << id;
  }
  rounds(8);  // round 10: nothing left to count
  EXPECT_EQ(page_count("GONE") + page_count("BAD"), "00");
}

// Force false with the first page image present: true, 0 pages, no render.
TEST_P(PageImageWorker, AnExistingFirstPageImageIsNotRenderedAgain) {
  page_images_on();
  std::atomic<int> renders{0};
  ProcessSetting<TulmWebImageRenderer>::Scoped counting(
      tulm_web_image_renderer_setting(), [&](const std::u16string&, const std::u16string&, std::vector<std::u16string>&,
                                             int32_t, int32_t) {
        ++renders;
        return true;
      });
  std::unique_ptr<TvxTULMManager> m = started_manager();
  insert_blob_row("R1", "QINV", 1);
  test_file("velmo/data/tulm/cache/R1/R1_00000.jpg", "page");
  int32_t pages = 9;
  EXPECT_TRUE(m->GenerateAlternativeBlob(TIdType("R1"), pages, u"", false));
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(renders.load(), 0);
  EXPECT_EQ(file_bytes(utf8_to_utf16(page_image("R1", 0))), "page");
}

TEST_P(PageImageWorker, DestroyReturnsWhileWaitingAndAfterTheCurrentBlob) {
  page_images_on();
  {
    std::unique_ptr<TvxTULMManager> m = started_manager();
    const auto begin = std::chrono::steady_clock::now();
    m.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  }
  std::atomic<int> started{0};
  ProcessSetting<TulmWebImageRenderer>::Scoped slow(
      tulm_web_image_renderer_setting(),
      [&](const std::u16string&, const std::u16string&, std::vector<std::u16string>& files, int32_t, int32_t) {
        ++started;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        files.push_back(u"page");
        return true;
      });
  // Round 0 of the new manager renders the uncounted blobs.
  insert_blob_row("S1", "QINV", 1);
  insert_blob_row("S2", "QINV", 2);
  run("UPDATE vx_tulm_blobs SET PAGECOUNT = -1");
  std::unique_ptr<TvxTULMManager> m = manager();
  while (started.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  m.reset();
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(count_of("SELECT COUNT(*) FROM vx_tulm_blobs WHERE PAGECOUNT = 1"), 1);
  EXPECT_EQ(uncounted(), 1);
}

}  // namespace

VX_INSTANTIATE_DB_ENGINES(PageImageWorker);

}  // namespace vx::test
