// TvxNet: the addresses of the local host, address patterns and ranges.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <unistd.h>

#include <exception>
#include <optional>

#include "config/vx_net.h"
#include "foundation/vx_conversion.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// The number of IPv6 groups, and the fixed length of OctetArray for every address type.
constexpr size_t kParts = 8;

// Keeps empty pieces: n separators give n + 1 pieces, and an empty text gives one empty piece.
// Callers that want no piece for an empty text have to test for it first.
std::vector<std::u16string> split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) return parts;
    start = end + 1;
  }
}

// Values outside 32 bits become -1 instead of being cut down to some other, valid-looking number.
int32_t to_part(int64_t value) { return value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int32_t>(value); }

// --- The matcher of IsIPInRange ---

// An address or entry read strictly: IPv4 with 4 parts, IPv6 with 8 groups
// ("::" expanded, IPv4-mapped read as IPv4); -1 marks a wildcard.
struct Pattern {
  TvxIPType type = vxIPUnknown;
  std::vector<int32_t> parts;
};

// Reads one part without signs or blanks. The length limit, three decimal or four hexadecimal
// digits, also keeps value from overflowing; "256" passes it and is then refused by max. "*" gives
// -1 only where wildcards are allowed, so an address under test never contains -1.
std::optional<int32_t> read_number(const std::u16string& part, int base, int32_t max, bool wildcards) {
  if (part == u"*") return wildcards ? std::optional<int32_t>(-1) : std::nullopt;
  if (part.empty() || part.size() > (base == 10 ? 3u : 4u)) return std::nullopt;
  int32_t value = 0;
  for (char16_t c : part) {
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
  }
  if (value > max) return std::nullopt;
  return value;
}

// Entries may leave trailing IPv4 parts out (they match anything).
std::optional<Pattern> read_ipv4(const std::u16string& text, bool entry) {
  const std::vector<std::u16string> items = split(text, u'.');
  if (items.size() > 4 || (!entry && items.size() != 4)) return std::nullopt;
  // Parts start as wildcards, so the entry "192.168" becomes {192, 168, -1, -1}. An empty part, as
  // in "10.", makes the whole text unreadable.
  Pattern pattern {vxIPv4, std::vector<int32_t>(4, -1)};
  for (size_t i = 0; i < items.size(); ++i) {
    const std::optional<int32_t> value = read_number(items[i], 10, 255, entry);
    if (!value) return std::nullopt;
    pattern.parts[i] = *value;
  }
  return pattern;
}

std::optional<Pattern> read_ipv6(const std::u16string& text, bool entry) {
  const std::u16string lower = vx::ascii_lower_copy(text);
  // IPv4-mapped: "::ffff:a.b.c.d" (also written out with zero groups).
  const size_t last_colon = lower.rfind(u':');
  if (lower.find(u'.') != std::u16string::npos) {
    const std::u16string prefix = lower.substr(0, last_colon + 1);
    if (prefix != u"::ffff:" && prefix != u"0:0:0:0:0:ffff:") return std::nullopt;
    return read_ipv4(lower.substr(last_colon + 1), entry);
  }
  std::vector<std::u16string> groups;
  const size_t gap = lower.find(u"::");
  if (gap != std::u16string::npos) {
    // Searching from gap + 1 finds a second "::" and also catches ":::", where the two overlap.
    if (lower.find(u"::", gap + 1) != std::u16string::npos) return std::nullopt;
    const std::u16string head = lower.substr(0, gap), tail = lower.substr(gap + 2);
    // split would turn an empty side into one empty group, which read_number refuses; "::1" needs
    // no group on the left.
    std::vector<std::u16string> left = head.empty() ? std::vector<std::u16string>() : split(head, u':');
    std::vector<std::u16string> right = tail.empty() ? std::vector<std::u16string>() : split(tail, u':');
    // "::" has to stand for at least one group. The limit also keeps the subtraction below from
    // going under zero.
    if (left.size() + right.size() > 7) return std::nullopt;
    groups = left;
    // Pads with zeros up to where the right side begins. For "fe80::1" the one left group grows to
    // seven, and the right one makes eight.
    groups.resize(kParts - right.size(), u"0");
    groups.insert(groups.end(), right.begin(), right.end());
  } else {
    groups = split(lower, u':');
    if (groups.size() != kParts) return std::nullopt;
  }
  Pattern pattern {vxIPv6, {}};
  for (const std::u16string& group : groups) {
    const std::optional<int32_t> value = read_number(group, 16, 0xFFFF, entry);
    if (!value) return std::nullopt;
    pattern.parts.push_back(*value);
  }
  if (pattern.parts[0] == 0 && pattern.parts[1] == 0 && pattern.parts[2] == 0 && pattern.parts[3] == 0 &&
      pattern.parts[4] == 0 && pattern.parts[5] == 0xFFFF) {
    // A mapped address written in hexadecimal groups.
    const int32_t high = pattern.parts[6], low = pattern.parts[7];
    if (high < 0 || low < 0) return std::nullopt;
    // Each group holds two IPv4 parts: "::ffff:0a00:0001" has high 0x0A00 and low 1, which gives
    // 10.0.0.1. A wildcard group cannot be divided this way and was refused above.
    return Pattern {vxIPv4, {high >> 8, high & 0xFF, low >> 8, low & 0xFF}};
  }
  return pattern;
}

std::optional<Pattern> read_pattern(const std::u16string& text, bool entry) {
  const std::u16string trimmed = vx::trim_copy(text);
  if (trimmed.find(u':') != std::u16string::npos) return read_ipv6(trimmed, entry);
  if (trimmed.find(u'.') != std::u16string::npos) return read_ipv4(trimmed, entry);
  return std::nullopt;
}

bool matches(const Pattern& address, const Pattern& entry) {
  // Types must agree, so an IPv4 entry made of wildcards alone still matches no IPv6 address.
  if (address.type != entry.type) return false;
  for (size_t i = 0; i < entry.parts.size(); ++i)
    if (entry.parts[i] != -1 && entry.parts[i] != address.parts[i]) return false;
  return true;
}

void add_interface_addresses(TStrings& list) {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return;
  for (const ifaddrs* item = interfaces; item != nullptr; item = item->ifa_next) {
    // ifa_addr can be null for an interface without an address, so that test has to come before
    // the family is read.
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET || (item->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) list.Add(vx::ansi_to_utf16(text));
  }
  ::freeifaddrs(interfaces);
}

}  // namespace

bool TvxNet::GetLocalIP(TStrings& IPList) {
  try {
    char name[65] = {};
    // The array has one byte more than the call may fill, so the name stays terminated even if it
    // is cut off.
    if (::gethostname(name, 64) != 0) return false;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return false;
    bool loopback_only = true;
    for (const addrinfo* item = found; item != nullptr; item = item->ai_next) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
      if ((ntohl(address->sin_addr.s_addr) >> 24) != 127) loopback_only = false;
      IPList.Add(vx::ansi_to_utf16(text));
    }
    ::freeaddrinfo(found);
    // The host name may resolve to 127.x.x.x alone, for example through the hosts file. The
    // interface addresses are then appended after the loopback ones. Addresses are added to what
    // the caller's list already holds.
    if (loopback_only) add_interface_addresses(IPList);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::u16string TvxNet::GetSingleLocalIP() {
  TStringList list;
  if (GetLocalIP(list) && list.Count() > 0) return list[0];
  return u"127.0.0.1";
}

// Reads loosely for display and storage. In OctetArray -1 can mean a wildcard, a part left out or
// one that could not be read; IsIPInRange therefore reads the Address text again and does not use
// the array.
TvxIPAddress TvxNet::GetIPFromStr(const std::u16string& IP) {
  TvxIPAddress address;
  address.Address = vx::trim_copy(IP);
  address.IPType = address.Address.find(u':') != std::u16string::npos   ? vxIPv6
                   : address.Address.find(u'.') != std::u16string::npos ? vxIPv4
                                                                        : vxIPUnknown;
  address.OctetArray.assign(kParts, -1);
  std::u16string rest = address.Address;
  for (char16_t& c : rest)
    if (c == u':') c = u'.';
  // The added dot ends the last part, so the loop treats it like the others. "10.0.*" gives 10, 0
  // and then -1 up to the eighth place.
  rest += u'.';
  for (size_t i = 0; i < kParts; ++i) {
    const size_t dot = rest.find(u'.');
    if (dot == std::u16string::npos) break;
    const std::u16string part = rest.substr(0, dot);
    rest.erase(0, dot + 1);
    if (part == u"*" || address.IPType == vxIPUnknown) continue;
    try {
      address.OctetArray[i] = to_part(address.IPType == vxIPv4 ? TvxConversion::StrToInt(part, -1)
                                                               : TvxConversion::HexToInt(part, -1));
    } catch (const std::exception&) {
      address.OctetArray[i] = -1;
    }
  }
  return address;
}

bool TvxNet::GetIPListFromStr(const std::u16string& List, TvxIPRanges& IPList) {
  std::u16string text = vx::trim_copy(List);
  std::u16string joined;
  // Semicolons and CR LF pairs count as commas, so "a;b" and "a,b" give the same list.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u';') {
      joined += u',';
    } else if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      joined += u',';
      ++i;
    } else {
      joined += text[i];
    }
  }
  IPList.clear();
  if (joined.empty()) return true;
  joined += u',';
  std::vector<std::u16string> items = split(joined, u',');
  // The comma added above always leaves one empty piece at the end. Other empty pieces stay as
  // entries of unknown type, which match nothing.
  items.pop_back();  // after the final ","
  for (const std::u16string& item : items) IPList.push_back(GetIPFromStr(item));
  return true;
}

bool TvxNet::IsIPInRange(const std::u16string& IP, TvxIPRanges& IPList) {
  const std::optional<Pattern> address = read_pattern(IP, false);
  // An unreadable address is in no range, whatever the list holds; an unreadable entry is passed
  // over and the rest are still tried.
  if (!address) return false;
  for (const TvxIPAddress& item : IPList) {
    const std::optional<Pattern> entry = read_pattern(item.Address, true);
    if (entry && matches(*address, *entry)) return true;
  }
  return false;
}

bool TvxNet::IsLocalHost(const std::u16string& IP) {
  // Compares spellings without trimming or parsing; case is ignored for the name only.
  return IP == u"127.0.0.1" || IP == u"::1" || IP == u"0:0:0:0:0:0:0:1" ||
         IP == u"0000:0000:0000:0000:0000:0000:0000:0001" || vx::ascii_lower_copy(IP) == u"localhost";
}
