// TvxGraphics: the canvas helpers of the imaging layer, class methods only:
// gradients on a bitmap's canvas and the smoothing of bitmaps
// (graphics_drawing.cpp); colour arithmetic, rectangle texts and units
// (graphics_colors.cpp); file-type icons, also as JPEG thumbnails and ICO
// bytes, byte strings to icons and JPEG images, JPEG to BMP, and the drop
// shadow (graphics_icons.cpp). The multi-page thumbnail and the script
// function library make icon thumbnails with GetJpegIconFromFile; the TULM
// server writes colours with TColorToHex. Not published to scripts.
// Stateless; safe on any thread (one thread at a time per graphic passed in).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/enum_names.h"
#include "foundation/records_basic.h"
#include "foundation/vx_tools.h"
#include "platform/graphics/graphics.h"
#include "platform/rtl/color.h"
#include "platform/rtl/types.h"

// The colour stops of a gradient of several colours.
using TGradRow = std::vector<TColor>;

#define VX_MEMBERS_TGradientOrientation(X) X(goLeft2Right) X(goTop2Bottom) X(goRadInner2Outer)
VX_ENUM(TGradientOrientation, VX_MEMBERS_TGradientOrientation)

class TvxGraphics {
 public:
  TvxGraphics() = delete;

  // --- Gradients and smoothing (graphics_drawing.cpp) ---
  // Gradients take the bytes of the colours as they are; channel values are
  // rounded half to even.

  // One line per step from CStart to CEnd (Flip swaps them): Right - Left + 1
  // vertical lines for goLeft2Right, Bottom - Top + 1 horizontal ones for
  // goTop2Bottom; goRadInner2Outer sets the pixels nearer the centre
  // (Left + g, Top + g) than g, half the smaller side, and keeps the others.
  static void PaintGradient(TCanvas& GradCanvas, const TRect& GradRect, TColor CStart, TColor CEnd,
                            TGradientOrientation Orientation, bool Flip);
  // Equal segments of span div (stops - 1) from colour to colour; the rest
  // of the span stays unpainted. Nothing for fewer than two colours or the
  // radial orientation.
  static void DrawGradRow(TCanvas& GradCanvas, const TRect& GradRect, const TGradRow& Colors,
                          TGradientOrientation Orientation, bool Flip);
  // One line per column (row) from Left to Right - 1 (Top to Bottom - 1),
  // the channel steps rounded up.
  static void GradHorizontal(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor);
  static void GradVertical(TCanvas& Canvas, const TRect& Rect, TColor FromColor, TColor ToColor);
  // Makes the bitmap 24 bits and, pixel by pixel in place, moves each
  // differing neighbour toward the pixel by 50 / (Percent + 50). The
  // rectangle is clipped to the bitmap. Percent -50 raises EDivByZero
  // ("Division by zero") at the first differing neighbour. Always true.
  static bool AntialiasBitmap(TBitmap& Bitmap, const TRect& Rect, int32_t Percent);

  // --- Colours, rectangles and units (graphics_colors.cpp) ---

  // Each channel less (more) n, held at 0 (255); system colours first
  // become their RGB value.
  static TColor DarkerColor(TColor AColor, uint8_t n);
  static TColor LighterColor(TColor AColor, uint8_t n);
  // Lightness and saturation on the scale 0 to 240; greys, black and white
  // have saturation 0.
  static uint8_t GetLightness(TColor AColor);
  static uint8_t GetSaturation(TColor AColor);
  // Six hexadecimal digits RRGGBB to a TColor; EConvertError for a text
  // shorter than six characters or a pair that is no hexadecimal number
  // (a leading "#" too). Characters after the sixth are ignored.
  static TColor HexToTColor(const std::u16string& sColor);
  // RRGGBB, upper case, from the low three bytes.
  static std::u16string TColorToHex(TColor Color);
  // "Left,Top,Right,Bottom".
  static std::u16string Rect2Str(const TRect& Rect);
  // The first four pieces of Size between commas; a missing piece gives 0,
  // a piece that is no integer -1 and the result false. Rect is always set.
  static bool Str2Rect(const std::string& Size, TRect& Rect);
  // Width and height counting both edges.
  static TAdvRect RectToAdvRect(const TRect& Rect);
  // Left, Top, Width and Height rounded half to even; Right = Left + Width
  // - 1 and Bottom = Top + Height - 1, also for a width or height of 0.
  static TAdvRect FloatRectToAdvRect(const TRelRect& Rect);
  // With twips, coordinate / resolution * 1440 rounded half to even
  // (EZeroDivide for a resolution of 0); else coordinate.
  static int32_t TwipsOrPixel(int32_t coordinate, int32_t resolution, bool twips);

  // --- Icons, JPEG and BMP (graphics_icons.cpp) ---

  // Linux has neither window classes with drop shadows nor icons inside
  // executables: both give false.
  static bool DropShadow(HWND Handle);
  static bool GetIconFromExecutable(const std::u16string& FileName, TIcon& Icon, int32_t Index);
  // The icon of the file's type, by the MIME type of its name (the file
  // need not exist): 16 x 16 when bit 0 of SizeFlag is set, else 32 x 32.
  // True.
  static bool GetIconFromFile(const std::u16string& FileName, TIcon& Icon, int32_t SizeFlag);
  // The icon (small when Width is 16 or less as unsigned) as ICO bytes.
  static std::string GetIconDataFromFile(const std::u16string& FileName, int32_t Width, int32_t Height);
  // A Width x Height JPEG (quality 90) of the file's icon on BGColor, with
  // a frame in FrameColor, centred or stretched. True when written; a
  // failure to write raises.
  static bool GetJpegIconFromFile(const std::u16string& FileName, const std::u16string& Destination, bool Frame,
                                  TColor FrameColor, TColor BGColor, int32_t Width, int32_t Height, bool Centered);
  // A new icon (JPEG image) loaded from the bytes; null for no bytes, an
  // empty object for bytes that do not load.
  static std::unique_ptr<TIcon> StringToIcon(const std::string& IconData);
  static std::unique_ptr<TJPEGImage> StringToJpegImage(const std::string& ImageData);
  // The JPEG file as a BMP file, 8-bit grey with convertTo8Bit, else 24
  // bits; false on any failure.
  static bool JPGToBMP(const std::u16string& sourcePath, const std::u16string& destinationPath, bool convertTo8Bit);
  // JPGToBMP into a new file of the temporary folder, "vxtocr" + 32 digits +
  // "~~~.bmp", created exclusively with mode 0600; its name (whether or not
  // the conversion succeeded).
  static std::u16string JPGToBMPInTemp(const std::u16string& sourcePath, bool convertTo8Bit);
};
