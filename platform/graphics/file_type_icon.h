// The icons of file types, drawn by the program itself (Linux has no shell
// icon per file type): a page with a folded corner in a colour per kind of
// content and up to three letters of the extension in Liberation Sans Bold
// (FreeType, found through fontconfig; without the font the page has no
// letters). No icon files, no icon theme. Safe on any thread (the font is
// loaded once and used under a lock).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/graphics/graphics.h"

namespace vx::graphics {

enum class FileTypeCategory {
  pdf,
  image,
  text,
  word_processing,
  spreadsheet,
  presentation,
  mail,
  archive,
  audio,
  video,
  other,
};

// The category of a MIME type (any case; "application/octet-stream" and
// unknown types are other).
FileTypeCategory file_type_category(std::u16string_view mime_type);

// The page colour of a category ($00BBGGRR).
TColor file_type_color(FileTypeCategory category);

// Draws the icon of `size` x `size` pixels (16 or 32) into `icon`: the page
// in the category's colour on a transparent ground and the first three
// characters of `label`, upper-cased, in white.
void draw_file_type_icon(FileTypeCategory category, std::u16string_view label, int32_t size, TIcon& icon);

}  // namespace vx::graphics
