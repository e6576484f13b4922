// TvxEngineManager::ExecuteConversionScheme: a document's blobs through the
// conversion engines of a scheme, then ordered (see vx_engine_manager.h).
#include <exception>
#include <string>

#include "engines/engine_internal.h"
#include "engines/vx_engine_manager.h"
#include "platform/datetime/clock.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/vx_velmo.h"

namespace {

using vx::engine_internal::error_text;

// Only these two exact texts match everything; a pattern such as "*.tif" is compared literally.
bool is_wildcard(const std::u16string& text) { return text == u"*" || text == u"*.*"; }

// The mapping takes the blob by its extension, its MIME type or a wildcard.
bool takes(const TConversionMapping& mapping, const TvxDocumentBlob& blob) {
  // The checks for empty text keep a blob without extension or MIME type from matching a mapping
  // that leaves the same entry empty.
  return (!blob.Extension.empty() && blob.Extension == mapping.SourceExtension) ||
         (!blob.MimeType.empty() && blob.MimeType == mapping.MimeType) || is_wildcard(mapping.SourceExtension) ||
         is_wildcard(mapping.MimeType);
}

}  // namespace

bool TvxEngineManager::ExecuteConversionScheme(const std::u16string& Scheme, TvxDocumentFields& IndexList,
                                               TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList, bool StackStart,
                                               bool StackEnd, bool AllowNoBlobs) {
  return ExecuteConversionScheme(Scheme, u"", u"", IndexList, PosData, BlobList, StackStart, StackEnd, AllowNoBlobs);
}

bool TvxEngineManager::ExecuteConversionScheme(const std::u16string& Scheme, const std::u16string& OutPath,
                                               const std::u16string& BlobNamePrefix, TvxDocumentFields& IndexList,
                                               TvxMetaTableData& PosData, TvxDocumentBlobs& BlobList, bool StackStart,
                                               bool StackEnd, bool AllowNoBlobs) {
  const uint32_t start = vx::tick_count();
  Message = u"";
  int32_t scheme_id = -1;
  // The run's own copy: a reload by another thread never changes it, and
  // the cache lock is not held while the engines run.
  TConversionScheme scheme;
  bool loaded = false;
  try {
    std::u16string out_path = OutPath.empty() ? TvxVelmo::GetTempPath(true, false) : OutPath;
    if (out_path.back() != u'/') out_path += u'/';
    scheme = conversion_scheme_for_run(Scheme, scheme_id);
    loaded = true;
    // Clears the marks in the run's copy, so that what store_mapping_use writes back describes
    // this run alone.
    for (TConversionMapping& mapping : scheme.Mappings) mapping.Used = false;

    // The mappings run in order, and the results of one return to BlobList before the next begins.
    // A later mapping can thus take them: a tif turned into a pdf by the first may be picked up by
    // a second one for pdf.
    for (TConversionMapping& mapping : scheme.Mappings) {
      TvxDocumentBlobs working;
      for (size_t i = 0; i < BlobList.size(); ++i) {
        if (!BlobList[i].Active || !takes(mapping, BlobList[i])) continue;
        working.push_back(BlobList[i]);
        // The blob moves to the working list, so no later mapping sees the original again. The
        // index simply goes on, and CondenseBlobList tidies the list after the last mapping.
        RemoveBlob(BlobList, static_cast<int32_t>(i));
        mapping.Used = true;
      }
      // With AllowNoBlobs the engine of each mapping runs even if the mapping took no blob.
      if (working.empty() && !AllowNoBlobs) continue;
      if (!ExecuteConversion(mapping.EngineId, out_path, BlobNamePrefix, IndexList, PosData, working,
                             mapping.RetainOriginal, StackStart, StackEnd, AllowNoBlobs))
        throw Exception(Message.get());
      for (const TvxDocumentBlob& blob : working)
        AddBlob(BlobList, blob.FileName, blob.Name, blob.DocType, blob.Data, blob.Origin);
    }
    CondenseBlobList(BlobList);
    SortSchemeBlobs(scheme, BlobList);
    store_mapping_use(scheme_id, scheme);
    Message = u"successfully converted (" + vx::utf8_to_utf16(std::to_string(vx::tick_count() - start)) + u"ms)";
    return true;
  } catch (const std::exception& error) {
    const std::u16string text = error_text(error);
    // Without a loaded scheme there is neither a valid id nor a mapping to store. After a failure
    // midway, the mappings used so far are still recorded.
    if (loaded) store_mapping_use(scheme_id, scheme);
    // Set last, so the text of the failure is what the caller finds whatever happened to Message
    // in between.
    Message = text;
    return false;
  }
}
