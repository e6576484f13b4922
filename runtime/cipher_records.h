// The URL-parameter encodings' own enumeration and parameter record
// (TvxCipher::EncodeUrlParams / DecodeUrlParams), mapped member by member
// onto the shared TvxEncoding and TvxUrlParam by the URL helpers of config/.
// Plain data; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "foundation/enum_names.h"

#define VX_MEMBERS_TvxCipherEncoding(X)                                                     \
  X(vxCIPHENC_None) X(vxCIPHENC_Base64) X(vxCIPHENC_Strong) X(vxCIPHENC_Mega) X(vxCIPHENC_DCW) \
  X(vxCIPHENC_Service) X(vxCIPHENC_Internal)
VX_ENUM(TvxCipherEncoding, VX_MEMBERS_TvxCipherEncoding)

// One decoded parameter of a query, in query order.
struct TvxCipherUrlParam {
  std::u16string Param;  // the name: percent-decoded, UTF-8, upper-cased, trimmed
  std::u16string Value;  // the decoded value
  std::string RawValue;  // the value after percent-decoding only
  TvxCipherEncoding Encoding{};  // how Value was decoded
};
using TvxCipherUrlParams = std::vector<TvxCipherUrlParam>;
