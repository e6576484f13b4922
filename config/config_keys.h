// The key forms of the configuration store: a key is a node path of level
// names separated by "/" in display form ("/a/b"), stored form ("a/b/") or
// named relative form ("a/b"); a "/" inside a level name is written "%2F".
// Also the comparison of two keys. Used by TvxConfigManager, which
// publishes them under its own names. Stateless; safe on any thread.
#pragma once

#include <string>

// Result of comparing two keys.
enum TvxKeyCompareResult { vxKCR_NoMatch, vxKCR_Identical, vxKCR_OneLevelLower, vxKCR_MoreThanOneLevelLower };

namespace vx {

// White space (Unicode) and control characters removed at both ends.
std::u16string trim_key(const std::u16string& key);
// Stored form: no leading "/", a trailing "/" unless empty.
std::u16string prepare_key(const std::u16string& key);
// Display form: a leading "/", no trailing "/"; "/" alone gives "".
std::u16string convert_to_vis_key(const std::u16string& key);
// Named relative form: neither.
std::u16string convert_to_named_rel_key(const std::u16string& key);
// "/" -> "%2F", and back ("%2F" with an upper-case F only).
std::u16string encode_key_part(const std::u16string& part);
std::u16string decode_key_part(const std::u16string& part);
// The key without its last level, in display form ("" for one level).
std::u16string next_lower_key(const std::u16string& key);
// Level by level; "*" in key1 matches any one level.
TvxKeyCompareResult compare_keys(const std::u16string& key1, const std::u16string& key2);

}  // namespace vx
