// TvxXMPPartWriterPDF_GDP: the PDF/A and XMP writer of the imaging layer,
// and TvxSaveConfiguration, the options it reads (xmp_save_configuration.cpp).
// The class methods read the files embedded in a PDF, which the e-invoice
// readers call: whether a file of a name is embedded, the extraction of one
// file into a stream or a new file, and the extraction of all attachments
// but the invoice XML into a folder as e-invoice attachment records
// (xmp_embedded_files.cpp). Every such call makes its own PDF object of the
// imaging SDK and releases it before it returns; they raise nothing of
// their own, but a target file that cannot be created raises EFCreateError;
// safe on any thread. An instance (xmp_writer.cpp) turns a PDF into PDF/A,
// writes XMP metadata and document information into it and embeds files,
// on two PDF objects of its own; it traces its steps into the developer
// trace log it is given. One thread at a time per instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "einvoice/model_attachment.h"
#include "platform/classes/stream.h"
#include "platform/classes/string_list.h"
#include "platform/rtl/process_setting.h"

class TvxDevLog;
class TvxSimpleHashMap;
namespace vx::imaging_sdk {
class GdPicturePDF;
}

namespace vx::imaging {

// How the writer deletes a source it replaced by its changed copy:
// TvxFiles::ForceDeleteFile unless set (tests make it fail). True when the
// file is gone. A process setting.
using XmpSourceDeletion = std::function<bool(const std::u16string& path)>;
vx::ProcessSetting<XmpSourceDeletion>& xmp_source_deletion_setting();

}  // namespace vx::imaging

// The options of PDF output. Each property reads and writes its field
// directly. The font settings and the private-tags flag are carried for the
// caller; the writer reads none of them.
class TvxSaveConfiguration {
 public:
  // An empty font replacement table, the reader fonts "Courier", "Times New
  // Roman", "Helvetica", "Symbol", "Zapf Dingbats"; every flag off, every
  // text empty.
  TvxSaveConfiguration();
  // The same reader fonts; AFontReplaceTable becomes the configuration's own
  // (freed with it), ADefaultFont the user's default font; the other flags off.
  TvxSaveConfiguration(std::unique_ptr<TvxSimpleHashMap> AFontReplaceTable, const std::u16string& ADefaultFont,
                       bool ASaveAlwaysAsPDFA, bool AReplaceOnlyWhenNotInstalled, bool AErrorReplFontNotAviable);
  // The plain configuration with these five flags (xmlFileInclude sets
  // fileInclude).
  TvxSaveConfiguration(bool setAuthor, bool setCreator, bool xmlFileInclude, bool setMetaData, bool setPrivatTags);
  // The plain configuration; setMetadata sets setAuthor, setCreator and
  // setMetaData.
  TvxSaveConfiguration(bool setMetadata, bool alwaysPdfa, bool fileInclude);
  // Destroy: frees the font replacement table and the reader-font list.
  ~TvxSaveConfiguration();
  TvxSaveConfiguration(const TvxSaveConfiguration&) = delete;
  TvxSaveConfiguration& operator=(const TvxSaveConfiguration&) = delete;

  TvxSimpleHashMap* fontReplaceTable() const { return fFontReplaceTable.get(); }
  void fontReplaceTable(std::unique_ptr<TvxSimpleHashMap> value);
  TStringList& defaultPDFReaderFonts() { return fDefaultPDFReaderFonts; }
  const std::u16string& userDefaultFont() const { return fUserDefaultFont; }
  void userDefaultFont(const std::u16string& value) { fUserDefaultFont = value; }
  // writeData converts to PDF/A.
  bool saveAlwaysAsPDFA() const { return fSaveAlwaysAsPDFA; }
  void saveAlwaysAsPDFA(bool value) { fSaveAlwaysAsPDFA = value; }
  // pdfToPdfA4 marks the XMP packet read-only.
  bool xmpReadOnly() const { return fReadOnly; }
  void xmpReadOnly(bool value) { fReadOnly = value; }
  // Files may be embedded.
  bool fileInclude() const { return fFileInclude; }
  void fileInclude(bool value) { fFileInclude = value; }
  const std::u16string& defaultFileName() const { return fDefaultFileName; }
  void defaultFileName(const std::u16string& value) { fDefaultFileName = value; }
  const std::u16string& defaultFileDescription() const { return fDefaultFileDescription; }
  void defaultFileDescription(const std::u16string& value) { fDefaultFileDescription = value; }
  // The producer is replaced: by defaultCreator in the PDF/A conversion, by
  // defaultAuthor in the other two ways of writing.
  bool setAuthor() const { return fSetAuthor; }
  void setAuthor(bool value) { fSetAuthor = value; }
  const std::u16string& defaultAuthor() const { return fDefaultAuthor; }
  void defaultAuthor(const std::u16string& value) { fDefaultAuthor = value; }
  bool setCreator() const { return fSetCreator; }
  void setCreator(bool value) { fSetCreator = value; }
  const std::u16string& defaultCreator() const { return fDefaultCreator; }
  void defaultCreator(const std::u16string& value) { fDefaultCreator = value; }
  // The caller's keywords are written.
  bool setMetaData() const { return fSetMetaData; }
  void setMetaData(bool value) { fSetMetaData = value; }
  bool errorReplFontNotAviable() const { return fErrorReplFontNotAviable; }
  void errorReplFontNotAviable(bool value) { fErrorReplFontNotAviable = value; }

 private:
  std::unique_ptr<TvxSimpleHashMap> fFontReplaceTable;
  TStringList fDefaultPDFReaderFonts;
  std::u16string fUserDefaultFont;
  bool fSaveAlwaysAsPDFA = false;
  bool fReadOnly = false;
  bool fFileInclude = false;
  std::u16string fDefaultFileName;
  std::u16string fDefaultFileDescription;
  bool fSetAuthor = false;
  std::u16string fDefaultAuthor;
  bool fSetCreator = false;
  std::u16string fDefaultCreator;
  bool fSetMetaData = false;
  bool fPrivateTags = false;
  bool fReplaceOnlyWhenNotInstalled = false;
  bool fErrorReplFontNotAviable = false;
};

// The caller's list of attachment records, which owns them.
using TvxEINVOICEAttachmentList = std::vector<std::unique_ptr<TvxEINVOICEAttachment>>;

class TvxXMPPartWriterPDF_GDP {
 public:
  // ---- the writer ------------------------------------------------------------------
  // The caller sets configuration before any operation that reads it and
  // frees it (and the trace log, which may be null) after the writer. A
  // "var" path (a non-const reference) names the file that holds the
  // result afterwards. Failures are false results, except the two
  // exceptions named below.

  // Create: both PDF objects.
  explicit TvxXMPPartWriterPDF_GDP(TvxDevLog* ADevLog);
  // Destroy: releases both PDF objects.
  ~TvxXMPPartWriterPDF_GDP();
  TvxXMPPartWriterPDF_GDP(const TvxXMPPartWriterPDF_GDP&) = delete;
  TvxXMPPartWriterPDF_GDP& operator=(const TvxXMPPartWriterPDF_GDP&) = delete;

  TvxSaveConfiguration* configuration() const { return fConfiguration; }
  void configuration(TvxSaveConfiguration* value) { fConfiguration = value; }

  // The source transaction: the source document stays loaded between the
  // steps.
  bool BeginSourceTransaction(const std::u16string& pathToPDF, bool UseMemory);
  bool EndSourceTransaction(const std::u16string& pathToPDF);
  // Embeds a copy of pathToFile named fileName plus its extension into the
  // transaction's document (nothing saved). False without fileInclude;
  // raises "it is not allowed to include files, please check
  // configuration" when the embedding fails (also for a fileName that is
  // no plain file name).
  bool ExecuteIncludeFile(const std::u16string& pathToPDF, const std::u16string& pathToFile,
                          const std::u16string& fileName, const std::u16string& fileDescription);
  // pdfToPdfA5, then with fileInclude pathToXml embedded into the converted
  // document (which becomes PDF/A-3b) and saved. Raises "It's not possible
  // to include the file please check the path and the rights." when the
  // embedding fails. The transaction stays open on the result.
  bool ExecuteXMLTransfer(std::u16string& pathToPDF, const std::u16string& pathToXml, const std::u16string& keyWords,
                          const std::u16string& schemeAddBlock, const std::u16string& mainXMPBlock,
                          const std::u16string& userDefinedXMPBlock, bool useNewFileName);
  // The PDF/A-2b conversion in up to ten tries: a numbered target beside
  // the source (name_1.pdf ...), the document information, the schema
  // add-in and the user block in its XMP; then, unless useNewFileName, the
  // target moves onto the source's name. pdfToPdfA4 loads and closes the
  // source itself; pdfToPdfA5 converts the transaction's document and
  // reopens the transaction on the result.
  bool pdfToPdfA4(std::u16string& pathToPDF, const std::u16string& keyWords,
                  const std::u16string& userDefinedSchemeAddIn, const std::u16string& userDefinedXMPBlock,
                  bool useNewFileName);
  bool pdfToPdfA5(std::u16string& pathToPDF, const std::u16string& keyWords,
                  const std::u16string& userDefinedSchemeAddIn, const std::u16string& userDefinedXMPBlock,
                  bool useNewFileName);
  // The user block before the packet's "</rdf:RDF>", saved as an
  // incremental update (name-2.pdf, then onto the source's name unless
  // useNewFileName); up to ten tries 500 ms apart.
  bool addUserDefinedXMPToMainInformation(std::u16string& pathToPDF, const std::u16string& keyWords,
                                          const std::u16string& userDefinedXMPBlock, bool useNewFileName);
  // The same with mainXMPBlock (its "<%CONTENT%>" replaced by the user
  // block) as the whole packet.
  bool replaceCompleteXMPData(std::u16string& pathToPDF, const std::u16string& keyWords,
                              const std::u16string& mainXMPBlock, const std::u16string& userDefinedXMPBlock,
                              bool useNewFileName);
  // The document's XMP packet; shortXML tells whether it is not empty.
  std::u16string getXMPData(const std::u16string& pathToPDF, bool& shortXML);
  bool getBlockType(const std::u16string& pathToPDF);
  // Embeds pathToFile (under its own name) and saves. Raises "it is not
  // allowed to include files, please check configuration" without
  // fileInclude and "It's not possible to include the file please check
  // the path and the rights." when the embedding fails.
  bool includeFileEx(const std::u16string& pathToPDF, const std::u16string& pathToFile, const std::u16string& fileName,
                     const std::u16string& fileDescription);
  // PDF/A (saveAlwaysAsPDFA; mainXMPBlock is the schema add-in of the
  // six-argument form), else the user block added to the packet the
  // document has, else mainXMPBlock as its packet; then, with fileInclude,
  // pathToXml embedded (includeFileEx), whose result is the result.
  bool writeData(std::u16string& pathToPDF, const std::u16string& pathToXml, const std::u16string& keyWords,
                 const std::u16string& mainXMPBlock, const std::u16string& userDefinedXMPBlock, bool useNewFileName);
  bool writeData(std::u16string& pathToPDF, const std::u16string& pathToXml, const std::u16string& keyWords,
                 const std::u16string& schemeAddBlock, const std::u16string& mainXMPBlock,
                 const std::u16string& userDefinedXMPBlock, bool useNewFileName);
  // The copy of pathToFile named fileName plus its extension in a new
  // folder (a new id) beside it; false (nothing made) for a fileName with
  // "/" or equal to "." or "..".
  bool copyFileToNewUUIDDir(const std::u16string& pathToFile, const std::u16string& fileName,
                            std::u16string& newTempFilePath);
  // Deletes that copy and its folder.
  void deleteUUIDPathWithFile(const std::u16string& newTempFilePath);

  // ---- embedded files (class methods) ------------------------------------------------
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
  // a record afterwards. A file that cannot be written (a name too long for
  // the folder) raises EFCreateError after removing the files this call
  // wrote and dropping their records.
  static bool DrevaAllEmbededFiles(const std::u16string& APath, const std::u16string& ANewPath,
                                   TvxEINVOICEAttachmentList& AFileList);

 private:
  void trace(const std::u16string& text);
  // The first text on status 0, else the second.
  void trace_status(int32_t status, const std::u16string& ok, const std::u16string& failed);
  TvxSaveConfiguration& config() const;
  // One try of the PDF/A conversion into `target` (the conversion and the
  // finishing step); standalone for pdfToPdfA4.
  bool pdfa_try(const std::u16string& source, const std::u16string& target, const std::u16string& keyWords,
                const std::u16string& schemeAddIn, const std::u16string& userBlock, bool standalone);
  // The renaming after a successful conversion (traced) or XMP save:
  // pathToPDF names the file that holds the result afterwards.
  void take_result(std::u16string& pathToPDF, const std::u16string& result, bool useNewFileName, bool conversion);
  bool pdfa_tries(std::u16string& pathToPDF, const std::u16string& keyWords, const std::u16string& schemeAddIn,
                  const std::u16string& userBlock, bool useNewFileName, bool standalone);
  bool xmp_tries(std::u16string& pathToPDF, const std::u16string& keyWords, const std::u16string& mainXMPBlock,
                 const std::u16string& userBlock, bool useNewFileName, bool replace);

  std::unique_ptr<vx::imaging_sdk::GdPicturePDF> gdPicturePDFSourceOrg;
  std::unique_ptr<vx::imaging_sdk::GdPicturePDF> gdPicturePDFNewPDF_A;
  TvxDevLog* devLogWriter = nullptr;
  TvxSaveConfiguration* fConfiguration = nullptr;
};
