// GdPictureImaging: the imaging object of the imaging SDK, our stand-in on
// the image layer of platform/image. Its methods carry the SDK's names and
// arguments as the imaging operations call them; images are 32-bit ids of the
// process-wide image registry, so an id made by one object is used and
// released through any other. Every call sets the object's last status
// (GetStat); calls that return an id or a value give 0 on failure.
// Statuses: platform/image/image_status.h, mapped once for the whole layer
// (docs/architecture.md, "Imaging and PDF"). An object is made for one
// operation and used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image_io.h"
#include "platform/image/image_status.h"

namespace vx::imaging_sdk {

using vx::image::GdPictureStatus;

// Once per process, before the first image is read and before any thread
// renders a PDF page: the message hooks of the image and PDF libraries and
// poppler's global state. Every SDK object calls it; the program calls it at
// start (daemon/vxkespsrv/main.cpp).
void initialise();

class GdPictureImaging {
 public:
  GdPictureImaging();
  // Virtual: scripts pass the object to TvxImaging::BinarizeImage through
  // the script binder's object parameters, which take polymorphic classes.
  virtual ~GdPictureImaging() = default;
  GdPictureImaging(const GdPictureImaging&) = delete;
  GdPictureImaging& operator=(const GdPictureImaging&) = delete;

  GdPictureStatus GetStat() const { return status_; }
  // Ends the object's use; the images it made stay in the registry.
  void Dispose() {}

  // Loading: the file's first page (TIFF) or frame (GIF), the kind by its
  // content. Bytes stand for the SDK's stream.
  int32_t CreateGdPictureImageFromFile(const std::u16string& FilePath);
  int32_t CreateGdPictureImageFromIStream(const std::string& Stream);
  // BitDepth 1, 8, 16, 24 or 32; BackColor as ARGB (alpha in the high byte).
  int32_t CreateNewGdPictureImage(int32_t Width, int32_t Height, int16_t BitDepth, uint32_t BackColor);

  // Queries; resolutions in pixels per inch.
  int32_t GetWidth(int32_t ImageID);
  int32_t GetHeight(int32_t ImageID);
  float GetHorizontalResolution(int32_t ImageID);
  float GetVerticalResolution(int32_t ImageID);
  GdPictureStatus SetHorizontalResolution(int32_t ImageID, float HorizontalResolution);
  GdPictureStatus SetVerticalResolution(int32_t ImageID, float VerticalResolution);
  int32_t GetBitDepth(int32_t ImageID);
  // The GDI+ pixel format (196865 for 1 bit, 2498570 for 32 bits with alpha, ...).
  int32_t GetPixelFormat(int32_t ImageID);
  GdPictureStatus ReleaseGdPictureImage(int32_t ImageID);

  // Binarisation to 1 bit (196865), the resolution kept; a 1-bit image
  // stays as it is (platform/image/image_binarize.h). ConvertTo1Bpp: one
  // Otsu threshold; Fast: black below 128; Bradley: adaptive, black below
  // the window mean times (1 - Threshold / 100), Threshold 0-100; Sauvola:
  // Factor 0 or above, half window 15; AT: Otsu per quarter of the image.
  GdPictureStatus ConvertTo1Bpp(int32_t ImageID);
  GdPictureStatus ConvertTo1BppFast(int32_t ImageID);
  GdPictureStatus ConvertTo1BppBradley(int32_t ImageID, int32_t Threshold);
  GdPictureStatus ConvertTo1BppSauvola(int32_t ImageID, float Factor);
  GdPictureStatus ConvertTo1BppAT(int32_t ImageID);
  // GDI+ rotation codes: 0 none, 1 90 degrees clockwise, 2 180, 3 270
  // clockwise (resolutions swapped for 1 and 3); others 2.
  GdPictureStatus Rotate(int32_t ImageID, int32_t RotateFlipType);
  // Straightens skewed text lines, white brought in at the corners.
  GdPictureStatus AutoDeskew(int32_t ImageID);

  // Saving. TIFF compressions: 1 none, 2 CCITT RLE, 3 Group 3, 4 Group 4
  // (the fax codes for 1 bit only: 62 else), 5 LZW, 7 JPEG, 8 Deflate,
  // 32773 PackBits, 65536 the automatic choice; other codes 2.
  GdPictureStatus SaveAsTIFF(int32_t ImageID, const std::u16string& FilePath, int32_t Compression);
  GdPictureStatus SaveAsTIFF_2(int32_t ImageID, const std::u16string& FilePath, int32_t Compression,
                               int32_t JpegQuality);
  // Without a quality an image that still holds the JPEG bytes it was read
  // from writes them unchanged; otherwise quality 75.
  GdPictureStatus SaveAsJPEG(int32_t ImageID, const std::u16string& FilePath);
  GdPictureStatus SaveAsJPEG_2(int32_t ImageID, const std::u16string& FilePath, int32_t Quality);
  GdPictureStatus SaveAsJPEG_3(int32_t ImageID, const std::u16string& FilePath, int32_t Quality, bool Progressive);
  // Rate: the compression ratio; 1 or less is lossless.
  GdPictureStatus SaveAsJP2_2(int32_t ImageID, const std::u16string& FilePath, float Rate);
  GdPictureStatus SaveAsPNG(int32_t ImageID, const std::u16string& FilePath);
  GdPictureStatus SaveAsPNG_2(int32_t ImageID, const std::u16string& FilePath, int32_t CompressionLevel);
  GdPictureStatus SaveAsBMP(int32_t ImageID, const std::u16string& FilePath);
  GdPictureStatus SaveAsTGA(int32_t ImageID, const std::u16string& FilePath);
  GdPictureStatus SaveAsGIF(int32_t ImageID, const std::u16string& FilePath);
  // Quality 0-100 (100: lossless), method 0-6.
  GdPictureStatus SaveAsWEBP(int32_t ImageID, const std::u16string& FilePath, float Quality, int32_t Method);
  // JBIG2 (our own encoder: one generic region a page, arithmetic coding);
  // 62 for an image above 1 bit until binarisation joins (JBIG2-BINARISE in
  // platform/image/jbig2_encode.cpp).
  GdPictureStatus SaveAsJBIG2(int32_t ImageID, const std::u16string& FilePath);
  // A multi-page JBIG2 output file behind the id of its first image, written
  // when it is closed (released unclosed, it writes nothing).
  GdPictureStatus JBIG2SaveAsMultiPageFile(int32_t ImageID, const std::u16string& FilePath);
  GdPictureStatus JBIG2AddToMultiPageFile(int32_t DestImageID, int32_t ImageID);
  GdPictureStatus JBIG2CloseMultiPageFile(int32_t ImageID);

  // Multi-page TIFF. The id of TiffCreateMultiPageFromFile shows the
  // selected page; pages count from 1.
  int32_t TiffCreateMultiPageFromFile(const std::u16string& FilePath);
  int32_t TiffGetPageCount(int32_t ImageID);
  GdPictureStatus TiffSelectPage(int32_t ImageID, int32_t Page);
  // The compression code of the page as read, 65536 for an image that did
  // not come from a TIFF.
  int32_t GetTiffCompression(int32_t ImageID);
  GdPictureStatus TiffSaveMultiPageToFile(int32_t ImageID, const std::u16string& FilePath, int32_t Compression);
  // An output file behind the id of its first image, written when it is
  // closed (released unclosed, it writes nothing).
  GdPictureStatus TiffSaveAsMultiPageFile_2(int32_t ImageID, const std::u16string& FilePath, int32_t Compression,
                                            int32_t JpegQuality);
  GdPictureStatus TiffAddToMultiPageFile(int32_t DestImageID, int32_t ImageID);
  GdPictureStatus TiffAddToMultiPageFile_3(int32_t DestImageID, int32_t ImageID, int32_t Compression,
                                           int32_t JpegQuality);
  GdPictureStatus TiffCloseMultiPageFile(int32_t ImageID);
  // Every page of the files of a list joined with "," into one TIFF.
  GdPictureStatus TiffMergeFileList(const std::u16string& FilesList, const std::u16string& DestFile,
                                    int32_t Compression);

  // --- Resizing, filters and pixel depths (gd_picture_imaging_adjust.cpp;
  // platform/image/image_resize.h and image_filters.h) ---
  // InterpolationMode: the GDI+ modes 0-7 (others 2), all resampled alike:
  // area averaging where an axis shrinks, linear where it grows. Resize
  // scales the axes on their own; the Ratio calls keep the aspect ratio
  // (the other side rounded, at least 1). The resolutions stay.
  GdPictureStatus Resize(int32_t ImageID, int32_t NewImageWidth, int32_t NewImageHeight, int32_t InterpolationMode);
  GdPictureStatus ResizeWidthRatio(int32_t ImageID, int32_t NewImageWidth, int32_t InterpolationMode);
  GdPictureStatus ResizeHeightRatio(int32_t ImageID, int32_t NewImageHeight, int32_t InterpolationMode);
  // A 1-bit image becomes 8-bit grey first. FxSoften: the 3 x 3 mean
  // blended in at SoftenValue percent (0-100); FxSmooth: the 3 x 3 mean;
  // FxSharpen: unsharp masking; FxGrayscale: the luminance as 8-bit grey.
  GdPictureStatus FxSoften(int32_t ImageID, int32_t SoftenValue);
  GdPictureStatus FxSmooth(int32_t ImageID);
  GdPictureStatus FxSharpen(int32_t ImageID);
  GdPictureStatus FxGrayscale(int32_t ImageID);
  // Unsharp masking (half width 1, fraction 0.5) on 8, 16, 24 and 32 bits;
  // 62 on a 1-bit image.
  GdPictureStatus FxEdgeEnhance(int32_t ImageID);
  // Depths, alpha dropped: 8 bits through a colour map of at most Colors
  // (8-256) entries (198659), five bits a channel (135173; BMP writes it as
  // 16 bits, the other savers as 24), RGB (137224, 139273).
  GdPictureStatus ConvertTo8BppQ(int32_t ImageID, int32_t Colors);
  GdPictureStatus ConvertTo16BppRGB555(int32_t ImageID);
  GdPictureStatus ConvertTo24BppRGB(int32_t ImageID);
  GdPictureStatus ConvertTo32BppRGB(int32_t ImageID);
  // A new image of the area, in pixels; 0 and status 2 for an area that is
  // empty or not wholly inside the image.
  int32_t CreateClonedGdPictureImageArea(int32_t ImageID, int32_t SrcLeft, int32_t SrcTop, int32_t Width,
                                         int32_t Height);
  // TiffMergeFileList with the files as a list, so that a name holding ","
  // stays one entry.
  GdPictureStatus TiffMergeFileList(const std::vector<std::u16string>& Files, const std::u16string& DestFile,
                                    int32_t Compression);
  // --- Drawing on images (gd_picture_imaging_draw.cpp) ---
  // Font sizes are in pixels until FontSetUnit(3) makes them points (turned
  // into pixels with the image's vertical resolution); other units give 2.
  GdPictureStatus FontSetUnit(int32_t FontUnit);
  // ARGB with the alpha in the high byte; each part clipped to 0-255.
  uint32_t ARGBI(int32_t Alpha, int32_t Red, int32_t Green, int32_t Blue);
  // Style 1 bold (the other style bits are not drawn); fonts through
  // fontconfig. The advance width of the text in pixels.
  float GetTextWidth(int32_t ImageID, const std::u16string& Text, const std::u16string& FontName, float FontSize,
                     int32_t FontStyle);
  // (DstLeft, DstTop) is the top-left corner of the text's box; the text
  // turns about it by Angle degrees clockwise as seen on the image. The
  // colour (ARGBI) is blended by its alpha; on a 1-bit image the text is
  // black or white by its luminance.
  GdPictureStatus DrawRotatedText(int32_t ImageID, float Angle, const std::u16string& Text, int32_t DstLeft,
                                  int32_t DstTop, float FontSize, int32_t FontStyle, uint32_t TextColor,
                                  const std::u16string& FontName, bool AntiAlias);
  // Draws SrcImage scaled into the rectangle of DstImage; interpolation
  // modes 0-7 are taken (the scaling is the image layer's).
  GdPictureStatus DrawGdPictureImage(int32_t SrcImage, int32_t DstImage, int32_t DstLeft, int32_t DstTop,
                                     int32_t DstWidth, int32_t DstHeight, int32_t InterpolationMode);
  // --- Pixels (gd_picture_imaging_pixels.cpp) ---
  // The luminance of each pixel of the area as one byte, row by row (a
  // 1-bit image gives 0 and 255; platform/image/image_pixel_array.h): 2 for
  // an area not inside the image, 0 and no bytes for an empty one.
  GdPictureStatus GetPixelArrayByte8bpp(int32_t ImageID, std::vector<uint8_t>& Array, int32_t Left, int32_t Top,
                                        int32_t Width, int32_t Height);

  // --- Thumbnails and bitmap handles (gd_picture_imaging_thumbnails.cpp) ---
  // New images of the id's image (its selected page), 0 and the status on
  // failure. CreateThumbnailHQ: scaled to exactly Width x Height by area
  // averaging (a 1-bit image becomes 8-bit grey first, so that the averages
  // show). CreateThumbnailHQ_2: scaled the same way to fit inside Width x
  // Height with its aspect kept, centred on a 24-bit image of that size
  // filled with BackColor (ARGB).
  int32_t CreateThumbnailHQ(int32_t ImageID, int32_t Width, int32_t Height);
  int32_t CreateThumbnailHQ_2(int32_t ImageID, int32_t Width, int32_t Height, uint32_t BackColor);
  // A 24-bit copy of the image (alpha composed over white) under a new
  // bitmap handle that a TBitmap takes with SetHandle (platform/graphics);
  // 0 on failure. ReleaseHBitmapI frees it again: 2 for a handle that names
  // nothing.
  uintptr_t GetHBitmapFromGdPictureImageI(int32_t ImageID);
  GdPictureStatus ReleaseHBitmapI(uintptr_t HBitmap);

  // --- Clean-up before recognition and optical mark reading
  // (gd_picture_imaging_cleanup.cpp; platform/image/image_cleanup.h) ---
  // Every area is checked against or clipped to the image first.
  // Cuts the image to the area in pixels; 2 for an area not wholly inside.
  GdPictureStatus Crop(int32_t ImageID, int32_t Left, int32_t Top, int32_t Width, int32_t Height);
  // 1-bit images (62 otherwise): removes the 8-connected black specks of at
  // most Strength pixels; the mode is accepted and not used.
  GdPictureStatus FxBitonalDespeckleAdvanced(int32_t ImageID, int32_t Mode, int32_t Strength);
  // More than half of the pixels of a 1-bit image are black.
  bool IsNegative(int32_t ImageID);
  GdPictureStatus FxNegative(int32_t ImageID);
  // 1-bit dilation with the 3 x 3 cross; with the square of 2 * KernelSize
  // + 1 pixels a side.
  GdPictureStatus FxBitonalDilate4(int32_t ImageID);
  GdPictureStatus FxBitonalDilate(int32_t ImageID, int32_t KernelSize);
  // 1-bit images: 1 horizontal, 2 vertical lines (a twentieth of the width
  // or height, at least 50 pixels) taken out.
  GdPictureStatus RemoveLines(int32_t ImageID, int32_t LineOrientation);
  // 1-bit images: the black regions at the edges cut away.
  GdPictureStatus CropBlackBordersEx(int32_t ImageID);
  // Pixels within Threshold percent of 255 of ColorSrc in every channel
  // become ColorDst (ARGB colours).
  GdPictureStatus SwapColor(int32_t ImageID, uint32_t ColorSrc, uint32_t ColorDst, float Threshold);
  uint32_t ARGB(uint8_t Alpha, uint8_t Red, uint8_t Green, uint8_t Blue);
  // Areas holds Left, Top, Width, Height (pixels) of AreaCount areas; one
  // answer per area, its confidence (0-100) in Confidences. Sensitivity 0
  // (strict) to 100 (a light mark counts). CharacterInMark is accepted and
  // not used. An empty answer and 2 when Areas is short.
  std::vector<bool> OMRDetectMarks(int32_t ImageID, const std::vector<int32_t>& Areas, int32_t AreaCount,
                                   double Sensitivity, std::vector<int32_t>& Confidences, bool CharacterInMark);
  // As OMRDetectMarks inside the ellipse inscribed in each area.
  std::vector<bool> OMRDetectOvalMarks(int32_t ImageID, const std::vector<int32_t>& Areas, int32_t AreaCount,
                                       double Sensitivity, std::vector<int32_t>& Confidences,
                                       bool CharacterInMark);

 private:
  GdPictureStatus set(GdPictureStatus status) { return status_ = status; }
  // Registers a loaded image: its id, or 0 with the load's (or the
  // registry's) status.
  int32_t add(GdPictureStatus status, std::unique_ptr<vx::image::Image> image);
  GdPictureStatus save(int32_t ImageID, const std::u16string& FilePath, vx::image::FileKind kind,
                       const vx::image::EncodeOptions& options);
  GdPictureStatus status_ = vx::image::kStatusOk;
  // The font unit of the drawing calls: 2 pixels (the start), 3 points.
  int32_t font_unit_ = 2;
};

}  // namespace vx::imaging_sdk
