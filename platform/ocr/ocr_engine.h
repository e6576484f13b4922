// Text recognition and page orientation of images of the image layer, on
// tesseract. Each thread keeps one engine per data folder and languages for
// its life (starting one costs 70-190 ms) and clears it between images.
// The data folder is the caller's resource folder when it holds the
// traineddata files needed, else the folder of the settings (Debian's
// tesseract packages); it comes from settings only, never from a document.
// Images above the image layer's pixel cap are refused before tesseract
// sees them. tesseract's own messages go nowhere (its debug file is
// /dev/null). Safe on any thread (one thread at a time per image).
#pragma once

#include <cstdint>
#include <string>

#include "platform/image/image.h"
#include "platform/image/image_status.h"
#include "platform/rtl/process_setting.h"

namespace vx::ocr {

using vx::image::GdPictureStatus;

struct OcrSettings {
  // tesseract's languages ("eng", "deu+eng").
  std::string languages = "eng";
  // Where tesseract's data is found when the resource folder lacks it.
  std::string system_data_folder = "/usr/share/tesseract-ocr/5/tessdata/";
};
vx::ProcessSetting<OcrSettings>& ocr_settings_setting();

// Statuses beyond the image layer's.
constexpr GdPictureStatus kStatusOcrEngineNotStarted = static_cast<GdPictureStatus>(800);
constexpr GdPictureStatus kStatusOcrDictionaryNotFound = static_cast<GdPictureStatus>(801);

// The folder whose traineddata files cover `languages` ("deu+eng"): the
// resource folder when it holds them all, else the settings' folder when
// it does, else empty.
std::string data_folder_for(const std::string& resource_folder, const std::string& languages);

// The text of the image in the settings' languages with tesseract's
// automatic page segmentation, its UTF-8 converted. 801 when no folder
// holds the languages' data, 800 when the engine does not start or fails,
// 65 above the pixel cap.
GdPictureStatus recognise_text(const vx::image::Image& image, const std::string& resource_folder, std::u16string& text);

// The clockwise angle (0, 90, 180 or 270) by which the page is turned from
// upright: tesseract's orientation detection (osd.traineddata) when it can
// run and is confident, else leptonica's count of ascenders and
// descenders; 0 when neither can tell (a sparse page). 65 above the pixel
// cap.
GdPictureStatus detect_orientation(const vx::image::Image& image, const std::string& resource_folder, int32_t& degrees);

}  // namespace vx::ocr
