// TvxZUVTools::DeleteSourceFiles: the export file, its document files, their
// folders and the export's own folder, once they are empty.
#include <set>
#include <string>

#include "daemon/zuv_tools.h"
#include "foundation/vx_files.h"
#include "platform/files/path_parts.h"

bool TvxZUVTools::DeleteSourceFiles() {
  Message.clear();
  const std::u16string file_name = vx::extract_file_name(SourceXML);
  const std::u16string base = file_name.substr(0, file_name.find(u'.'));
  bool failed = !TvxFiles::ForceDeleteFile(SourceXML);
  // Files first, then each folder once: a folder goes only when the last of
  // its files has gone, and removing it a second time would count as a
  // failure.
  std::set<std::u16string> folders;
  for (const TvxZUVBlob& blob : Blobs) {
    if (!TvxFiles::ForceDeleteFile(blob.FileName)) failed = true;
    const std::u16string folder = vx::extract_file_path(blob.FileName);
    if (!folder.empty()) folders.insert(folder);
  }
  // Deepest first: a folder's sub-folders sort after it.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    if (!TvxFiles::DeletePath(*folder, false)) failed = true;
  // The folder named like the export; removes only folders that are empty,
  // and whatever stays does not count. A name without a base (".x.xml")
  // names no such folder, only the export's own.
  if (!base.empty()) TvxFiles::DeletePath(vx::extract_file_path(SourceXML) + base + u"/", true);
  if (failed) {
    Message = u"unable to delete all sourcefiles or paths";
    return false;
  }
  return true;
}
