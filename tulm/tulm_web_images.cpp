// The TULM page images: the rendering seam with its default, and
// TvxTULMManager::GenerateAlternativeBlob (see tulm_web_images.h and
// vx_tulm_manager.h).
#include "tulm/tulm_web_images.h"

#include <string>
#include <vector>

#include "foundation/vx_files.h"
#include "imaging/vx_imaging.h"
#include "platform/classes/string_list.h"
#include "tulm/vx_tulm_manager.h"

namespace vx {

// Produces the page images of a blob through a renderer that can be replaced process-wide.
// GenerateAlternativeBlob decides whether rendering is needed, fetches the current renderer and
// counts the files it listed. The default renderer hands the work to TvxImaging.
ProcessSetting<TulmWebImageRenderer>& tulm_web_image_renderer_setting() {
  static ProcessSetting<TulmWebImageRenderer> setting{TulmWebImageRenderer(render_tulm_web_images)};
  return setting;
}

bool render_tulm_web_images(const std::u16string& Source, const std::u16string& Target,
                            std::vector<std::u16string>& Files, int32_t Quality, int32_t Dpi) {
  TStringList written;
  // The pages written before a failure are listed too.
  struct Listed {
    TStringList& written;
    std::vector<std::u16string>& files;
    // The destructor copies the list, so it happens on an exception too. The object is declared
    // after the list it reads and is therefore destroyed before it.
    ~Listed() {
      for (int32_t i = 0; i < written.Count(); ++i) files.push_back(written[i]);
    }
  } listed{written, Files};
  return TvxImaging::GenerateWebImages(Source, Target, &written, Quality, Dpi, u"");
}

}  // namespace vx

bool TvxTULMManager::GenerateAlternativeBlob(const TIdType& BlobId, int32_t& PageCount,
                                             const std::u16string& SourceFile, bool Force) {
  PageCount = 0;
  if (!WebImageGenerate) return false;
  const std::u16string first_page = GetBlobAlternativeLink(BlobId, 0);
  // An existing first page stands for the whole set; PageCount stays 0 although the result is
  // true.
  if (!Force && TvxFiles::FileExists(first_page)) return true;
  const std::u16string source =
      !SourceFile.empty() && TvxFiles::FileExists(SourceFile) ? SourceFile : GetBlobLink(BlobId);
  const std::u16string target = GetBlobAlternativeLink(BlobId, -1);
  std::vector<std::u16string> files;
  const vx::TulmWebImageRenderer render = vx::tulm_web_image_renderer_setting().get();
  // An empty function would throw when called, so it counts as a failed rendering.
  const bool result = render ? render(source, target, files, WebImageCompression, WebImageDPI) : false;
  PageCount = static_cast<int32_t>(files.size());
  return result;
}
