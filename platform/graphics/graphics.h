// The class library's raster graphics as far as the canvas helpers of the
// imaging layer use them: bitmaps of 24 or 8 bits per pixel with a canvas
// (pen and brush colours, lines, rectangles, pixels, drawing and stretching
// bitmaps and icons), JPEG images (coded through the image layer's
// libjpeg-turbo codec) and icons (RGBA images whose stream form is an ICO
// file). Drawing follows the class library: a new bitmap is white, lines
// leave out their end point, rectangles their right and bottom edges. One
// thread at a time per object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/color.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/types.h"

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// A graphic that cannot be made, loaded or saved (a size beyond the image
// caps, bytes of the wrong kind, a file that cannot be written).
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// The RGB value of a colour ($00BBGGRR): values with the high bit set name
// a system colour by their low byte and give the Windows default of that
// colour (0 for an index without one); others keep their low three bytes.
TColor ColorToRGB(TColor Color);

// The class library's ordinals of the two formats that are built.
enum TPixelFormat : uint8_t { pf8bit = 3, pf24bit = 6 };

enum TBrushStyle : uint8_t { bsSolid = 0, bsClear = 1 };

struct TPen {
  TColor Color = clBlack;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class TBitmap;
class TIcon;

// A bitmap handle: the number under which a copy of a bitmap's pixels waits
// for a TBitmap to take it (what the imaging object hands out), 0 for none.
// Handles are process-wide; an unknown or freed one names nothing.
using HBITMAP = uintptr_t;

// A new handle of a 24-bit bitmap's pixels ($00BBGGRR words, row by row from
// the top). EInvalidGraphic unless the size matches the pixels and lies
// within the image caps.
HBITMAP CreateBitmapHandle(int32_t Width, int32_t Height, std::vector<uint32_t> Rgb);
// Frees the handle's pixels; false for 0 or a handle that names nothing.
bool DeleteBitmapHandle(HBITMAP Handle);
// The handles not yet freed.
size_t LiveBitmapHandles();

// The canvas of one bitmap. Coordinates outside the bitmap are clipped;
// Pixels of a point outside it gives -1.
class TCanvas {
 public:
  TPen Pen;
  TBrush Brush;

  void MoveTo(int32_t X, int32_t Y);
  // A line in the pen colour from the pen position to (X, Y), that point
  // left out; the pen position moves there.
  void LineTo(int32_t X, int32_t Y);
  // The outline in the pen colour and the inside in the brush (none for
  // bsClear), from (X1, Y1) to (X2 - 1, Y2 - 1).
  void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
  // The brush over Left .. Right - 1, Top .. Bottom - 1 (nothing for bsClear).
  void FillRect(const TRect& Rect);
  TColor Pixels(int32_t X, int32_t Y) const;
  void SetPixels(int32_t X, int32_t Y, TColor Color);
  // A bitmap copied, an icon blended by its alpha, with its top left at (X, Y).
  void Draw(int32_t X, int32_t Y, const TBitmap& Graphic);
  void Draw(int32_t X, int32_t Y, const TIcon& Graphic);
  // The bitmap scaled (nearest pixel) onto Left .. Right - 1, Top .. Bottom - 1.
  void StretchDraw(const TRect& Rect, const TBitmap& Graphic);
  // Holds the canvas for the calling thread (re-entrant); other threads
  // that lock it wait until Unlock has been called as often.
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

 private:
  friend class TBitmap;
  explicit TCanvas(TBitmap& owner) : owner_(owner) {}
  TBitmap& owner_;
  TPoint pen_position_;
  std::recursive_mutex lock_;
};

class TJPEGImage;

// A bitmap; new ones are empty (0 x 0) and 24 bits. Pixels of an 8-bit
// bitmap are grey levels (its colour table is the grey ramp); drawing on it
// stores the luminance of the colour.
class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // A new size: the pixels kept where both sizes overlap, new ones white.
  // EInvalidGraphic for a negative size or one beyond the image caps.
  void SetSize(int32_t Width, int32_t Height);
  void SetWidth(int32_t Width) { SetSize(Width, height_); }
  void SetHeight(int32_t Height) { SetSize(width_, Height); }
  TPixelFormat PixelFormat() const { return format_; }
  // From 24 to 8 bits the colours become their luminance.
  void SetPixelFormat(TPixelFormat Format);
  TCanvas& Canvas() { return canvas_; }

  // Takes the decoded pixels of the JPEG image: 8 bits with Grayscale,
  // else 24. EInvalidGraphic when it holds no image.
  void Assign(const TJPEGImage& Source);
  // The bitmap as a BMP file (24 bits, or 8 bits with the grey colour
  // table); SaveToFile replaces the file through a temporary file.
  void SaveToStream(std::string& Stream) const;
  void SaveToFile(const std::u16string& FileName) const;
  // Loads a BMP file of 1, 4, 8, 24 or 32 bits, uncompressed (32 bits also
  // with the standard bit fields), rows from the bottom or, for a negative
  // height, from the top (graphics_bmp_read.cpp). An 8-bit file whose
  // colour table is the grey ramp gives 8 bits with its values, any other
  // 24 bits. Every size and offset is checked against the bytes:
  // EInvalidGraphic for bytes that do not hold the whole bitmap, a size
  // beyond the image caps or another kind of BMP; the bitmap stays as it
  // was then.
  void LoadFromStream(std::string_view Stream);

  // The handle the bitmap took last (0 for none). SetHandle copies the
  // handle's pixels into the bitmap, which becomes 24 bits; the handle stays
  // valid until DeleteBitmapHandle. 0 empties the bitmap; EInvalidGraphic
  // for a handle that names nothing.
  HBITMAP Handle() const { return handle_; }
  void SetHandle(HBITMAP Handle);

  // The RGB value ($00BBGGRR) of a pixel inside the bitmap.
  TColor pixel(int32_t x, int32_t y) const;
  void set_pixel(int32_t x, int32_t y, TColor rgb);

 private:
  friend class TJPEGImage;
  int32_t width_ = 0;
  int32_t height_ = 0;
  TPixelFormat format_ = pf24bit;
  // 24 bits: one $00BBGGRR word a pixel; 8 bits: one grey byte a pixel.
  std::vector<uint32_t> rgb_;
  std::vector<uint8_t> grey_;
  TCanvas canvas_;
  HBITMAP handle_ = 0;
};

// A JPEG image: its coded bytes, or the pixels of a bitmap assigned to it
// that Compress codes at CompressionQuality.
class TJPEGImage {
 public:
  TJPEGImage();
  ~TJPEGImage();
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  int32_t CompressionQuality = 90;  // 1 to 100
  // Decode to 8-bit grey instead of 24-bit colour (and code grey).
  bool Grayscale = false;

  bool Empty() const;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // Copies the bitmap's pixels; the coded bytes are made again on Compress.
  void Assign(const TBitmap& Source);
  // Codes the assigned pixels (24-bit colour unless Grayscale).
  void Compress();
  // Loads JPEG bytes within the image caps; EInvalidGraphic for bytes that
  // are no complete JPEG (the image is empty then).
  void LoadFromStream(std::string_view Stream);
  void LoadFromFile(const std::u16string& FileName);
  // The coded bytes (compressed first when needed).
  void SaveToStream(std::string& Stream);
  void SaveToFile(const std::u16string& FileName);

 private:
  friend class TBitmap;
  // The decoded pixels as 24-bit words or grey bytes, by Grayscale.
  void decode(std::vector<uint32_t>& rgb, std::vector<uint8_t>& grey) const;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string data_;
  // Pixels assigned and not yet coded (24-bit words).
  std::vector<uint32_t> pending_;
  bool has_pending_ = false;
};

// An icon: an RGBA image (straight alpha) of up to 256 x 256 pixels.
class TIcon {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Takes pixels as 0xAARRGGBB words, row by row from the top (the icon's
  // handle: what a drawing routine hands it). EInvalidGraphic unless the
  // size is 1 to 256 each way and matches the pixels.
  void SetImage(int32_t Width, int32_t Height, std::vector<uint32_t> Argb);
  uint32_t argb(int32_t x, int32_t y) const { return argb_[static_cast<size_t>(y) * width_ + x]; }

  // An ICO file: the entry closest to 32 x 32 (of those, the deepest) is
  // taken; 1, 4, 8, 24 and 32-bit entries and PNG entries are read, every
  // length checked against the bytes. EInvalidGraphic otherwise (the icon
  // is empty then).
  void LoadFromStream(std::string_view Stream);
  // Appends the icon as an ICO file of one 32-bit entry with its mask.
  void SaveToStream(std::string& Stream) const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> argb_;
};
