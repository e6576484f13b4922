// Key forms of the configuration store: see config_keys.h.
#include "config/config_keys.h"

#include <vector>

#include "foundation/vx_strings.h"

namespace vx {
namespace {

bool white_or_control(char16_t c) {
  return c < 32 || (c >= 127 && c <= 160) || c == 5760 || (c >= 8192 && c <= 8202) || c == 8232 || c == 8233 ||
         c == 8239 || c == 12288 || c == u' ';
}

// Splits the relative form at each "/". Empty levels inside the key are kept, so "/a//b" gives
// "a", "" and "b". The early return matters: for an empty string the loop would still push one
// empty level.
std::vector<std::u16string> levels(const std::u16string& key) {
  std::vector<std::u16string> out;
  const std::u16string rel = convert_to_named_rel_key(key);
  if (rel.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t slash = rel.find(u'/', start);
    out.push_back(rel.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start));
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::u16string trim_key(const std::u16string& key) {
  size_t b = 0, e = key.size();
  while (b < e && white_or_control(key[b])) ++b;
  while (e > b && white_or_control(key[e - 1])) --e;
  return key.substr(b, e - b);
}

std::u16string prepare_key(const std::u16string& key) {
  std::u16string out = trim_key(key);
  if (!out.empty() && out.front() == u'/') out.erase(0, 1);
  if (!out.empty() && out.back() != u'/') out += u'/';
  // The second trim removes white space that stood behind the leading "/": "/ a" becomes " a/"
  // above and "a/" here.
  return trim_key(out);
}

std::u16string convert_to_vis_key(const std::u16string& key) {
  std::u16string out = trim_key(key);
  // A lone "/" passes this test unchanged and is then popped, so it gives "" like the empty key.
  // The emptiness checks also keep front() and back() off an empty string.
  if (!out.empty() && out.front() != u'/') out.insert(0, 1, u'/');
  if (!out.empty() && out.back() == u'/') out.pop_back();
  return out;
}

std::u16string convert_to_named_rel_key(const std::u16string& key) {
  std::u16string out = trim_key(key);
  if (!out.empty() && out.front() == u'/') out.erase(0, 1);
  if (!out.empty() && out.back() == u'/') out.pop_back();
  return out;
}

std::u16string encode_key_part(const std::u16string& part) { return TvxStrings::ReplaceW(part, u"/", u"%2F"); }
std::u16string decode_key_part(const std::u16string& part) { return TvxStrings::ReplaceW(part, u"%2F", u"/"); }

std::u16string next_lower_key(const std::u16string& key) {
  const std::u16string rel = convert_to_named_rel_key(key);
  const size_t slash = rel.rfind(u'/');
  return slash == std::u16string::npos ? std::u16string() : convert_to_vis_key(rel.substr(0, slash));
}

TvxKeyCompareResult compare_keys(const std::u16string& key1, const std::u16string& key2) {
  const std::vector<std::u16string> l1 = levels(key1), l2 = levels(key2);
  // Besides giving the answer for a shorter key2, this keeps l2[i] in range in the loop below.
  if (l2.size() < l1.size()) return vxKCR_NoMatch;
  size_t matches = 0;
  for (size_t i = 0; i < l1.size(); ++i)
    if (l1[i] == u"*" || l1[i] == l2[i]) ++matches;
  // Decides the case of an empty key1: it has no levels, so 0 matches would equal l1.size() and
  // pass the next test.
  if (matches == 0) return vxKCR_NoMatch;
  if (matches != l1.size()) return vxKCR_NoMatch;
  if (l1.size() == l2.size()) return vxKCR_Identical;
  return l2.size() == l1.size() + 1 ? vxKCR_OneLevelLower : vxKCR_MoreThanOneLevelLower;
}

}  // namespace vx
