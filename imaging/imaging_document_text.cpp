// TvxImaging: the full text of a document, its resolution and size, the
// density of a zone, the document information of created PDFs and the
// bitmap of a DIB (see vx_imaging.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/free_name_attempts.h"
#include "foundation/vx_files.h"
#include "foundation/vx_math.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_tools.h"
#include "imaging/imaging_page_files.h"
#include "imaging/scoped_pdf.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/graphics/graphics.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_ocr.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "platform/variant/variant.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::imaging::PageImage;
using vx::imaging_sdk::GdPictureImaging;
using vx::imaging_sdk::GdPictureOCR;
using vx::imaging_sdk::GdPicturePDF;

// Passed to SaveAsTIFF for one-bit page images only; deeper images are saved as JPEG instead.
constexpr int32_t kTextGroup4 = 4;

std::u16string number_text(int32_t value) { return vx::utf8_to_utf16(std::to_string(value)); }

// A temporary file of GetFullText: its name made free and created
// exclusively with mode 0600 (so no other process can take or read it), and
// deleted when the scope ends, whatever happened in between.
class FullTextTempFile {
 public:
  // The name that gets created can differ from the wanted one, because the callback is offered
  // candidates until one can be created. A returned number of 0 means that no file was made, and
  // this raises.
  explicit FullTextTempFile(const std::u16string& wanted) {
    vx::Status status;
    const uint32_t number = vx::create_at_free_name(wanted, 1, [&](const std::u16string& candidate) {
      vx::UniqueFd fd;
      status = vx::create_exclusive_file(vx::utf16_to_utf8(candidate), 0600, fd);
      // The name is stored only once the exclusive creation has succeeded, so the destructor
      // cannot delete a file that belongs to somebody else.
      if (status.ok()) {
        name_ = candidate;
        return vx::FreeNameAttempt::created;
      }
      // Only EEXIST counts as a taken name. Any other error, such as a missing folder or no write
      // permission, would hit the next candidate too and is reported as failed.
      return status.code() == EEXIST ? vx::FreeNameAttempt::taken : vx::FreeNameAttempt::failed;
    });
    if (number == 0) throw Exception(u"cannot create temporary file " + wanted);
  }
  ~FullTextTempFile() {
    if (!name_.empty()) ::unlink(vx::utf16_to_utf8(name_).c_str());
  }
  // A copy would unlink the same name a second time, by when another operation may have created
  // its own file there.
  FullTextTempFile(const FullTextTempFile&) = delete;
  FullTextTempFile& operator=(const FullTextTempFile&) = delete;

  const std::u16string& name() const { return name_; }
  // A save replaces the reserved file by a new one; it gets the mode back.
  void keep_private() const { ::chmod(vx::utf16_to_utf8(name_).c_str(), 0600); }

 private:
  std::u16string name_;
};

// The OCR object of one image file, disposed on every way out.
class FullTextOcr {
 public:
  // The resource folder and the mode are set once here, before the first recognition, and serve
  // every page that goes through append_text.
  FullTextOcr() {
    ocr.SetResourceFolder(TvxVelmo::GetOCRDataPath(vxOCR_Tesseract));
    ocr.SetOCRMode(0);
  }
  ~FullTextOcr() { ocr.Dispose(); }
  FullTextOcr(const FullTextOcr&) = delete;
  FullTextOcr& operator=(const FullTextOcr&) = delete;

  // Recognises the image and appends its text and one blank.
  void append_text(int32_t id, std::u16string& text) {
    ocr.SetImage(id);
    // The number RunOCR returns selects the result to read, so the text has to be fetched before
    // the results are released. Releasing them per call keeps the pages of a long TIFF from piling
    // up.
    const int32_t result = ocr.RunOCR();
    text += ocr.GetOCRResultText(result);
    text += u' ';
    ocr.ReleaseOCRResults();
  }

  GdPictureOCR ocr;
};

// The imaging object of one operation, disposed on every way out.
class DisposedImaging {
 public:
  DisposedImaging() = default;
  ~DisposedImaging() { imaging.Dispose(); }
  DisposedImaging(const DisposedImaging&) = delete;
  DisposedImaging& operator=(const DisposedImaging&) = delete;
  GdPictureImaging imaging;
};

// The text of every page of an image file, each followed by a blank.
void append_image_text(GdPictureImaging& imaging, const std::u16string& file, std::u16string& text) {
  FullTextOcr ocr;
  // The id is filled in by the branch taken below; the holder is declared first so that both
  // branches share one release.
  PageImage image(imaging);
  if (TvxImaging::IsTIFF(file)) {
    image.id = imaging.TiffCreateMultiPageFromFile(file);
    const int32_t pages = imaging.TiffGetPageCount(image.id);
    for (int32_t page = 1; page <= pages; ++page) {
      // The id stands for the whole TIFF and recognition works on the selected page, so the
      // selection must come before append_text. Pages count from 1.
      imaging.TiffSelectPage(image.id, page);
      ocr.append_text(image.id, text);
    }
  } else {
    image.id = imaging.CreateGdPictureImageFromFile(file);
    ocr.append_text(image.id, text);
  }
}

// Each page's text and a blank, then the text of each of its images.
void append_pdf_text(GdPictureImaging& imaging, const std::u16string& file, const std::u16string& folder,
                     std::u16string& text) {
  vx::imaging::ScopedPdf object;
  GdPicturePDF& pdf = object.pdf;
  pdf.LoadFromFile(file, false);
  // Set only after LoadFromFile has returned, so the flag is not raised when the load throws.
  object.open = true;
  // One id serves the whole PDF; page and image number keep the names apart. The first image of
  // page 2, if bitonal, asks for id_2_1~~~.tif.
  const std::u16string id = TvxTools::CreateId().text();
  const int32_t pages = pdf.GetPageCount();
  for (int32_t page = 1; page <= pages; ++page) {
    pdf.SelectPage(page);
    std::u16string page_text = pdf.GetPageText();
    // Each U+FFFF is replaced in place by a blank, so the length of the page text stays the same.
    for (char16_t& c : page_text)
      if (c == u'\uFFFF') c = u' ';
    text += page_text;
    // The blank is added even when the page has no text of its own. A scanned page thus gives " "
    // and then the recognised text of its image with a blank of its own.
    text += u' ';
    const int32_t images = pdf.GetPageImageCount();
    for (int32_t number = 1; number <= images; ++number) {
      // Declared inside the loop, so each extracted image is held for one pass only and not until
      // the end of the document.
      PageImage image(imaging);
      image.id = pdf.ExtractPageImage(number);
      // The bit depth picks both the extension and the save call below. The two must agree, since
      // the recursive call is given nothing but the file name.
      const bool bitonal = imaging.GetBitDepth(image.id) == 1;
      const FullTextTempFile temp(folder + id + u"_" + number_text(page) + u"_" + number_text(number) + u"~~~" +
                                  (bitonal ? u".tif" : u".jpg"));
      if (bitonal)
        imaging.SaveAsTIFF(image.id, temp.name(), kTextGroup4);
      else
        imaging.SaveAsJPEG(image.id, temp.name());
      temp.keep_private();
      // This nested call appends to the same text with its own imaging and OCR objects. The
      // temporary file must outlive it, and goes at the end of this pass.
      TvxImaging::GetFullText(temp.name(), text);
    }
  }
}

[[noreturn]] void raise_missing_file(const std::u16string& file) { throw Exception(u"file " + file + u" not found"); }

// What GetResolution and GetResolution2 share: the checks, the load and the
// rounded resolutions.
void read_resolution(const std::u16string& file, int32_t& x_res, int32_t& y_res, int32_t* width, int32_t* height) {
  // Existence is checked before the type, so a missing file is reported as not found whatever its
  // extension.
  if (!TvxFiles::FileExists(file)) raise_missing_file(file);
  if (!TvxImaging::IsImage(file))
    throw Exception(u"unsupported file type (" + vx::extract_file_ext(vx::extract_file_name(file)) + u")");
  vx::imaging::install_sdk_hooks();
  DisposedImaging object;
  GdPictureImaging& imaging = object.imaging;
  // Declared after the imaging object and therefore destroyed before it, while imaging is not yet
  // disposed.
  PageImage image(imaging);
  image.id = imaging.CreateGdPictureImageFromFile(file);
  // Halves go to the even neighbour: 200.5 gives 200 and 201.5 gives 202.
  x_res = static_cast<int32_t>(vx::round_half_even(imaging.GetHorizontalResolution(image.id)));
  y_res = static_cast<int32_t>(vx::round_half_even(imaging.GetVerticalResolution(image.id)));
  if (width) *width = imaging.GetWidth(image.id);
  if (height) *height = imaging.GetHeight(image.id);
}

// A 32-bit little-endian field of the DIB.
uint32_t dib_u32(const std::string& dib, size_t at) {
  // The casts to uint8_t matter where char is signed: a byte such as 0xF0 would otherwise extend
  // its sign into the higher bits. The caller must make sure that at + 3 lies inside the string.
  return static_cast<uint8_t>(dib[at]) | (static_cast<uint32_t>(static_cast<uint8_t>(dib[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(dib[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(dib[at + 3])) << 24);
}

// Lowest byte first: 1078 is written as 36 04 00 00 in hexadecimal.
void put_dib_u32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

// Text is appended, so what the caller already has stays. True means that the kind of file is
// supported, not that any text was found; false leaves the text untouched. Office files recurse as
// a PDF, and the images of a PDF recurse as image files.
bool TvxImaging::GetFullText(const std::u16string& SourceFile, std::u16string& FullText) {
  vx::imaging::install_sdk_hooks();
  const std::u16string folder = TvxVelmo::GetTempPath(true, false);
  DisposedImaging object;
  if (IsImage(SourceFile)) {
    append_image_text(object.imaging, SourceFile, FullText);
    return true;
  }
  if (IsPDF(SourceFile)) {
    append_pdf_text(object.imaging, SourceFile, folder, FullText);
    return true;
  }
  if (IsOffice(SourceFile)) {
    const FullTextTempFile temp(folder + TvxTools::CreateId().text() + u"~~~.pdf");
    // A failed conversion adds no text, yet the result is still true because the kind was
    // recognised.
    if (ConvertOfficeToPDF(SourceFile, temp.name())) {
      temp.keep_private();
      GetFullText(temp.name(), FullText);
    }
    return true;
  }
  return false;
}

bool TvxImaging::GetFullText(const std::u16string& SourceFile, TStrings& FullText) {
  std::u16string text;
  const bool result = GetFullText(SourceFile, text);
  // Line ends become blanks first, so that words on both sides of one are split apart. The search
  // resumes behind the inserted blank.
  for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 1))
    text.replace(at, 2, u" ");
  TStringList pieces;
  TvxStrings::SplitStringW(text, u" ", pieces);
  for (int32_t i = 0; i < pieces.Count(); ++i) {
    const std::u16string piece = vx::trim_copy(pieces.Get(i));
    // Pieces that are empty after trimming, as between two blanks in a row, are dropped. The
    // others are added behind the entries the list already holds.
    if (!piece.empty()) FullText.Add(piece);
  }
  return result;
}

bool TvxImaging::SetPDFMetaData(GdPicturePDF& GdPDF, const TvxFileMetaData& FileMetaData) {
  GdPDF.SetTitle(FileMetaData.Title);
  GdPDF.SetAuthor(FileMetaData.Author);
  GdPDF.SetSubject(FileMetaData.Subject);
  GdPDF.SetKeywords(FileMetaData.KeyWords);
  GdPDF.SetCreator(FileMetaData.Creator);
  // The producer is the fixed text of this module and does not come from the caller's record.
  GdPDF.SetProducer(vx::imaging::kPdfProducer);
  return true;
}

bool TvxImaging::GetResolution(const std::u16string& FileName, int32_t& XRes, int32_t& YRes) {
  read_resolution(FileName, XRes, YRes, nullptr, nullptr);
  return true;
}

bool TvxImaging::GetResolution2(const std::u16string& FileName, int32_t& XRes, int32_t& YRes, int32_t& Width,
                                int32_t& Height) {
  read_resolution(FileName, XRes, YRes, &Width, &Height);
  return true;
}

// A packed DIB is a bitmap file without its 14-byte file header. That header is put in front
// ("BM", file size, a zero, offset of the pixels: 2 + 4 + 4 + 4 bytes) and the result is loaded
// like a file.
std::unique_ptr<TBitmap> TvxImaging::hDIBToTBitmap(std::string hDIB) {
  // The memory is this call's from here on: it goes when the call ends.
  const std::string dib = std::move(hDIB);
  // Every header field read below lies within these 40 bytes, so this check has to come first.
  if (dib.size() < 40) throw EInvalidGraphic("invalid bitmap (short header)");
  const uint32_t bits = static_cast<uint8_t>(dib[14]) | (static_cast<uint32_t>(static_cast<uint8_t>(dib[15])) << 8);
  // Held in 64 bits because the count comes from the data: 0x40000000 entries times 4 would wrap
  // to 0 in 32 bits.
  uint64_t colours = dib_u32(dib, 32);
  // Zero stands for a full colour table at up to 8 bits: 8 bits give 256 entries, while 24 bits
  // keep 0 and have no table.
  if (colours == 0 && bits <= 8) colours = uint64_t{1} << bits;
  // 54 is the file header of 14 bytes plus the information header of 40; with 256 colours the
  // pixels start at 1078.
  const uint64_t pixel_offset = 54 + 4 * colours;
  const uint64_t file_size = pixel_offset + dib_u32(dib, 20);
  // The header's sizes decide how much is read: never more than the DIB holds.
  if (file_size - 14 > dib.size() || file_size > UINT32_MAX)
    throw EInvalidGraphic("invalid bitmap (the sizes of the header exceed the memory)");
  std::string file;
  file.reserve(static_cast<size_t>(file_size));
  file += "BM";
  put_dib_u32(file, static_cast<uint32_t>(file_size));
  put_dib_u32(file, 0);
  put_dib_u32(file, static_cast<uint32_t>(pixel_offset));
  // Copies exactly the bytes the header accounts for; anything behind them in the DIB is left out.
  file.append(dib, 0, static_cast<size_t>(file_size - 14));
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromStream(file);
  return bitmap;
}

// The zone is given in twips, 1440 to the inch. White gives 0 and black 100, with two decimals.
double TvxImaging::GetRadiographicDensity(int32_t ImgId, const TRect& Rect) {
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  const double x_res = imaging.GetHorizontalResolution(ImgId), y_res = imaging.GetVerticalResolution(ImgId);
  auto pixels = [](double resolution, int32_t twips) {
    return static_cast<int32_t>(std::trunc(resolution * twips / 1440.0));
  };
  const int32_t left = pixels(x_res, Rect.Left), right = pixels(x_res, Rect.Right);
  const int32_t top = pixels(y_res, Rect.Top), bottom = pixels(y_res, Rect.Bottom);
  // The difference of two 32-bit edges may need more than 32 bits, so it is taken in 64 and
  // narrowed only when it fits. Otherwise the pixels are not requested and an invalid-parameter
  // status goes through the same check.
  const int64_t width = static_cast<int64_t>(right) - left, height = static_cast<int64_t>(bottom) - top;
  std::vector<uint8_t> samples;
  const bool fits = width >= INT32_MIN && width <= INT32_MAX && height >= INT32_MIN && height <= INT32_MAX;
  CheckGdPictureResult(fits ? imaging.GetPixelArrayByte8bpp(ImgId, samples, left, top, static_cast<int32_t>(width),
                                                            static_cast<int32_t>(height))
                            : vx::image::kStatusInvalidParameter,
                       true);
  // Must stay ahead of the division below, which would divide by zero for a zone without pixels.
  if (width * height == 0) throw Exception(u"no valid zone");
  uint64_t sum = 0;
  for (uint8_t sample : samples) sum += sample;
  // The mean sample as a share of 255, inverted: equal numbers of 0 and 255 give 50.
  const double density = 100.0 - 100.0 * static_cast<double>(sum) / (static_cast<double>(samples.size()) * 255.0);
  return TvxMath::RoundTo(density, 2);
}
