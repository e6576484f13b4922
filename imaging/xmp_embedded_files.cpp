// TvxXMPPartWriterPDF_GDP: the embedded files of a PDF (see vx_xmp.h).
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_xmp.h"
#include "platform/classes/classes_errors.h"
#include "platform/files/file_io.h"
#include "platform/files/new_file_in_folder.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

constexpr const char16_t* kEmbeddedInvoiceNames[] = {u"ZUGFeRD-Invoice.xml", u"factur-x.xml", u"xrechnung.xml"};

// The PDF object of one call: loaded, closed (when it was loaded), disposed
// on every way out.
class EmbeddedFilesPdf {
 public:
  EmbeddedFilesPdf(const std::u16string& path, bool in_memory) {
    vx::imaging::install_sdk_hooks();
    loaded_ = pdf_.LoadFromFile(path, in_memory) == 0;
  }
  ~EmbeddedFilesPdf() {
    if (loaded_) pdf_.CloseDocument();
    pdf_.ReleaseEventsTarget();
    pdf_.Dispose();
  }
  bool loaded() const { return loaded_; }
  vx::imaging_sdk::GdPicturePDF& pdf() { return pdf_; }

 private:
  vx::imaging_sdk::GdPicturePDF pdf_;
  bool loaded_ = false;
};

// The extractors' name match: wildcards "*" and "_", trimmed, without case.
bool embedded_name_matches(const std::u16string& name, const std::u16string& pattern) {
  return TvxStrings::EqualsExW(vx::trim_copy(name), vx::trim_copy(pattern), true, true, true, true);
}

// A file stream over a file opened for a rewrite.
class EmbeddedFileStream : public TStream {
 public:
  explicit EmbeddedFileStream(const std::u16string& path) {
    const std::string os_path = vx::utf16_to_utf8(path);
    fd_ = vx::open_for_rewrite(os_path, 0600);
    if (!fd_.valid()) throw EFCreateError("Cannot create file \"" + os_path + "\". " + std::strerror(errno));
  }
  int64_t Read(void* Buffer, int64_t Count) override {
    const ssize_t got = ::read(fd_.get(), Buffer, static_cast<size_t>(Count));
    return got < 0 ? 0 : got;
  }
  int64_t Write(const void* Buffer, int64_t Count) override {
    return vx::write_all(fd_.get(), static_cast<const char*>(Buffer), static_cast<size_t>(Count)).ok() ? Count : 0;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_.get(), static_cast<off_t>(Offset), whence);
    return at < 0 ? 0 : at;
  }

 private:
  vx::UniqueFd fd_;
};

}  // namespace

bool TvxXMPPartWriterPDF_GDP::ContainsFileName(const std::u16string& path, const std::u16string& fileName) {
  EmbeddedFilesPdf source(path, true);
  if (!source.loaded()) return false;
  vx::imaging_sdk::GdPicturePDF& pdf = source.pdf();
  const int32_t count = pdf.GetEmbeddedFileCount();
  if (pdf.GetStat() != 0) return false;
  const std::u16string wanted = vx::lower_copy(vx::trim_view(fileName));
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = pdf.GetEmbeddedFileName(i);
    if (pdf.GetStat() != 0 || name.empty()) continue;
    if (vx::lower_copy(vx::trim_view(name)) == wanted) return true;
  }
  return false;
}

bool TvxXMPPartWriterPDF_GDP::DrevaEmbededFilesByType(const std::u16string& path, const std::u16string& fileName,
                                                      TStream& myStream) {
  EmbeddedFilesPdf source(path, false);
  if (!source.loaded()) return false;
  vx::imaging_sdk::GdPicturePDF& pdf = source.pdf();
  const int32_t count = pdf.GetEmbeddedFileCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!embedded_name_matches(pdf.GetEmbeddedFileName(i), fileName)) continue;
    std::string bytes;
    if (pdf.ExtractEmbeddedFile(i, bytes) != 0) continue;
    myStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    return true;
  }
  return false;
}

bool TvxXMPPartWriterPDF_GDP::DrevaEmbededFileByNameWithWriter(const std::u16string& path,
                                                               const std::u16string& fileName,
                                                               const std::u16string& newPath) {
  EmbeddedFileStream stream(newPath);
  return DrevaEmbededFilesByType(path, fileName, stream);
}

bool TvxXMPPartWriterPDF_GDP::DrevaEmbededFileByName(const std::u16string& path, const std::u16string& fileName,
                                                     const std::u16string& newPath) {
  EmbeddedFilesPdf source(path, false);
  if (!source.loaded()) return false;
  vx::imaging_sdk::GdPicturePDF& pdf = source.pdf();
  bool result = false;
  const int32_t count = pdf.GetEmbeddedFileCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!embedded_name_matches(pdf.GetEmbeddedFileName(i), fileName)) continue;
    std::string bytes;
    if (pdf.ExtractEmbeddedFile(i, bytes) != 0) continue;
    EmbeddedFileStream stream(newPath);
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    result = true;
  }
  return result;
}

// Each listed attachment is extracted by its own index from the one load: a
// second search by name would treat "_" and "*" in the name as wildcards
// and give an attachment the bytes of another of a matching (or the same)
// name.
bool TvxXMPPartWriterPDF_GDP::DrevaAllEmbededFiles(const std::u16string& APath, const std::u16string& ANewPath,
                                                   TvxEINVOICEAttachmentList& AFileList) {
  {
    EmbeddedFilesPdf source(APath, false);
    if (source.loaded()) {
      vx::imaging_sdk::GdPicturePDF& pdf = source.pdf();
      const std::string folder = vx::utf16_to_utf8(ANewPath);
      const size_t listed = AFileList.size();
      const int32_t count = pdf.GetEmbeddedFileCount();
      for (int32_t i = 0; i < count; ++i) {
        const std::u16string name = pdf.GetEmbeddedFileName(i);
        bool invoice = false;
        for (const char16_t* invoice_name : kEmbeddedInvoiceNames)
          invoice = invoice || TvxStrings::EqualsW(name, invoice_name, true, true);
        if (invoice) continue;
        std::string bytes;
        if (pdf.ExtractEmbeddedFile(i, bytes) != 0) continue;
        std::string written;
        const vx::Status status = vx::write_new_file_in_folder(folder, vx::utf16_to_utf8(name), bytes, written);
        if (!status.ok()) {
          // The call fails: the files it wrote before go with it, so none
          // stays behind that no record names.
          for (size_t j = listed; j < AFileList.size(); ++j)
            ::unlink(vx::utf16_to_utf8(AFileList[j]->FilePath).c_str());
          AFileList.resize(listed);
          throw EFCreateError("Cannot create file in \"" + folder + "\". " + status.ToString());
        }
        auto record = std::make_unique<TvxEINVOICEAttachment>();
        record->OriginalFileName = name;
        record->Description = pdf.GetEmbeddedFileDescription(i);
        record->FilePath = vx::utf8_to_utf16(written);
        record->MimeType = TvxFiles::GetMIMEType(record->FilePath, u"text/plain");
        record->TypeCode = u"916";
        record->ReaderCreatedPath = record->FilePath;
        AFileList.push_back(std::move(record));
      }
    }
  }
  return !AFileList.empty();
}
