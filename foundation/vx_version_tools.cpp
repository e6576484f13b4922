/*
 * Turns dotted version texts into four-number records and back, checks and compares them, and
 * reads or patches the version block of a file. Texts are cut by one splitter and read by
 * StrToInt; the text overloads parse first and then delegate to the record overloads. Reading a
 * file's version goes through GetInternalFileVersion, on which the text and build-number forms
 * rest. File names are converted from UTF-16 to UTF-8 before they reach the vx functions. Nothing
 * is kept between calls.
 */
#include "foundation/vx_version_tools.h"

#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/vx_conversion.h"
#include "platform/text/text_convert.h"
#include "platform/versioninfo/version_file.h"

namespace {

// The first four pieces of `text` + `suffix` split at every "." (empty
// pieces included); the suffix always supplies at least four.
std::array<std::u16string, 4> first_four_parts(const std::u16string& text, std::u16string_view suffix) {
  std::u16string all = text;
  all += suffix;
  std::array<std::u16string, 4> parts;
  size_t start = 0;
  for (auto& part : parts) {
    // With text "1.2" and suffix "....", the pieces are "1", "2", "" and "". With ".0.0.0." they
    // are "1", "2", "0" and "0".
    const size_t dot = all.find(u'.', start);
    if (dot == std::u16string::npos) {
      part = all.substr(start);
      // Moving to the end makes later rounds yield empty parts; substr accepts a start equal to
      // the size but throws beyond it.
      start = all.size();
    } else {
      part = all.substr(start, dot - start);
      start = dot + 1;
    }
  }
  return parts;
}

// The tuple holds references into `v`, so use it only while `v` lives. Tuples compare from left to
// right, which makes Major weigh most and Build least.
auto fields(const TvxVersion& v) { return std::tie(v.Major, v.Minor, v.Revision, v.Build); }

std::u16string four_numbers(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return vx::utf8_to_utf16(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." +
                           std::to_string(d));
}

}  // namespace

TvxVersion TvxVersionTools::InitVersion() { return TvxVersion{}; }

TvxVersion TvxVersionTools::GetVersionFromStr(const std::u16string& Version) {
  const auto parts = first_four_parts(Version, u"....");
  auto number = [](const std::u16string& part) {
    // The cast wraps negative numbers: "-2" becomes 4294967294, not 0.
    return static_cast<uint32_t>(TvxConversion::StrToInt(part, 0));
  };
  return TvxVersion{number(parts[0]), number(parts[1]), number(parts[2]), number(parts[3])};
}

std::u16string TvxVersionTools::GetVersionStr(TvxVersion Version) {
  return four_numbers(Version.Major, Version.Minor, Version.Revision, Version.Build);
}

bool TvxVersionTools::IsValidVersionString(const std::u16string& Version) {
  // An empty part is not a number here, although StrToInt reads the empty
  // text as 0: "" and "1..2" are no versions.
  for (const std::u16string& part : first_four_parts(Version, u".0.0.0.")) {
    // The default of -1 lets text that is no number fail the same test as a negative one. The
    // suffix starts with a dot, so "1." becomes "1..0.0.0." and fails on its empty second part,
    // while "1" is filled up with zeros.
    if (part.empty() || TvxConversion::StrToInt(part, -1) < 0) return false;
  }
  return true;
}

bool TvxVersionTools::IsValidVersion(TvxVersion Version) {
  // Only the full patterns are refused; 99999.0.0.0 is valid.
  return !(Version == TvxVersion{}) && !(Version == TvxVersion{99999, 99999, 99999, 99999});
}

bool TvxVersionTools::IsValidVersion(const std::u16string& Version) {
  return IsValidVersion(GetVersionFromStr(Version));
}

TvxVersionComparison TvxVersionTools::CompareVersions(TvxVersion TestVersion, TvxVersion ReferenceVersion) {
  // This has to precede the equality test, or two zero versions would count as identical.
  if (TestVersion == TvxVersion{} || ReferenceVersion == TvxVersion{}) return vxVC_Unknown;
  if (TestVersion == ReferenceVersion) return vxVC_Identical;
  return fields(TestVersion) < fields(ReferenceVersion) ? vxVC_Older : vxVC_Newer;
}

TvxVersionComparison TvxVersionTools::CompareVersions(const std::u16string& TestVersion,
                                                      const std::u16string& ReferenceVersion) {
  return CompareVersions(GetVersionFromStr(TestVersion), GetVersionFromStr(ReferenceVersion));
}

bool TvxVersionTools::GetInternalFileVersion(const std::u16string& FileName, uint16_t& Major, uint16_t& Minor,
                                             uint16_t& Revision, uint16_t& Build) {
  // Zeroing comes before both failure returns, so the outputs are defined whatever the result.
  Major = Minor = Revision = Build = 0;
  const auto block = vx::load_version_block(vx::utf16_to_utf8(FileName));
  if (!block) return false;
  const auto fixed = block->fixed_file_info();
  if (!fixed) return false;
  // Each 32-bit word packs two numbers, the first in the high half: 0x00040001 gives Major 4 and
  // Minor 1.
  Major = static_cast<uint16_t>(fixed->file_version_ms >> 16);
  Minor = static_cast<uint16_t>(fixed->file_version_ms & 0xFFFF);
  Revision = static_cast<uint16_t>(fixed->file_version_ls >> 16);
  Build = static_cast<uint16_t>(fixed->file_version_ls & 0xFFFF);
  return true;
}

std::string TvxVersionTools::GetInternalFileVersionStr(const std::u16string& FileName) {
  // These may start uninitialised because GetInternalFileVersion sets all four before it can
  // return.
  uint16_t major, minor, revision, build;
  if (!GetInternalFileVersion(FileName, major, minor, revision, build)) return "Unknown";
  return vx::utf16_to_utf8(four_numbers(major, minor, revision, build));
}

uint16_t TvxVersionTools::GetBuild(const std::u16string& FileName) {
  uint16_t major, minor, revision, build;
  // A result of 0 can also be a real build number; call GetInternalFileVersion to tell the cases
  // apart.
  return GetInternalFileVersion(FileName, major, minor, revision, build) ? build : 0;
}

bool TvxVersionTools::ChangeInternalFileVersion(const std::u16string& FileName, uint16_t Major, uint16_t Minor,
                                                uint16_t Revision, uint16_t Build) {
  return vx::set_file_fixed_version(vx::utf16_to_utf8(FileName), Major, Minor, Revision, Build);
}

bool TvxVersionTools::ChangeFileVersionInformation(const std::u16string& FileName, const std::u16string& Attribute,
                                                   const std::u16string& AttrValue) {
  return vx::set_file_string_values(vx::utf16_to_utf8(FileName), {{Attribute, AttrValue}});
}

bool TvxVersionTools::ChangeFileVersionInformation(const std::u16string& FileName, const TvxFileInfo& FileInfo) {
  // All ten values are passed on, empty ones too, and an empty value clears its text. To change a
  // few, fill the record from the file first. FileVersion here is only the text, not the fixed
  // numbers.
  return vx::set_file_string_values(vx::utf16_to_utf8(FileName),
                                    {{u"CompanyName", FileInfo.CompanyName},
                                     {u"FileDescription", FileInfo.FileDescription},
                                     {u"FileVersion", FileInfo.FileVersion},
                                     {u"InternalName", FileInfo.InternalName},
                                     {u"LegalCopyright", FileInfo.LegalCopyright},
                                     {u"LegalTrademarks", FileInfo.LegalTrademarks},
                                     {u"OriginalFilename", FileInfo.OriginalFilename},
                                     {u"ProductName", FileInfo.ProductName},
                                     {u"ProductVersion", FileInfo.ProductVersion},
                                     {u"Comment", FileInfo.Comment}});
}
