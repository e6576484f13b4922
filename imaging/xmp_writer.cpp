// TvxXMPPartWriterPDF_GDP, the writer (see vx_xmp.h): the PDF/A conversion,
// the two ways of writing XMP into a PDF, the embedding of files and the
// source transaction, on two PDF objects of the imaging SDK. Every step
// traces into the developer trace log when one was given.
#include "foundation/case_copy.h"
#include "foundation/text_search.h"
#include "foundation/vx_files.h"
#include "foundation/vx_strings.h"
#include "imaging/sdk_hooks.h"
#include "imaging/vx_xmp.h"
#include "platform/datetime/clock.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_search.h"
#include "platform/files/path_parts.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_dev_log.h"

namespace vx::imaging {

vx::ProcessSetting<XmpSourceDeletion>& xmp_source_deletion_setting() {
  static vx::ProcessSetting<XmpSourceDeletion> setting{XmpSourceDeletion(&TvxFiles::ForceDeleteFile)};
  return setting;
}

}  // namespace vx::imaging

namespace {

constexpr int kXmpTries = 10;
constexpr uint32_t kXmpPauseMsecs = 500;
// The SDK's conformance code of PDF/A-2b.
constexpr int32_t kXmpPdfA2b = 5;
constexpr char16_t kIncludeNotAllowed[] = u"it is not allowed to include files, please check configuration";
constexpr char16_t kIncludeImpossible[] =
    u"It's not possible to include the file please check the path and the rights.";

// The text with every `from` replaced by `to`.
std::u16string xmp_replace_all(std::u16string text, std::u16string_view from, std::u16string_view to) {
  vx::replace_all(text, from, to);
  return text;
}

// A text as UTF-8 bytes taken as characters of the ANSI code page: what
// SetMetadata writes back as those UTF-8 bytes.
std::u16string xmp_utf8_as_ansi(const std::u16string& text) { return vx::ansi_to_utf16(vx::utf16_to_utf8(text)); }

// The last occurrence of `needle` in `text`, case ignored.
size_t xmp_rfind_no_case(const std::u16string& text, const std::u16string& needle) {
  return UpperCaseCopy(text).rfind(UpperCaseCopy(needle));
}

bool xmp_empty_trimmed(const std::u16string& text) { return vx::trim_copy(text).empty(); }

// A name a copy may take inside its own folder: no folder part, not "."
// or "..", no NUL.
bool xmp_plain_file_name(const std::u16string& name) {
  return name != u"." && name != u".." && name.find(u'/') == std::u16string::npos &&
         name.find(u'\0') == std::u16string::npos;
}

// Deletes a source the writer replaced, through the process setting.
bool xmp_delete_source(const std::u16string& path) {
  const vx::imaging::XmpSourceDeletion deletion = vx::imaging::xmp_source_deletion_setting().get();
  return deletion ? deletion(path) : TvxFiles::ForceDeleteFile(path);
}

}  // namespace

// ---- life ------------------------------------------------------------------------------

TvxXMPPartWriterPDF_GDP::TvxXMPPartWriterPDF_GDP(TvxDevLog* ADevLog) : devLogWriter(ADevLog) {
  vx::imaging::install_sdk_hooks();
  gdPicturePDFNewPDF_A = std::make_unique<vx::imaging_sdk::GdPicturePDF>();
  gdPicturePDFSourceOrg = std::make_unique<vx::imaging_sdk::GdPicturePDF>();
  trace(u"After TGdPnetPDF.Create");
}

TvxXMPPartWriterPDF_GDP::~TvxXMPPartWriterPDF_GDP() {
  try {
    trace(u"Destroy Source");
    gdPicturePDFSourceOrg->ReleaseEventsTarget();
    gdPicturePDFSourceOrg->Dispose();
    gdPicturePDFSourceOrg.reset();
    trace(u"Source destroyed");
    gdPicturePDFNewPDF_A->ReleaseEventsTarget();
    trace(u"Destroy Destination");
    gdPicturePDFNewPDF_A->Dispose();
    gdPicturePDFNewPDF_A.reset();
    trace(u"Destination destroyed");
  } catch (const std::exception&) {
    // Destruction never raises; a trace that failed is lost.
  }
}

void TvxXMPPartWriterPDF_GDP::trace(const std::u16string& text) {
  if (devLogWriter && !text.empty()) devLogWriter->Add(Variant(text), vxLog_Trace);
}

void TvxXMPPartWriterPDF_GDP::trace_status(int32_t status, const std::u16string& ok, const std::u16string& failed) {
  trace(status == 0 ? ok : failed);
}

TvxSaveConfiguration& TvxXMPPartWriterPDF_GDP::config() const {
  if (!fConfiguration) throw Exception(u"no save configuration set");
  return *fConfiguration;
}

// ---- the source transaction --------------------------------------------------------------

bool TvxXMPPartWriterPDF_GDP::BeginSourceTransaction(const std::u16string& pathToPDF, bool UseMemory) {
  return gdPicturePDFSourceOrg->LoadFromFile(pathToPDF, UseMemory) == 0;
}

bool TvxXMPPartWriterPDF_GDP::EndSourceTransaction(const std::u16string& pathToPDF) {
  const int32_t status = gdPicturePDFSourceOrg->CloseDocument();
  trace_status(status, u"sourcefile " + pathToPDF + u" closed successfull",
               u"sourcefile can't closed on path " + pathToPDF);
  return status == 0;
}

bool TvxXMPPartWriterPDF_GDP::copyFileToNewUUIDDir(const std::u16string& pathToFile, const std::u16string& fileName,
                                                   std::u16string& newTempFilePath) {
  trace(u"Start copyFileToNewUUIDDir");
  const std::u16string folder =
      vx::extract_file_path(pathToFile) + vx::utf8_to_utf16(TvxStrings::CreateId().str()) + u"/";
  trace(u"New path is " + folder);
  newTempFilePath.clear();
  bool copied = false;
  // The name comes from the caller: it may not lead out of the new folder.
  if (xmp_plain_file_name(fileName) && TvxFiles::CreatePath(folder, false)) {
    trace(u"path created");
    newTempFilePath = folder + fileName + vx::extract_file_ext(pathToFile);
    trace(u"Try to copy file from PathToFile " + pathToFile + u" to NewTempFilePath " + newTempFilePath);
    copied = TvxFiles::CopyFile32(pathToFile, newTempFilePath);
  }
  trace(u"End copyFileToNewUUIDDir for path " + newTempFilePath + u" with result " + (copied ? u"-1" : u"0"));
  return copied;
}

void TvxXMPPartWriterPDF_GDP::deleteUUIDPathWithFile(const std::u16string& newTempFilePath) {
  trace(u"Start deleteUUIDPathWithFile");
  trace(u"New path is  " + newTempFilePath);
  if (!newTempFilePath.empty()) {
    if (TvxFiles::FileExists(newTempFilePath)) {
      try {
        TvxFiles::ForceDeleteFile(newTempFilePath);
        trace(u"File and path deleted successfully: " + newTempFilePath);
      } catch (const std::exception& e) {
        trace(u"It's not possible to delete file and path " + newTempFilePath);
        (void)e;  // the copy stays; the embedding's result does not depend on it
      }
    }
    if (!TvxFiles::FileExists(newTempFilePath)) TvxFiles::DeletePath(newTempFilePath, false);
  }
  trace(u"End deleteUUIDPathWithFile for path " + newTempFilePath);
}

bool TvxXMPPartWriterPDF_GDP::ExecuteIncludeFile(const std::u16string& pathToPDF, const std::u16string& pathToFile,
                                                 const std::u16string& fileName,
                                                 const std::u16string& fileDescription) {
  (void)pathToPDF;  // the transaction's document
  trace(u"Start includeFile");
  TvxSaveConfiguration& c = config();
  if (!c.fileInclude()) return false;
  const std::u16string name = xmp_empty_trimmed(fileName) ? c.defaultFileName() : fileName;
  const std::u16string description = xmp_empty_trimmed(fileDescription) ? c.defaultFileDescription() : fileDescription;
  trace(u"Start EmbededFile");
  int32_t status = 10;  // the SDK's file-not-found status
  std::u16string copy;
  if (copyFileToNewUUIDDir(pathToFile, name, copy)) {
    trace(u"Try to embed file with name " + copy);
    status = gdPicturePDFSourceOrg->EmbedFile(copy, description);
  }
  deleteUUIDPathWithFile(copy);
  trace(u"End EmbededFile");
  if (status != 0) throw Exception(std::u16string(kIncludeNotAllowed));
  return true;
}

bool TvxXMPPartWriterPDF_GDP::ExecuteXMLTransfer(std::u16string& pathToPDF, const std::u16string& pathToXml,
                                                 const std::u16string& keyWords, const std::u16string& schemeAddBlock,
                                                 const std::u16string& mainXMPBlock,
                                                 const std::u16string& userDefinedXMPBlock, bool useNewFileName) {
  (void)mainXMPBlock;  // takes no part here
  trace(u"Metadata:" + keyWords);
  trace(u"pdfToPDFA will be called...");
  bool result = pdfToPdfA5(pathToPDF, keyWords, schemeAddBlock, userDefinedXMPBlock, useNewFileName);
  if (!result || !config().fileInclude()) return result;
  trace(u"ExecuteXMLTransfer starts and will try to include file (" + pathToXml + u") in the pdf " + pathToPDF);
  trace(u"try to load pdf from path (" + pathToPDF + u")");
  trace(u"Load pdf from path (" + pathToPDF + u") successfully!!!");
  // The converted document takes the file as PDF/A-3 (the PDF object's
  // rule for an attachment of a PDF/A-2 document).
  if (gdPicturePDFSourceOrg->EmbedFile(pathToXml, config().defaultFileDescription()) != 0) {
    trace(kIncludeImpossible);
    throw Exception(std::u16string(kIncludeImpossible));
  }
  trace(u"embed file with name (" + pathToXml + u") successfully!!!");
  const int32_t status = gdPicturePDFSourceOrg->SaveToFile(pathToPDF);
  trace_status(status, u"file sucessfull included",
               u"file can't included. Errorcode is " + vx::utf8_to_utf16(std::to_string(status)));
  return status == 0;
}

// ---- the PDF/A conversion ---------------------------------------------------------------

bool TvxXMPPartWriterPDF_GDP::pdfa_try(const std::u16string& source, const std::u16string& target,
                                       const std::u16string& keyWords, const std::u16string& schemeAddIn,
                                       const std::u16string& userBlock, bool standalone) {
  TvxSaveConfiguration& c = config();
  vx::imaging_sdk::GdPicturePDF& pdf = *gdPicturePDFSourceOrg;
  // The conversion step.
  if (standalone && pdf.LoadFromFile(source, true) != 0) return false;
  trace(u"Ground pdf file loaded (source from queue):" + source);
  if (pdf.ConvertToPDFA(target, kXmpPdfA2b, true, true) != 0) return false;
  trace(u"destination pdf converted from ground pdf on path: " + target);
  std::u16string subject = pdf.GetSubject();
  std::u16string author = pdf.GetAuthor();
  if (xmp_empty_trimmed(author)) author = c.defaultAuthor();
  std::u16string title = pdf.GetTitle();
  if (title.empty()) title = UpperCaseCopy(TvxFiles::ExtractPureFileName(source));
  if (subject.empty()) subject = title;
  std::u16string producer = pdf.GetProducer();
  if (producer.empty() || c.setAuthor()) producer = c.defaultCreator();
  std::u16string creator = pdf.GetCreator();
  if (creator.empty() || c.setCreator()) creator = c.defaultCreator();
  trace(u"metainformation from sourcefile loaded: " + target);
  if (standalone)
    trace_status(pdf.CloseDocument(), u"sourcefile " + source + u" closed successfull",
                 u"sourcefile can't closed on path " + source);

  // The finishing step on the converted file.
  vx::imaging_sdk::GdPicturePDF& pdfa = *gdPicturePDFNewPDF_A;
  if (pdfa.LoadFromFile(target, true) != 0) return false;
  trace(u"Generated file loaded successfuly: " + target);
  pdfa.SetSubject(subject);
  pdfa.SetAuthor(author);
  pdfa.SetTitle(title);
  pdfa.SetProducer(producer);
  pdfa.SetCreator(creator);
  pdfa.SetCustomPDFInformation(u"ConversionEngine", u"velmo XMP conversion engine");
  if (c.setMetaData()) pdfa.SetKeywords(xmp_replace_all(xmp_replace_all(keyWords, u"<%", u""), u"%>", u""));
  if (pdfa.SaveToFile(target) == 0) trace(u"Pdfa second save with metadata successfull: " + target);
  std::u16string packet = pdfa.GetMetadata();
  if (standalone && c.xmpReadOnly()) packet = xmp_replace_all(packet, u"xpacket end=\"w\"", u"xpacket end=\"r\"");
  if (!xmp_empty_trimmed(schemeAddIn)) {
    const size_t at = xmp_rfind_no_case(packet, u"</pdfaSchema:property>");
    if (at != std::u16string::npos) packet.insert(at, schemeAddIn);
  }
  packet = xmp_replace_all(packet, u"</rdf:RDF>", xmp_utf8_as_ansi(userBlock) + u"\n</rdf:RDF>");
  pdfa.SetMetadata(packet);
  const int32_t saved = pdfa.SaveToFile(target);
  const int32_t closed = pdfa.CloseDocument();
  trace_status(closed, u"sourcefile " + source + u" closed successfull", u"sourcefile can't closed on path " + source);
  return saved == 0 && closed == 0;
}

void TvxXMPPartWriterPDF_GDP::take_result(std::u16string& pathToPDF, const std::u16string& result, bool useNewFileName,
                                          bool conversion) {
  // The conversion keeps the source for a new file name; the XMP ways
  // replace it in any case.
  if (useNewFileName && conversion) {
    pathToPDF = result;
    trace(u"Use new file " + result);
    return;
  }
  if (!xmp_delete_source(pathToPDF) || useNewFileName) {
    // A new file name asked for, or the source still there: the result
    // keeps its own name and pathToPDF names it, so that a true result
    // always names the changed file.
    pathToPDF = result;
    return;
  }
  if (conversion) trace(u"Force delete " + pathToPDF);
  if (!TvxFiles::MoveFile32(result, pathToPDF)) {
    // The source is gone and the result could not take its name.
    pathToPDF = result;
    return;
  }
  if (conversion) trace(u"Move file from " + result + u" to " + pathToPDF + u" so old file name was set");
}

bool TvxXMPPartWriterPDF_GDP::pdfa_tries(std::u16string& pathToPDF, const std::u16string& keyWords,
                                         const std::u16string& schemeAddIn, const std::u16string& userBlock,
                                         bool useNewFileName, bool standalone) {
  for (int attempt = 1; attempt <= kXmpTries; ++attempt) {
    const std::u16string target = TvxFiles::GetFreeFileName(pathToPDF, 5, u"_", true, false);
    bool done = pdfa_try(pathToPDF, target, keyWords, schemeAddIn, userBlock, standalone);
    // The transaction form ends the transaction on the source first.
    if (done && !standalone) done = EndSourceTransaction(pathToPDF);
    if (done) {
      take_result(pathToPDF, target, useNewFileName, true);
      return standalone ? true : BeginSourceTransaction(pathToPDF, true);
    }
    trace(u"Its not possible to save under same name...");
    if (TvxFiles::FileExists(target)) TvxFiles::ForceDeleteFile(target);
    trace(u"Delete File " + target);
  }
  trace(u"Trycount : " + vx::utf8_to_utf16(std::to_string(kXmpTries)));
  return false;
}

bool TvxXMPPartWriterPDF_GDP::pdfToPdfA4(std::u16string& pathToPDF, const std::u16string& keyWords,
                                         const std::u16string& userDefinedSchemeAddIn,
                                         const std::u16string& userDefinedXMPBlock, bool useNewFileName) {
  return pdfa_tries(pathToPDF, keyWords, userDefinedSchemeAddIn, userDefinedXMPBlock, useNewFileName, true);
}

bool TvxXMPPartWriterPDF_GDP::pdfToPdfA5(std::u16string& pathToPDF, const std::u16string& keyWords,
                                         const std::u16string& userDefinedSchemeAddIn,
                                         const std::u16string& userDefinedXMPBlock, bool useNewFileName) {
  return pdfa_tries(pathToPDF, keyWords, userDefinedSchemeAddIn, userDefinedXMPBlock, useNewFileName, false);
}

// ---- XMP into the document as it is ---------------------------------------------------------

bool TvxXMPPartWriterPDF_GDP::xmp_tries(std::u16string& pathToPDF, const std::u16string& keyWords,
                                        const std::u16string& mainXMPBlock, const std::u16string& userBlock,
                                        bool useNewFileName, bool replace) {
  TvxSaveConfiguration& c = config();
  vx::imaging_sdk::GdPicturePDF& pdf = *gdPicturePDFSourceOrg;
  for (int attempt = 1; attempt <= kXmpTries; ++attempt) {
    FileSetAttr(pathToPDF, static_cast<int32_t>(vx::faArchive));
    if (TvxFiles::PathExists(pathToPDF) && !TvxFiles::FileIsInUse(pathToPDF) &&
        pdf.LoadFromFile(pathToPDF, false) == 0) {
      std::u16string packet;
      if (replace)
        packet = xmp_utf8_as_ansi(xmp_replace_all(mainXMPBlock, u"<%CONTENT%>", userBlock));
      else
        packet = xmp_replace_all(pdf.GetMetadata(), u"</rdf:RDF>", userBlock + u"</rdf:RDF>");
      pdf.SetMetadata(packet);
      const std::u16string changed = TvxFiles::GetFreeFileName(pathToPDF, 99999999, u"-", false, false);
      if (c.setMetaData()) pdf.SetKeywords(keyWords);
      if (c.setCreator()) pdf.SetCreator(c.defaultCreator());
      if (c.setAuthor()) pdf.SetProducer(c.defaultAuthor());
      if (pdf.SaveToFileInc(changed) == 0) {
        pdf.CloseDocument();
        take_result(pathToPDF, changed, useNewFileName, false);
        return true;
      }
    }
    if (attempt < kXmpTries) vx::sleep_msecs(kXmpPauseMsecs);
  }
  return false;
}

bool TvxXMPPartWriterPDF_GDP::addUserDefinedXMPToMainInformation(std::u16string& pathToPDF,
                                                                 const std::u16string& keyWords,
                                                                 const std::u16string& userDefinedXMPBlock,
                                                                 bool useNewFileName) {
  return xmp_tries(pathToPDF, keyWords, std::u16string(), userDefinedXMPBlock, useNewFileName, false);
}

bool TvxXMPPartWriterPDF_GDP::replaceCompleteXMPData(std::u16string& pathToPDF, const std::u16string& keyWords,
                                                     const std::u16string& mainXMPBlock,
                                                     const std::u16string& userDefinedXMPBlock, bool useNewFileName) {
  return xmp_tries(pathToPDF, keyWords, mainXMPBlock, userDefinedXMPBlock, useNewFileName, true);
}

std::u16string TvxXMPPartWriterPDF_GDP::getXMPData(const std::u16string& pathToPDF, bool& shortXML) {
  vx::imaging_sdk::GdPicturePDF& pdf = *gdPicturePDFSourceOrg;
  pdf.LoadFromFile(pathToPDF, false);
  const std::u16string packet = pdf.GetMetadata();
  shortXML = !xmp_empty_trimmed(packet);
  pdf.CloseDocument();
  return packet;
}

bool TvxXMPPartWriterPDF_GDP::getBlockType(const std::u16string& pathToPDF) {
  bool shortXML = false;
  getXMPData(pathToPDF, shortXML);
  return shortXML;
}

// ---- embedding and the dispatch ---------------------------------------------------------------

bool TvxXMPPartWriterPDF_GDP::includeFileEx(const std::u16string& pathToPDF, const std::u16string& pathToFile,
                                            const std::u16string& fileName, const std::u16string& fileDescription) {
  trace(u"includeFileEx starts and will try to include file (" + pathToFile + u") in the pdf " + pathToPDF);
  TvxSaveConfiguration& c = config();
  if (!c.fileInclude()) {
    trace(u"It is not allowed to include files, please check configuration");
    throw Exception(std::u16string(kIncludeNotAllowed));
  }
  // The file is embedded under its own name: fileName takes no part here.
  (void)fileName;
  const std::u16string description = xmp_empty_trimmed(fileDescription) ? c.defaultFileDescription() : fileDescription;
  vx::imaging_sdk::GdPicturePDF& pdf = *gdPicturePDFSourceOrg;
  trace(u"try to load pdf from path (" + pathToPDF + u")");
  if (pdf.LoadFromFile(pathToPDF, true) != 0) return false;
  trace(u"Load pdf from path (" + pathToPDF + u") successfully!!!");
  if (pdf.EmbedFile(pathToFile, description) != 0) {
    trace(kIncludeImpossible);
    throw Exception(std::u16string(kIncludeImpossible));
  }
  trace(u"embed file wir name (" + pathToFile + u") successfully!!!");
  const int32_t status = pdf.SaveToFile(pathToPDF);
  trace_status(status, u"file sucessfull included",
               u"file can't included. Errorcode is " + vx::utf8_to_utf16(std::to_string(status)));
  trace_status(pdf.CloseDocument(), u"file " + pathToPDF + u" successfull closed",
               u"file " + pathToPDF + u" can't close successfully by gdPicture");
  return status == 0;
}

bool TvxXMPPartWriterPDF_GDP::writeData(std::u16string& pathToPDF, const std::u16string& pathToXml,
                                        const std::u16string& keyWords, const std::u16string& mainXMPBlock,
                                        const std::u16string& userDefinedXMPBlock, bool useNewFileName) {
  // The six-argument form passes mainXMPBlock as the schema add-in of the
  // PDF/A way.
  return writeData(pathToPDF, pathToXml, keyWords, mainXMPBlock, mainXMPBlock, userDefinedXMPBlock, useNewFileName);
}

bool TvxXMPPartWriterPDF_GDP::writeData(std::u16string& pathToPDF, const std::u16string& pathToXml,
                                        const std::u16string& keyWords, const std::u16string& schemeAddBlock,
                                        const std::u16string& mainXMPBlock, const std::u16string& userDefinedXMPBlock,
                                        bool useNewFileName) {
  TvxSaveConfiguration& c = config();
  bool result;
  if (c.saveAlwaysAsPDFA()) {
    trace(u"Metadata:" + keyWords);
    trace(u"pdfToPDFA will be called...");
    result = pdfToPdfA4(pathToPDF, keyWords, schemeAddBlock, userDefinedXMPBlock, useNewFileName);
  } else if (getBlockType(pathToPDF)) {
    trace(u"addUserDefinedXMPToMain will be called...");
    result = addUserDefinedXMPToMainInformation(pathToPDF, keyWords, userDefinedXMPBlock, useNewFileName);
  } else {
    trace(u"replaceCompleteXMPData will be called...");
    result = replaceCompleteXMPData(pathToPDF, keyWords, mainXMPBlock, userDefinedXMPBlock, useNewFileName);
  }
  if (c.fileInclude()) result = includeFileEx(pathToPDF, pathToXml, c.defaultFileName(), c.defaultFileDescription());
  return result;
}
