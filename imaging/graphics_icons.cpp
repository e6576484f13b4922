// TvxGraphics: file-type icons, icon thumbnails as JPEG, icons and JPEG
// images from bytes, JPEG to BMP, and the window operations that have no
// meaning here (vx_graphics.h).
#include <string>
#include <utility>

#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "imaging/vx_graphics.h"
#include "platform/files/file_io.h"
#include "platform/files/path_parts.h"
#include "platform/graphics/file_type_icon.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"

namespace {

// The small icon for widths up to 16, compared as unsigned.
int32_t icon_size_flag(int32_t width) { return static_cast<uint32_t>(width) <= 16 ? 1 : 0; }

// The BMP bytes of a JPEG file: 8-bit grey or 24 bits.
void jpeg_file_to_bmp(const std::u16string& source, bool to_8_bit, std::string& bmp) {
  TJPEGImage jpeg;
  jpeg.Grayscale = to_8_bit;
  jpeg.LoadFromFile(source);
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  bitmap.SaveToStream(bmp);
}

}  // namespace

bool TvxGraphics::DropShadow(HWND) { return false; }

bool TvxGraphics::GetIconFromExecutable(const std::u16string&, TIcon&, int32_t) { return false; }

bool TvxGraphics::GetIconFromFile(const std::u16string& FileName, TIcon& Icon, int32_t SizeFlag) {
  const std::u16string mime = TvxFiles::GetMIMEType(FileName, u"application/octet-stream");
  std::u16string extension = vx::extract_file_ext(vx::extract_file_name(FileName));
  if (!extension.empty()) extension.erase(0, 1);
  vx::graphics::draw_file_type_icon(vx::graphics::file_type_category(mime), extension, (SizeFlag & 1) ? 16 : 32,
                                    Icon);
  return true;
}

std::string TvxGraphics::GetIconDataFromFile(const std::u16string& FileName, int32_t Width, int32_t) {
  TIcon icon;
  std::string data;
  if (GetIconFromFile(FileName, icon, icon_size_flag(Width))) icon.SaveToStream(data);
  return data;
}

bool TvxGraphics::GetJpegIconFromFile(const std::u16string& FileName, const std::u16string& Destination, bool Frame,
                                      TColor FrameColor, TColor BGColor, int32_t Width, int32_t Height,
                                      bool Centered) {
  TIcon icon;
  if (!GetIconFromFile(FileName, icon, icon_size_flag(Width))) return false;
  TBitmap bitmap;
  bitmap.SetSize(Width, Height);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Pen.Color = FrameColor;
  canvas.Brush.Color = BGColor;
  if (Frame)
    canvas.Rectangle(0, 0, Width - 1, Height - 1);
  else
    canvas.FillRect(TRect{0, 0, Width, Height});
  if (Centered) {
    if (Width > icon.Width())
      canvas.Draw((Width - icon.Width()) / 2, (Height - icon.Height()) / 2, icon);
    else
      canvas.Draw(0, 0, icon);
  } else {
    TBitmap icon_bitmap;
    icon_bitmap.SetSize(icon.Width(), icon.Height());
    icon_bitmap.Canvas().Draw(0, 0, icon);
    canvas.StretchDraw(TRect{0, 0, Width - 1, Height - 1}, icon_bitmap);
  }
  TJPEGImage jpeg;
  jpeg.Assign(bitmap);
  jpeg.SaveToFile(Destination);
  return true;
}

std::unique_ptr<TIcon> TvxGraphics::StringToIcon(const std::string& IconData) {
  if (IconData.empty()) return nullptr;
  auto icon = std::make_unique<TIcon>();
  try {
    icon->LoadFromStream(IconData);
  } catch (const Exception&) {
    vx::record_current_exception("StringToIcon");  // the empty icon is the answer
  }
  return icon;
}

std::unique_ptr<TJPEGImage> TvxGraphics::StringToJpegImage(const std::string& ImageData) {
  if (ImageData.empty()) return nullptr;
  auto image = std::make_unique<TJPEGImage>();
  try {
    image->LoadFromStream(ImageData);
  } catch (const Exception&) {
    vx::record_current_exception("StringToJpegImage");  // the empty image is the answer
  }
  return image;
}

bool TvxGraphics::JPGToBMP(const std::u16string& sourcePath, const std::u16string& destinationPath,
                           bool convertTo8Bit) {
  try {
    std::string bmp;
    jpeg_file_to_bmp(sourcePath, convertTo8Bit, bmp);
    // Through a temporary file beside the target: a failed write keeps the old file.
    vx::ReplaceOptions options;
    options.durability = vx::Durability::none;
    options.new_file_mode = true;
    return vx::replace_file(vx::utf16_to_utf8(destinationPath), bmp, options).SetErrno();
  } catch (...) {
    return vx::record_current_exception("JPGToBMP");
  }
}

std::u16string TvxGraphics::JPGToBMPInTemp(const std::u16string& sourcePath, bool convertTo8Bit) {
  const std::u16string target = TvxFiles::GetTempPath() + u"vxtocr" + TvxTools::CreateId().text() + u"~~~.bmp";
  try {
    std::string bmp;
    jpeg_file_to_bmp(sourcePath, convertTo8Bit, bmp);
    // A new name of our own: never an existing file, readable by us alone.
    const vx::Status written = vx::write_exclusive_file(vx::utf16_to_utf8(target), bmp, 0600);
    if (!written.ok()) vx::set_last_error(written);
  } catch (...) {
    vx::record_current_exception("JPGToBMPInTemp");  // the name is the answer either way
  }
  return target;
}
