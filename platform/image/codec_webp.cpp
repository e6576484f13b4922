// WebP through libwebp: still images only (an animation gives 22), the
// size checked after the header read; the writer takes a quality and a
// method, and a quality of 100 or more writes lossless WebP (with the
// colour values under transparent pixels kept). WebP has no resolution:
// reads give 96 dpi.
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "platform/image/codec_internal.h"

namespace vx::image::codec {

namespace {

int write_to_string(const uint8_t* data, size_t size, const WebPPicture* picture) {
  static_cast<std::string*>(picture->custom_ptr)->append(reinterpret_cast<const char*>(data), size);
  return 1;
}

}  // namespace

GdPictureStatus read_webp(std::string_view bytes, PageState& page) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  const VP8StatusCode code = WebPGetFeatures(data, bytes.size(), &features);
  if (code == VP8_STATUS_UNSUPPORTED_FEATURE || (code == VP8_STATUS_OK && features.has_animation))
    return kStatusUnsupportedImageFormat;
  if (code != VP8_STATUS_OK) return kStatusGenericError;
  PixPtr pix;
  const bool alpha = features.has_alpha != 0;
  GdPictureStatus status = new_pix(features.width, features.height, 32, alpha, pix);
  if (status != kStatusOk) return status;
  const uint32_t height = pix_height(pix.get());
  // Leptonica's words lie in memory as A B G R on a little-endian machine,
  // which is WebP's "ARGB" read backwards: decode as BGRA and turn each word.
  uint8_t* out = reinterpret_cast<uint8_t*>(pix_line(pix.get(), 0));
  const size_t stride = height > 1 ? reinterpret_cast<uint8_t*>(pix_line(pix.get(), 1)) - out : 4u * features.width;
  if (!WebPDecodeRGBAInto(data, bytes.size(), out, stride * height, static_cast<int>(stride)))
    return kStatusGenericError;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* line = pix_line(pix.get(), y);
    for (int x = 0; x < features.width; ++x) line[x] = __builtin_bswap32(line[x]);
  }
  page.pix = std::move(pix);
  page.format = alpha ? kFormat32bppArgb : kFormat24bppRgb;
  page.xres = page.yres = kDefaultResolution;
  return kStatusOk;
}

GdPictureStatus write_webp(const PageState& page, float quality, int32_t method, std::string& out) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return kStatusGenericError;
  const bool lossless = quality >= 100;
  config.quality = quality < 0 ? 0 : quality > 100 ? 100 : quality;
  config.method = method < 0 ? 0 : method > 6 ? 6 : method;
  config.lossless = lossless ? 1 : 0;
  config.exact = lossless ? 1 : 0;
  if (!WebPValidateConfig(&config)) return kStatusInvalidParameter;
  const uint32_t width = pix_width(page.pix.get()), height = pix_height(page.pix.get());
  if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) return kStatusMaxDocumentSizeReached;
  const bool alpha = page.format == kFormat32bppArgb;
  const RowKind kind = alpha ? RowKind::rgba : RowKind::rgb;
  std::vector<uint8_t> rgb(row_bytes(kind, width) * height);
  const RowReader reader(page, kind, false);
  for (uint32_t y = 0; y < height; ++y) reader.read(y, rgb.data() + y * row_bytes(kind, width));
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return kStatusGenericError;
  picture.use_argb = lossless ? 1 : 0;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  const int imported = alpha ? WebPPictureImportRGBA(&picture, rgb.data(), static_cast<int>(4 * width))
                             : WebPPictureImportRGB(&picture, rgb.data(), static_cast<int>(3 * width));
  if (!imported) {
    WebPPictureFree(&picture);
    return kStatusOutOfMemory;
  }
  picture.writer = write_to_string;
  picture.custom_ptr = &out;
  const bool ok = WebPEncode(&config, &picture) != 0;
  WebPPictureFree(&picture);
  return ok ? kStatusOk : kStatusGenericError;
}

}  // namespace vx::image::codec
