// TvxImaging: multi-page TIFF and JBIG2 files made from image files, and
// TIFF files split into their pages (see vx_imaging.h).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vx_files.h"
#include "imaging/imaging_page_files.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/image/image.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/rtl/exception.h"
#include "platform/variant/variant.h"

namespace {

using vx::imaging::loaded_image;
using vx::imaging::PageImage;
using vx::imaging::raise_invalid_file_type;
using vx::imaging_sdk::GdPictureImaging;

// Group 4 encodes black-and-white pages only, so it is picked where pages are 1 bit or are being
// binarised. SplitTIFF falls back to LZW, the two TIFF builders to the automatic value.
constexpr int32_t kTiffFilesGroup4 = 4;
constexpr int32_t kTiffFilesLzw = 5;
constexpr int32_t kTiffFilesAutomatic = 65536;
constexpr int32_t kTiffFilesJpegQuality = 90;
// High-quality bicubic.
constexpr int32_t kTiffFilesInterpolation = 7;

// Binarised with the mode when above 1 bit (a 1-bit image is left as it is).
void binarize_above_one_bit(GdPictureImaging& imaging, int32_t id, TvxBinarizationMode mode) {
  // The depth read is that of the page currently selected, so in a multi-page image the page has
  // to be selected before this call.
  if (imaging.GetBitDepth(id) > 1) TvxImaging::BinarizeImage(imaging, id, mode);
}

}  // namespace

bool TvxImaging::CreateTIFF(const TStrings& SourceFiles, const std::u16string& TargetFile) {
  // The folder is made before the list is looked at, so an empty list returns false but still
  // leaves the target's folder behind.
  TvxFiles::CreatePath(TargetFile, true);
  const int32_t count = SourceFiles.Count();
  if (count == 0) return false;
  // A lone TIFF is copied byte for byte, keeping its pages and compression. The copy's own result
  // is returned: false when the target already exists.
  if (count == 1 && IsTIFF(SourceFiles.Get(0))) return TvxFiles::CopyFile32(SourceFiles.Get(0), TargetFile);
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  // The entries go to the merge as a list: a name may hold ",".
  std::vector<std::u16string> files;
  files.reserve(static_cast<size_t>(count));
  // The whole list is checked before the merge starts, so a refused entry raises while no target
  // has been written.
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string entry = SourceFiles.Get(i);
    if (!IsImage(entry)) raise_invalid_file_type(entry);
    files.push_back(entry);
  }
  CheckGdPictureResult(imaging.TiffMergeFileList(files, TargetFile, kTiffFilesAutomatic), true);
  imaging.Dispose();
  return true;
}

bool TvxImaging::CreateTIFF2(const TStrings& SourceFiles, const std::u16string& TargetFile, bool ConvertTo1BPP,
                             TvxBinarizationMode BinarizationMode) {
  // Group 4 suits the file only when every page ends up at 1 bit. Otherwise the choice is left to
  // each page, which gives Group 4 for 1-bit pages and LZW for deeper ones.
  const int32_t compression = ConvertTo1BPP ? kTiffFilesGroup4 : kTiffFilesAutomatic;
  const int32_t count = SourceFiles.Count();
  // This return comes before CreatePath, so unlike CreateTIFF an empty list creates no folder.
  if (count == 0) return false;
  vx::imaging::install_sdk_hooks();
  TvxFiles::CreatePath(TargetFile, true);
  // Entries that are not TIFFs are opened in one object and the output is written through the
  // other, which is handed image ids made elsewhere. Each TIFF entry gets an object of its own on
  // top of these two.
  GdPictureImaging loading;
  GdPictureImaging writing;
  // The image of the first page carries the open output file; when it is a
  // page of a TIFF entry, that entry's object stays with it.
  PageImage output(writing);
  std::unique_ptr<GdPictureImaging> kept_entry_object;
  int32_t written = 0;
  // The first call opens the output and makes that image its handle; later calls append to the
  // handle. A two-page TIFF followed by a JPEG gives one opening call and two appends. While the
  // opening TIFF is still being read, the handle and the appended image are the same id with
  // another page selected.
  auto write_page = [&](int32_t id) {
    ++written;
    if (written == 1) {
      CheckGdPictureResult(writing.TiffSaveAsMultiPageFile_2(id, TargetFile, compression, kTiffFilesJpegQuality),
                           true);
      output.id = id;
    } else {
      CheckGdPictureResult(writing.TiffAddToMultiPageFile(output.id, id), true);
    }
  };
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string entry = SourceFiles.Get(i);
    if (IsTIFF(entry)) {
      auto entry_object = std::make_unique<GdPictureImaging>();
      PageImage document(*entry_object);
      document.id = loaded_image(*entry_object, entry_object->TiffCreateMultiPageFromFile(entry));
      // A count of zero or less still gives one pass, so the entry contributes at least one page.
      const int32_t pages = std::max(entry_object->TiffGetPageCount(document.id), 1);
      // Read before the page loop, because write_page changes the counter. Afterwards a two-page
      // first entry would show 2 and no longer be recognised as the one that opened the output.
      const bool began_output = written == 0;
      for (int32_t p = 1; p <= pages; ++p) {
        entry_object->TiffSelectPage(document.id, p);
        // Binarising acts on the selected page, so it sits between selecting and writing.
        if (ConvertTo1BPP) binarize_above_one_bit(*entry_object, document.id, BinarizationMode);
        write_page(document.id);
      }
      if (began_output) {
        // The output's image: released with the output, its object kept.
        document.release();
        // Moving the pointer leaves the object at the same address, so the image that carries the
        // output stays usable after this iteration ends.
        kept_entry_object = std::move(entry_object);
      } else {
        entry_object->Dispose();
      }
    } else {
      PageImage image(loading);
      image.id = loaded_image(loading, loading.CreateGdPictureImageFromFile(entry));
      if (ConvertTo1BPP) binarize_above_one_bit(loading, image.id, BinarizationMode);
      write_page(image.id);
      // The counter is 1 here only if this image opened the output. Its id now belongs to output,
      // and letting go of it keeps the end of this block from taking the image away while the file
      // is open.
      if (written == 1) image.release();
    }
  }
  // Closing goes through the first page's image, so it has to come after the last append and
  // before the writing object is disposed.
  CheckGdPictureResult(writing.TiffCloseMultiPageFile(output.id), true);
  writing.Dispose();
  loading.Dispose();
  return true;
}

bool TvxImaging::SplitTIFF(const std::u16string& SourceFile, const std::u16string& TargetPath,
                           TStrings* TargetFiles, int32_t PageLimit, bool ConvertTo1BPP, const std::u16string& Prefix,
                           TvxBinarizationMode BinarizationMode) {
  // File names are appended straight to this folder, so it must end in a separator; a target given
  // with or without one leads to the same names.
  const std::u16string folder = TvxFiles::CheckPathExt(TargetPath);
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  TvxFiles::CreatePath(folder, true);
  TStringList own_names;
  // Without a caller's list the names go to a local one, so the code below can add to it without
  // testing for null.
  TStrings& names = TargetFiles ? *TargetFiles : own_names;
  names.Clear();
  GdPictureImaging imaging;
  // By now the folder exists and the caller's list is empty, so a file of the wrong type leaves
  // both effects behind when it raises.
  if (!IsTIFF(SourceFile)) raise_invalid_file_type(SourceFile);
  const std::u16string base = vx::imaging::name_without_extension(SourceFile);
  const std::u16string extension = vx::extract_file_ext(vx::extract_file_name(SourceFile));
  if (IsMultiPageTIFF(SourceFile)) {
    PageImage document(imaging);
    document.id = loaded_image(imaging, imaging.TiffCreateMultiPageFromFile(SourceFile));
    // Chosen once, from the image as it was opened, and then used for every page written.
    const int32_t compression =
        imaging.GetPixelFormat(document.id) == vx::image::kFormat1bppIndexed || ConvertTo1BPP ? kTiffFilesGroup4
                                                                                              : kTiffFilesLzw;
    const int32_t page_count = imaging.TiffGetPageCount(document.id);
    const int32_t pages = std::max(page_count, 1);
    for (int32_t p = 1; p <= pages; ++p) {
      // Page 1 of a five-page Scan.tif with prefix A_ becomes A_Scan-001.tif; the source's
      // extension is carried over as it is.
      const std::u16string name = folder + Prefix + base + u"-" + vx::imaging::page_number(p, page_count) + extension;
      CheckGdPictureResult(imaging.TiffSelectPage(document.id, p), true);
      if (ConvertTo1BPP) BinarizeImage(imaging, document.id, BinarizationMode);
      CheckGdPictureResult(imaging.SaveAsTIFF_2(document.id, name, compression, kTiffFilesJpegQuality), true);
      names.Add(name);
      // Tested after the page is saved: a limit of 2 writes two pages, while 0 or a negative limit
      // never matches and lets all pages through.
      if (p == PageLimit) break;
    }
  } else {
    // One page: the file itself under the page file's name, which an
    // existing file keeps.
    const std::u16string name = folder + base + u"-001" + extension;
    TvxFiles::CopyFile32(SourceFile, name);
    names.Add(name);
  }
  imaging.Dispose();
  return true;
}

bool TvxImaging::SplitMultiStreamTIFF(const std::u16string& SourceFile, const std::u16string& TargetFileColor,
                                      const std::u16string& TargetFileMonochrome, int32_t ColorPageId,
                                      TvxColorFileFormat ColorFileFormat, int32_t NewColorFileDPI,
                                      int32_t JP2Quality, int32_t JpegQuality, bool ConvertTo1BPP,
                                      TvxBinarizationMode BinarizationMode) {
  if (!TvxFiles::FileExists(SourceFile)) return false;
  vx::imaging::install_sdk_hooks();
  // Only the colour file's folder is created; the folder for the monochrome file has to exist
  // already.
  TvxFiles::CreatePath(vx::extract_file_path(TargetFileColor), true);
  GdPictureImaging imaging;
  if (!IsTIFF(SourceFile)) raise_invalid_file_type(SourceFile);
  if (!IsMultiPageTIFF(SourceFile)) throw Exception(u"no multistream tiff image");
  PageImage document(imaging);
  document.id = loaded_image(imaging, imaging.TiffCreateMultiPageFromFile(SourceFile));
  if (imaging.TiffGetPageCount(document.id) != 2) throw Exception(u"invalid page count <> 2");
  // Both pages take the same route, and the page number alone decides the target. A ColorPageId
  // other than 1 or 2 sends both to the monochrome file, where the second page is what remains.
  for (int32_t p = 1; p <= 2; ++p) {
    CheckGdPictureResult(imaging.TiffSelectPage(document.id, p), true);
    if (p == ColorPageId) {
      const float vertical = imaging.GetVerticalResolution(document.id);
      // Pages are only ever scaled down. Zero or a negative value turns scaling off, and a page
      // already at the asked resolution is left alone.
      if (NewColorFileDPI > 0 && vertical > static_cast<float>(NewColorFileDPI)) {
        // A page 320 pixels high at 600 dpi, asked for at 300, gets 320 * (300 / 600) = 160; the
        // width follows in proportion, 240 becoming 120.
        const double height = imaging.GetHeight(document.id) * (static_cast<double>(NewColorFileDPI) / vertical);
        imaging.ResizeHeightRatio(document.id, static_cast<int32_t>(vx::round_half_even(height)),
                                  kTiffFilesInterpolation);
        // Only the vertical value is set, so the horizontal resolution stays as read from the
        // source.
        imaging.SetVerticalResolution(document.id, static_cast<float>(NewColorFileDPI));
      }
      uint32_t status = 0;
      switch (ColorFileFormat) {
        case vxCF_JPEG:
          status = imaging.SaveAsJPEG_2(document.id, TargetFileColor, JpegQuality);
          break;
        case vxCF_JP2000:
          status = imaging.SaveAsJP2_2(document.id, TargetFileColor, static_cast<float>(JP2Quality));
          break;
        default:
          // Reached only at the colour page, so with ColorPageId 2 the monochrome file has already
          // been saved when this raises.
          throw Exception(u"unsupported target color file format");
      }
      CheckGdPictureResult(status, true);
    } else {
      if (ConvertTo1BPP) BinarizeImage(imaging, document.id, BinarizationMode);
      CheckGdPictureResult(imaging.SaveAsTIFF(document.id, TargetFileMonochrome, kTiffFilesGroup4), true);
    }
  }
  imaging.Dispose();
  return true;
}

bool TvxImaging::CreateJBIG2(const TStrings& SourceFiles, const std::u16string& TargetFile) {
  TvxFiles::CreatePath(TargetFile, true);
  vx::imaging::install_sdk_hooks();
  GdPictureImaging imaging;
  // The first entry's image carries the open output file.
  PageImage output(imaging);
  const int32_t count = SourceFiles.Count();
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string entry = SourceFiles.Get(i);
    // Entries are checked one at a time as the loop reaches them, so a refused later entry raises
    // after the output has been opened.
    if (!IsImage(entry)) raise_invalid_file_type(entry);
    if (i == 0) {
      // Opened as a single image, so a multi-page TIFF in first place gives only its first page,
      // while TIFFs further down the list give all of theirs. A three-page file alone makes 1
      // page; after a one-page file it makes 1 + 3 = 4.
      output.id = loaded_image(imaging, imaging.CreateGdPictureImageFromFile(entry));
      CheckGdPictureResult(imaging.JBIG2SaveAsMultiPageFile(output.id, TargetFile), true);
    } else if (IsTIFF(entry)) {
      PageImage document(imaging);
      document.id = loaded_image(imaging, imaging.TiffCreateMultiPageFromFile(entry));
      const int32_t pages = std::max(imaging.TiffGetPageCount(document.id), 1);
      for (int32_t p = 1; p <= pages; ++p) {
        CheckGdPictureResult(imaging.TiffSelectPage(document.id, p), true);
        CheckGdPictureResult(imaging.JBIG2AddToMultiPageFile(output.id, document.id), true);
      }
    } else {
      PageImage image(imaging);
      image.id = loaded_image(imaging, imaging.CreateGdPictureImageFromFile(entry));
      CheckGdPictureResult(imaging.JBIG2AddToMultiPageFile(output.id, image.id), true);
    }
  }
  CheckGdPictureResult(imaging.JBIG2CloseMultiPageFile(output.id), true);
  imaging.Dispose();
  return true;
}
