// Reading and writing images (see image_io.h): the format by magic bytes,
// the dispatch to the codecs, new images, and the file write.
#include "platform/image/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <leptonica/allheaders.h>

#include "platform/files/file_io.h"
#include "platform/image/codec_internal.h"
#include "platform/image/codec_tiff_internal.h"
#include "platform/image/image_limits.h"
#include "platform/image/jbig2.h"
#include "platform/image/library_messages.h"
#include "platform/rtl/unique_fd.h"

namespace vx::image {

namespace {

// The formats the reader can recognise. It is separate from FileKind because pnm and jbig2 can be
// read but not written, and jp2 stands for both the boxed file and the bare codestream.
enum class FileFormat { unknown, tiff, jpeg, png, gif, bmp, pnm, webp, jp2, tga, jbig2 };

// substr shortens to what is there, so input shorter than the magic compares unequal instead of
// reading past its end.
bool starts(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

// TGA has no magic: a header whose fields all hold values TGA allows.
bool looks_like_tga(std::string_view bytes) {
  // The checks below index up to byte 17, so a whole 18-byte header must be present.
  if (bytes.size() < 18) return false;
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t map_type = h[1], type = h[2], bits = h[16], descriptor = h[17];
  const bool known_type = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool known_bits = bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
  // Types 1 and 9 are the colour-mapped ones, plain and run-length coded: both give 1 under the
  // mask, while 2, 3, 10 and 11 give 2 or 3.
  const bool mapped = (type & 7) == 1;
  const bool map_fits =
      mapped ? map_type == 1 && (h[7] == 15 || h[7] == 16 || h[7] == 24 || h[7] == 32) : map_type <= 1;
  // Width and height are two bytes each. Joining the bytes with OR tests for zero without having
  // to assemble the number.
  const bool sized = (h[12] | h[13]) != 0 && (h[14] | h[15]) != 0;
  return known_type && known_bits && map_fits && sized && (descriptor & 0xC0) == 0;
}

// Works on the first bytes alone, since read_image_file passes only a 32-byte head; a new check
// must not need more than that. The order matters at the end: TGA is a guess from field values, so
// it comes after every real magic.
FileFormat detect(std::string_view bytes) {
  // Magics with a zero byte inside need an explicit length, because a plain literal would end at
  // that byte and "MM" alone would match.
  if (starts(bytes, "II*\0") || starts(bytes, std::string_view("MM\0*", 4)) || starts(bytes, "II+\0") ||
      starts(bytes, std::string_view("MM\0+", 4)))
    return FileFormat::tiff;
  if (starts(bytes, "\xFF\xD8\xFF")) return FileFormat::jpeg;
  if (starts(bytes, "\x89PNG\r\n\x1A\n")) return FileFormat::png;
  if (starts(bytes, "GIF87a") || starts(bytes, "GIF89a")) return FileFormat::gif;
  // Two letters are weak evidence, since a text could begin with them, so a minimum length is
  // asked too.
  if (starts(bytes, "BM") && bytes.size() >= 26) return FileFormat::bmp;
  // The digit must be followed by white space, which keeps words such as "P2P" from passing as an
  // image.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      (bytes[2] == ' ' || bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == '\t'))
    return FileFormat::pnm;
  // The length test must come before substr(8, 4), which throws when the start lies past the end.
  // It also leaves other RIFF files, such as sound, unmatched.
  if (starts(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return FileFormat::webp;
  if (starts(bytes, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || starts(bytes, "\xFF\x4F\xFF\x51"))
    return FileFormat::jp2;
  if (starts(bytes, "\x97JB2\r\n\x1A\n")) return FileFormat::jbig2;
  if (looks_like_tga(bytes)) return FileFormat::tga;
  return FileFormat::unknown;
}

// Fills `page` with the first page or frame. Formats with a case return from the switch; `unknown`
// breaks out to the status at the end.
GdPictureStatus decode_format(FileFormat format, std::string_view bytes, PageState& page) {
  switch (format) {
    case FileFormat::tiff: {
      std::unique_ptr<codec::TiffReader> reader;
      const GdPictureStatus status = codec::TiffReader::open_bytes(bytes, reader);
      return status != kStatusOk ? status : reader->read_page(0, page);
    }
    case FileFormat::jpeg:
      // Pixels when they are used: a JPEG that is only passed on (into a
      // PDF, or saved unchanged) is never decoded.
      return codec::read_jpeg_deferred(bytes, page);
    case FileFormat::png:
      return codec::read_png(bytes, page);
    case FileFormat::gif:
      return codec::read_gif(bytes, page);
    case FileFormat::bmp:
      return codec::read_bmp(bytes, page);
    case FileFormat::pnm:
      return codec::read_pnm(bytes, page);
    case FileFormat::webp:
      return codec::read_webp(bytes, page);
    case FileFormat::jp2:
      return codec::read_jp2(bytes, page);
    case FileFormat::tga:
      return codec::read_tga(bytes, page);
    case FileFormat::jbig2:
      return decode_jbig2(bytes, 0, page);
    case FileFormat::unknown:
      break;
  }
  return kStatusUnknownImageFormat;
}

// Shared end of both readers. `image` is assigned only on success, so a failed read leaves the
// caller's pointer as it was. A page without pixels is an error unless it carries JPEG bytes whose
// decoding was put off.
GdPictureStatus finish_read(GdPictureStatus status, PageState&& page, std::unique_ptr<Image>& image) {
  if (status != kStatusOk) return status;
  const bool deferred = page.origin && page.origin->kind == EncodedOrigin::Kind::jpeg;
  if (!page.pix && !deferred) return kStatusGenericError;
  image = std::make_unique<Image>(std::move(page));
  return kStatusOk;
}

// Reads up to `count` bytes from `at`; the bytes read.
size_t read_head_at(int fd, char* out, size_t count, uint64_t at) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, out + done, count - done, static_cast<off_t>(at + done));
    // A signal can interrupt the read before any byte arrives; the same range is then asked for
    // again.
    if (got < 0 && errno == EINTR) continue;
    // End of file and a real error both stop the loop, so the caller sees just a shorter head,
    // which detect() handles.
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

// The message scope must outlive the decoding, so it is opened before any codec runs and closes on
// return.
GdPictureStatus read_image_bytes(std::string_view bytes, std::unique_ptr<Image>& image) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  PageState page;
  const GdPictureStatus status = decode_format(detect(bytes), bytes, page);
  return finish_read(status, std::move(page), image);
}

GdPictureStatus read_image_file(const std::string& path, std::unique_ptr<Image>& image) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return kStatusFileNotFound;
    return errno == EACCES || errno == EPERM ? kStatusAccessDenied : kStatusGenericError;
  }
  struct stat info;
  // Directories, pipes and devices are reported as missing files, as only a regular file has a
  // size that can be relied on below.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusFileNotFound;
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // 32 bytes cover the longest demand of detect(), the 26 of BMP.
  char head[32];
  const size_t head_size = read_head_at(fd.get(), head, sizeof head, 0);
  const FileFormat format = detect(std::string_view(head, head_size));
  PageState page;
  if (format == FileFormat::tiff) {
    // TIFF pages are read from the open file, never the whole file at once.
    std::unique_ptr<codec::TiffReader> reader;
    GdPictureStatus status = codec::TiffReader::open_file(path, reader);
    if (status == kStatusOk) status = reader->read_page(0, page);
    return finish_read(status, std::move(page), image);
  }
  // Content is judged before size, so a huge file of no known format reports the format and is not
  // read into memory.
  if (format == FileFormat::unknown) return kStatusUnknownImageFormat;
  // Applies to the formats that are loaded whole; TIFF has already returned above.
  if (size > image_limits().max_image_bytes) return kStatusMaxDocumentSizeReached;
  std::string bytes;
  if (!read_whole_file(path, bytes).ok()) return kStatusGenericError;
  const GdPictureStatus status = decode_format(format, bytes, page);
  return finish_read(status, std::move(page), image);
}

GdPictureStatus new_image(int32_t width, int32_t height, int32_t bit_depth, uint32_t argb,
                          std::unique_ptr<Image>& image) {
  // Must precede the casts to uint32_t below, where -1 would turn into 4294967295.
  if (width <= 0 || height <= 0) return kStatusInvalidParameter;
  PageState page;
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  // Weighted in thousandths, with 500 added to round to nearest: pure red gives (299 * 255 + 500)
  // / 1000 = 76.
  const uint32_t grey = (299 * r + 587 * g + 114 * b + 500) / 1000;
  // 16, 24 and 32 bits keep this storage depth; for them only page.format differs.
  int32_t depth = 32;
  switch (bit_depth) {
    case 1:
      depth = 1;
      page.format = kFormat1bppIndexed;
      break;
    case 8:
      depth = 8;
      page.format = kFormat8bppIndexed;
      break;
    case 16:
      page.format = kFormat16bppRgb555;
      break;
    case 24:
      page.format = kFormat24bppRgb;
      break;
    case 32:
      page.format = kFormat32bppArgb;
      break;
    default:
      return kStatusInvalidParameter;
  }
  GdPictureStatus status =
      codec::new_pix(static_cast<uint32_t>(width), static_cast<uint32_t>(height), depth, bit_depth == 32, page.pix);
  if (status != kStatusOk) return status;
  Pix* pix = page.pix.get();
  if (depth == 1) {
    // A set bit is black. Grey 127 fills the image with black, 128 leaves it white.
    if (grey < 128) pixSetAll(pix);
  } else if (depth == 8) {
    pixSetAllArbitrary(pix, grey);
  } else {
    // Only a 32-bit image takes the caller's alpha; 16 and 24 bits have none, so theirs is written
    // as opaque.
    pixSetAllArbitrary(pix, codec::rgba_word(r, g, b, bit_depth == 32 ? a : 255));
  }
  page.xres = page.yres = codec::kDefaultResolution;
  image = std::make_unique<Image>(std::move(page));
  return kStatusOk;
}

GdPictureStatus encode_image(const Image& image, FileKind kind, const EncodeOptions& options, std::string& bytes) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  bytes.clear();
  // Kept JPEG bytes go out without their pixels being decoded.
  const EncodedOrigin* kept = image.encoded_origin();
  // Needs both the option and an origin that is still JPEG. Quality and progressive have no effect
  // on this path, as nothing is coded again.
  if (kind == FileKind::jpeg && options.keep_original_jpeg && kept && kept->kind == EncodedOrigin::Kind::jpeg) {
    bytes = kept->bytes;
    // Bytes without a resolution were read as 96 dpi.
    const double xres = kept->xres > 0 ? kept->xres : codec::kDefaultResolution;
    const double yres = kept->yres > 0 ? kept->yres : codec::kDefaultResolution;
    // Compared as whole numbers, since JFIF stores whole densities: 150.2 against 150 leaves the
    // bytes untouched, 300 against 150 rewrites the density.
    if (std::nearbyint(xres) != std::nearbyint(image.xres()) || std::nearbyint(yres) != std::nearbyint(image.yres()))
      codec::set_jfif_density(bytes, image.xres(), image.yres());
    return kStatusOk;
  }
  // Pixels of a JPEG may still be undecoded here, and the writers below need them, so this has to
  // run before page() is handed on.
  if (const GdPictureStatus decoded = image.decode_pixels(); decoded != kStatusOk) return decoded;
  const PageState& page = image.page();
  switch (kind) {
    case FileKind::tiff: {
      codec::TiffWriter writer;
      const GdPictureStatus status = writer.add_page(page, options.tiff_compression, options.quality);
      return status != kStatusOk ? status : writer.finish(bytes);
    }
    case FileKind::jpeg:
      return codec::write_jpeg(page, options.quality, options.progressive, bytes);
    case FileKind::jpeg2000:
      return codec::write_jp2(page, options.jp2_rate, bytes);
    case FileKind::png:
      return codec::write_png(page, options.png_level, bytes);
    case FileKind::bmp:
      return codec::write_bmp(page, bytes);
    case FileKind::tga:
      return codec::write_tga(page, bytes);
    case FileKind::gif:
      return codec::write_gif(page, bytes);
    case FileKind::webp:
      return codec::write_webp(page, options.webp_quality, options.webp_method, bytes);
  }
  // Reached only by a value outside the enum, as each named kind returns from the switch.
  return kStatusInvalidParameter;
}

GdPictureStatus write_image_file(const std::string& path, std::string_view bytes) {
  ReplaceOptions options;
  options.durability = Durability::none;
  options.new_file_mode = true;
  // Whatever the reason for the failure, the caller gets one status.
  return replace_file(path, bytes, options).ok() ? kStatusOk : kStatusCannotCreateFile;
}

// The image is coded completely in memory first, so a failure in a codec returns before the target
// path is touched.
GdPictureStatus save_image(const Image& image, const std::string& path, FileKind kind, const EncodeOptions& options) {
  std::string bytes;
  const GdPictureStatus status = encode_image(image, kind, options, bytes);
  return status != kStatusOk ? status : write_image_file(path, bytes);
}

}  // namespace vx::image
