// TvxImaging::BinarizeImage on a colour page of dark text over a shaded
// light background: every mode keeps the text, the adaptive ones also keep
// the background white; a mode outside the five and a failed conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/text_page_fixtures_test_util.h"
#include "imaging/vx_imaging.h"
#include "platform/image/image_registry.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"

namespace {

using vx::image::ImageRegistry;
using vx::test::Ink;

vx::test::TextPageSpec shaded_page_spec() {
  vx::test::TextPageSpec spec;
  spec.shaded = true;
  return spec;
}

// The shaded page in the registry, released at the end of the test.
struct ShadedPage {
  // The registry takes over the image, which leaves page.image empty afterwards; the size and the
  // ink map stay in page for the comparison.
  ShadedPage() {
    page = vx::test::make_text_page(shaded_page_spec());
    ImageRegistry::instance().add(std::shared_ptr<vx::image::Image>(std::move(page.image)), id);
  }
  // Runs also when a failed ASSERT leaves the test early, so the registry entry does not outlive
  // the test.
  ~ShadedPage() { ImageRegistry::instance().release(id); }
  vx::test::TextPage page;
  int32_t id = 0;
};

TEST(BinarizeImage, EveryModeKeepsTheTextAndTheAdaptiveOnesTheBackground) {
  struct Case {
    TvxBinarizationMode mode;
    const char* name;
    bool keeps_background;
  };
  const Case cases[] = {{vxBM_Default, "default", false},
                        {vxBM_Fast, "fast", false},
                        {vxBM_Bradley, "Bradley", true},
                        {vxBM_Sauvola, "Sauvola", true},
                        {vxBM_Otsu, "adaptive Otsu", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh page for each mode, because the conversion replaces the pixels and the next mode
    // would otherwise start from a 1-bit image.
    ShadedPage shaded;
    vx::imaging_sdk::GdPictureImaging imaging;
    ASSERT_TRUE(TvxImaging::BinarizeImage(imaging, shaded.id, c.mode));
    // The untouched page reports 137224 instead, as the test below checks, so this shows that the
    // conversion took place.
    EXPECT_EQ(imaging.GetPixelFormat(shaded.id), 196865);
    EXPECT_EQ(imaging.GetHorizontalResolution(shaded.id), 150);
    EXPECT_EQ(imaging.GetVerticalResolution(shaded.id), 150);
    // Looked up again by id after the conversion; the result has one entry per pixel, row by row,
    // in the same order as the ink map.
    const std::vector<uint8_t> black_pixels = vx::test::black_pixels(*ImageRegistry::instance().find(shaded.id));
    ASSERT_EQ(black_pixels.size(), shaded.page.ink.size());
    int64_t text = 0, text_black = 0, background = 0, background_black = 0;
    for (int32_t y = 0; y < shaded.page.height; ++y)
      for (int32_t x = 0; x < shaded.page.width; ++x) {
        const bool black = black_pixels[static_cast<size_t>(y) * shaded.page.width + x];
        // The ink map says what was drawn at each pixel. A pixel that is neither text nor
        // background counts in neither sum.
        if (shaded.page.at(x, y) == Ink::text) {
          ++text;
          text_black += black;
        } else if (shaded.page.at(x, y) == Ink::background) {
          ++background;
          background_black += black;
        }
      }
    // At least 95 percent, in whole numbers: of 1000 text pixels 950 must be black.
    EXPECT_GE(text_black * 100, text * 95) << text_black << " of " << text << " text pixels black";
    // The default and fast modes are held to the text alone; on the shaded page their background
    // is not checked.
    if (c.keeps_background) {
      // Strictly under 1 percent: of 1000 background pixels 9 may be black, 10 fail. A page
      // without background pixels fails too, since 0 is not less than 0.
      EXPECT_LT(background_black * 100, background)
          << background_black << " of " << background << " background pixels black";
    }
  }
}

TEST(BinarizeImage, AModeOutsideTheFiveAndAFailedConversionRaise) {
  ShadedPage shaded;
  vx::imaging_sdk::GdPictureImaging imaging;
  try {
    // The cast gets a value past the compiler that matches no case of the switch.
    TvxImaging::BinarizeImage(imaging, shaded.id, static_cast<TvxBinarizationMode>(5));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"invalid binarization mode");
  }
  EXPECT_EQ(imaging.GetPixelFormat(shaded.id), 137224);
  const auto image = ImageRegistry::instance().find(shaded.id);
  // A second page made from the same spec serves as the reference, since the first one's image was
  // handed to the registry. The difference must be exactly 0, so the rejected mode changed no
  // pixel.
  EXPECT_EQ(vx::test::mean_difference(*image, *vx::test::make_text_page(shaded_page_spec()).image), 0);
  // An unknown image: the status text of the conversion.
  try {
    // Here the mode is valid and the SDK is reached; its failure comes back as a status, which
    // BinarizeImage turns into the exception.
    TvxImaging::BinarizeImage(imaging, 0, vxBM_Sauvola);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), TvxImaging::GetGdPictureErrorMessage(2));
  }
}

}  // namespace
