// Comparing element names of the XML node layer with the names of the
// e-invoice paths without converting each element's name: the UTF-8 name
// as the document holds it against a UTF-16 name, with an ASCII case fold
// when both are ASCII and the full comparison of the string helpers for
// anything else. Used by the path functions, the namespace converter and
// the CII reader. Stateless, safe on any thread.
#pragma once

#include <string_view>

namespace vx {

// The part after the last ":" (the whole name without one).
std::u16string_view local_part(std::u16string_view name);

// Equal after removing surrounding blanks, without regard to case, as
// TvxStrings::EqualsW(..., true, true) compares the two as UTF-16.
bool name_equals(std::string_view utf8_name, std::u16string_view name);

// name_equals against one name, prepared once for many element names.
class NameMatcher {
 public:
  // name must outlive the matcher.
  explicit NameMatcher(std::u16string_view name);
  // The matcher of the local name of path's first step (after its last
  // ":"), found in the same pass as that step's end: slash gets the
  // position of the first "/" (npos for none).
  static NameMatcher first_step_local(std::u16string_view path, size_t& slash) {
    size_t local_start = 0, end = path.size();
    unsigned any = 0;  // of the local name
    for (size_t i = 0; i < path.size(); ++i) {
      const char16_t c = path[i];
      if (c == u'/') {
        end = i;
        break;
      }
      if (c == u':') {
        local_start = i + 1;
        any = 0;
      } else {
        any |= c;
      }
    }
    slash = end == path.size() ? std::u16string_view::npos : end;
    return NameMatcher(path.substr(local_start, end - local_start), any < 0x80);
  }
  // Most element names differ already in their length, last letter or by
  // being longer in plain ASCII: those are told apart here, without a call;
  // the rest goes the full way.
  bool matches(std::string_view utf8_name) const { return matches(utf8_name, false); }
  // matches() on a name known to be all ASCII when name_ascii is set (a
  // longer one then differs without a look at its bytes).
  bool matches(std::string_view utf8_name, bool name_ascii) const {
    if (ascii_ && !utf8_name.empty()) {
      const auto first = static_cast<unsigned char>(utf8_name.front());
      const auto last = static_cast<unsigned char>(utf8_name.back());
      if (first > 0x20 && last > 0x20) {  // nothing to trim
        if (utf8_name.size() < name_.size()) return false;
        if (utf8_name.size() == name_.size()) {
          if ((last | 0x20) != last_folded_) return false;
          if (same_bytes(utf8_name.data())) return true;  // as written in the path, mostly
        } else {
          // Longer: only a name with characters beyond ASCII can still fold
          // onto this one.
          if (name_ascii) return false;
          unsigned char any = 0;
          for (char c : utf8_name) any |= static_cast<unsigned char>(c);
          if (any < 0x80) return false;
        }
      }
    }
    return matches_trimmed(utf8_name);
  }
  // matches() on the local part of a qualified name (after its last ":"),
  // without looking for that colon first: for a plain ASCII name, a
  // qualified name that ends in it right after a ":", or is it, matches and
  // one that differs in the ASCII letters of its end does not.
  bool matches_local(std::string_view qualified) const {
    const size_t n = name_.size();
    if (plain_local_ && qualified.size() >= n && static_cast<unsigned char>(qualified.back()) > 0x20) {
      const char* tail = qualified.data() + qualified.size() - n;
      if ((qualified.size() == n || tail[-1] == ':') && same_bytes(tail)) return true;
      size_t i = n;
      for (; i > 0; --i) {
        const auto c = static_cast<unsigned char>(tail[i - 1]);
        if (c >= 0x80 || c == ':') break;  // beyond ASCII, or a shorter local part
        if (ascii_lower(c) != ascii_lower(name_[i - 1])) return false;
      }
      if (i == 0 && (qualified.size() == n || tail[-1] == ':')) return true;
    }
    return matches_local_part(qualified);
  }

  // An ASCII capital as its small letter; any other unit as it is.
  static char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

 private:
  // name holds no ":"; ascii tells whether all of it is ASCII.
  NameMatcher(std::u16string_view name, bool ascii);
  // The name_.size() bytes at bytes are the units of the (ASCII) name
  // exactly.
  bool same_bytes(const char* bytes) const {
    for (size_t i = 0; i < name_.size(); ++i)
      if (static_cast<unsigned char>(bytes[i]) != name_[i]) return false;
    return true;
  }
  bool matches_trimmed(std::string_view utf8_name) const;
  bool matches_local_part(std::string_view qualified) const;

  std::u16string_view name_;  // trimmed
  bool ascii_ = true;
  bool plain_local_ = false;  // ASCII, not empty, no ":"
  // The last unit of an ASCII name with bit 0x20 set: equal for a letter in
  // either case, and no byte beyond ASCII maps onto it. 0 for an empty name.
  unsigned last_folded_ = 0;
};

// Equal after removing surrounding blanks and folding both to lower case,
// as the CII reader compares names and codes (LowerCaseCopy on both).
bool name_equals_lower(std::string_view utf8_name, std::u16string_view name);

}  // namespace vx
