// Where a "document" path of a ZUV export may point: a relative path (with
// "/" or "\" as separators) is taken against the export file's folder and
// must stay below it; an absolute path ("/...") must lie below one of the
// allowed folders. Both sides are compared in their canonical form
// (symbolic links, "." and ".." resolved), component by component. Windows
// forms (":\", "\\") name nothing here and are refused. Used by
// TvxZUVTools::LoadZUVXML; stateless, safe on any thread.
#pragma once

#include <optional>
#include <string>

namespace vx {

// The canonical path of the document file, or none when the path is not
// allowed. A file that does not exist (yet) is judged by its deepest
// existing folder, the rest of the path taken as written (".." removed
// lexically). allowed_folders: comma-separated absolute folders; entries
// that are empty or not absolute are passed over.
std::optional<std::u16string> resolve_zuv_document_path(const std::u16string& export_file,
                                                        const std::u16string& document_path,
                                                        const std::u16string& allowed_folders);

}  // namespace vx
