// The small shared records: ids, generic arrays, rectangles and points,
// versions, parameters and pairs, version-resource texts and IP addresses.
// Plain values that own what they hold; used by every subsystem. A record is
// safe on any thread that has it to itself.
#pragma once

#include "platform/rtl/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/enumerations.h"
#include "platform/variant/variant.h"

// ---- Ids and generic arrays ----------------------------------------------

// An id: at most 32 one-byte characters (ids are 32 hexadecimal digits).
// Assigning a longer text keeps its first 32 characters; UTF-16 text is
// converted with the ANSI code page first. Ids compare as exact strings,
// length included. A fixed-size value: no allocation, trivially copyable.
class TIdType {
 public:
  static constexpr size_t kCapacity = 32;

  TIdType() noexcept = default;
  TIdType(std::string_view bytes) noexcept;
  TIdType(const std::string& bytes) noexcept : TIdType(std::string_view(bytes)) {}
  TIdType(const char* bytes) noexcept : TIdType(std::string_view(bytes)) {}
  TIdType(std::u16string_view text);
  TIdType(const std::u16string& text) : TIdType(std::u16string_view(text)) {}
  TIdType(const char16_t* text) : TIdType(std::u16string_view(text)) {}

  std::string_view view() const noexcept { return {chars_, length_}; }
  std::string str() const { return std::string(view()); }
  // The id as UTF-16 text (ANSI code page).
  std::u16string text() const;
  size_t size() const noexcept { return length_; }
  bool empty() const noexcept { return length_ == 0; }

  friend bool operator==(const TIdType& a, const TIdType& b) noexcept { return a.view() == b.view(); }

 private:
  uint8_t length_ = 0;
  char chars_[kCapacity] = {};
};

using TStringArray = std::vector<std::u16string>;
// The result type of the variant-array conversion.
using TWideStringArray = std::vector<std::u16string>;
using TVariantArray = std::vector<Variant>;

// ---- Rectangles and points --------------------------------------------------

// A rectangle in real coordinates in the unit its user chooses (percent of
// the page, twips, ...). All six values are stored; the rectangle helpers
// compute the missing pair. Six zeros mean no zone.
struct TRelRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Width = 0;
  double Height = 0;
  friend bool operator==(const TRelRect&, const TRelRect&) = default;
};

// The same six values as integers.
struct TAdvRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TAdvRect&, const TAdvRect&) = default;
};

// A point in the units of TRelRect.
struct TFloatPoint {
  double Left = 0;
  double Top = 0;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// ---- Versions ---------------------------------------------------------------

// Text form "Major.Minor.Revision.Build"; comparison is the version helpers'.
struct TvxVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Revision = 0;
  uint32_t Build = 0;
  friend bool operator==(const TvxVersion&, const TvxVersion&) = default;
};

// ---- Parameters, pairs and resources ---------------------------------------

// One parameter of an HTTP command, in query order.
struct TvxUrlParam {
  std::u16string Param;     // the name
  std::u16string Value;     // the decoded value
  std::string RawValue;     // the value as received, before decoding
  TvxEncoding Encoding{};   // how the value was encoded
};
using TvxUrlParams = std::vector<TvxUrlParam>;

// A named value: a named parameter of a script thread, a resource of a run.
struct TvxVariantField {
  std::u16string Name;
  Variant Value;
};
using TvxVariantFields = std::vector<TvxVariantField>;

// A pair such as an HTTP header or a parameter of a daemon command.
struct TvxKeyValue {
  std::u16string Key;
  std::u16string Value;
};
using TvxKeyValueList = std::vector<TvxKeyValue>;

// A named resource of a script, an extraction project or a work queue.
struct TvxScriptResource {
  std::u16string Name;
  Variant Content;
  std::u16string Node;  // the configuration node it is read from
};
using TvxScriptResources = std::vector<TvxScriptResource>;

// One name mapping.
struct TvxSimpleMapping {
  std::u16string Source;
  std::u16string Target;
};
using TvxSimpleMappings = std::vector<TvxSimpleMapping>;

// ---- Version-resource texts -------------------------------------------------

// The texts of a file's version resource; a text the resource lacks is empty.
struct TvxFileInfo {
  std::u16string CompanyName;
  std::u16string FileDescription;
  std::u16string FileVersion;
  std::u16string InternalName;
  std::u16string LegalCopyright;
  std::u16string LegalTrademarks;
  std::u16string OriginalFilename;
  std::u16string ProductName;
  std::u16string ProductVersion;
  std::u16string Comment;
};

// ---- IP addresses -----------------------------------------------------------

// One address or address pattern of a list of allowed clients.
struct TvxIPAddress {
  std::u16string Address;  // as written
  TvxIPType IPType{};
  // The parts in order (decimal parts of IPv4, hexadecimal groups of IPv6);
  // -1 stands for a wildcard or a missing part.
  std::vector<int32_t> OctetArray;
};
using TvxIPRanges = std::vector<TvxIPAddress>;
