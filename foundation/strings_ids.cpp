// TvxStrings: ids and compressed strings, forwarding to the one
// implementation in ids.cpp and compressed_strings.cpp.
#include "foundation/compressed_strings.h"
#include "foundation/id_generation_internal.h"
#include "foundation/vx_strings.h"

std::string TvxStrings::CreateGuidStr() { return vx::create_guid_str(); }

TIdType TvxStrings::CreateId() { return TIdType(vx::create_id()); }

std::string TvxStrings::CompressString(const std::string& S) { return vx::compress_string(S); }

std::string TvxStrings::DecompressString(const std::string& S) { return vx::decompress_string(S); }
