// The paths of the TULM store's files below BlobPath: a queue's folder, a
// blob's file and a blob's page images. Every TULM operation builds them
// here and nowhere else, because queue ids, blob ids and extensions come
// from clients and scripts: a component that could leave its folder or act
// as a file mask is refused before a path exists.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

enum class TulmPath : uint8_t {
  queue_folder,       // BlobPath + QueueId + "/"
  blob_file,          // BlobPath + QueueId + "/" + BlobId + Extension
  page_image_folder,  // BlobPath + "cache/" + the first two characters of BlobId + "/"
  page_image_prefix,  // that folder + BlobId; page n is the prefix + "_" + five digits + ".jpg"
};

// The path of `kind`; blob_path is a folder path ending with "/". Only the
// components the kind uses are looked at. A queue id or blob id that is
// empty, begins with "." or holds "/", "\", "*", "?" or a control character
// (below 32, or 127), and an extension that is neither empty nor "."
// followed by at most 16 characters without ".", "/", "\", "*", "?" and
// control characters, raise Exception("invalid path component (" +
// component + ")"), which each operation wraps in its own failure text.
std::u16string tulm_path(TulmPath kind, std::u16string_view blob_path, std::u16string_view queue_id,
                         std::u16string_view blob_id, std::u16string_view extension);

}  // namespace vx
