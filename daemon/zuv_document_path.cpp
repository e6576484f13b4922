#include "daemon/zuv_document_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/path_parts.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The path with links, "." and ".." resolved as far as it exists, the rest
// normalised lexically; none when the file system refuses to resolve it.
std::optional<fs::path> canonical_form(const std::string& utf8_path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(fs::path(utf8_path), error);
  if (error || !result.is_absolute()) return std::nullopt;
  return result;
}

// The components of a canonical path, without the empty one a trailing
// separator leaves.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// candidate lies inside folder (not the folder itself): every component of
// the folder begins it, and at least one follows.
bool strictly_below(const fs::path& candidate, const fs::path& folder) {
  const std::vector<fs::path> inner = components(candidate);
  const std::vector<fs::path> outer = components(folder);
  if (inner.size() <= outer.size()) return false;
  for (size_t i = 0; i < outer.size(); ++i)
    if (inner[i] != outer[i]) return false;
  return true;
}

bool below_allowed_folder(const fs::path& candidate, const std::u16string& allowed_folders) {
  size_t start = 0;
  while (start <= allowed_folders.size()) {
    size_t comma = allowed_folders.find(u',', start);
    if (comma == std::u16string::npos) comma = allowed_folders.size();
    const std::u16string_view entry = trim_view(std::u16string_view(allowed_folders).substr(start, comma - start));
    if (!entry.empty() && entry.front() == u'/') {
      const std::optional<fs::path> folder = canonical_form(utf16_to_utf8(entry));
      if (folder && strictly_below(candidate, *folder)) return true;
    }
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::optional<std::u16string> resolve_zuv_document_path(const std::u16string& export_file,
                                                        const std::u16string& document_path,
                                                        const std::u16string& allowed_folders) {
  if (document_path.empty() || document_path.find(u'\0') != std::u16string::npos) return std::nullopt;
  if (document_path.find(u":\\") != std::u16string::npos || document_path.find(u"\\\\") != std::u16string::npos)
    return std::nullopt;
  std::u16string path = document_path;
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';

  std::optional<fs::path> resolved;
  if (path.front() == u'/') {
    resolved = canonical_form(utf16_to_utf8(path));
    if (!resolved || !below_allowed_folder(*resolved, allowed_folders)) return std::nullopt;
  } else {
    std::u16string folder = extract_file_path(export_file);
    if (folder.empty()) folder = u"./";
    const std::optional<fs::path> root = canonical_form(utf16_to_utf8(folder));
    resolved = canonical_form(utf16_to_utf8(folder + path));
    if (!root || !resolved || !strictly_below(*resolved, *root)) return std::nullopt;
  }
  return utf8_to_utf16(resolved->string());
}

}  // namespace vx
