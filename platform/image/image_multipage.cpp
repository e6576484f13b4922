// Multi-page TIFF documents and output files (see image_multipage.h).
#include "platform/image/image_multipage.h"

#include <unistd.h>

#include <utility>

#include "platform/files/file_io.h"
#include "platform/image/codec_internal.h"
#include "platform/image/codec_tiff_internal.h"
#include "platform/image/image_io.h"
#include "platform/image/library_messages.h"

namespace vx::image {

// ---- documents ---------------------------------------------------------------------

MultiPageDocument::MultiPageDocument(std::unique_ptr<codec::TiffReader> reader) : reader_(std::move(reader)) {
  // One slot per page, all empty at first. The selected page's slot stays empty because its pixels
  // live in the image; selected_ starts at 1, so the image joined to this document must already
  // show the first page.
  kept_.resize(static_cast<size_t>(reader_->page_count()));
}

// Defined here because the header only forward-declares TiffReader, and unique_ptr needs the
// complete type to delete it.
MultiPageDocument::~MultiPageDocument() = default;

int32_t MultiPageDocument::page_count() const { return reader_->page_count(); }

GdPictureStatus MultiPageDocument::select(Image& image, int32_t page) {
  if (page < 1 || page > page_count()) return kStatusInvalidParameter;
  // Without this return the empty slot of the selected page would lead to a fresh read from the
  // file, and the image would lose sight of its changes.
  if (page == selected_) return kStatusOk;
  PageState next;
  if (kept_[page - 1]) {
    next = std::move(*kept_[page - 1]);
    kept_[page - 1].reset();
  } else {
    // The reader counts pages from 0. The read goes into next, so a failure leaves the image, the
    // slots and the selection as they were.
    const GdPictureStatus status = reader_->read_page(page - 1, next);
    if (status != kStatusOk) return status;
  }
  // Going from page 1 to page 3 parks the image's page in kept_[0], moves page 3 into the image
  // and sets selected_ to 3. The old page must be parked before the image is overwritten, or its
  // changes would be lost.
  kept_[selected_ - 1] = std::make_unique<PageState>(std::move(image.page()));
  image.page() = std::move(next);
  selected_ = page;
  return kStatusOk;
}

GdPictureStatus MultiPageDocument::page_for_save(const Image& image, int32_t index, PageState& scratch,
                                                 const PageState*& page) {
  // index counts from 0 and selected_ from 1. This case comes first because the selected page has
  // no slot, and reading it from the file would miss changes made in the image.
  if (index + 1 == selected_) {
    page = &image.page();
    return kStatusOk;
  }
  if (kept_[index]) {
    // The pointer refers to the document's own slot, so it must not be used after a later select,
    // which may empty that slot.
    page = kept_[index].get();
    return kStatusOk;
  }
  scratch = PageState();
  const GdPictureStatus status = reader_->read_page(index, scratch);
  // page points into the caller's scratch, which has to outlive its use. It is set even when the
  // read failed, so the status must be checked before the page is used.
  page = &scratch;
  return status;
}

uint64_t MultiPageDocument::cached_bytes() const {
  uint64_t bytes = 0;
  // The selected page is not counted, since it is held by the image and not by a slot.
  for (const auto& page : kept_)
    if (page) bytes += pix_bytes(page->pix.get());
  return bytes;
}

void MultiPageDocumentDeleter::operator()(MultiPageDocument* document) const { delete document; }

GdPictureStatus open_multipage_file(const std::string& path, std::unique_ptr<Image>& image) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  std::unique_ptr<codec::TiffReader> reader;
  GdPictureStatus status = codec::TiffReader::open_file(path, reader);
  // These statuses are final. Trying the file again as a single image would replace them with a
  // less exact error or get round the limits.
  if (status == kStatusFileNotFound || status == kStatusMaxPagesReached || status == kStatusMaxDocumentSizeReached)
    return status;
  if (status != kStatusOk) {
    // Not a TIFF (or a damaged one): whatever the file holds, as one page.
    std::unique_ptr<Image> single;
    const GdPictureStatus other = read_image_file(path, single);
    if (other != kStatusOk) return other;
    image = std::move(single);
    return kStatusOk;
  }
  // The first page is read before the document exists, which matches its initial selection of page
  // 1; image is assigned only after the read succeeded.
  PageState first;
  status = reader->read_page(0, first);
  if (status != kStatusOk) return status;
  image = std::make_unique<Image>(std::move(first));
  image->set_document(
      std::unique_ptr<MultiPageDocument, MultiPageDocumentDeleter>(new MultiPageDocument(std::move(reader))));
  return kStatusOk;
}

int32_t page_count(const Image& image) { return image.document() ? image.document()->page_count() : 1; }

GdPictureStatus select_page(Image& image, int32_t page) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  // An image without a document counts as one page, so selecting page 1 succeeds and changes
  // nothing.
  if (!image.document()) return page == 1 ? kStatusOk : kStatusInvalidParameter;
  return image.document()->select(image, page);
}

// ---- output files ----------------------------------------------------------------

// A TIFF written page by page into a temp file beside its target: each
// page's directory goes to the file as the page is added, so memory holds
// one page whatever the count. Closing renames the file over the target; a
// file dropped unclosed (or whose close fails) is removed.
class TiffOutputFile {
 public:
  TiffOutputFile(std::string path, int32_t compression, int32_t quality)
      : path_(std::move(path)), compression_(compression), quality_(quality) {}
  ~TiffOutputFile() {
    // A name in temp_ means the file still has to be removed. The body runs before the members are
    // destroyed, so the descriptor is still open here; POSIX allows that, and whatever the writer
    // flushes later goes to a file without a name.
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  TiffOutputFile(const TiffOutputFile&) = delete;
  TiffOutputFile& operator=(const TiffOutputFile&) = delete;

  // 41 when the target's folder cannot take the temp file.
  GdPictureStatus open() {
    // A path ending in a slash names a folder, so there is no file name to rename the temp file
    // to.
    if (path_.empty() || path_.back() == '/') return kStatusCannotCreateFile;
    fd_ = create_temp_beside(path_, temp_);
    if (!fd_.valid()) {
      // Cleared so that the destructor does not unlink a name that was never created.
      temp_.clear();
      return kStatusCannotCreateFile;
    }
    writer_.write_to(fd_.get());
    return kStatusOk;
  }
  GdPictureStatus add(const Image& page, int32_t compression, int32_t quality) {
    const GdPictureStatus decoded = page.decode_pixels();
    return decoded != kStatusOk ? decoded : add(page.page(), compression, quality);
  }
  GdPictureStatus add(const Image& page) { return add(page, compression_, quality_); }
  GdPictureStatus add(const PageState& page, int32_t compression, int32_t quality) {
    return writer_.add_page(page, compression, quality);
  }
  GdPictureStatus close() {
    // The steps must run in this order, and each only if the one before succeeded: the writer
    // finishes the file, the descriptor closes, the rename puts it in place. Until the rename the
    // target keeps its old content.
    GdPictureStatus status = writer_.finish_file();
    if (status == kStatusOk && !fd_.close()) status = kStatusCannotCreateFile;
    if (status == kStatusOk && !rename_replacing(temp_, path_).ok()) status = kStatusCannotCreateFile;
    // Only a completed rename clears the name; after a failure the destructor still removes the
    // temp file.
    if (status == kStatusOk) temp_.clear();
    return status;
  }

 private:
  std::string path_;
  int32_t compression_;
  int32_t quality_;
  std::string temp_;
  // Declared before the writer, which flushes into it when it is dropped.
  UniqueFd fd_;
  codec::TiffWriter writer_;
};

GdPictureStatus save_multipage(const Image& image, const std::string& path, int32_t compression) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  // Decoding first means an image that cannot be decoded fails before a temp file is created.
  if (const GdPictureStatus decoded = image.decode_pixels(); decoded != kStatusOk) return decoded;
  TiffOutputFile file(path, compression, 75);
  if (const GdPictureStatus opened = file.open(); opened != kStatusOk) return opened;
  for (int32_t index = 0; index < page_count(image); ++index) {
    // A new scratch for each turn frees the page read from the file before the next one is read.
    PageState scratch;
    const PageState* page = &image.page();
    GdPictureStatus status =
        image.document() ? image.document()->page_for_save(image, index, scratch, page) : kStatusOk;
    if (status == kStatusOk) status = file.add(*page, compression, 75);
    // Returning drops file unclosed, so its destructor removes the partial output and the target
    // stays untouched.
    if (status != kStatusOk) return status;
  }
  return file.close();
}

// TiffOutputFile is complete only in this source file, so the delete has to be here for its
// destructor to run.
void TiffOutputFileDeleter::operator()(TiffOutputFile* output) const { delete output; }

GdPictureStatus begin_output(Image& first, const std::string& path, int32_t compression, int32_t quality) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  // An image holds one output at a time; a second begin is refused rather than dropping the pages
  // already written.
  if (first.output()) return kStatusInvalidParameter;
  if (!codec::is_tiff_compression(compression)) return kStatusInvalidParameter;
  // The pages go to a temp file beside the target, renamed over it when
  // the output is closed; a target that cannot be created is reported now.
  std::unique_ptr<TiffOutputFile, TiffOutputFileDeleter> output(new TiffOutputFile(path, compression, quality));
  GdPictureStatus status = output->open();
  if (status == kStatusOk) status = output->add(first);
  if (status != kStatusOk) return status;
  // Handed over only after the first page is written, so a failed begin leaves the image without
  // an output and the temp file goes with the local pointer.
  first.set_output(std::move(output));
  return kStatusOk;
}

GdPictureStatus add_to_output(Image& output, const Image& page) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  if (!output.output()) return kStatusInvalidParameter;
  return output.output()->add(page);
}

GdPictureStatus add_to_output(Image& output, const Image& page, int32_t compression, int32_t quality) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  if (!output.output()) return kStatusInvalidParameter;
  return output.output()->add(page, compression, quality);
}

GdPictureStatus close_output(Image& output) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  // Taken from the image before closing, so the output ends even when the close fails, and a
  // second close gets an invalid parameter.
  auto file = output.take_output();
  if (!file) return kStatusInvalidParameter;
  return file->close();
}

GdPictureStatus merge_files(const std::vector<std::string>& paths, const std::string& target, int32_t compression) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  if (paths.empty() || !codec::is_tiff_compression(compression)) return kStatusInvalidParameter;
  TiffOutputFile file(target, compression, 75);
  if (const GdPictureStatus opened = file.open(); opened != kStatusOk) return opened;
  for (const std::string& path : paths) {
    // Scoped to one turn, so each source and its document are released before the next file is
    // opened.
    std::unique_ptr<Image> image;
    GdPictureStatus status = open_multipage_file(path, image);
    if (status == kStatusOk) status = image->decode_pixels();
    // The status is tested before the image is dereferenced, as a failed open may leave it null;
    // it also stops the loop at the first page that fails.
    for (int32_t index = 0; status == kStatusOk && index < page_count(*image); ++index) {
      PageState scratch;
      const PageState* page = &image->page();
      if (image->document()) status = image->document()->page_for_save(*image, index, scratch, page);
      if (status == kStatusOk) status = file.add(*page, compression, 75);
    }
    if (status != kStatusOk) return status;
  }
  return file.close();
}

}  // namespace vx::image
