// The TULM page images: the rendering seam with its default, and
// TvxTULMManager::GenerateAlternativeBlob (see tulm_web_images.h and
// vx_tulm_manager.h).
#include "tulm/tulm_web_images.h"

#include <string>
#include <vector>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/library_message_log.h"
#include "imaging/vx_imaging.h"
#include "platform/files/path_parts.h"
#include "platform/imaging_sdk/gd_picture_imaging.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "tulm/vx_tulm_manager.h"

namespace vx {
namespace {

std::u16string web_image_name(const std::u16string& target, int32_t page) {
  return target + u"_" + vx::ansi_to_utf16(TvxStrings::FillIntNull(page, 5)) + u".jpg";
}

// Raises the status text of a failed toolkit call.
void web_image_check(uint32_t status) {
  if (status != 0) TvxImaging::CheckGdPictureResult(status, true);
}

// Images of the imaging object, released on every way out.
class WebImageImages {
 public:
  ~WebImageImages() {
    for (int32_t id : ids_) imaging.ReleaseGdPictureImage(id);
  }
  // The id of a new image; raises the object's status for none.
  int32_t keep(int32_t id) {
    if (id == 0) {
      web_image_check(imaging.GetStat() ? imaging.GetStat() : 1u);
    }
    ids_.push_back(id);
    return id;
  }
  vx::imaging_sdk::GdPictureImaging imaging;

 private:
  std::vector<int32_t> ids_;
};

void web_image_save(WebImageImages& images, int32_t id, const std::u16string& target, int32_t page, int32_t quality,
                    std::vector<std::u16string>& files) {
  const std::u16string name = web_image_name(target, page);
  web_image_check(images.imaging.SaveAsJPEG_2(id, name, quality));
  files.push_back(name);
}

}  // namespace

ProcessSetting<TulmWebImageRenderer>& tulm_web_image_renderer_setting() {
  static ProcessSetting<TulmWebImageRenderer> setting{TulmWebImageRenderer(render_tulm_web_images)};
  return setting;
}

bool render_tulm_web_images(const std::u16string& Source, const std::u16string& Target,
                            std::vector<std::u16string>& Files, int32_t Quality, int32_t Dpi) {
  if (!TvxFiles::FileExists(Source)) return false;
  const bool pdf = TvxImaging::IsPDF(Source);
  if (!pdf && !TvxImaging::IsImage(Source)) return false;
  TvxFiles::CreatePath(vx::extract_file_path(Target), false);
  vx::imaging::install_library_message_log();
  WebImageImages images;
  if (pdf) {
    vx::imaging_sdk::GdPicturePDF document;
    web_image_check(document.LoadFromFile(Source, false));
    struct Closer {
      vx::imaging_sdk::GdPicturePDF& pdf;
      ~Closer() {
        pdf.CloseDocument();
        pdf.Dispose();
      }
    } closer{document};
    const int32_t pages = document.GetPageCount();
    for (int32_t page = 1; page <= pages; ++page) {
      web_image_check(document.SelectPage(page));
      const int32_t rendered = document.RenderPageToGdPictureImage(static_cast<float>(Dpi), true);
      if (rendered == 0) web_image_check(document.GetStat() ? document.GetStat() : 1u);
      const int32_t id = images.keep(rendered);
      web_image_save(images, id, Target, page - 1, Quality, Files);
    }
    return true;
  }
  if (TvxImaging::IsTIFF(Source)) {
    const int32_t id = images.keep(images.imaging.TiffCreateMultiPageFromFile(Source));
    const int32_t pages = images.imaging.TiffGetPageCount(id);
    for (int32_t page = 1; page <= pages; ++page) {
      web_image_check(images.imaging.TiffSelectPage(id, page));
      web_image_save(images, id, Target, page - 1, Quality, Files);
    }
    return true;
  }
  const int32_t id = images.keep(images.imaging.CreateGdPictureImageFromFile(Source));
  web_image_save(images, id, Target, 0, Quality, Files);
  return true;
}

}  // namespace vx

bool TvxTULMManager::GenerateAlternativeBlob(const TIdType& BlobId, int32_t& PageCount,
                                             const std::u16string& SourceFile, bool Force) {
  PageCount = 0;
  if (!WebImageGenerate) return false;
  const std::u16string first_page = GetBlobAlternativeLink(BlobId, 0);
  if (!Force && TvxFiles::FileExists(first_page)) return true;
  const std::u16string source =
      !SourceFile.empty() && TvxFiles::FileExists(SourceFile) ? SourceFile : GetBlobLink(BlobId);
  const std::u16string target = GetBlobAlternativeLink(BlobId, -1);
  std::vector<std::u16string> files;
  const vx::TulmWebImageRenderer render = vx::tulm_web_image_renderer_setting().get();
  const bool result = render ? render(source, target, files, WebImageCompression, WebImageDPI) : false;
  PageCount = static_cast<int32_t>(files.size());
  return result;
}
