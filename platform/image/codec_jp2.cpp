// JPEG 2000 through openjpeg: JP2 files and bare codestreams, read in
// strict mode (a truncated stream fails) after a header check against the
// caps (openjpeg holds each component as 32-bit samples, so the check
// counts them); the resolution comes from the JP2 "res " box. The writer
// makes JP2 files with the SDK's rate as the compression ratio (1 or less:
// lossless, the reversible transform) and a capture resolution box.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image/codec_internal.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"

namespace vx::image::codec {

namespace {

// A null text is passed on as an empty string, so the message hook is still called.
void opj_message(const char* text, void*) { report_library_message("openjpeg", text ? text : ""); }

// Called right after a codec is created and before its set-up, so that warnings and errors of the
// set-up call already reach the hook. Info messages are dropped.
void install_messages(opj_codec_t* codec) {
  opj_set_info_handler(codec, nullptr, nullptr);
  opj_set_warning_handler(codec, opj_message, nullptr);
  opj_set_error_handler(codec, opj_message, nullptr);
}

// A stream over bytes in memory, for reading and for writing (the JP2
// writer seeks back to fill in box lengths).
struct Jp2MemoryStream {
  // Doubles as the mode flag: stream_skip and stream_seek take a non-null out to mean writing and
  // then do not bound the position by size.
  std::string* out = nullptr;  // writing
  const char* data = nullptr;  // reading
  size_t size = 0;
  // The position shared by the four call-backs. While writing it may lie past the end of out; the
  // next stream_write then grows the string and the gap is filled with zero bytes.
  size_t at = 0;
};

// A short count is a normal result, and -1 is openjpeg's sign for the end of the stream. With 10
// bytes and the position at 8, a request for 4 returns 2 and the next one returns -1.
OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<Jp2MemoryStream*>(user);
  if (s->at >= s->size) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(count, s->size - s->at);
  std::memcpy(buffer, s->data + s->at, n);
  s->at += n;
  return n;
}

// Overwrites in place and grows the string only when the write ends past it. In a string of 100
// bytes, 4 bytes written at 20 replace bytes 20 to 23 and the size stays 100, which is what
// filling in a box length after a seek needs.
OPJ_SIZE_T stream_write(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* s = static_cast<Jp2MemoryStream*>(user);
  if (s->out->size() < s->at + count) s->out->resize(s->at + count);
  std::memcpy(s->out->data() + s->at, buffer, count);
  s->at += count;
  return count;
}

OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* user) {
  auto* s = static_cast<Jp2MemoryStream*>(user);
  // Output has no end to respect, so its limit only keeps the position far from overflow.
  const size_t limit = s->out ? SIZE_MAX / 2 : s->size;
  if (count < 0 && static_cast<size_t>(-count) > s->at) return -1;
  // A negative count is converted to unsigned and the sum wraps to the right place: 10 with -4
  // gives 6. The check before it rules out going below zero.
  const size_t target = s->at + count;
  if (target > limit) return -1;
  s->at = target;
  return count;
}

OPJ_BOOL stream_seek(OPJ_OFF_T offset, void* user) {
  auto* s = static_cast<Jp2MemoryStream*>(user);
  // Seeking exactly to the end of the input is allowed; the next read then reports the end of the
  // stream.
  if (offset < 0 || (!s->out && static_cast<size_t>(offset) > s->size)) return OPJ_FALSE;
  s->at = static_cast<size_t>(offset);
  return OPJ_TRUE;
}

// Owns the openjpeg objects of one read or write, so that each early return frees what has been
// created so far. A handle destroyed by hand must be set to null.
struct Jp2Handles {
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  ~Jp2Handles() {
    if (image) opj_image_destroy(image);
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
  }
};

opj_stream_t* make_stream(Jp2MemoryStream& memory, bool input) {
  opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
  if (!stream) return nullptr;
  // The null free function leaves the memory stream with the caller, who must keep it alive while
  // openjpeg uses the stream.
  opj_stream_set_user_data(stream, &memory, nullptr);
  if (input) {
    // openjpeg cannot learn the input's size from the call-backs; it needs it to know how many
    // bytes are left.
    opj_stream_set_user_data_length(stream, memory.size);
    opj_stream_set_read_function(stream, stream_read);
  } else {
    opj_stream_set_write_function(stream, stream_write);
  }
  opj_stream_set_skip_function(stream, stream_skip);
  opj_stream_set_seek_function(stream, stream_seek);
  return stream;
}

uint32_t jp2_big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t jp2_big16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The boxes of [from, to): calls visit(type, content, length) for each.
template <class Visit>
void each_box(const uint8_t* from, const uint8_t* to, Visit visit) {
  // A box starts with a 4-byte length and a 4-byte type; a tail shorter than that is ignored.
  while (to - from >= 8) {
    uint64_t length = jp2_big32(from);
    size_t header = 8;
    // Length 1 means that the real length follows the type as 64 bits, making the header 16 bytes.
    // Length 0 means that the box runs to the end of the range.
    if (length == 1) {
      if (to - from < 16) return;
      length = (uint64_t{jp2_big32(from + 8)} << 32) | jp2_big32(from + 12);
      header = 16;
    } else if (length == 0) {
      length = static_cast<uint64_t>(to - from);
    }
    // The length counts the header, so a smaller one is malformed. Stopping here keeps visit
    // inside the range and makes sure that the loop moves forward.
    if (length < header || length > static_cast<uint64_t>(to - from)) return;
    visit(jp2_big32(from + 4), from + header, static_cast<size_t>(length - header));
    from += length;
  }
}

// The array of five is four characters and the terminator; "jp2h" becomes 0x6A703268, comparable
// with what jp2_big32 reads. The uint8_t casts prevent sign extension.
constexpr uint32_t box(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) | (uint32_t(uint8_t(name[2])) << 8) |
         uint32_t(uint8_t(name[3]));
}

// The resolution of a JP2 file's "res " box (capture before display), in
// pixels per inch; false when there is none.
bool jp2_resolution(std::string_view bytes, double& xres, double& yres) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  bool found = false;
  // Descends through three levels: "jp2h", in it "res ", in that "resc" (capture) or "resd"
  // (display). xres and yres stay untouched when nothing usable is found, and read_jp2 relies on
  // this for its default.
  each_box(data, data + bytes.size(), [&](uint32_t type, const uint8_t* content, size_t length) {
    if (type != box("jp2h")) return;
    each_box(content, content + length, [&](uint32_t type2, const uint8_t* content2, size_t length2) {
      if (type2 != box("res ")) return;
      each_box(content2, content2 + length2, [&](uint32_t type3, const uint8_t* r, size_t length3) {
        // A display box counts only while nothing has been found, whereas a capture box replaces
        // an earlier result, so capture wins in either order.
        if (length3 < 10 || (found && type3 != box("resc")) || (type3 != box("resc") && type3 != box("resd"))) return;
        const double vd = jp2_big16(r + 2), hd = jp2_big16(r + 6);
        if (vd == 0 || hd == 0) return;
        // Numerator over denominator times a signed power of ten, vertical before horizontal.
        // 15000 / 127 x 10^2 is about 11811 pixels per metre, and times 0.0254 that is 300 per
        // inch.
        const double v = jp2_big16(r) / vd * std::pow(10.0, static_cast<int8_t>(r[8]));
        const double h = jp2_big16(r + 4) / hd * std::pow(10.0, static_cast<int8_t>(r[9]));
        if (v <= 0 || h <= 0) return;
        yres = v * 0.0254;
        xres = h * 0.0254;
        found = true;
      });
    });
  });
  return found;
}

// A sample scaled to 8 bits.
inline uint32_t sample8(const opj_image_comp_t& c, uint32_t x, uint32_t y) {
  // A subsampled component has fewer columns than the image: with dx 2 and three columns, x = 4
  // reads column 2. The min repeats the last column where the division runs past it. c.w must not
  // be 0, or c.w - 1 wraps; read_jp2 checks that before it calls.
  const uint32_t cx = std::min(c.w - 1, x / std::max(1u, c.dx));
  const uint32_t cy = std::min(c.h - 1, y / std::max(1u, c.dy));
  int64_t v = c.data[static_cast<size_t>(cy) * c.w + cx];
  // Signed samples are moved up to start at zero: at 8 bits, -128 to 127 becomes 0 to 255.
  if (c.sgnd) v += int64_t{1} << (c.prec - 1);
  if (v < 0) v = 0;
  // Deeper samples lose their low bits (12-bit 4095 gives 255); shallower ones are stretched so
  // that their maximum reaches 255 (4-bit 7 gives 7 * 255 / 15 = 119).
  if (c.prec > 8)
    v >>= (c.prec - 8);
  else if (c.prec < 8)
    v = v * 255 / ((int64_t{1} << c.prec) - 1);
  return v > 255 ? 255 : static_cast<uint32_t>(v);
}

inline uint32_t clamp8(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint32_t>(v + 0.5); }

}  // namespace

GdPictureStatus read_jp2(std::string_view bytes, PageState& page) {
  // The first box of a JP2 file is its 12-byte signature box, with the type after the 4-byte
  // length. Anything else is tried as a bare codestream.
  const bool jp2_file = bytes.size() >= 12 && bytes.substr(4, 4) == "jP  ";
  // Declared before the handles, so it is destroyed after the stream that points to it.
  Jp2MemoryStream memory;
  memory.data = bytes.data();
  memory.size = bytes.size();
  Jp2Handles h;
  h.codec = opj_create_decompress(jp2_file ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  h.stream = make_stream(memory, true);
  if (!h.codec || !h.stream) return kStatusOutOfMemory;
  install_messages(h.codec);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(h.codec, &parameters)) return kStatusGenericError;
  opj_decoder_set_strict_mode(h.codec, OPJ_TRUE);
  // Gives the sizes and component descriptions without decoding samples, so the checks below come
  // before the large allocations.
  if (!opj_read_header(h.stream, h.codec, &h.image) || !h.image) return kStatusGenericError;
  const opj_image_t& image = *h.image;
  const uint32_t components = image.numcomps;
  if (components == 0 || components > 4) return kStatusUnsupportedImageFormat;
  // sample8 shifts by amounts taken from prec, and a precision of 0 would make its signed shift
  // invalid.
  for (uint32_t i = 0; i < components; ++i)
    if (image.comps[i].prec == 0 || image.comps[i].prec > 16) return kStatusUnsupportedImageFormat;
  // Must precede the unsigned subtractions below, which would wrap if an end lay before its start.
  if (image.x1 <= image.x0 || image.y1 <= image.y0) return kStatusGenericError;
  const uint32_t width = image.x1 - image.x0, height = image.y1 - image.y0;
  // openjpeg decodes into 32-bit samples per component.
  GdPictureStatus status = check_size(width, height, 32 * static_cast<int32_t>(components));
  if (status != kStatusOk) return status;
  if (!opj_decode(h.codec, h.stream, h.image) || !opj_end_decompress(h.codec, h.stream)) return kStatusGenericError;
  for (uint32_t i = 0; i < components; ++i)
    if (!image.comps[i].data || image.comps[i].w == 0 || image.comps[i].h == 0) return kStatusGenericError;

  const bool grey = components <= 2;
  const bool alpha = components == 2 || components == 4;
  PixPtr pix;
  // Grey with alpha has no 8-bit form here, so two components also take 32-bit pixels.
  status = new_pix(width, height, grey && !alpha ? 8 : 32, alpha, pix);
  if (status != kStatusOk) return status;
  const bool sycc = image.color_space == OPJ_CLRSPC_SYCC && components >= 3;
  // In CMYK the fourth component is black, not alpha, so a keeps its 255 for these pixels.
  const bool cmyk = image.color_space == OPJ_CLRSPC_CMYK && components == 4;
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* line = pix_line(pix.get(), y);
    if (grey && !alpha) {
      for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(sample8(image.comps[0], x, y));
      put_packed_row(line, row.data(), width);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t r, g, b, a = 255;
      if (grey) {
        r = g = b = sample8(image.comps[0], x, y);
        a = sample8(image.comps[1], x, y);
      } else if (cmyk) {
        // Ink is turned into light and scaled by what black lets through: cyan 0 with black 55
        // gives k = 200 and r = 255 * 200 / 255 = 200.
        const uint32_t k = 255 - sample8(image.comps[3], x, y);
        r = (255 - sample8(image.comps[0], x, y)) * k / 255;
        g = (255 - sample8(image.comps[1], x, y)) * k / 255;
        b = (255 - sample8(image.comps[2], x, y)) * k / 255;
      } else {
        r = sample8(image.comps[0], x, y);
        g = sample8(image.comps[1], x, y);
        b = sample8(image.comps[2], x, y);
        if (sycc) {
          // The inputs are copied first because r, g and b are overwritten one by one. Chroma is
          // centred on 128: Y 100, Cb 128, Cr 228 gives r 240, g 29, b 100.
          const double yy = r, cb = g - 128.0, cr = b - 128.0;
          r = clamp8(yy + 1.402 * cr);
          g = clamp8(yy - 0.344136 * cb - 0.714136 * cr);
          b = clamp8(yy + 1.772 * cb);
        }
        if (components == 4) a = sample8(image.comps[3], x, y);
      }
      line[x] = rgba_word(r, g, b, a);
    }
  }
  auto origin = std::make_unique<EncodedOrigin>();
  origin->kind = EncodedOrigin::Kind::jpeg2000;
  origin->bytes.assign(bytes);
  origin->width = static_cast<int32_t>(width);
  origin->height = static_cast<int32_t>(height);
  origin->components = static_cast<int32_t>(components);
  // The precision stored in the file, taken from the first component; the decoded pixels are 8
  // bits per sample regardless.
  origin->bits_per_component = static_cast<int32_t>(image.comps[0].prec);
  origin->jp2_file = jp2_file;
  // The first change to page: the error returns above leave it as it came in. The default goes in
  // first because jp2_resolution writes only on success.
  page.xres = page.yres = kDefaultResolution;
  if (jp2_file) jp2_resolution(bytes, page.xres, page.yres);
  page.pix = std::move(pix);
  page.format = alpha ? kFormat32bppArgb : grey ? kFormat8bppIndexed : kFormat24bppRgb;
  page.origin = std::move(origin);
  return kStatusOk;
}

namespace {

// A "res " box holding a capture resolution box, in pixels per metre
// written as N / 127 x 10^E (an inch is 0.0254 m = 127 / 5000 m, so whole
// resolutions in inches come out exact).
std::string resolution_box(double xres, double yres) {
  const auto fraction = [](double ppi, uint8_t* out) {
    // With exponent 2 the numerator is ppi x 50, so 300 gives 15000. At 2400 it would be 120000,
    // too large for 16 bits, so the exponent rises to 3 and the numerator becomes 12000.
    int exponent = 2;
    double numerator = std::nearbyint(ppi * 5000 / std::pow(10.0, exponent));
    while (numerator > 65535 && exponent < 20) numerator = std::nearbyint(ppi * 5000 / std::pow(10.0, ++exponent));
    // The lower bound of 1 keeps a zero or tiny resolution from being written as 0, which
    // jp2_resolution would ignore.
    const uint16_t n = static_cast<uint16_t>(std::clamp(numerator, 1.0, 65535.0));
    out[0] = static_cast<uint8_t>(n >> 8);
    out[1] = static_cast<uint8_t>(n);
    out[2] = 0;
    out[3] = 127;
    return static_cast<uint8_t>(exponent);
  };
  uint8_t content[10];
  // The vertical fraction comes first, then the horizontal one, then both exponents, at the
  // offsets where jp2_resolution reads them.
  const uint8_t ve = fraction(yres, content);
  const uint8_t he = fraction(xres, content + 4);
  content[8] = ve;
  content[9] = he;
  // The explicit count of 16 is needed because the text holds zero bytes. The lengths nest: 0x12 =
  // 18 is 8 + 10 bytes of content, and 0x1A = 26 is 8 + 18.
  std::string res("\0\0\0\x1Ares \0\0\0\x12resc", 16);
  res.append(reinterpret_cast<const char*>(content), sizeof content);
  return res;
}

// Puts the resolution box at the end of the file's "jp2h" box.
void add_resolution(std::string& file, double xres, double yres) {
  size_t at = 0;
  while (at + 8 <= file.size()) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
    const uint32_t length = jp2_big32(p);
    // Also stops at the special lengths 0 and 1, leaving the file unchanged.
    if (length < 8 || at + length > file.size()) return;
    if (jp2_big32(p + 4) == box("jp2h")) {
      const std::string res = resolution_box(xres, yres);
      file.insert(at + length, res);
      // The parent box must count its new child: 45 bytes become 71. The length is written through
      // file because the insert may have moved the string's memory, leaving p invalid.
      const uint32_t grown = length + static_cast<uint32_t>(res.size());
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(grown >> (24 - 8 * i));
      return;
    }
    at += length;
  }
}

}  // namespace

GdPictureStatus write_jp2(const PageState& page, float rate, std::string& out) {
  const uint32_t width = pix_width(page.pix.get()), height = pix_height(page.pix.get());
  const RowKind natural = natural_row_kind(page);
  // Components are written with 8 bits here, so 1-bit pages are read as grey.
  const RowKind kind = natural == RowKind::bilevel ? RowKind::grey : natural;
  const uint32_t components = kind == RowKind::grey ? 1 : kind == RowKind::rgb ? 3 : 4;
  opj_image_cmptparm_t parameters[4];
  std::memset(parameters, 0, sizeof parameters);
  for (uint32_t i = 0; i < components; ++i) {
    parameters[i].dx = parameters[i].dy = 1;
    parameters[i].w = width;
    parameters[i].h = height;
    parameters[i].prec = 8;
    parameters[i].sgnd = 0;
  }
  Jp2Handles h;
  h.image = opj_image_create(components, parameters, components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  if (!h.image) return kStatusOutOfMemory;
  h.image->x0 = h.image->y0 = 0;
  h.image->x1 = width;
  h.image->y1 = height;
  // Marks the fourth component as opacity rather than a further colour.
  if (components == 4) h.image->comps[3].alpha = 1;
  const RowReader reader(page, kind, false);
  std::vector<uint8_t> row(row_bytes(kind, width));
  for (uint32_t y = 0; y < height; ++y) {
    // The reader gives interleaved samples, while openjpeg wants one plane per component: in an
    // RGB image 10 wide, pixel (3, 2) goes from row[9 + c] to index 23 of plane c.
    reader.read(y, row.data());
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < components; ++c)
        h.image->comps[c].data[static_cast<size_t>(y) * width + x] = row[x * components + c];
  }
  opj_cparameters_t options;
  opj_set_default_encoder_parameters(&options);
  options.tcp_numlayers = 1;
  options.cp_disto_alloc = 1;
  // Written as a negation so that a NaN rate also counts as lossless. A rate of 0 tells openjpeg
  // to discard nothing.
  const bool lossless = !(rate > 1);
  options.tcp_rates[0] = lossless ? 0 : rate;
  options.irreversible = lossless ? 0 : 1;
  // Each further resolution level halves the image, so levels that would shrink the shorter side
  // to nothing are dropped. With six levels and a side of 20, 20 >> 5 is 0 and 20 >> 4 is 1, so
  // five remain.
  while (options.numresolution > 1 && (std::min(width, height) >> (options.numresolution - 1)) == 0)
    --options.numresolution;
  h.codec = opj_create_compress(OPJ_CODEC_JP2);
  if (!h.codec) return kStatusOutOfMemory;
  install_messages(h.codec);
  if (!opj_setup_encoder(h.codec, &options, h.image)) return kStatusGenericError;
  Jp2MemoryStream memory;
  // out should come in empty: writing starts at byte 0 and stream_write never shortens the string.
  // After a failed compression it may hold part of a file.
  memory.out = &out;
  h.stream = make_stream(memory, false);
  if (!h.stream) return kStatusOutOfMemory;
  if (!opj_start_compress(h.codec, h.image, h.stream) || !opj_encode(h.codec, h.stream) ||
      !opj_end_compress(h.codec, h.stream))
    return kStatusGenericError;
  opj_stream_destroy(h.stream);  // flushes what is still buffered
  // Keeps the destructor of h from destroying the stream a second time.
  h.stream = nullptr;
  // Has to follow the last stream write, since inserting the box shifts what comes after it and
  // positions held by openjpeg would no longer match.
  add_resolution(out, page.xres, page.yres);
  return kStatusOk;
}

}  // namespace vx::image::codec
