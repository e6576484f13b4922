// The SDK's OCR object on tesseract: the text of a generated page, result
// ids until they are released, where the data comes from and the statuses
// when it does not, the orientation with and without tesseract's
// orientation data, the pixel cap, and engines on several threads.
// Pages are small (150-200 dpi, a few inches) to keep the engine's work short.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/testing/text_page_fixtures_test_util.h"
#include "platform/image/image_limits.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_ocr.h"
#include "platform/ocr/ocr_engine.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::image::ImageRegistry;
using vx::imaging_sdk::GdPictureOCR;

// File names are appended to this directly, so the final slash is needed. The tests expect
// eng.traineddata in this folder, and the orientation test osd.traineddata too.
const std::string kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata/";

// A text page held in the registry for the test.
struct OcrPage {
  // The image moves out of the page into the registry, and the destructor releases it. The tests
  // declare the OcrPage before the GdPictureOCR that uses it, so the OCR object is destroyed
  // first, while the image is still registered.
  explicit OcrPage(const vx::test::TextPageSpec& spec) {
    vx::test::TextPage page = vx::test::make_text_page(spec);
    ImageRegistry::instance().add(std::shared_ptr<vx::image::Image>(std::move(page.image)), id);
  }
  ~OcrPage() { ImageRegistry::instance().release(id); }
  int32_t id = 0;
};

// The share of the page's words that a text holds.
double found_share(const std::u16string& text) {
  // Sets count each word once, however often the page repeats it, and extra words in the text do
  // not lower the share. With 18 of 20 different words found the result is 0.9, the least the
  // tests accept.
  std::set<std::string> expected;
  for (const std::string& line : vx::test::text_page_lines())
    for (const std::string& word : vx::test::words_of(line)) expected.insert(word);
  const std::set<std::string> found = vx::test::words_of(text);
  size_t hits = 0;
  for (const std::string& word : expected) hits += found.count(word);
  // The page's lines must give at least one word, or this divides by zero.
  return static_cast<double>(hits) / static_cast<double>(expected.size());
}

vx::test::TextPageSpec ocr_page_spec(int32_t turned = 0) {
  vx::test::TextPageSpec spec;
  spec.dpi = 200;
  spec.turned = turned;
  return spec;
}

TEST(OcrObject, ReadsTheWordsOfAPageAndKeepsEachResultUntilReleased) {
  OcrPage page(ocr_page_spec());
  GdPictureOCR ocr;
  // This folder does not exist, so the run below also shows that the engine then takes its data
  // from elsewhere.
  ocr.SetResourceFolder(u"/nonexistent/ocr/tesseract/");
  EXPECT_EQ(ocr.RunOCR(), 0);
  EXPECT_EQ(ocr.GetStat(), 8u);  // no image yet
  ASSERT_EQ(ocr.SetImage(page.id), 0u);
  const int32_t first = ocr.RunOCR();
  ASSERT_NE(first, 0) << ocr.GetStat();
  const int32_t second = ocr.RunOCR();
  ASSERT_NE(second, 0);
  // A second run must not replace the first result: both ids stay valid, and both texts are read
  // below.
  EXPECT_NE(first, second);
  const std::u16string text = ocr.GetOCRResultText(first);
  EXPECT_GE(found_share(text), 0.9) << vx::utf16_to_utf8(text);
  EXPECT_EQ(ocr.GetOCRResultText(second), text);
  EXPECT_EQ(ocr.ReleaseOCRResults(), 0u);
  EXPECT_TRUE(ocr.GetOCRResultText(first).empty());
  // This is the status of the GetOCRResultText call just above: a released id is reported as an
  // invalid parameter, not only by an empty text.
  EXPECT_EQ(ocr.GetStat(), 2u);
  EXPECT_EQ(ocr.SetImage(0), 2u);
}

TEST(OcrObject, DataComesFromTheResourceFolderWhenItHoldsItElseFromTheSystemFolder) {
  vx::test::TempDir dir;
  // A resource folder with the English data, one with damaged data, one
  // without any.
  const std::string own = dir / "own/", damaged = dir / "damaged/", empty = dir / "empty/";
  for (const std::string& folder : {own, damaged, empty}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // A link is enough to make the folder hold the language and saves copying the data.
  ASSERT_EQ(::symlink((kSystemTessdata + "eng.traineddata").c_str(), (own + "eng.traineddata").c_str()), 0);
  ASSERT_TRUE(vx::test::write_file(damaged + "eng.traineddata", "not tesseract data"));
  struct Case {
    const char* name;
    std::string resource_folder;
    std::string system_folder;
    std::string languages;
    uint32_t status;
  };
  // Each case gives one pair of folders. Damaged data in the resource folder gives 800 although
  // the system folder has good data, so a file's presence decides and there is no second try. 801
  // means that a language has no file in either folder, and one such language fails the whole run:
  // deu+eng is refused although eng is there.
  const Case cases[] = {
      {"own data", own, empty, "eng", 0},
      {"system data", empty, kSystemTessdata, "eng", 0},
      {"own data preferred", damaged, kSystemTessdata, "eng", 800},
      {"language without data", own, kSystemTessdata, "xyz", 801},
      {"one of two languages without data", own, empty, "deu+eng", 801},
      {"no data anywhere", empty, empty, "eng", 801},
  };
  vx::test::TextPageSpec spec;
  spec.lines = {"Invoice"};
  spec.width_inches = 2;
  spec.height_inches = 1;
  OcrPage page(spec);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings last for one case and are put back when the iteration ends, after the OCR
    // object declared below them is gone.
    vx::ProcessSetting<vx::ocr::OcrSettings>::Scoped settings(vx::ocr::ocr_settings_setting(),
                                                              {c.languages, c.system_folder});
    GdPictureOCR ocr;
    ocr.SetResourceFolder(vx::utf8_to_utf16(c.resource_folder));
    ASSERT_EQ(ocr.SetImage(page.id), 0u);
    const int32_t result = ocr.RunOCR();
    // The status is read before GetOCRResultText, which sets a status of its own.
    EXPECT_EQ(ocr.GetStat(), c.status);
    if (c.status == 0) {
      EXPECT_EQ(vx::test::words_of(ocr.GetOCRResultText(result)), std::set<std::string>{"invoice"});
    } else {
      EXPECT_EQ(result, 0);
    }
  }
}

TEST(OcrObject, OrientationIsTheClockwiseTurnAlsoWithoutOrientationData) {
  // With osd.traineddata tesseract tells; without it leptonica does.
  vx::test::TempDir dir;
  const std::string english_only = dir / "eng/";
  ASSERT_EQ(::mkdir(english_only.c_str(), 0700), 0);
  ASSERT_EQ(::symlink((kSystemTessdata + "eng.traineddata").c_str(), (english_only + "eng.traineddata").c_str()), 0);
  for (const bool osd : {true, false}) {
    // Only the system folder changes between the two rounds; english_only holds no
    // osd.traineddata.
    vx::ProcessSetting<vx::ocr::OcrSettings>::Scoped settings(vx::ocr::ocr_settings_setting(),
                                                              {"eng", osd ? kSystemTessdata : english_only});
    // The half turn is left to the thread test below.
    for (int32_t turned : {0, 90, 270}) {
      SCOPED_TRACE(std::string(osd ? "tesseract" : "leptonica") + " " + std::to_string(turned));
      OcrPage page(ocr_page_spec(turned));
      GdPictureOCR ocr;
      ASSERT_EQ(ocr.SetImage(page.id), 0u);
      // 90 and 270 tell the page's turn from the turn that would set it upright: a page turned by
      // 90 must give 90, while the correction would be 270.
      EXPECT_EQ(ocr.GetOrientation(), turned);
      EXPECT_EQ(ocr.GetStat(), 0u);
    }
  }
  // A blank page cannot be told: 0.
  vx::test::TextPageSpec blank;
  blank.lines = {" "};
  OcrPage page(blank);
  GdPictureOCR ocr;
  ASSERT_EQ(ocr.SetImage(page.id), 0u);
  EXPECT_EQ(ocr.GetOrientation(), 0);
  // The status is OK, so the 0 above is an answer and not a failed call.
  EXPECT_EQ(ocr.GetStat(), 0u);
}

TEST(OcrObject, AnImageAboveThePixelCapNeverReachesTheEngine) {
  OcrPage page(ocr_page_spec());
  vx::image::ImageLimits limits;
  // Far below any text page: at 200 dpi one square inch already has 40,000 pixels.
  limits.max_pixels = 1000;
  // The cap is set after the page was made and registered, so SetImage is the first call to meet
  // it.
  vx::ProcessSetting<vx::image::ImageLimits>::Scoped capped(vx::image::image_limits_setting(), limits);
  GdPictureOCR ocr;
  EXPECT_EQ(ocr.SetImage(page.id), 65u);
  EXPECT_EQ(ocr.RunOCR(), 0);
  // The refused image was not kept: RunOCR answers as it does when no image was ever set.
  EXPECT_EQ(ocr.GetStat(), 8u);
}

TEST(OcrObject, ThreadsReadAtOnceEachWithItsOwnEngine) {
  // Both vectors have their full size before the threads start, and each thread writes only its
  // own element, so no lock is needed.
  std::vector<std::u16string> texts(2);
  // Starts at -1, so a thread that stored nothing cannot pass for an upright page, which gives 0.
  std::vector<int32_t> orientations(2, -1);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < texts.size(); ++t)
    threads.emplace_back([&, t] {
      OcrPage page(ocr_page_spec(t == 0 ? 0 : 180));
      GdPictureOCR ocr;
      ocr.SetImage(page.id);
      orientations[t] = ocr.GetOrientation();
      // Only the upright page is read as text; the other thread's work is the orientation alone.
      if (t == 0) texts[t] = ocr.GetOCRResultText(ocr.RunOCR());
    });
  // The results may be read only after both joins, and the threads use local variables of this
  // test by reference.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(orientations[0], 0);
  EXPECT_EQ(orientations[1], 180);
  EXPECT_GE(found_share(texts[0]), 0.9) << vx::utf16_to_utf8(texts[0]);
}

}  // namespace
