#include "config/http_response.h"

void TvxHTTPResponse::Clear() {
  header_.clear();
  FCode = 0;
  FContentType.clear();
  FContentEncoding.clear();
  FContentText.clear();
  FContentStream = TMemoryStream();
}
