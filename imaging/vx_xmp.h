// TvxXMPPartWriterPDF_GDP: the PDF/A and XMP writer of the imaging layer.
// So far its class methods that read the files embedded in a PDF, which the
// e-invoice readers call: whether a file of a name is embedded, the
// extraction of one file into a stream or a new file, and the extraction of
// all attachments but the invoice XML into a folder as e-invoice attachment
// records (xmp_embedded_files.cpp). Every call makes its own PDF object of
// the imaging SDK and releases it before it returns; no state survives a
// call. Results are Booleans; the methods raise nothing of their own, but a
// target file that cannot be created raises EFCreateError. Safe on any
// thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "einvoice/model_attachment.h"
#include "platform/classes/stream.h"

// The caller's list of attachment records, which owns them.
using TvxEINVOICEAttachmentList = std::vector<std::unique_ptr<TvxEINVOICEAttachment>>;

class TvxXMPPartWriterPDF_GDP {
 public:
  // True when a file is embedded under fileName: both names trimmed of
  // blanks and control characters, compared without case, wildcards taken
  // literally. The PDF is read into memory.
  static bool ContainsFileName(const std::u16string& path, const std::u16string& fileName);
  // Writes the bytes of the first embedded file whose name matches fileName
  // ("*" any run, "_" any one character; trimmed, without case) and can be
  // extracted to myStream at its position; true when one was written.
  static bool DrevaEmbededFilesByType(const std::u16string& path, const std::u16string& fileName, TStream& myStream);
  // Creates newPath (an existing file is emptied and keeps its permission
  // bits, a symbolic link is refused) and fills it as
  // DrevaEmbededFilesByType does; newPath stays empty when nothing matched.
  static bool DrevaEmbededFileByNameWithWriter(const std::u16string& path, const std::u16string& fileName,
                                               const std::u16string& newPath);
  // Writes every matching embedded file in turn to newPath, so the last one
  // remains; true when one was written.
  static bool DrevaEmbededFileByName(const std::u16string& path, const std::u16string& fileName,
                                     const std::u16string& newPath);
  // Extracts every embedded file but the invoice XML ("ZUGFeRD-Invoice.xml",
  // "factur-x.xml", "xrechnung.xml") into the folder ANewPath and appends a
  // record for each to AFileList (type code "916"). The name stored in the
  // PDF comes from outside: the file is made inside the folder only, under
  // the last part of the name (vx::write_new_file_in_folder), "-2", "-3"
  // before the extension when the name is taken. True when AFileList holds
  // a record afterwards.
  static bool DrevaAllEmbededFiles(const std::u16string& APath, const std::u16string& ANewPath,
                                   TvxEINVOICEAttachmentList& AFileList);
};
