// The proxy's look-alike output.
#include "einvoice/lookalike_builder.h"
#include "einvoice/proxy.h"

int32_t TvxEINVOICEDocumentProxy::SaveLookALikeOnPath(const std::u16string& Path) {
  TvxLookALikeBuilder builder(Path, true, 1, LiveDocument());
  // The text is built before GeneratePDF, whose result code the caller gets, 0 on success.
  builder.DocumentToText();
  return builder.GeneratePDF();
}
