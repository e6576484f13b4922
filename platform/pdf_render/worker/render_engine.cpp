// The page renderer on poppler-cpp (see render_engine.h).
#include "platform/pdf_render/worker/render_engine.h"

#include <fcntl.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>

#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"

namespace vx::pdf_render {

using namespace vx::image;

namespace {

// A one-page document kept for the life of the process: poppler-cpp makes
// its global state with the first document and frees it with the last, so
// without one document always open, threads would make and free it under
// each other.
constexpr char kKeeperPdf[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >> endobj\n"
    "trailer << /Root 1 0 R >>\n"
    "%%EOF\n";

void poppler_message(const std::string& text, void*) { report_library_message("poppler", text); }

}  // namespace

void initialise_engine() {
  static std::once_flag once;
  std::call_once(once, [] {
    install_library_message_handlers();
    poppler::set_debug_error_function(poppler_message, nullptr);
    // Reachable from this static for the whole run, never freed.
    static poppler::document* volatile keeper =
        poppler::document::load_from_raw_data(kKeeperPdf, static_cast<int>(sizeof kKeeperPdf - 1));
    (void)keeper;
  });
}

struct LocalDocument::Impl {
  std::shared_ptr<const void> bytes;
  std::unique_ptr<poppler::document> document;
  int32_t pages = 0;
};

LocalDocument::LocalDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LocalDocument::~LocalDocument() = default;

namespace {

GdPictureStatus finish_open(std::unique_ptr<LocalDocument::Impl>& impl, poppler::document* opened) {
  impl->document.reset(opened);
  if (!impl->document) return kStatusPdfCannotOpen;
  if (impl->document->is_locked()) return kStatusPdfPasswordNeeded;
  impl->pages = impl->document->pages();
  return kStatusOk;
}

}  // namespace

GdPictureStatus LocalDocument::open_file(const std::string& path, std::unique_ptr<LocalDocument>& document) {
  initialise_engine();
  LibraryMessageScope scope;
  document.reset();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kStatusFileNotFound;
  auto impl = std::make_unique<Impl>();
  const GdPictureStatus status = finish_open(impl, poppler::document::load_from_file(path));
  if (status != kStatusOk) return status;
  document.reset(new LocalDocument(std::move(impl)));
  return kStatusOk;
}

GdPictureStatus LocalDocument::open_data(const char* data, size_t size, std::shared_ptr<const void> keeper,
                                         std::unique_ptr<LocalDocument>& document) {
  initialise_engine();
  LibraryMessageScope scope;
  document.reset();
  if (!data || size > static_cast<size_t>(INT32_MAX)) return kStatusPdfCannotOpen;
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(keeper);
  const GdPictureStatus status =
      finish_open(impl, poppler::document::load_from_raw_data(data, static_cast<int>(size)));
  if (status != kStatusOk) return status;
  document.reset(new LocalDocument(std::move(impl)));
  return kStatusOk;
}

int32_t LocalDocument::page_count() const { return impl_->pages; }

GdPictureStatus LocalDocument::render(int32_t page, double xres, double yres, RenderedPage& out,
                                       PagePixels pixels) {
  out = RenderedPage{};
  if (page < 0 || page >= impl_->pages || !(xres > 0) || !(yres > 0) || !std::isfinite(xres) || !std::isfinite(yres))
    return kStatusInvalidParameter;
  LibraryMessageScope scope;
  std::unique_ptr<poppler::page> p(impl_->document->create_page(page));
  if (!p) return kStatusPdfRenderingError;
  // The size poppler will make, checked against the caps first.
  const poppler::rectf box = p->page_rect(poppler::crop_box);
  double width = box.width() * xres / 72, height = box.height() * yres / 72;
  const poppler::page::orientation_enum orientation = p->orientation();
  if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) {
    width = box.height() * xres / 72;
    height = box.width() * yres / 72;
  }
  const ImageLimits limits = image_limits();
  if (!(width >= 0) || !(height >= 0) || width > 1e9 || height > 1e9 ||
      (width + 1) * (height + 1) > static_cast<double>(limits.max_pixels) ||
      (width + 1) * (height + 1) * 4 > static_cast<double>(limits.max_image_bytes))
    return kStatusMaxDocumentSizeReached;
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_image_format(pixels == PagePixels::grey ? poppler::image::format_gray8 : poppler::image::format_argb32);
  auto image = std::make_shared<poppler::image>(renderer.render_page(p.get(), xres, yres));
  if (!image->is_valid() || image->width() <= 0 || image->height() <= 0) return kStatusPdfRenderingError;
  out.width = image->width();
  out.height = image->height();
  out.stride = static_cast<size_t>(image->bytes_per_row());
  out.pixels = pixels;
  out.data = reinterpret_cast<const uint8_t*>(image->const_data());
  out.owner = std::move(image);
  return kStatusOk;
}

GdPictureStatus LocalDocument::text(int32_t page, std::u16string& out) {
  out.clear();
  if (page < 0 || page >= impl_->pages) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  std::unique_ptr<poppler::page> p(impl_->document->create_page(page));
  if (!p) return kStatusPdfRenderingError;
  // An empty rectangle stands for the whole page as displayed (a rotated
  // page's text lies outside its unrotated box).
  const poppler::ustring text = p->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout);
  out.reserve(text.size() + text.size() / 16);
  for (const auto unit : text) {
    if (unit == u'\n') {
      out += u"\r\n";
    } else if (unit != u'\f') {
      out += static_cast<char16_t>(unit);
    }
  }
  return kStatusOk;
}

GdPictureStatus LocalDocument::words(int32_t page, std::vector<Word>& out) {
  out.clear();
  if (page < 0 || page >= impl_->pages) return kStatusInvalidParameter;
  LibraryMessageScope scope;
  std::unique_ptr<poppler::page> p(impl_->document->create_page(page));
  if (!p) return kStatusPdfRenderingError;
  for (const poppler::text_box& box : p->text_list()) {
    Word word;
    const poppler::ustring text = box.text();
    word.text.assign(text.begin(), text.end());
    word.rotation = box.rotation() & 3;
    out.push_back(std::move(word));
  }
  return kStatusOk;
}

}  // namespace vx::pdf_render

// g++ says -fsanitize=address with __SANITIZE_ADDRESS__, clang (make fuzz)
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VX_RENDERER_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_RENDERER_WITH_ASAN 1
#endif
#endif

#if defined(VX_RENDERER_WITH_ASAN)
// fontconfig, which poppler asks for a system font in place of one a PDF
// does not embed, keeps 288 bytes of its parsed configuration where the
// leak checker cannot see them, once per process. Every program that runs
// poppler (the render worker, the fuzz targets) links this file, so the
// suppression comes with it (sanitizer builds only). Weak: the daemon's
// side of the renderer (pdf_renderer.cpp) says the same for the programs
// that use fontconfig in their own process, and a program may link both.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
