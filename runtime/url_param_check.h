// The cost of a URL parameter text before it is split into records: its
// number of parameters and the most memory its parse holds at once, read
// from the text alone; and the parse of TvxCipher::DecodeUrlParams with a
// check that sees every text before it is split (the received one and, for
// an enciphered list, the deciphered one), so that a server can refuse a
// list that would cost too much before any record of it is made.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/cipher_records.h"

namespace vx {

// The parameters the parse makes of `text`: its "&"-separated pieces (empty
// ones included); 0 for the empty text.
uint64_t url_param_count(std::string_view text);

// The most memory the parse of `text` holds at once, both parameter lists
// of TvxNet::ParseUrlParams included (their records, names, values and
// undecoded values, and the copies the decoding makes of the longest
// piece); the text itself is not counted. An enciphered list counts here
// only as far as it is received: its deciphered list is a text of its own.
uint64_t url_param_parse_bytes(std::string_view text);

// Called with each text before it is split; `deciphered` for the list
// deciphered from a received "data" value. Raises to end the parse.
using UrlParamTextCheck = std::function<void(std::string_view text, bool deciphered)>;

// TvxCipher::DecodeUrlParams with `check` called on each text before it is
// split (not for the empty text); the check's exception passes on.
TvxCipherUrlParams decode_url_params_checked(const std::string& text, TvxCipherEncoding& encoding,
                                             const UrlParamTextCheck& check);

}  // namespace vx
