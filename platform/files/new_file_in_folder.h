// Writing a file whose name comes from outside (an invoice, a PDF) as a new
// file inside a given folder and nowhere else: the name loses folder parts,
// a drive and control characters, a taken name gets "-2", "-3", ... before
// its extension, and the file is created exclusively (no link followed, no
// file replaced, mode 0600). Used by the e-invoice readers for embedded
// files and by the imaging layer for names embedded in PDFs. Stateless;
// safe on any thread (two writers racing for a name get different names).
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/status.h"

namespace vx {

// The last part of outside_name after "/" or "\", without a leading drive
// ("C:"), control characters as "_"; "attachment" for an empty result, "."
// or "..".
std::string safe_outside_file_name(std::string_view outside_name);

// Creates a new file in folder (which must exist) named after outside_name
// and writes bytes to it; path gets the file's full path. A failed write
// removes the file again.
Status write_new_file_in_folder(const std::string& folder, std::string_view outside_name, std::string_view bytes,
                                std::string& path);

}  // namespace vx
