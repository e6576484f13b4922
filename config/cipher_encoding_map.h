// The member-by-member mapping between the shared TvxEncoding of the URL
// parameters and the URL encodings' own TvxCipherEncoding, used by TvxNet's
// URL building and parsing. Stateless; safe on any thread.
#pragma once

#include "foundation/enumerations.h"
#include "runtime/cipher_records.h"

namespace vx {

// Both raise Exception "invalid encoding" for a value outside the seven
// members.
TvxCipherEncoding EncodingToCipherEncoding(TvxEncoding Encoding);
TvxEncoding CipherEncodingToEncoding(TvxCipherEncoding Encoding);

}  // namespace vx
