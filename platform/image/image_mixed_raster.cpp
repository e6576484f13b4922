// Mixed raster content (see image_mixed_raster.h).
#include "platform/image/image_mixed_raster.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/image/codec_internal.h"
#include "platform/image/image_binarize.h"
#include "platform/image/image_process_internal.h"
#include "platform/image/library_messages.h"

namespace vx::image {

namespace {

// Each pixel of the image ends in one of three places: a foreground cell, a background cell, or
// neither when it borders the mask. split_mixed_raster builds the mask from the luminance, then
// makes a single pass over the rows that adds colours and counts into two MixedRasterLayer grids.
// The order after that matters: normalise turns sums into means, fill_empty_cells relies on those
// means to colour the cells without pixels, and layer_image rounds the result into an Image. The
// caller's layers are replaced only once all three images exist.
constexpr float kMaskFactor = 0.35f;

// A layer being made: per cell the sum of the colours that fall into it
// and their count, then the mean colour.
struct MixedRasterLayer {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 3;
  // Channels lie side by side per cell. The numbers are sums until normalise runs and means
  // afterwards, while a weight of 0 marks a cell that still has no colour.
  std::vector<float> values;   // width * height * channels
  std::vector<float> weights;  // width * height

  MixedRasterLayer(int32_t w, int32_t h, int32_t c)
      : width(w),
        height(h),
        channels(c),
        values(static_cast<size_t>(w) * h * c, 0),
        weights(static_cast<size_t>(w) * h, 0) {}
  size_t cell(int32_t x, int32_t y) const { return static_cast<size_t>(y) * width + x; }
  // Sums to means.
  void normalise() {
    // Cells without weight are skipped, which avoids a division by zero. The weights stay as they
    // are because fill_empty_cells needs them, so a second call would divide the means again.
    for (size_t i = 0; i < weights.size(); ++i)
      if (weights[i] > 0)
        for (int32_t c = 0; c < channels; ++c) values[i * channels + c] /= weights[i];
  }
};

// Gives every cell without weight a colour from its surroundings: a level
// of half the size averages the cells by weight, is filled the same way,
// and each empty cell takes the colour of the cell above it. Without any
// weight at all the layer takes `fallback`.
void fill_empty_cells(MixedRasterLayer& layer, float fallback) {
  if (std::all_of(layer.weights.begin(), layer.weights.end(), [](float w) { return w > 0; })) return;
  // Sizes halve rounding up, so 5 x 3 goes to 3 x 2, 2 x 1 and 1 x 1, where the recursion ends. A
  // single cell with weight has already returned above, so reaching this point means no cell had a
  // colour.
  if (layer.width == 1 && layer.height == 1) {
    std::fill(layer.values.begin(), layer.values.end(), fallback);
    layer.weights[0] = 1;
    return;
  }
  // Rounding up keeps x / 2 inside the coarse level for odd sizes: width 5 gives 3 cells, and x =
  // 4 lands in cell 2.
  MixedRasterLayer coarse((layer.width + 1) / 2, (layer.height + 1) / 2, layer.channels);
  for (int32_t y = 0; y < layer.height; ++y)
    for (int32_t x = 0; x < layer.width; ++x) {
      const size_t from = layer.cell(x, y), to = coarse.cell(x / 2, y / 2);
      const float w = layer.weights[from];
      if (w <= 0) continue;
      coarse.weights[to] += w;
      // Multiplying by the weight turns a mean back into a sum, so cells count by their pixels:
      // mean 200 of 9 pixels and mean 100 of 1 pixel give 1900 / 10 = 190.
      for (int32_t c = 0; c < layer.channels; ++c)
        coarse.values[to * layer.channels + c] += layer.values[from * layer.channels + c] * w;
    }
  coarse.normalise();
  fill_empty_cells(coarse, fallback);
  for (int32_t y = 0; y < layer.height; ++y)
    for (int32_t x = 0; x < layer.width; ++x) {
      const size_t at = layer.cell(x, y);
      // Cells with pixels of their own keep their measured mean; only the gaps take the coarser
      // colour.
      if (layer.weights[at] > 0) continue;
      const size_t above = coarse.cell(x / 2, y / 2);
      for (int32_t c = 0; c < layer.channels; ++c)
        layer.values[at * layer.channels + c] = coarse.values[above * layer.channels + c];
      layer.weights[at] = 1;
    }
}

// The layer as an image at the resolution its cell size gives.
GdPictureStatus layer_image(const MixedRasterLayer& layer, const Image& source, std::unique_ptr<Image>& image) {
  PageState page;
  const bool grey = layer.channels == 1;
  GdPictureStatus status = codec::new_pix_unset(static_cast<uint32_t>(layer.width), static_cast<uint32_t>(layer.height),
                                                grey ? 8 : 32, false, page.pix);
  if (status != kStatusOk) return status;
  std::vector<uint8_t> row(static_cast<size_t>(layer.width));
  for (int32_t y = 0; y < layer.height; ++y) {
    uint32_t* line = codec::pix_line(page.pix.get(), static_cast<uint32_t>(y));
    for (int32_t x = 0; x < layer.width; ++x) {
      const float* v = &layer.values[layer.cell(x, y) * layer.channels];
      // lround returns long, so the bounds are long too, as std::clamp takes one type for all its
      // arguments.
      auto byte = [](float f) { return static_cast<uint32_t>(std::clamp(std::lround(f), 0L, 255L)); };
      if (grey)
        row[x] = static_cast<uint8_t>(byte(v[0]));
      else
        line[x] = codec::rgba_word(byte(v[0]), byte(v[1]), byte(v[2]), 255);
    }
    // Leptonica orders pixels within 32-bit words, so the grey bytes are gathered in row and
    // packed in one step, whereas colour pixels are whole words and go straight into the line.
    if (grey) codec::put_packed_row(line, row.data(), row.size());
  }
  page.format = grey ? kFormat8bppIndexed : kFormat24bppRgb;
  // Scaling by the cell count keeps the physical size: 300 pixels at 300 dpi in 100 cells give 100
  // dpi.
  page.xres = source.xres() * layer.width / source.width();
  page.yres = source.yres() * layer.height / source.height();
  image = std::make_unique<Image>(std::move(page));
  return kStatusOk;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads bit 5 of byte 1.
bool mask_bit_set(const std::vector<uint8_t>& bits, uint32_t x) { return (bits[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

GdPictureStatus split_mixed_raster(const Image& image, MixedRasterLayers& layers) {
  // Cleared before the first check, so an error return never leaves layers of an earlier call
  // behind.
  layers = MixedRasterLayers();
  if (image.bit_depth() == 1) return kStatusUnsupportedPixelFormat;
  install_library_message_handlers();
  LibraryMessageScope scope;
  const PageState& page = image.page();
  PixPtr grey, mask;
  GdPictureStatus status = process::luminance(page, grey);
  if (status != kStatusOk) return status;
  status = process::sauvola(grey.get(), kMaskFactor, kSauvolaHalfWindow, mask);
  if (status != kStatusOk) return status;
  grey.reset();
  // The background leaves out the mask and the pixel around it, where
  // the glyphs' soft edges would darken it.
  PixPtr around(pixDilateBrick(nullptr, mask.get(), 3, 3));
  if (!around) return kStatusOutOfMemory;

  const uint32_t width = static_cast<uint32_t>(image.width()), height = static_cast<uint32_t>(image.height());
  const codec::RowKind kind =
      codec::natural_row_kind(page) == codec::RowKind::grey ? codec::RowKind::grey : codec::RowKind::rgb;
  const int32_t channels = kind == codec::RowKind::grey ? 1 : 3;
  // Rounds up so that a partial block at the right or bottom edge gets its own cell: 301 pixels in
  // blocks of 3 give 101 cells.
  auto cells = [](uint32_t pixels, int32_t block) { return static_cast<int32_t>((pixels + block - 1) / block); };
  MixedRasterLayer background(cells(width, kBackgroundBlock), cells(height, kBackgroundBlock), channels);
  MixedRasterLayer foreground(cells(width, kForegroundBlock), cells(height, kForegroundBlock), channels);
  const codec::RowReader reader(page, kind, true);
  std::vector<uint8_t> row(codec::row_bytes(kind, width)), masked((width + 7) / 8), near((width + 7) / 8);
  for (uint32_t y = 0; y < height; ++y) {
    reader.read(y, row.data());
    codec::get_packed_row(codec::pix_line(mask.get(), y), masked.data(), masked.size());
    codec::get_packed_row(codec::pix_line(around.get(), y), near.data(), near.size());
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* colour = &row[static_cast<size_t>(x) * channels];
      MixedRasterLayer* target = nullptr;
      int32_t block = 0;
      // The dilated mask contains the mask itself, so the mask has to be tested first or text
      // pixels would be taken for their own border and dropped.
      if (mask_bit_set(masked, x)) {
        target = &foreground;
        block = kForegroundBlock;
      } else if (!mask_bit_set(near, x)) {
        target = &background;
        block = kBackgroundBlock;
      } else {
        continue;
      }
      // Pixel (10, 7) falls into foreground cell (1, 1) or background cell (3, 2).
      const size_t at = target->cell(static_cast<int32_t>(x) / block, static_cast<int32_t>(y) / block);
      target->weights[at] += 1;
      for (int32_t c = 0; c < channels; ++c) target->values[at * channels + c] += colour[c];
    }
  }
  around.reset();
  background.normalise();
  foreground.normalise();
  // The fallbacks matter only when a layer received no pixel at all: white paper if everything is
  // masked or bordering, black ink if nothing is masked.
  fill_empty_cells(background, 255);
  fill_empty_cells(foreground, 0);

  PageState mask_page;
  mask_page.pix = std::move(mask);
  mask_page.format = kFormat1bppIndexed;
  mask_page.xres = image.xres();
  mask_page.yres = image.yres();
  MixedRasterLayers made;
  made.mask = std::make_unique<Image>(std::move(mask_page));
  status = layer_image(background, image, made.background);
  if (status != kStatusOk) return status;
  status = layer_image(foreground, image, made.foreground);
  if (status != kStatusOk) return status;
  layers = std::move(made);
  return kStatusOk;
}

}  // namespace vx::image
