// JPEG through libjpeg-turbo: the reader (grey, YCbCr/RGB, CMYK/YCCK; the
// size is checked after the header read), the writer (quality, the
// progressive form, JFIF density) and the density change of kept JPEG
// bytes. libjpeg's messages go to the library message hook; a premature end
// of the data, which libjpeg only warns about, fails the read.
#include <setjmp.h>

#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <cmath>
#include <cstring>

#include "platform/image/codec_internal.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"

namespace vx::image::codec {

namespace {

struct JpegErrorManager {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  bool premature_end = false;
};

void jpeg_report(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  report_library_message("libjpeg", text);
}

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  jpeg_report(cinfo);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void jpeg_emit(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* errors = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) errors->premature_end = true;
  cinfo->err->num_warnings++;
  jpeg_report(cinfo);
}

void install_errors(JpegErrorManager& errors) {
  jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = jpeg_fail;
  errors.mgr.emit_message = jpeg_emit;
  errors.mgr.output_message = jpeg_report;
}

double density_to_ppi(unsigned unit, unsigned value) {
  if (value == 0) return 0;
  if (unit == 1) return value;
  if (unit == 2) return value * 2.54;
  return 0;
}

// Whether the entropy-coded data from `at` (right after a scan's header)
// is followed by markers up to the end-of-image marker: 0xFF 0x00 is a
// stuffed byte, 0xFF 0xD0-D7 a restart marker and 0xFF 0xFF fill, any other
// 0xFF pair a marker, whose segment is skipped.
bool data_reaches_end_marker(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  while (at < bytes.size()) {
    const void* found = std::memchr(bytes.data() + at, 0xFF, bytes.size() - at);
    if (!found) return false;
    size_t i = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
    while (i + 1 < bytes.size() && byte(i + 1) == 0xFF) ++i;
    if (i + 1 >= bytes.size()) return false;
    const uint8_t marker = byte(i + 1);
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
      at = i + 2;
      continue;
    }
    if (marker == 0xD9) return true;
    // A marker segment (its length counts itself): skip it.
    if (i + 4 > bytes.size()) return false;
    at = i + 2 + ((static_cast<size_t>(byte(i + 2)) << 8) | byte(i + 3));
  }
  return false;
}

// Everything the reader changes after setjmp lives here, in memory that a
// longjmp does not leave indeterminate.
struct JpegReadState {
  jpeg_decompress_struct cinfo;
  JpegErrorManager errors;
  PixPtr pix;
  std::vector<uint8_t> row;
  GdPictureStatus status = kStatusGenericError;
  bool created = false;
};

// With `pixels` off the data is read to its end as coefficients only (so a
// premature end still shows) and the page gets no pixels.
GdPictureStatus decode_jpeg(JpegReadState& s, std::string_view bytes, PageState& page, bool pixels) {
  s.cinfo.err = &s.errors.mgr;
  install_errors(s.errors);
  if (setjmp(s.errors.jump)) {
    if (s.created) jpeg_destroy_decompress(&s.cinfo);
    return s.status;
  }
  jpeg_create_decompress(&s.cinfo);
  s.created = true;
  s.cinfo.mem->max_memory_to_use = static_cast<long>(image_limits().max_image_bytes);
  jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&s.cinfo, TRUE);
  const uint32_t width = s.cinfo.image_width, height = s.cinfo.image_height;
  const bool grey = s.cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
  if (!grey && !cmyk && s.cinfo.num_components != 3) {
    s.status = kStatusUnsupportedImageFormat;
    jpeg_destroy_decompress(&s.cinfo);
    return s.status;
  }
  s.status = pixels ? new_pix(width, height, grey ? 8 : 32, false, s.pix) : check_size(width, height, grey ? 8 : 32);
  if (s.status != kStatusOk) {
    jpeg_destroy_decompress(&s.cinfo);
    return s.status;
  }
  s.status = kStatusGenericError;
  const bool coefficients = !pixels && jpeg_has_multiple_scans(&s.cinfo);
  // Colour rows go straight into leptonica's words: on a little-endian
  // machine the bytes of a word R G B X lie in memory as X B G R.
  s.cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_XBGR;
  if (coefficients) {
    // Scans that refine each other: read to the end as coefficients.
    jpeg_read_coefficients(&s.cinfo);
  } else {
    // Sets up the decoder and the scan (its tables must be there).
    jpeg_start_decompress(&s.cinfo);
    // One scan checked without decoding it: the coded data must run on to
    // the end-of-image marker, as libjpeg asks of it when it decodes.
    if (!pixels && !data_reaches_end_marker(bytes, bytes.size() - s.cinfo.src->bytes_in_buffer)) {
      report_library_message("libjpeg", "Premature end of JPEG file");
      s.errors.premature_end = true;
    }
  }
  if (grey || cmyk) s.row.resize(static_cast<size_t>(width) * (grey ? 1 : 4));
  while (pixels && s.cinfo.output_scanline < height) {
    const uint32_t y = s.cinfo.output_scanline;
    uint32_t* line = pix_line(s.pix.get(), y);
    if (!grey && !cmyk) {
      JSAMPROW target = reinterpret_cast<JSAMPROW>(line);
      jpeg_read_scanlines(&s.cinfo, &target, 1);
      continue;
    }
    JSAMPROW target = s.row.data();
    jpeg_read_scanlines(&s.cinfo, &target, 1);
    if (grey) {
      put_packed_row(line, s.row.data(), width);
      continue;
    }
    // Adobe writes CMYK inverted; libjpeg gives it as stored.
    const bool inverted = s.cinfo.saw_Adobe_marker;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t c = s.row[4 * x], m = s.row[4 * x + 1], yl = s.row[4 * x + 2], k = s.row[4 * x + 3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        yl = 255 - yl;
        k = 255 - k;
      }
      line[x] = rgba_word(c * k / 255, m * k / 255, yl * k / 255, 255);
    }
  }
  if (pixels || coefficients)
    jpeg_finish_decompress(&s.cinfo);
  else
    jpeg_abort_decompress(&s.cinfo);  // the header's fields stay
  const bool truncated = s.errors.premature_end;
  page.xres = density_to_ppi(s.cinfo.density_unit, s.cinfo.X_density);
  page.yres = density_to_ppi(s.cinfo.density_unit, s.cinfo.Y_density);
  const int32_t components = s.cinfo.num_components;
  jpeg_destroy_decompress(&s.cinfo);
  s.created = false;
  if (truncated) return kStatusGenericError;

  auto origin = std::make_unique<EncodedOrigin>();
  origin->kind = EncodedOrigin::Kind::jpeg;
  origin->bytes.assign(bytes);
  origin->width = static_cast<int32_t>(width);
  origin->height = static_cast<int32_t>(height);
  origin->components = components;
  origin->bits_per_component = 8;
  origin->xres = page.xres;
  origin->yres = page.yres;
  if (page.xres <= 0 || page.yres <= 0) page.xres = page.yres = kDefaultResolution;
  page.pix = std::move(s.pix);
  page.format = grey ? kFormat8bppIndexed : kFormat24bppRgb;
  page.origin = std::move(origin);
  return kStatusOk;
}

// libjpeg's output into a string, grown a block at a time; the string
// owns the bytes whatever way the compression ends.
struct StringDestination {
  jpeg_destination_mgr mgr;
  std::string* out;
  static constexpr size_t kBlock = 64 * 1024;

  static void init(j_compress_ptr cinfo) {
    auto* self = reinterpret_cast<StringDestination*>(cinfo->dest);
    self->out->resize(kBlock);
    self->mgr.next_output_byte = reinterpret_cast<JOCTET*>(self->out->data());
    self->mgr.free_in_buffer = kBlock;
  }
  static boolean grow(j_compress_ptr cinfo) {
    auto* self = reinterpret_cast<StringDestination*>(cinfo->dest);
    const size_t used = self->out->size();
    self->out->resize(used + kBlock);
    self->mgr.next_output_byte = reinterpret_cast<JOCTET*>(self->out->data() + used);
    self->mgr.free_in_buffer = kBlock;
    return TRUE;
  }
  static void term(j_compress_ptr cinfo) {
    auto* self = reinterpret_cast<StringDestination*>(cinfo->dest);
    self->out->resize(self->out->size() - self->mgr.free_in_buffer);
  }
};

struct JpegWriteState {
  jpeg_compress_struct cinfo;
  JpegErrorManager errors;
  StringDestination destination;
  std::vector<uint8_t> row;
  bool created = false;
};

uint16_t density_value(double ppi) {
  const double rounded = std::nearbyint(ppi);
  if (!(rounded >= 1)) return 1;
  return rounded > 65535 ? 65535 : static_cast<uint16_t>(rounded);
}

GdPictureStatus encode_jpeg(JpegWriteState& s, const PageState& page, int32_t quality, bool progressive,
                            std::string& out) {
  s.cinfo.err = &s.errors.mgr;
  install_errors(s.errors);
  if (setjmp(s.errors.jump)) {
    if (s.created) jpeg_destroy_compress(&s.cinfo);
    out.clear();
    return kStatusGenericError;
  }
  jpeg_create_compress(&s.cinfo);
  s.created = true;
  s.destination.out = &out;
  s.destination.mgr.init_destination = StringDestination::init;
  s.destination.mgr.empty_output_buffer = StringDestination::grow;
  s.destination.mgr.term_destination = StringDestination::term;
  s.cinfo.dest = &s.destination.mgr;
  Pix* pix = page.pix.get();
  const RowKind natural = natural_row_kind(page);
  const bool grey = natural == RowKind::bilevel || natural == RowKind::grey;
  // 32-bit pixels without alpha go in as they lie in memory (see decode).
  const bool direct = page.format != kFormat32bppArgb && !grey && bit_depth_of(page.format) >= 16;
  s.cinfo.image_width = static_cast<JDIMENSION>(pix_width(pix));
  s.cinfo.image_height = static_cast<JDIMENSION>(pix_height(pix));
  s.cinfo.input_components = grey ? 1 : direct ? 4 : 3;
  s.cinfo.in_color_space = grey ? JCS_GRAYSCALE : direct ? JCS_EXT_XBGR : JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&s.cinfo);
  s.cinfo.write_JFIF_header = TRUE;
  s.cinfo.density_unit = 1;
  s.cinfo.X_density = density_value(page.xres);
  s.cinfo.Y_density = density_value(page.yres);
  jpeg_start_compress(&s.cinfo, TRUE);
  const RowReader reader(page, grey ? RowKind::grey : RowKind::rgb, true);
  if (!direct) s.row.resize(row_bytes(grey ? RowKind::grey : RowKind::rgb, s.cinfo.image_width));
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    const uint32_t y = s.cinfo.next_scanline;
    JSAMPROW source;
    if (direct) {
      source = reinterpret_cast<JSAMPROW>(pix_line(pix, y));
    } else {
      reader.read(y, s.row.data());
      source = s.row.data();
    }
    jpeg_write_scanlines(&s.cinfo, &source, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  jpeg_destroy_compress(&s.cinfo);
  s.created = false;
  return kStatusOk;
}

}  // namespace

GdPictureStatus read_jpeg(std::string_view bytes, PageState& page) {
  auto state = std::make_unique<JpegReadState>();
  return decode_jpeg(*state, bytes, page, true);
}

GdPictureStatus read_jpeg_deferred(std::string_view bytes, PageState& page) {
  auto state = std::make_unique<JpegReadState>();
  return decode_jpeg(*state, bytes, page, false);
}

GdPictureStatus write_jpeg(const PageState& page, int32_t quality, bool progressive, std::string& out) {
  auto state = std::make_unique<JpegWriteState>();
  return encode_jpeg(*state, page, quality, progressive, out);
}

bool set_jfif_density(std::string& jpeg, double xres, double yres) {
  if (jpeg.size() < 4 || static_cast<uint8_t>(jpeg[0]) != 0xFF || static_cast<uint8_t>(jpeg[1]) != 0xD8) return false;
  const uint16_t x = density_value(xres), y = density_value(yres);
  const auto put16 = [&](size_t at, uint16_t v) {
    jpeg[at] = static_cast<char>(v >> 8);
    jpeg[at + 1] = static_cast<char>(v & 0xFF);
  };
  // The segments before the image data: FF, marker, length (big-endian, with itself).
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
    const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
    const size_t length = (static_cast<uint8_t>(jpeg[at + 2]) << 8) | static_cast<uint8_t>(jpeg[at + 3]);
    if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size()) break;
    if (marker == 0xE0 && length >= 14 && jpeg.compare(at + 4, 5, std::string_view("JFIF\0", 5)) == 0) {
      jpeg[at + 11] = 1;  // dots per inch
      put16(at + 12, x);
      put16(at + 14, y);
      return true;
    }
    at += 2 + length;
  }
  // No JFIF segment: one goes in right after the start of image.
  std::string segment("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x00\x00\x00\x00\x00", 18);
  jpeg.insert(2, segment);
  put16(2 + 12, x);
  put16(2 + 14, y);
  return true;
}

}  // namespace vx::image::codec
