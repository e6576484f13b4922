// Inside the PDF layer: qpdf's headers, the document's state, capped stream
// reads, the forwarding of qpdf's warnings and the content scanner that the
// document and the PDF/A checker share. Only the .cpp files of platform/pdf
// include it.
#pragma once

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdf/pdf_document.h"

namespace vx::pdf::detail {

// A pipeline that keeps what it is given up to a cap; above it, it marks
// itself and stops the stream's decoding (qpdf turns the stop into a
// failed read).
class CappedSink final : public Pipeline {
 public:
  explicit CappedSink(uint64_t cap);
  void write(unsigned char const* data, size_t len) override;
  void finish() override {}
  std::string data;
  bool exceeded = false;

 private:
  uint64_t cap_;
};

enum class StreamRead { ok, over_cap, failed };

// The stream's data decoded at `level` (or raw with qpdf_dl_none) within
// the stream cap of pdf_limits() or `cap` when it is smaller. `decoded`
// says whether the filters were undone.
StreamRead read_stream(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::string& out,
                       bool* decoded = nullptr, uint64_t cap = UINT64_MAX);

// qpdf's warnings so far, passed to the image layer's message hook within
// its caps, and cleared.
void forward_warnings(QPDF& qpdf);

// Opens a QPDF with the empty password from a file (lazily, the file kept
// open) or from bytes the caller keeps alive. The status of a failure;
// `repaired` tells whether qpdf warned while it read the file.
GdPictureStatus open_qpdf(const std::string& path, const std::string* bytes, std::unique_ptr<QPDF>& qpdf,
                          bool* repaired = nullptr);

// Where an image's data lies.
struct ImageSource {
  QPDFObjectHandle stream;      // an image XObject, or
  QPDFObjectHandle dictionary;  // an inline image's dictionary with full key names
  std::string inline_data;      // and its data
  QPDFObjectHandle resources;   // for a colour space named in the resources
};

// The colour space family of an image or a colour operator and its number
// of components (0 when unknown).
struct ColourSpaceInfo {
  std::string family;
  int32_t components = 0;
  // Indexed: the base space and the colour table.
  std::string base_family;
  int32_t base_components = 0;
  int32_t hival = 0;
  QPDFObjectHandle lookup;
};
ColourSpaceInfo describe_colour_space(QPDFObjectHandle space, QPDFObjectHandle resources, int depth = 0);

// The facts of one scan beyond the public page content: the device colour
// spaces the operators use and the fonts chosen with Tf.
struct ScanFacts {
  PdfPageContent content;
  bool device_gray = false;
  bool device_rgb = false;
  bool device_cmyk = false;
  std::vector<QPDFObjectHandle> fonts;
  std::vector<ImageSource> sources;  // one per content.images entry, same order
};

// An empty document that holds streams made for qpdf's stream functions
// (the decoded content the scanner parses, an inline image's data), made
// for one call and dropped after it.
std::unique_ptr<QPDF> make_scratch();

// Scans the content of a page or form XObject (`owner`) with `resources`
// and the matrix from its space to the page's, following the form XObjects
// it draws (at most 32 deep, never into one already open).
void scan_content(QPDF& qpdf, QPDFObjectHandle owner, QPDFObjectHandle resources, const PdfMatrix& ctm,
                  ScanFacts& facts);

// True when an annotation that is not hidden has a normal appearance that
// paints (a path, an image or visible text).
bool annotation_paints(QPDF& qpdf, QPDFObjectHandle annotation);

}  // namespace vx::pdf::detail

namespace vx::pdf {

struct Document::Impl {
  std::string path;
  std::shared_ptr<const std::string> bytes;  // kept for qpdf while it reads them
  std::unique_ptr<QPDF> qpdf;
  std::vector<QPDFObjectHandle> pages;
  std::vector<detail::ImageSource> sources;
  bool files_read = false;
  std::vector<PdfEmbeddedFile> files;
  std::vector<QPDFObjectHandle> file_specs;
};

}  // namespace vx::pdf
