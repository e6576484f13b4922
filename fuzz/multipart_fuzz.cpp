// Fuzz target: multipart bodies and raw header fields, as an HTTP server and
// client receive them. The input is the body; its first line, without the
// leading dashes, is also looked up as a raw header field.
#include <string>

#include "config/vx_net.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string body = input;
  TMultiParts parts;
  TvxNet::ParseMultiPartData(body, parts, true);
  fuzz_check(body == input, "the body is left as it was");
  for (const TMultiPart& part : parts) {
    fuzz_check(input.find(part.Data) != std::string::npos, "a part's data is a piece of the body");
    TvxNet::GetMultiPartData(parts, part.Name, "");
    TvxNet::GetMultiPartHeaderValue(part, u"Content-Type", u"");
  }
  std::string field = input.substr(0, input.find('\n'));
  if (field.starts_with("--")) field.erase(0, 2);
  std::string value = TvxNet::GetHttpRawHeaderValue(field, input);
  fuzz_check(value.size() <= input.size(), "a header value is a piece of the header");
  return 0;
}
