// The layout of plain text on pages of a fixed-pitch font: line breaks (CR
// LF, LF or CR) end lines, a form feed starts a new page, tabs advance to
// the next multiple of eight columns, lines longer than the page is wide
// wrap at the right margin, and further control characters are left out.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::office {

using TextPage = std::vector<std::u16string>;

// The pages of `text` with at most `columns` characters a line (a
// surrogate pair counts as one) and `lines` lines a page; always at least
// one page. False when the text needs more than `max_pages` pages (pages
// then holds none) or columns or lines are below 1.
bool lay_out_text(std::u16string_view text, int32_t columns, int32_t lines, int32_t max_pages,
                  std::vector<TextPage>& pages);

}  // namespace vx::office
