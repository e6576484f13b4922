// The writer's saves (see pdf_document.h): the whole document through
// QPDFWriter, and the incremental update our own appender writes after the
// loaded revision's bytes. Both go through a temporary file beside the
// target and a rename; a document that claims PDF/A is assembled first and
// its bytes checked by the structural checker.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "platform/datetime/clock.h"
#include "platform/files/file_io.h"
#include "platform/image/library_messages.h"
#include "platform/pdf/pdf_budget_input.h"
#include "platform/pdf/pdf_font_width_repair.h"
#include "platform/pdf/pdf_internal.h"
#include "platform/pdf/pdf_limits.h"
#include "platform/pdf/pdfa_check.h"

namespace vx::pdf {

using namespace vx::image;

namespace {

// QPDFWriter's output into a file descriptor.
class DescriptorPipeline final : public Pipeline {
 public:
  explicit DescriptorPipeline(int fd) : Pipeline("vx descriptor", nullptr), fd_(fd) {}
  void write(unsigned char const* data, size_t len) override {
    if (!status.ok()) return;
    status = vx::write_all(fd_, reinterpret_cast<const char*>(data), len);
    if (!status.ok()) throw std::runtime_error("write to the temporary file failed");
  }
  void finish() override {}
  vx::Status status;

 private:
  int fd_;
};

// The PDF/A part and level a save writes, and whether this writer made the
// claim (then a refused check stops the save).
struct SaveClaim {
  int32_t part = 0;
  char level = 0;
  bool ua = false;
  bool ours = false;
};

bool is_pdfa_code(int32_t code) { return (code >= 1 && code <= 8) || code == 21; }

// What a file that claims PDF/A needs of the writer itself: an end-of-line
// before every endstream keyword (qpdf writes the data and the keyword
// back to back otherwise), outside the bytes /Length counts.
void set_pdfa_writing(QPDFWriter& writer) { writer.setNewlineBeforeEndstream(true); }

GdPictureStatus write_status(const vx::Status& status) {
  return status.ok() ? kStatusOk : kStatusCannotCreateFile;
}

// The number of pages below a page tree node, written into the /Count of
// every node walked: readers take the count from there, whatever the
// source said. Each node once (a page tree may hold a loop).
int64_t save_page_counts(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, int depth) {
  int64_t pages = 0;
  QPDFObjectHandle kids = node.getKey("/Kids");
  const int n = kids.isArray() ? kids.getArrayNItems() : 0;
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle kid = kids.getArrayItem(i);
    if (!kid.isDictionary()) continue;
    if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second) continue;
    pages += kid.getKey("/Kids").isArray() && depth < 1000 ? save_page_counts(kid, seen, depth + 1) : 1;
  }
  QPDFObjectHandle count = node.getKey("/Count");
  if (!count.isInteger() || count.getIntValue() != pages)
    node.replaceKey("/Count", QPDFObjectHandle::newInteger(pages));
  return pages;
}

// What a written file needs of the trailer: a /Size (QPDFWriter writes the
// right number only for a key that is there; a repaired source may have
// none).
void save_trailer_size(QPDF& qpdf) {
  QPDFObjectHandle trailer = qpdf.getTrailer();
  if (!trailer.getKey("/Size").isInteger()) trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
}

// What every save does first: our drawing and fonts written, the outline
// counted, ModDate set, and the PDF/A assembly of a claim.
GdPictureStatus prepare_save(Document& document, Document::Impl& impl, const std::string& path, SaveClaim& claim) {
  GdPictureStatus status = detail::flush_drawing(impl, true);
  if (status != kStatusOk) return status;
  try {
    detail::finish_outlines(impl);
    QPDFObjectHandle trailer = impl.qpdf->getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    if (!info.isDictionary() || !info.isIndirect()) {
      QPDFObjectHandle made = QPDFObjectHandle::newDictionary();
      if (info.isDictionary())
        for (const std::string& key : info.getKeys()) made.replaceKey(key, info.getKey(key));
      info = impl.qpdf->makeIndirectObject(made);
      trailer.replaceKey("/Info", info);
    }
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(detail::pdf_date(vx::now_unix_msecs() / 1000)));
    save_trailer_size(*impl.qpdf);
    QPDFObjectHandle tree = impl.qpdf->getRoot().getKey("/Pages");
    std::set<QPDFObjGen> seen;
    if (tree.isDictionary()) save_page_counts(tree, seen, 0);
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  const detail::WriterState& writer = impl.writer;
  claim = SaveClaim{};
  claim.ours = (writer.created && is_pdfa_code(writer.conformance)) || writer.claim_set;
  claim.ua = writer.ua;
  if (writer.pdfa_part > 0) {
    claim.part = writer.pdfa_part;
    claim.level = writer.pdfa_level;
  } else {
    const PdfaClaim read = document.pdfa_claim();
    if (read.part >= 1 && read.part <= 3 && (read.conformance == 'A' || read.conformance == 'B' ||
                                             (read.conformance == 'U' && read.part >= 2))) {
      claim.part = read.part;
      claim.level = read.conformance;
    }
  }
  if (claim.part == 0) return kStatusOk;
  // Fonts drawn in from other files keep their layout under a claim of
  // ours: their programs take the widths the text is placed by.
  if (claim.ours) {
    try {
      detail::repair_font_widths(*impl.qpdf, impl.pages);
    } catch (const std::exception& e) {
      report_library_message("qpdf", e.what());
    }
  }
  return detail::assemble_pdfa(impl, claim.part, claim.level, claim.ua, path);
}

// The checker on the bytes to be written: a claim we made (a document we
// wrote, or a claim set on a loaded one) that fails gives 511; the failures
// of another's claim only go to the trace.
GdPictureStatus check_claim(const SaveClaim& claim, const std::string& bytes) {
  if (claim.part == 0) return kStatusOk;
  const std::vector<PdfaFailure> failures = check_pdfa(bytes);
  for (const PdfaFailure& failure : failures) {
    std::string pages;
    for (int32_t page : failure.pages) pages += (pages.empty() ? " (pages " : ", ") + std::to_string(page);
    if (!pages.empty()) pages += ")";
    report_library_message("pdfa", "rule " + std::to_string(failure.rule) + " fails: " + failure.text + pages);
  }
  return failures.empty() || !claim.ours ? kStatusOk : kStatusPdfUnsupportedInPdfa;
}

double save_version_number(const std::string& text) {
  int major = 0, minor = 0;
  return std::sscanf(text.c_str(), "%d.%d", &major, &minor) == 2 ? major + minor / 10.0 : 0;
}

vx::ReplaceOptions save_options() {
  vx::ReplaceOptions options;
  options.durability = vx::Durability::file;
  options.new_file_mode = true;
  return options;
}

// ---- the incremental update ------------------------------------------------------------------

// The form of the original's last cross-reference section and where it
// starts (-1 when the file names none we can find).
struct LastSection {
  bool stream = false;
  int64_t offset = -1;
};

LastSection last_section(const std::string& bytes) {
  LastSection section;
  const size_t from = bytes.size() > 2048 ? bytes.size() - 2048 : 0;
  const size_t at = bytes.rfind("startxref", std::string::npos);
  if (at == std::string::npos || at < from) return section;
  size_t p = at + 9;
  while (p < bytes.size() && (bytes[p] == ' ' || bytes[p] == '\r' || bytes[p] == '\n' || bytes[p] == '\t')) ++p;
  int64_t offset = 0;
  bool digits = false;
  while (p < bytes.size() && bytes[p] >= '0' && bytes[p] <= '9' && offset < (int64_t{1} << 50)) {
    offset = offset * 10 + (bytes[p++] - '0');
    digits = true;
  }
  if (!digits || offset >= static_cast<int64_t>(bytes.size())) return section;
  section.offset = offset;
  section.stream = bytes.compare(static_cast<size_t>(offset), 4, "xref") != 0;
  return section;
}

// The indirect objects reachable from the trailer's /Root and /Info.
std::vector<QPDFObjectHandle> reachable_objects(QPDF& qpdf) {
  std::vector<QPDFObjectHandle> found;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> stack;
  QPDFObjectHandle trailer = qpdf.getTrailer();
  for (const char* key : {"/Root", "/Info"}) stack.push_back(trailer.getKey(key));
  while (!stack.empty()) {
    QPDFObjectHandle object = stack.back();
    stack.pop_back();
    if (object.isIndirect()) {
      if (!seen.insert(object.getObjGen()).second) continue;
      if (object.isNull()) continue;  // a reference to nothing
      found.push_back(object);
    }
    if (object.isStream()) {
      stack.push_back(object.getDict());
    } else if (object.isDictionary()) {
      for (const std::string& key : object.getKeys()) stack.push_back(object.getKey(key));
    } else if (object.isArray()) {
      const int n = object.getArrayNItems();
      for (int i = 0; i < n; ++i) stack.push_back(object.getArrayItem(i));
    }
  }
  return found;
}

// An /ID string of 16 bytes from the text: two 64-bit FNV-1a hashes, so
// that the same update of the same revision gets the same ID wherever it
// is written.
std::string id_from(const std::string& text) {
  std::string id;
  for (uint64_t seed : {1469598103934665603ull, 0x9E3779B97F4A7C15ull}) {
    uint64_t hash = seed;
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    for (int i = 0; i < 8; ++i) id.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
  }
  return id;
}

// One object as the update writes it.
std::string object_text(QPDFObjectHandle object) {
  const QPDFObjGen og = object.getObjGen();
  std::string out = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n";
  if (object.isStream()) {
    std::shared_ptr<Buffer> raw = object.getRawStreamData();
    QPDFObjectHandle dict = object.getDict().shallowCopy();
    dict.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(raw->getSize())));
    out += dict.unparseResolved() + "\nstream\n";
    out.append(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    out += "\nendstream";
  } else {
    out += object.unparseResolved();
  }
  out += "\nendobj\n";
  return out;
}

void put_big_endian(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

namespace detail {

GdPictureStatus check_written(const std::string* bytes, int fd, size_t pages, bool repair) {
  QPDF reread;
  reread.setSuppressWarnings(true);
  reread.setAttemptRecovery(repair);
  // What was written holds objects of outside files: its reading is bounded
  // as theirs is.
  auto budget = std::make_shared<ParseBudget>(0);
  std::shared_ptr<InputSource> input;
  size_t found = 0;
  try {
    if (bytes) {
      *budget = ParseBudget(ParseBudget::cap_for(bytes->size()));
      input = budget_bytes_input("written", *bytes, budget);
      reread.processInputSource(input, "");
    } else {
      // The descriptor may be open for writing only: the file opened again.
      UniqueFd copy(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
      struct stat info;
      if (!copy.valid() || ::fstat(copy.get(), &info) != 0) return kStatusGenericError;
      const uint64_t size = static_cast<uint64_t>(info.st_size);
      *budget = ParseBudget(ParseBudget::cap_for(size));
      input = budget_file_input("written", std::move(copy), size, budget);
      reread.processInputSource(input, "");
    }
    if (!budget->spent() && charge_object_streams(reread, *input, *budget)) found = reread.getAllPages().size();
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  } catch (const std::exception& e) {
    report_library_message("qpdf", std::string("the written file does not read: ") + e.what());
    return budget->spent() ? kStatusMaxDocumentSizeReached : kStatusGenericError;
  }
  if (budget->spent()) return kStatusMaxDocumentSizeReached;
  if (found != pages) {
    report_library_message(
        "qpdf", "the written file reads with " + std::to_string(found) + " pages instead of " + std::to_string(pages));
    return kStatusGenericError;
  }
  return kStatusOk;
}

std::string written_bytes(QPDFWriter& writer) {
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

GdPictureStatus write_to_memory(QPDF& qpdf, std::string& bytes) {
  bytes.clear();
  try {
    save_trailer_size(qpdf);
    QPDFWriter writer(qpdf);
    bytes = detail::written_bytes(writer);
  } catch (const std::exception& e) {
    bytes.clear();
    return detail::qpdf_failure(e);
  }
  forward_warnings(qpdf);
  return kStatusOk;
}

GdPictureStatus pdfa_save_bytes(Document& document, Document::Impl& impl, const std::string& path,
                                std::string& bytes) {
  bytes.clear();
  SaveClaim claim;
  GdPictureStatus status = prepare_save(document, impl, path, claim);
  if (status != kStatusOk) return status;
  try {
    QPDFWriter writer(*impl.qpdf);
    if (claim.part > 0) set_pdfa_writing(writer);
    if (claim.part > 0) writer.forcePDFVersion(claim.part == 1 ? "1.4" : "1.7");
    writer.setObjectStreamMode(claim.part == 1 ? qpdf_o_disable : qpdf_o_generate);
    writer.setPreserveEncryption(false);
    bytes = detail::written_bytes(writer);
  } catch (const std::exception& e) {
    bytes.clear();
    return detail::qpdf_failure(e);
  }
  forward_warnings(*impl.qpdf);
  return kStatusOk;
}

}  // namespace detail

GdPictureStatus Document::current_bytes(std::shared_ptr<const std::string>& bytes) {
  bytes.reset();
  install_library_message_handlers();
  LibraryMessageScope scope;
  if (!impl_->writer.created && impl_->writer.generation == 0 && impl_->bytes) {
    bytes = impl_->bytes;
    return kStatusOk;
  }
  GdPictureStatus status = detail::flush_drawing(*impl_, true);
  if (status != kStatusOk) return status;
  detail::finish_outlines(*impl_);
  auto written = std::make_shared<std::string>();
  status = detail::write_to_memory(*impl_->qpdf, *written);
  if (status == kStatusOk) bytes = std::move(written);
  return status;
}

GdPictureStatus Document::save(const std::string& path) {
  install_library_message_handlers();
  LibraryMessageScope scope;
  SaveClaim claim;
  GdPictureStatus status = prepare_save(*this, *impl_, path, claim);
  if (status != kStatusOk) return status;
  // The header: a PDF/A part's, the version of a created document, else
  // the document's own; object streams from 1.5, never in PDF/A-1.
  std::string version = impl_->writer.created ? impl_->writer.version : std::string();
  if (claim.part > 0) version = claim.part == 1 ? "1.4" : "1.7";
  const double number = save_version_number(version.empty() ? this->version() : version);
  try {
    QPDFWriter writer(*impl_->qpdf);
    if (claim.part > 0) set_pdfa_writing(writer);
    if (!version.empty()) writer.forcePDFVersion(version);
    writer.setObjectStreamMode(number >= 1.5 && claim.part != 1 ? qpdf_o_generate : qpdf_o_disable);
    if (claim.part > 0) {
      // Checked before anything is written.
      const std::string bytes = detail::written_bytes(writer);
      detail::forward_warnings(*impl_->qpdf);
      status = check_claim(claim, bytes);
      if (status == kStatusOk) status = detail::check_written(&bytes, -1, impl_->pages.size(), false);
      if (status != kStatusOk) return status;
      return write_status(vx::replace_file(path, bytes, save_options()));
    }
    bool wrote = false;
    const vx::Status written = vx::replace_file_with(path, save_options(), [&](int fd) {
      DescriptorPipeline pipeline(fd);
      try {
        writer.setOutputPipeline(&pipeline);
        writer.write();
        wrote = true;
      } catch (const std::exception& e) {
        if (pipeline.status.ok()) {
          status = detail::qpdf_failure(e);
          return vx::Status::Error("write pdf", path, EIO);
        }
      }
      if (!pipeline.status.ok()) return pipeline.status;
      // Read again before it replaces anything.
      status = detail::check_written(nullptr, fd, impl_->pages.size(), false);
      if (status != kStatusOk) return vx::Status::Error("read written pdf", path, EIO);
      return pipeline.status;
    });
    detail::forward_warnings(*impl_->qpdf);
    if (!written.ok() && status == kStatusOk) status = kStatusCannotCreateFile;
    if (written.ok() && !wrote && status == kStatusOk) status = kStatusGenericError;
    return status;
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
}

GdPictureStatus Document::save_incremental(const std::string& path) {
  if (impl_->writer.created) return kStatusWrongState;
  install_library_message_handlers();
  LibraryMessageScope scope;
  if (impl_->qpdf->isEncrypted()) return kStatusPdfMustBeUnencrypted;
  // The loaded revision's bytes.
  std::string original;
  if (impl_->bytes) {
    original = *impl_->bytes;
  } else {
    struct stat info;
    if (!impl_->file.valid() || ::fstat(impl_->file.get(), &info) != 0) return kStatusGenericError;
    if (static_cast<uint64_t>(info.st_size) > (uint64_t{1} << 40)) return kStatusMaxDocumentSizeReached;
    original.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < original.size()) {
      const ssize_t got = ::pread(impl_->file.get(), &original[done], original.size() - done,
                                  static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return kStatusGenericError;
      done += static_cast<size_t>(got);
    }
  }
  SaveClaim claim;
  GdPictureStatus status = prepare_save(*this, *impl_, path, claim);
  if (status != kStatusOk) return status;

  std::string update;
  bool repaired = false;
  try {
    // The loaded revision read again: an object whose text differs from
    // its text there, or that is new, goes into the update.
    std::unique_ptr<QPDF> before;
    std::shared_ptr<detail::ParseBudget> before_budget;
    status = detail::open_qpdf("", &original, before, &repaired, nullptr, &before_budget);
    if (status != kStatusOk) return status;
    const std::map<QPDFObjGen, QPDFXRefEntry> xref = before->getXRefTable();
    int max_object = 0;
    for (const auto& entry : xref) max_object = std::max(max_object, entry.first.getObj());
    std::vector<QPDFObjectHandle> written;
    for (QPDFObjectHandle& object : reachable_objects(*impl_->qpdf)) {
      const QPDFObjGen og = object.getObjGen();
      max_object = std::max(max_object, og.getObj());
      if (xref.count(og)) {
        QPDFObjectHandle old = before->getObjectByID(og.getObj(), og.getGen());
        bool same;
        if (object.isStream())
          same = old.isStream() && !impl_->writer.replaced_streams.count(og) &&
                 object.getDict().unparseResolved() == old.getDict().unparseResolved();
        else
          same = !old.isStream() && object.unparseResolved() == old.unparseResolved();
        if (same) continue;
      }
      written.push_back(object);
    }
    std::sort(written.begin(), written.end(),
              [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjGen() < b.getObjGen(); });
    detail::forward_warnings(*before);
    // A comparison with objects qpdf did not read would write them all.
    if (before_budget->spent()) return kStatusMaxDocumentSizeReached;

    const LastSection last = last_section(original);
    const bool newline = !original.empty() && original.back() != '\n' && original.back() != '\r';
    const uint64_t base = original.size() + (newline ? 1 : 0);
    if (newline) update += "\n";
    std::vector<std::pair<QPDFObjGen, uint64_t>> offsets;
    for (QPDFObjectHandle& object : written) {
      offsets.emplace_back(object.getObjGen(), base + update.size());
      update += object_text(object);
    }
    // The trailer: the original's first ID, a new second one.
    QPDFObjectHandle trailer = impl_->qpdf->getTrailer();
    std::string first_id;
    QPDFObjectHandle old_id = before->getTrailer().getKey("/ID");
    if (old_id.isArray() && old_id.getArrayNItems() == 2 && old_id.getArrayItem(0).isString())
      first_id = old_id.getArrayItem(0).getStringValue();
    if (first_id.empty()) first_id = id_from(original.substr(0, 4096) + std::to_string(original.size()));
    QPDFObjectHandle id = QPDFObjectHandle::newArray();
    id.appendItem(QPDFObjectHandle::newString(first_id));
    id.appendItem(QPDFObjectHandle::newString(id_from(first_id + update)));
    QPDFObjectHandle keys = QPDFObjectHandle::newDictionary();
    keys.replaceKey("/Root", trailer.getKey("/Root"));
    if (trailer.getKey("/Info").isIndirect()) keys.replaceKey("/Info", trailer.getKey("/Info"));
    keys.replaceKey("/ID", id);
    if (last.offset >= 0) keys.replaceKey("/Prev", QPDFObjectHandle::newInteger(last.offset));
    if (!last.stream) {
      keys.replaceKey("/Size", QPDFObjectHandle::newInteger(max_object + 1));
      const uint64_t start = base + update.size();
      update += "xref\n";
      for (size_t i = 0; i < offsets.size();) {
        size_t j = i + 1;
        while (j < offsets.size() && offsets[j].first.getObj() == offsets[j - 1].first.getObj() + 1) ++j;
        update += std::to_string(offsets[i].first.getObj()) + " " + std::to_string(j - i) + "\n";
        for (size_t k = i; k < j; ++k) {
          char entry[32];
          std::snprintf(entry, sizeof entry, "%010llu %05d n\r\n", static_cast<unsigned long long>(offsets[k].second),
                        offsets[k].first.getGen());
          update += entry;
        }
        i = j;
      }
      update += "trailer\n" + keys.unparseResolved() + "\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    } else {
      // A cross-reference stream, itself the last object.
      const int self = max_object + 1;
      const uint64_t start = base + update.size();
      offsets.emplace_back(QPDFObjGen(self, 0), start);
      const int width = start > 0xFFFFFFFFull ? 8 : 4;
      std::string rows;
      QPDFObjectHandle index = QPDFObjectHandle::newArray();
      for (size_t i = 0; i < offsets.size();) {
        size_t j = i + 1;
        while (j < offsets.size() && offsets[j].first.getObj() == offsets[j - 1].first.getObj() + 1) ++j;
        index.appendItem(QPDFObjectHandle::newInteger(offsets[i].first.getObj()));
        index.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(j - i)));
        for (size_t k = i; k < j; ++k) {
          put_big_endian(rows, 1, 1);
          put_big_endian(rows, offsets[k].second, width);
          put_big_endian(rows, static_cast<uint64_t>(offsets[k].first.getGen()), 2);
        }
        i = j;
      }
      const std::string coded = detail::flate_bytes(rows);
      keys.replaceKey("/Type", QPDFObjectHandle::newName("/XRef"));
      keys.replaceKey("/Size", QPDFObjectHandle::newInteger(self + 1));
      keys.replaceKey("/Index", index);
      keys.replaceKey("/W", QPDFObjectHandle::parse("[1 " + std::to_string(width) + " 2]"));
      keys.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
      keys.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(coded.size())));
      update += std::to_string(self) + " 0 obj\n" + keys.unparseResolved() + "\nstream\n" + coded +
                "\nendstream\nendobj\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    }
  } catch (const std::exception& e) {
    return detail::qpdf_failure(e);
  }
  std::string bytes = std::move(original);
  bytes += update;
  status = check_claim(claim, bytes);
  // An update after a revision that reads only with repair needs it too.
  if (status == kStatusOk) status = detail::check_written(&bytes, -1, impl_->pages.size(), repaired);
  if (status != kStatusOk) return status;
  return write_status(vx::replace_file(path, bytes, save_options()));
}

}  // namespace vx::pdf
