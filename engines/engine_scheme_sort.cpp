// TvxEngineManager::SortSchemeBlobs: the order of a conversion scheme's
// blobs, by its sort attribute and then by its blob priorities (see
// vx_engine_manager.h).
#include <algorithm>
#include <string>

#include "engines/vx_engine_manager.h"
#include "foundation/case_copy.h"

namespace {

// The text a blob is compared by, upper case so that case plays no part.
std::u16string sort_text(const TvxDocumentBlob& blob, TBlobSortAttribute attribute) {
  switch (attribute) {
    case vxBSA_BlobName:
      return UpperCaseCopy(blob.Name);
    case vxBSA_FileName:
      return UpperCaseCopy(blob.FileName);
    case vxBSA_MimeType:
      return UpperCaseCopy(blob.MimeType);
    case vxBSA_Extension:
      return UpperCaseCopy(blob.Extension);
    // Any other attribute gives every blob the same text, so all of them compare equal and the
    // stable sort leaves their order as it was.
    default:
      return u"";
  }
}

bool matches(const TvxDocumentBlob& blob, const TBlobPriority& priority) {
  return blob.Extension == priority.Extension || blob.MimeType == priority.MimeType;
}

}  // namespace

void TvxEngineManager::SortSchemeBlobs(const TConversionScheme& Scheme, TvxDocumentBlobs& BlobList) {
  const TBlobSortAttribute attribute = Scheme.BlobSortAttribute;
  if (attribute != vxBSA_None) {
    const bool descending = Scheme.BlobSortOrder == vxBSO_Descending;
    if (attribute == vxBSA_Size) {
      std::stable_sort(BlobList.begin(), BlobList.end(), [&](const TvxDocumentBlob& a, const TvxDocumentBlob& b) {
        // Descending swaps the operands instead of negating the result, so equal sizes still
        // compare as equal and keep their incoming order in both directions.
        return descending ? b.Size < a.Size : a.Size < b.Size;
      });
    } else {
      std::stable_sort(BlobList.begin(), BlobList.end(), [&](const TvxDocumentBlob& a, const TvxDocumentBlob& b) {
        const std::u16string x = sort_text(a, attribute);
        const std::u16string y = sort_text(b, attribute);
        return descending ? y < x : x < y;
      });
    }
  }
  if (Scheme.BlobPriorities.empty()) return;
  TvxDocumentBlobs ordered;
  ordered.reserve(BlobList.size());
  // Marks blobs already moved out of the list, so that one matching two priorities is placed once,
  // by the earlier one, and its moved-from record is not read again.
  std::vector<bool> taken(BlobList.size(), false);
  // Priorities are the outer loop, so their order outranks the sort above, which still decides
  // within one priority. With tif before pdf, the list a.pdf, b.tif, c.pdf becomes b.tif, a.pdf,
  // c.pdf.
  for (const TBlobPriority& priority : Scheme.BlobPriorities) {
    for (size_t i = 0; i < BlobList.size(); ++i) {
      if (taken[i] || !matches(BlobList[i], priority)) continue;
      taken[i] = true;
      ordered.push_back(std::move(BlobList[i]));
    }
  }
  // Blobs that match no priority follow at the end in their sorted order, so none is lost.
  for (size_t i = 0; i < BlobList.size(); ++i)
    if (!taken[i]) ordered.push_back(std::move(BlobList[i]));
  BlobList = std::move(ordered);
}
