// Text recognition and orientation on tesseract (see ocr_engine.h).
#include "platform/ocr/ocr_engine.h"

#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <tesseract/baseapi.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/text/text_convert.h"

namespace vx::ocr {

using vx::image::Image;

vx::ProcessSetting<OcrSettings>& ocr_settings_setting() {
  static vx::ProcessSetting<OcrSettings> setting;
  return setting;
}

namespace {

// tesseract's orientation detection reports a confidence for its answer;
// on pages with too little text (a line at 100 dpi) it answered wrongly
// with confidences up to 1.7, while right answers on a single line at 150
// dpi and more came with 2.3 and above. Below this the answer is not taken.
constexpr float kMinOrientationConfidence = 2.0f;

bool regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string with_slash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool holds_languages(const std::string& folder, const std::string& languages) {
  if (folder.empty() || languages.empty()) return false;
  size_t from = 0;
  for (;;) {
    const size_t plus = languages.find('+', from);
    const std::string language = languages.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    // A language name is a file name in the folder, nothing more.
    if (language.empty() || language.find('/') != std::string::npos || language.find("..") != std::string::npos)
      return false;
    if (!regular_file(folder + language + ".traineddata")) return false;
    if (plus == std::string::npos) return true;
    from = plus + 1;
  }
}

struct EngineDeleter {
  void operator()(tesseract::TessBaseAPI* api) const {
    api->End();
    delete api;
  }
};
using EnginePtr = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;

// The engines of this thread by data folder and languages.
std::map<std::string, EnginePtr>& thread_engines() {
  thread_local std::map<std::string, EnginePtr> engines;
  return engines;
}

// tesseract's messages go to the file of its process-wide parameter
// "debug_file", which every thread's engine reads: it is set once, before
// the first engine starts, and tesseract opens that file at its first
// message, so that message is given here, on one thread (a recognition
// without an image).
void silence_tesseract_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    tesseract::TessBaseAPI api;
    api.SetVariable("debug_file", "/dev/null");
    api.Recognize(nullptr);
  });
}

// Engines start one at a time: tesseract's start sets process-wide
// parameters too.
std::mutex& engine_start_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The thread's engine for the folder and languages, started on first use;
// null when it does not start.
tesseract::TessBaseAPI* engine(const std::string& folder, const std::string& languages) {
  std::map<std::string, EnginePtr>& engines = thread_engines();
  const std::string key = folder + '\n' + languages;
  auto found = engines.find(key);
  if (found != engines.end()) return found->second.get();
  silence_tesseract_once();
  EnginePtr api(new tesseract::TessBaseAPI());
  {
    std::lock_guard<std::mutex> guard(engine_start_mutex());
    if (api->Init(folder.c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0) return nullptr;
  }
  return engines.emplace(key, std::move(api)).first->second.get();
}

// The pixels as tesseract takes them: alpha composed over white.
GdPictureStatus engine_pixels(const Image& image, vx::image::PixPtr& pix) {
  const vx::image::ImageLimits limits = vx::image::image_limits();
  if (static_cast<uint64_t>(image.width()) * static_cast<uint64_t>(image.height()) > limits.max_pixels)
    return vx::image::kStatusMaxDocumentSizeReached;
  Pix* source = image.pix();
  if (image.pixel_format() == vx::image::kFormat32bppArgb)
    pix.reset(pixAlphaBlendUniform(source, 0xffffff00));
  else
    pix.reset(pixClone(source));
  return pix ? vx::image::kStatusOk : vx::image::kStatusOutOfMemory;
}

int32_t resolution_of(const Image& image) { return static_cast<int32_t>(std::lround(image.xres())); }

// Clears the engine's image and results on every way out.
class EngineUse {
 public:
  explicit EngineUse(tesseract::TessBaseAPI* api) : api_(api) {}
  ~EngineUse() { api_->Clear(); }
  EngineUse(const EngineUse&) = delete;
  EngineUse& operator=(const EngineUse&) = delete;

 private:
  tesseract::TessBaseAPI* api_;
};

// leptonica's decision from the counts of ascenders and descenders on the
// image made 1 bit: 0 when it cannot tell.
int32_t leptonica_orientation(Pix* pix) {
  vx::image::PixPtr bits(pixGetDepth(pix) == 1 ? pixClone(pix) : pixConvertTo1(pix, 128));
  if (!bits) return 0;
  l_float32 up = 0, left = 0;
  if (pixOrientDetect(bits.get(), &up, &left, 0, 0) != 0) return 0;
  l_int32 orientation = L_TEXT_ORIENT_UNKNOWN;
  if (makeOrientDecision(up, left, 0, 0, &orientation, 0) != 0) return 0;
  switch (orientation) {
    case L_TEXT_ORIENT_LEFT:  // the text's tops point left: turned 270 degrees clockwise
      return 270;
    case L_TEXT_ORIENT_DOWN:
      return 180;
    case L_TEXT_ORIENT_RIGHT:
      return 90;
    default:
      return 0;
  }
}

}  // namespace

std::string data_folder_for(const std::string& resource_folder, const std::string& languages) {
  const std::string own = with_slash(resource_folder);
  if (holds_languages(own, languages)) return own;
  const std::string system = with_slash(ocr_settings_setting().get().system_data_folder);
  if (holds_languages(system, languages)) return system;
  return {};
}

GdPictureStatus recognise_text(const Image& image, const std::string& resource_folder, std::u16string& text) {
  text.clear();
  vx::image::install_library_message_handlers();
  vx::image::LibraryMessageScope scope;
  const std::string languages = ocr_settings_setting().get().languages;
  const std::string folder = data_folder_for(resource_folder, languages);
  if (folder.empty()) return kStatusOcrDictionaryNotFound;
  vx::image::PixPtr pix;
  GdPictureStatus status = engine_pixels(image, pix);
  if (status != vx::image::kStatusOk) return status;
  tesseract::TessBaseAPI* api = engine(folder, languages);
  if (!api) return kStatusOcrEngineNotStarted;
  EngineUse use(api);
  api->SetPageSegMode(tesseract::PSM_AUTO);
  api->SetImage(pix.get());
  api->SetSourceResolution(resolution_of(image));
  if (api->Recognize(nullptr) != 0) return kStatusOcrEngineNotStarted;
  std::unique_ptr<char[]> utf8(api->GetUTF8Text());
  if (utf8) text = vx::utf8_to_utf16(utf8.get());
  return vx::image::kStatusOk;
}

GdPictureStatus detect_orientation(const Image& image, const std::string& resource_folder, int32_t& degrees) {
  degrees = 0;
  vx::image::install_library_message_handlers();
  vx::image::LibraryMessageScope scope;
  vx::image::PixPtr pix;
  const GdPictureStatus status = engine_pixels(image, pix);
  if (status != vx::image::kStatusOk) return status;
  const std::string folder = data_folder_for(resource_folder, "osd");
  if (tesseract::TessBaseAPI* api = folder.empty() ? nullptr : engine(folder, "osd")) {
    EngineUse use(api);
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    api->SetImage(pix.get());
    api->SetSourceResolution(resolution_of(image));
    int found = 0;
    float confidence = 0;
    // false: too few characters for a decision.
    if (api->DetectOrientationScript(&found, &confidence, nullptr, nullptr) &&
        confidence >= kMinOrientationConfidence && found % 90 == 0 && found >= 0 && found < 360) {
      degrees = found;
      return vx::image::kStatusOk;
    }
  }
  degrees = leptonica_orientation(pix.get());
  return vx::image::kStatusOk;
}

}  // namespace vx::ocr
