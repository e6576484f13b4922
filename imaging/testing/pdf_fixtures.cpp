// The scan PDF, the attachment, form and page fixtures and the damaged
// files of the PDF fixtures (see pdf_fixtures_test_util.h), assembled with
// qpdf or written byte by byte.
#include <openssl/evp.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "imaging/testing/image_fixtures_test_util.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "imaging/testing/qpdf_write_internal.h"
#include "platform/image/image_build.h"
#include "platform/image/image_io.h"
#include "platform/process/child_process.h"
#include "platform/text/text_convert.h"

namespace vx::test {

namespace {

// Scrambles the bits so that neighbouring inputs give unrelated outputs. Each step can be undone
// (xor with a shifted copy, multiplication by an odd number), so different inputs never meet in
// one output; 0 stays 0. The unsigned arithmetic wraps by design.
uint32_t fixture_mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352d;
  v ^= v >> 15;
  v *= 0x846ca68b;
  v ^= v >> 16;
  return v;
}

// A scanned page's ink: lines of word blocks inside the margins.
bool page_ink(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t seed) {
  // The blank margins. On a page of 2480 x 3508 pixels ink can stand from x = 206 to 2274 and from
  // y = 250 to 3258.
  if (x < width / 12 || x > width - width / 12 || y < height / 14 || y > height - height / 14) return false;
  const int32_t pitch = std::max(8, height / 70);
  const int32_t line = y / pitch;
  if (y % pitch > pitch * 11 / 20) return false;
  const int32_t word = std::max(6, width / 45);
  // Each line is shifted by its own amount, less than one word, so the gaps between words don't
  // line up down the page.
  const uint32_t shift = fixture_mix(seed * 31 + static_cast<uint32_t>(line)) % static_cast<uint32_t>(word);
  const int32_t column = (x + static_cast<int32_t>(shift)) / word;
  // With a width of 2480 a word cell is 55 pixels: 45 of ink, then a gap of 10.
  if ((x + static_cast<int32_t>(shift)) % word > word * 4 / 5) return false;
  // Leaves out about one word in eight. The hash takes the line and the column, not the pixel, so
  // a block is either whole or missing.
  return (fixture_mix(seed + static_cast<uint32_t>(line) * 977u + static_cast<uint32_t>(column) * 131u) & 7) != 0;
}

// Draws the pixels that the callers encode as JPEG. Every kind but jpeg_grey comes out as 24-bit
// RGB, so a caller must declare a matching colour space. Throws when the image can't be built.
std::unique_ptr<vx::image::Image> scan_page_image(const ScanImage& spec) {
  using namespace vx::image;
  const size_t w = static_cast<size_t>(spec.width);
  std::unique_ptr<Image> image;
  GdPictureStatus status;
  if (spec.kind == ScanImageKind::jpeg_grey) {
    std::vector<uint8_t> pixels(w * static_cast<size_t>(spec.height));
    for (int32_t y = 0; y < spec.height; ++y)
      for (int32_t x = 0; x < spec.width; ++x)
        pixels[static_cast<size_t>(y) * w + static_cast<size_t>(x)] =
            page_ink(x, y, spec.width, spec.height, spec.seed) ? 40 : static_cast<uint8_t>(230 + (x + y) % 20);
    // The rows are packed without padding, so the stride is the width itself here and three times
    // the width in the RGB branch.
    status = image_from_buffer(pixels.data(), w, spec.width, spec.height, BufferLayout::grey8, kFormat8bppIndexed, 300,
                               300, image);
  } else {
    std::vector<uint8_t> pixels(3 * w * static_cast<size_t>(spec.height));
    // The width alone decides: anything narrower than 1000 pixels becomes a colour gradient with a
    // checkerboard, not a page of text. That also holds for a whole page at 120 dpi, which is 992
    // pixels wide.
    const bool logo = spec.width < 1000;
    for (int32_t y = 0; y < spec.height; ++y)
      for (int32_t x = 0; x < spec.width; ++x) {
        uint8_t* p = &pixels[3 * (static_cast<size_t>(y) * w + static_cast<size_t>(x))];
        if (logo) {
          p[0] = static_cast<uint8_t>(x * 255 / spec.width);
          p[1] = static_cast<uint8_t>(y * 255 / spec.height);
          // Squares of 20 pixels, with blue at 0 or 200 in turn.
          p[2] = static_cast<uint8_t>(((x / 20 + y / 20) % 2) * 200);
        } else if (page_ink(x, y, spec.width, spec.height, spec.seed)) {
          p[0] = 30, p[1] = 30, p[2] = 60;
        } else {
          // The paper is tinted slightly, red from 240 to 249 across and green from 236 to 245
          // down, so that it isn't one flat colour.
          p[0] = static_cast<uint8_t>(240 + x * 10 / spec.width);
          p[1] = static_cast<uint8_t>(236 + y * 10 / spec.height);
          p[2] = 225;
        }
      }
    status = image_from_buffer(pixels.data(), 3 * w, spec.width, spec.height, BufferLayout::rgb8, kFormat24bppRgb, 300,
                               300, image);
  }
  if (status != kStatusOk) throw std::runtime_error("scan fixture: image not made");
  return image;
}

// The Group 4 data of a one-strip TIFF written with libtiff (1 = black).
std::string group4_bytes(const ScanImage& spec) {
  // mkstemp writes the chosen name into this array, so it can't be a pointer to a literal. The
  // descriptor is closed at once because libtiff opens the file by its name.
  char path[] = "/tmp/vxscang4-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("scan fixture: no temp file");
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  if (!tif) throw std::runtime_error("scan fixture: TIFFOpen");
  const uint32_t width = static_cast<uint32_t>(spec.width), height = static_cast<uint32_t>(spec.height);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  // With this setting a 0 bit is white, so the rows start as zeros and ink sets bits.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // One strip for the whole height puts the complete Group 4 stream in strip 0, which is the one
  // strip read back below.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<uint8_t> row((width + 7) / 8);
  for (uint32_t y = 0; y < height; ++y) {
    // The buffer is reused and ink is only ORed in, so the bits of the row before must be cleared
    // first.
    std::fill(row.begin(), row.end(), 0);
    // The leftmost pixel is the highest bit: x = 10 falls in byte 1 with the mask 0x80 >> 2 =
    // 0x20.
    for (uint32_t x = 0; x < width; ++x)
      if (page_ink(static_cast<int32_t>(x), static_cast<int32_t>(y), spec.width, spec.height, spec.seed))
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  // Closing writes out the strip and the directory; the file can't be read back before that.
  TIFFClose(tif);
  tif = TIFFOpen(path, "r");
  if (!tif) throw std::runtime_error("scan fixture: TIFF not read back");
  // The byte count is the compressed size, and the raw read copies the strip without decoding it,
  // so the result can go straight into a CCITTFaxDecode stream.
  std::string data(TIFFGetStrileByteCount(tif, 0), '\0');
  TIFFReadRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size()));
  TIFFClose(tif);
  unlink(path);
  return data;
}

// Writes each number with up to three decimals and drops trailing zeros, so 595 stays "595" and
// 595.276 keeps its fraction.
QPDFObjectHandle number_array(std::initializer_list<double> values) {
  QPDFObjectHandle array = QPDFObjectHandle::newArray();
  for (double v : values) array.appendItem(QPDFObjectHandle::newReal(v, 3, true));
  return array;
}

// Adds a page of the size with the resources and content.
void add_fixture_page(QPDF& pdf, double width, double height, QPDFObjectHandle resources, const std::string& content) {
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", number_array({0, 0, width, height}));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", pdf.newStream(content));
  // The page becomes an indirect object first, as the page tree refers to its pages by reference.
  // The false appends it after the pages already there, so pages keep the order of the calls.
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

// Helvetica as font /F1 of a resource dictionary.
QPDFObjectHandle helvetica_resources() {
  // Each call parses a new dictionary, so a caller can add its own /XObject entry without changing
  // the resources of another page.
  return QPDFObjectHandle::parse(
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>");
}

// A PDF written byte by byte from objects added in order.
class RawPdf {
 public:
  // Appends object n (from 1, in order) with the body.
  void object(const std::string& body) { bodies_.push_back(body); }
  static std::string stream(const std::string& dictionary_entries, const std::string& data) {
    return vx::test::raw_pdf_stream(dictionary_entries, data);
  }
  std::string bytes() const { return vx::test::raw_pdf_bytes(bodies_); }

 private:
  // The body at index i becomes object i + 1. References such as "3 0 R" are written by hand in
  // the bodies, so the order of the object() calls must match them.
  std::vector<std::string> bodies_;
};

// Catalog, page tree and one A4 page with the content as objects 1-4; more
// objects from 5.
RawPdf raw_one_page(const std::string& content, const std::string& content_entries, const std::string& resources) {
  // The content goes in as it is; content_entries must name the filter if the bytes are meant to
  // be encoded. The next object() call on the result makes object 5.
  RawPdf raw;
  raw.object("<< /Type /Catalog /Pages 2 0 R >>");
  raw.object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  raw.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources " + resources + " >>");
  raw.object(RawPdf::stream(content_entries, content));
  return raw;
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------

std::string sha256_hex(const std::string& bytes) {
  // The buffer has room for any digest of the library; `length` tells how much was filled, 32
  // bytes for SHA-256 and so 64 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Returns the exit code of the program, or -1 when there is no temporary file or the program can't
// be started or waited for. The output passes through a file, so a long one can't block the
// program on a full pipe.
int32_t run_program(const std::vector<std::string>& argv, std::string& output) {
  output.clear();
  char path[] = "/tmp/vxpdftool-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  close(fd);
  vx::SpawnOptions options;
  options.std_handles = vx::StdHandles::file;
  options.output_file = path;
  vx::ChildProcess child;
  uint32_t code = 0;
  // The wait is reached only after a successful start, and it comes before the file is read so
  // that the output is complete.
  const bool ran = vx::start_process(argv, options, child) && child.wait(std::chrono::milliseconds(-1), code);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  output = text.str();
  unlink(path);
  return ran ? static_cast<int32_t>(code) : -1;
}

// Looks through the folders of PATH in order, or /usr/bin and /bin when it isn't set. Empty
// entries are skipped, so a PATH that is set but empty finds nothing.
bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Replaces an existing file. A failed open leaves the stream in an error state that the write
// doesn't clear, so the one check covers both.
void write_bytes_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Serialises the document in memory. The static ID replaces one that would change with each run,
// so that equal documents give equal bytes. The output target has to be chosen before write(), and
// the buffer exists only after it.
std::string written_pdf(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// /Length counts the data alone, not the line break before "endstream": "abc" gives /Length 3. The
// data is not encoded here, so any filter named in the entries must already have been applied.
std::string raw_pdf_stream(const std::string& dictionary_entries, const std::string& data) {
  return "<< " + dictionary_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Numbers the objects from 1 in the order given and builds the cross-reference table from their
// real offsets. The first object must be the catalog, because the trailer's /Root points to object
// 1.
std::string raw_pdf_bytes(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it is the position of its number. The header is 15
    // bytes long, which puts object 1 at offset 15.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  // The count is one higher than the number of objects, because entry 0 is the head of the free
  // list.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes, since readers find entry n by multiplication. The space
    // before the line break makes up the last byte.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// ---- the scan PDF --------------------------------------------------------------------

ScanPdfSpec default_scan_pdf(int32_t dpi) {
  const int32_t width = static_cast<int32_t>(std::lround(8.2677 * dpi));
  const int32_t height = static_cast<int32_t>(std::lround(11.6929 * dpi));
  // The page size comes from the rounded pixel counts, so that the image fills the page at exactly
  // this resolution. At 300 dpi, 2480 x 3508 pixels give 595.2 x 841.92 points.
  const double page_width = width * 72.0 / dpi, page_height = height * 72.0 / dpi;
  ScanPdfSpec spec;
  const ScanImageKind kinds[5] = {ScanImageKind::jpeg_rgb, ScanImageKind::jpeg_grey, ScanImageKind::group4,
                                  ScanImageKind::jpeg_rgb, ScanImageKind::group4};
  for (int i = 0; i < 5; ++i) {
    ScanPage page;
    page.width = page_width;
    page.height = page_height;
    ScanImage scan;
    scan.kind = kinds[i];
    scan.width = width;
    scan.height = height;
    scan.w = page_width;
    scan.h = page_height;
    // Pages of the same kind, such as the first and the fourth, get different ink and so different
    // image data.
    scan.seed = static_cast<uint32_t>(i + 1);
    page.images.push_back(scan);
    // The first page carries a second image, drawn after the scan and so on top of it. Its 400
    // pixels over 120 points make 240 dpi, whatever the dpi of the scan.
    if (i == 0) {
      ScanImage logo;
      logo.kind = ScanImageKind::jpeg_rgb;
      logo.width = 400;
      logo.height = 200;
      logo.x = 400;
      logo.y = 720;
      logo.w = 120;
      logo.h = 60;
      logo.seed = 99;
      page.images.push_back(logo);
    }
    spec.pages.push_back(std::move(page));
  }
  return spec;
}

// Builds the file and also fills in `spec`: images without bytes get generated ones, and every
// image gets the hash of its data. Bytes that are already there are embedded unchanged, so a
// second call with the same spec reuses the first call's data.
std::string scan_pdf_bytes(ScanPdfSpec& spec) {
  QPDF pdf;
  pdf.emptyPDF();
  for (ScanPage& page : spec.pages) {
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    std::string content;
    int index = 0;
    for (ScanImage& image : page.images) {
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
      dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
      const bool given = !image.bytes.empty();
      if (image.kind == ScanImageKind::group4) {
        if (!given) image.bytes = group4_bytes(image);
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
        dict.replaceKey("/Filter", QPDFObjectHandle::newName("/CCITTFaxDecode"));
        // /K -1 means Group 4. /BlackIs1 is left out, so its default applies and black pixels
        // decode to 0, which is black in DeviceGray.
        dict.replaceKey("/DecodeParms", QPDFObjectHandle::parse("<< /K -1 /Columns " + std::to_string(image.width) +
                                                                " /Rows " + std::to_string(image.height) + " >>"));
      } else {
        vx::image::EncodeOptions options;
        options.quality = 75;
        if (!given && vx::image::encode_image(*scan_page_image(image), vx::image::FileKind::jpeg, options,
                                              image.bytes) != vx::image::kStatusOk)
          throw std::runtime_error("scan fixture: JPEG not written");
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(
                                           image.kind == ScanImageKind::jpeg_grey ? "/DeviceGray" : "/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
      }
      // The hash is of the encoded data, not of the pixels. It lets a test tell whether an image
      // stream was carried over untouched.
      image.sha256 = sha256_hex(image.bytes);
      QPDFObjectHandle stream = pdf.newStream();
      stream.replaceDict(dict);
      // A JPEG has no /DecodeParms, so getKey hands over a null object for it. The dictionary must
      // be set before this call, which adds the length and filter to it.
      stream.replaceStreamData(image.bytes, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
      const std::string name = "/Im" + std::to_string(index++);
      xobjects.replaceKey(name, stream);
      char placement[160];
      // An image is drawn in a unit square, so the matrix holds its size and position in points:
      // the logo gives "120 0 0 60 400 720 cm". The q and Q keep one image's matrix from acting on
      // the next.
      std::snprintf(placement, sizeof placement, "q %.4f 0 0 %.4f %.4f %.4f cm %s Do Q\n", image.w, image.h, image.x,
                    image.y, name.c_str());
      content += placement;
    }
    // Pages without text get no font at all, so they hold images and nothing else.
    QPDFObjectHandle resources = page.text.empty() ? QPDFObjectHandle::newDictionary() : helvetica_resources();
    resources.replaceKey("/XObject", xobjects);
    // The text is put in unescaped; parentheses and backslashes must already be escaped by whoever
    // fills the spec.
    if (!page.text.empty()) content += "BT /F1 12 Tf 36 36 Td (" + page.text + ") Tj ET\n";
    add_fixture_page(pdf, page.width, page.height, resources, content);
  }
  if (!spec.xmp.empty()) {
    QPDFObjectHandle metadata = pdf.newStream(spec.xmp);
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    pdf.getRoot().replaceKey("/Metadata", metadata);
  }
  return written_pdf(pdf);
}

namespace {

// The two members belong together: the manifest holds the image data and hashes of exactly these
// bytes.
struct DefaultScan {
  ScanPdfSpec manifest;
  std::string bytes;
};

// Built on first use and kept until the program ends, so references into it stay valid. The
// initialisation of a local static is thread-safe.
const DefaultScan& default_scan() {
  static const DefaultScan scan = [] {
    DefaultScan made;
    made.manifest = default_scan_pdf();
    // This call also completes the manifest with the image bytes and hashes, so the manifest must
    // be a member here and not a temporary.
    made.bytes = scan_pdf_bytes(made.manifest);
    return made;
  }();
  return scan;
}

}  // namespace

// Made once and then shared, so the reference stays valid for the rest of the run.
const std::string& default_text_pdf_bytes() {
  static const std::string bytes = text_pdf_bytes(default_text_pdf());
  return bytes;
}

// Both accessors read the same object, so the manifest matches the bytes whichever is called
// first.
const std::string& default_scan_pdf_bytes() { return default_scan().bytes; }
const ScanPdfSpec& default_scan_manifest() { return default_scan().manifest; }

// ---- attachments, forms, pages --------------------------------------------------------

std::string attachment_pdf_bytes(const AttachmentPdfSpec& spec) {
  QPDF pdf;
  pdf.emptyPDF();
  add_fixture_page(pdf, 595, 842, helvetica_resources(), "BT /F1 12 Tf 72 760 Td (Attachments) Tj ET");
  QPDFObjectHandle root = pdf.getRoot();
  // A flat list of key and file specification in turn, in the order of spec.files; nothing is
  // sorted here.
  QPDFObjectHandle names = QPDFObjectHandle::newArray();
  QPDFObjectHandle associated = QPDFObjectHandle::newArray();
  for (const PdfAttachment& file : spec.files) {
    QPDFObjectHandle stream = pdf.newStream(file.bytes);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    if (!file.mime_subtype.empty()) dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + file.mime_subtype));
    QPDFObjectHandle params = QPDFObjectHandle::newDictionary();
    // A declared size of 0 or more is written even if it differs from the data, so a test can
    // state a false size; a negative one means the real size.
    params.replaceKey(
        "/Size", QPDFObjectHandle::newInteger(file.declared_size >= 0 ? file.declared_size
                                                                      : static_cast<long long>(file.bytes.size())));
    dict.replaceKey("/Params", params);
    const std::string name = vx::utf16_to_utf8(file.name);
    QPDFObjectHandle spec_dict = QPDFObjectHandle::newDictionary();
    spec_dict.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    spec_dict.replaceKey("/F", QPDFObjectHandle::newUnicodeString(name));
    spec_dict.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
    QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
    ef.replaceKey("/F", stream);
    ef.replaceKey("/UF", stream);
    spec_dict.replaceKey("/EF", ef);
    if (!file.description.empty())
      spec_dict.replaceKey("/Desc", QPDFObjectHandle::newUnicodeString(vx::utf16_to_utf8(file.description)));
    if (!file.relationship.empty())
      spec_dict.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/" + file.relationship));
    // Made indirect so that the name tree and /AF can point to one and the same object.
    QPDFObjectHandle filespec = pdf.makeIndirectObject(spec_dict);
    // The key in the name tree is the file name unless the spec gives another, so key and file
    // name can differ.
    names.appendItem(QPDFObjectHandle::newUnicodeString(file.key.empty() ? name : file.key));
    names.appendItem(filespec);
    // Only files with a relationship are listed in /AF; if there are none, the catalog gets no
    // /AF.
    if (!file.relationship.empty()) associated.appendItem(filespec);
  }
  if (!spec.files.empty()) {
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Names", names);
    QPDFObjectHandle name_dict = QPDFObjectHandle::newDictionary();
    name_dict.replaceKey("/EmbeddedFiles", pdf.makeIndirectObject(tree));
    root.replaceKey("/Names", name_dict);
  }
  if (associated.getArrayNItems() > 0) root.replaceKey("/AF", associated);
  if (!spec.title.empty()) {
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(vx::utf16_to_utf8(spec.title)));
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
  }
  if (!spec.xmp.empty()) {
    QPDFObjectHandle metadata = pdf.newStream(spec.xmp);
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    root.replaceKey("/Metadata", metadata);
  }
  // This repeats the steps of written_pdf because encryption has to be set on the writer before
  // write().
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  // One password is enough to encrypt. With an owner password alone the user password is empty,
  // and the file opens without asking. Revision 6 uses random salts, so the bytes of an encrypted
  // file differ from call to call despite the static ID.
  if (!spec.user_password.empty() || !spec.owner_password.empty())
    writer.setR6EncryptionParameters(spec.user_password.c_str(), spec.owner_password.c_str(), true, true, true, true,
                                     true, true, qpdf_r3p_full, true);
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string form_pdf_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  // The corners of the widget in page coordinates: left, bottom, right, top. The appearance starts
  // at 0 0 and has the same width and height, so it is painted unscaled, as a red rectangle a test
  // can find by colour.
  const double* r = kFormWidgetRect;
  QPDFObjectHandle appearance =
      pdf.newStream("1 0 0 rg 0 0 " + std::to_string(r[2] - r[0]) + " " + std::to_string(r[3] - r[1]) + " re f\n");
  appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  appearance.getDict().replaceKey("/BBox", number_array({0, 0, r[2] - r[0], r[3] - r[1]}));
  // One object serves as both form field and widget annotation, so it is listed in the page's
  // /Annots and in the form's /Fields. /F 4 is the print flag.
  QPDFObjectHandle widget = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /F 4 /V (text) >>"));
  widget.replaceKey("/Rect", number_array({r[0], r[1], r[2], r[3]}));
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  ap.replaceKey("/N", appearance);
  widget.replaceKey("/AP", ap);
  QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", number_array({0, 0, 595, 842}));
  page.replaceKey("/Resources", helvetica_resources());
  page.replaceKey("/Contents", pdf.newStream(std::string("BT /F1 12 Tf 72 760 Td (Form) Tj ET")));
  QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
  annotations.appendItem(widget);
  page.replaceKey("/Annots", annotations);
  QPDFObjectHandle page_object = pdf.makeIndirectObject(page);
  // Page and widget refer to each other, which works only because both are indirect objects; so
  // the page must have been made indirect first.
  widget.replaceKey("/P", page_object);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page_object), false);
  QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  fields.appendItem(widget);
  form.replaceKey("/Fields", fields);
  pdf.getRoot().replaceKey("/AcroForm", form);
  return written_pdf(pdf);
}

// An empty document is still a well-formed file, with a catalog and a page tree that has no pages.
std::string no_pages_pdf_bytes() {
  QPDF pdf;
  pdf.emptyPDF();
  return written_pdf(pdf);
}

std::string simple_pdf_bytes(const std::vector<SimplePdfPage>& pages) {
  QPDF pdf;
  pdf.emptyPDF();
  for (const SimplePdfPage& page : pages) {
    QPDFObjectHandle resources = helvetica_resources();
    std::string content;
    // A page with no pixels gets no image, and one that also has no text stays blank.
    if (page.pixels > 0) {
      ScanImage spec;
      // The image is square, and below 1000 pixels it shows the gradient instead of ink. The kind
      // stays at its default, which must be an RGB one to agree with /DeviceRGB below.
      spec.width = spec.height = page.pixels;
      std::string jpeg;
      if (vx::image::encode_image(*scan_page_image(spec), vx::image::FileKind::jpeg, {}, jpeg) != vx::image::kStatusOk)
        throw std::runtime_error("simple fixture: JPEG not written");
      QPDFObjectHandle image = pdf.newStream();
      image.replaceDict(QPDFObjectHandle::parse(
          "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.pixels) + " /Height " +
          std::to_string(page.pixels) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>"));
      // Sets the filter and the length, which is why the dictionary text above has neither. The
      // null says there are no decode parameters.
      image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      xobjects.replaceKey("/Im0", image);
      resources.replaceKey("/XObject", xobjects);
      char placement[160];
      std::snprintf(placement, sizeof placement, "q %.3f 0 0 %.3f %.3f %.3f cm /Im0 Do Q\n", page.w, page.h, page.x,
                    page.y);
      content += placement;
    }
    // As in the scan PDF, the text must already be escaped for a PDF string.
    if (!page.text.empty()) content += "BT /F1 12 Tf 72 100 Td (" + page.text + ") Tj ET\n";
    add_fixture_page(pdf, 595, 842, resources, content);
  }
  return written_pdf(pdf);
}

// ---- one image ------------------------------------------------------------------------

std::string flate_encoded(const std::string& data) {
  // The upper bound for any input of this length, so the buffer can't be too small. compress then
  // replaces `size` with the real length, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK)
    throw std::runtime_error("zlib failed");
  out.resize(size);
  return out;
}

std::string run_length_encoded(const std::string& data) {
  // Runs of equal bytes as repeats, the rest as literals of up to 128.
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      // A length byte above 128 means "repeat the next byte 257 - n times": a run of 2 gives 255,
      // the longest run of 128 gives 129.
      out += static_cast<char>(257 - run);
      out += data[i];
      i += run;
      continue;
    }
    // Starts at 1 because the byte here is known to differ from the next one. The literal stops
    // before two equal bytes, so they become a run in the next round: "abbb" gives 0 'a' 254 'b'
    // 128.
    size_t literal = 1;
    while (i + literal < data.size() && literal < 128 &&
           !(i + literal + 1 < data.size() && data[i + literal] == data[i + literal + 1]))
      ++literal;
    // A literal stores its length less one, 0 to 127, which keeps it apart from the end mark 128
    // and the repeats above it.
    out += static_cast<char>(literal - 1);
    out += data.substr(i, literal);
    i += literal;
  }
  // 128 marks the end of the data; empty input gives this byte alone.
  return out + static_cast<char>(128);
}

std::string group4_page_bytes(int32_t width, int32_t height, uint32_t seed) {
  ScanImage spec;
  spec.kind = ScanImageKind::group4;
  spec.width = width;
  spec.height = height;
  spec.seed = seed;
  return group4_bytes(spec);
}

std::string hex_encoded(const std::string& data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte above 127 doesn't turn into a negative index.
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  // The ">" ends the data for ASCIIHexDecode; empty input gives just that.
  return out + ">";
}

std::string image_pdf_bytes(const ImagePdfSpec& spec) {
  // One pixel is drawn as one point, and the page below has the same size, so the image covers it
  // exactly.
  const std::string size = std::to_string(spec.width) + " 0 0 " + std::to_string(spec.height) + " 0 0 cm ";
  std::string drawing = spec.inline_image ? "BI " + spec.entries + " ID " + spec.data + "\nEI" : "/Im0 Do";
  drawing = "q " + size + drawing + " Q";
  // The outer dictionary stays open here and is closed where /XObject is added, so spec.resources
  // must be bare entries without /Font or /XObject.
  std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> " + spec.resources;
  RawPdf raw;
  raw.object("<< /Type /Catalog /Pages 2 0 R >>");
  raw.object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string xobjects;
  if (!spec.form_matrix.empty()) xobjects += " /Fm0 6 0 R";
  if (!spec.inline_image) xobjects += " /Im0 5 0 R";
  resources += " /XObject <<" + xobjects + " >> >>";
  raw.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(spec.width) + " " +
             std::to_string(spec.height) + "] /Contents 4 0 R /Resources " + resources + " >>");
  // With a form matrix the page draws just the form, and the image is drawn inside the form, under
  // that matrix.
  const std::string page_content = spec.form_matrix.empty() ? drawing : "q /Fm0 Do Q";
  raw.object(RawPdf::stream("", page_content));
  // An inline image needs no object 5, but a null keeps the number taken so that the form is still
  // object 6.
  raw.object(spec.inline_image ? std::string("null")
                               : RawPdf::stream("/Type /XObject /Subtype /Image " + spec.entries, spec.data));
  // The large /BBox is there so that the form doesn't clip its content. Text mode 3 paints
  // nothing, so the words can be extracted from the page but not seen on it.
  if (!spec.form_matrix.empty())
    raw.object(RawPdf::stream("/Type /XObject /Subtype /Form /BBox [-10000 -10000 10000 10000] /Matrix [" +
                                  spec.form_matrix + "] /Resources " + resources,
                              "BT /F1 10 Tf 3 Tr 10 10 Td (hidden words) Tj ET " + drawing));
  return raw.bytes();
}

// ---- damaged files ---------------------------------------------------------------------

std::vector<DamagedPdf> damaged_pdf_table(const std::string& text_pdf, const std::string& scan_pdf) {
  std::vector<DamagedPdf> table;
  // The cut loses the end of the file, where the cross-reference table and the trailer normally
  // stand.
  table.push_back({"text cut at 55 %", text_pdf.substr(0, text_pdf.size() * 55 / 100)});
  {
    // Every offset moved by the bytes put in after the header, and a wrong
    // startxref.
    std::string shifted = text_pdf;
    const size_t line = shifted.find('\n') + 1;
    // The new comment line is 102 bytes long, so every offset in the table is now 102 too low.
    shifted.insert(line, "%" + std::string(100, ' ') + "\n");
    // Searched from the end, because the last startxref is the one readers use.
    const size_t startxref = shifted.rfind("startxref");
    if (startxref != std::string::npos) {
      const size_t digits = shifted.find_first_of("0123456789", startxref);
      const size_t end = shifted.find_first_not_of("0123456789", digits);
      shifted.replace(digits, end - digits, "4711");
    }
    table.push_back({"shifted offsets and wrong startxref", shifted});
  }
  table.push_back({"scan cut at 40 %", scan_pdf.substr(0, scan_pdf.size() * 40 / 100)});
  {
    std::string noise = "%PDF-1.7\n";
    // A fixed start value makes the noise the same in every run. The top byte of the state is used
    // because the low bits of such a generator repeat quickly.
    uint32_t state = 12345;
    for (int i = 0; i < 20 * 1024; ++i) {
      state = state * 1664525u + 1013904223u;
      noise += static_cast<char>(state >> 24);
    }
    table.push_back({"header and random bytes", noise});
  }
  table.push_back({"empty file", std::string()});
  {
    std::string garbage;
    // The bytes run 11, 48, 85 and so on. The low four bits of the first are 11, where a zlib
    // header must have 8, so decoding fails at once although the file's structure is intact.
    for (int i = 0; i < 300; ++i) garbage += static_cast<char>((i * 37 + 11) & 0xFF);
    table.push_back({"corrupt Flate content", raw_one_page(garbage, "/Filter /FlateDecode", "<< >>").bytes()});
  }
  {
    RawPdf raw;
    raw.object("<< /Type /Catalog /Pages 2 0 R >>");
    // The page tree node lists itself as its second child; a reader that doesn't remember visited
    // nodes would never finish.
    raw.object("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>");
    raw.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
    table.push_back({"page tree with a cycle", raw.bytes()});
  }
  // 100000 arrays inside one another: a parser that calls itself for each level can run out of
  // stack.
  table.push_back({kNestedArraysPdf,
                   raw_one_page(std::string(100000, '[') + std::string(100000, ']') + " Tj\n", "", "<< >>").bytes()});
  {
    // An encrypted file without attachments, for opening without the right password.
    AttachmentPdfSpec locked;
    locked.user_password = "secret-user";
    locked.owner_password = "secret-owner";
    table.push_back({"unknown user password", attachment_pdf_bytes(locked)});
  }
  {
    RawPdf raw = raw_one_page("q 595 0 0 842 0 0 cm /Im0 Do Q", "", "<< /XObject << /Im0 5 0 R >> >>");
    // Becomes object 5, which the resources above already refer to. It declares 100000 x 100000
    // bytes, or 10^10, more than 32 bits can count, but holds 64, so a reader that allocates by
    // the declared size fails.
    raw.object(
        RawPdf::stream("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                       std::string(64, '\x80')));
    table.push_back({kHugeImagePdf, raw.bytes()});
  }
  return table;
}

}  // namespace vx::test
