// Multi-page TIFF files. A document is opened behind an image (the image
// shows its selected page); pages once selected stay in memory, so that a
// change of a selected page reaches the document's save. An output file is
// begun with a first image and held by it while further pages are added.
// Every file written here goes page by page into a temporary file beside
// its target (memory holds one page), renamed over the target at the end;
// an output file that is dropped without being closed leaves nothing.
// Statuses: image_status.h. One thread at a time per image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_status.h"

namespace vx::image {

namespace codec {
class TiffReader;
}

class MultiPageDocument {
 public:
  explicit MultiPageDocument(std::unique_ptr<codec::TiffReader> reader);
  ~MultiPageDocument();

  int32_t page_count() const;
  int32_t selected_page() const { return selected_; }
  // Makes page (from 1) the image's page: 2 for a page outside the document.
  GdPictureStatus select(Image& image, int32_t page);
  // Page `index` (from 0) for a save: the image's own page when selected,
  // a page kept in memory, or one read into `scratch`.
  GdPictureStatus page_for_save(const Image& image, int32_t index, PageState& scratch, const PageState*& page);
  uint64_t cached_bytes() const;

 private:
  std::unique_ptr<codec::TiffReader> reader_;
  std::vector<std::unique_ptr<PageState>> kept_;
  int32_t selected_ = 1;
};

// Opens a TIFF file as a document whose first page is selected. A file of
// another image format gives a one-page image without a document.
GdPictureStatus open_multipage_file(const std::string& path, std::unique_ptr<Image>& image);
// Pages of an image's document, 1 for an image without one.
int32_t page_count(const Image& image);
GdPictureStatus select_page(Image& image, int32_t page);
// Writes every page of the image's document (or the image alone) with one
// compression (per page for 65536).
GdPictureStatus save_multipage(const Image& image, const std::string& path, int32_t compression);

// Begins an output file at `path` with `first` as its first page; 41 when
// the target's folder cannot take it.
GdPictureStatus begin_output(Image& first, const std::string& path, int32_t compression, int32_t quality);
// Appends `page` to the output file that `output` began, with the begin's
// compression and quality, or with these (the _3 form).
GdPictureStatus add_to_output(Image& output, const Image& page);
GdPictureStatus add_to_output(Image& output, const Image& page, int32_t compression, int32_t quality);
// Writes the output file and ends it; 2 when `output` began none.
GdPictureStatus close_output(Image& output);

// One multi-page TIFF of every page of the files (TIFF documents with all
// their pages, other images with one).
GdPictureStatus merge_files(const std::vector<std::string>& paths, const std::string& target, int32_t compression);

}  // namespace vx::image
