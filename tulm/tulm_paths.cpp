// The TULM store's file paths: see tulm_paths.h.
#include "tulm/tulm_paths.h"

#include "platform/rtl/exception.h"

namespace vx {
namespace {

constexpr size_t kMaxExtensionChars = 16;

// Tests single UTF-16 units, so characters outside ASCII, surrogate halves included, pass.
bool tulm_path_char_refused(char16_t c) {
  return c < 32 || c == 127 || c == u'/' || c == u'\\' || c == u'*' || c == u'?';
}

[[noreturn]] void refuse_tulm_path_component(std::u16string_view component) {
  throw Exception(u"invalid path component (" + std::u16string(component) + u")");
}

void check_tulm_id_component(std::u16string_view id) {
  // The empty test must come first, as front() on an empty view is undefined. Refusing a leading
  // dot rules out "." and "..", while "a..b" passes.
  if (id.empty() || id.front() == u'.') refuse_tulm_path_component(id);
  for (char16_t c : id)
    if (tulm_path_char_refused(c)) refuse_tulm_path_component(id);
}

void check_tulm_extension(std::u16string_view extension) {
  if (extension.empty()) return;
  // The extra 1 counts the dot, so 17 characters in total still pass.
  if (extension.front() != u'.' || extension.size() > kMaxExtensionChars + 1) refuse_tulm_path_component(extension);
  // A second dot is refused, as in ".tar.gz"; a lone "." leaves nothing to check and passes.
  for (char16_t c : extension.substr(1))
    if (c == u'.' || tulm_path_char_refused(c)) refuse_tulm_path_component(extension);
}

}  // namespace

std::u16string tulm_path(TulmPath kind, std::u16string_view blob_path, std::u16string_view queue_id,
                         std::u16string_view blob_id, std::u16string_view extension) {
  // The base is copied unchecked: "data" without its slash would give "dataQ1/" for queue "Q1".
  std::u16string path(blob_path);
  switch (kind) {
    case TulmPath::queue_folder:
      check_tulm_id_component(queue_id);
      path.append(queue_id).push_back(u'/');
      break;
    case TulmPath::blob_file:
      check_tulm_id_component(queue_id);
      check_tulm_id_component(blob_id);
      check_tulm_extension(extension);
      path.append(queue_id).push_back(u'/');
      path.append(blob_id).append(extension);
      break;
    case TulmPath::page_image_folder:
    case TulmPath::page_image_prefix:
      check_tulm_id_component(blob_id);
      // Blob "AB12" gives "cache/AB/" and prefix "cache/AB/AB12"; substr shortens itself for a
      // one-character id. Blobs with the same first two characters share this folder.
      path.append(u"cache/").append(blob_id.substr(0, 2)).push_back(u'/');
      if (kind == TulmPath::page_image_prefix) path.append(blob_id);
      break;
  }
  return path;
}

}  // namespace vx
