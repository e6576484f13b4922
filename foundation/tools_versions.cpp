// TvxTools: versions and version resources (the texts of a file's version
// block, the program's own texts, dotted version comparison).
#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/text/trim.h"
#include "foundation/vx_tools.h"
#include "foundation/vx_version_tools.h"
#include "platform/text/text_convert.h"
#include "platform/versioninfo/version_file.h"

namespace {

// Built during static initialisation, so the functions here must not be called from static
// initialisers of other source files.
const std::u16string kUnknown = u"Unknown";

// "Major.Minor.Revision.Build" of the block's fixed file version, or "Unknown".
std::u16string fixed_version_text(const vx::VersionBlock& block) {
  const auto fixed = block.fixed_file_info();
  if (!fixed) return kUnknown;
  // Each 32-bit half holds two 16-bit parts, the high one first: ms 0x00020005 and ls 0x0001000A
  // give 2, 5, 1 and 10.
  return TvxVersionTools::GetVersionStr(TvxVersion{fixed->file_version_ms >> 16, fixed->file_version_ms & 0xFFFF,
                                                   fixed->file_version_ls >> 16, fixed->file_version_ls & 0xFFFF});
}

// ReadFileVersionInfo on a loaded (or missing) block.
bool read_file_info(const std::optional<vx::VersionBlock>& block, TvxFileInfo& info) {
  // The two failures differ: without a block the fields are set to "Unknown", but a block without
  // translations returns false and leaves `info` as the caller passed it.
  if (!block) {
    info = TvxFileInfo{kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                       kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
    return false;
  }
  if (block->translations().empty()) return false;
  // Only the first translation is used; texts stored under further languages are not looked at.
  const std::u16string key = vx::translation_key(block->translations().front());
  // An entry that is absent becomes an empty text, not "Unknown", and the call still succeeds.
  auto text = [&](std::u16string_view name) {
    return std::u16string(vx::trim_view(block->string_value(key, name).value_or(u"")));
  };
  info.CompanyName = text(u"CompanyName");
  info.FileDescription = text(u"FileDescription");
  info.FileVersion = text(u"FileVersion");
  info.InternalName = text(u"InternalName");
  info.LegalCopyright = text(u"LegalCopyright");
  info.LegalTrademarks = text(u"LegalTrademarks");
  info.OriginalFilename = text(u"OriginalFilename");
  info.ProductName = text(u"ProductName");
  info.ProductVersion = text(u"ProductVersion");
  info.Comment = text(u"Comment");
  // Runs after trimming, so a file version made of blanks also falls back to the numeric one. That
  // can itself be "Unknown" while the result is true.
  if (info.FileVersion.empty()) info.FileVersion = fixed_version_text(*block);
  return true;
}

std::u16string version_with_build(const std::optional<vx::VersionBlock>& block) {
  TvxFileInfo info;
  if (!read_file_info(block, info)) return kUnknown;
  return info.ProductVersion + u" (build " + fixed_version_text(*block) + u")";
}

// A field of the running program's version information, or "Unknown".
std::u16string own_text(std::u16string TvxFileInfo::*field) {
  TvxFileInfo info;
  // The result has to be tested before the field is read, since a block without translations
  // leaves `info` unfilled.
  if (!read_file_info(vx::load_own_version_block(), info)) return kUnknown;
  return info.*field;
}

// CompareDottedVersions: every part padded to ten digits and the results
// compared as texts.
std::string normalised_version(const std::u16string& version) {
  std::u16string text;
  for (char16_t c : version) {
    // Blanks vanish and commas count as dots, so "1, 2, 3" and "1.2.3" compare equal.
    if (c == u' ') continue;
    text += c == u',' ? u'.' : c;
  }
  // The closing dot lets the loop take the last part like the others. An empty version becomes one
  // empty part, ten zeros, and so equals "0".
  text += u'.';
  std::string result;
  size_t start = 0;
  for (size_t dot = text.find(u'.'); dot != std::u16string::npos; dot = text.find(u'.', start)) {
    // Padding makes text order follow number order: "1.9" sorts before "1.10" because 0000000009
    // is less than 0000000010. This holds while no part exceeds ten digits.
    result += PadLeftZeros(vx::utf16_to_ansi(std::u16string_view(text).substr(start, dot - start)), 10);
    start = dot + 1;
  }
  return result;
}

}  // namespace

bool ReadFileVersionInfo(const std::u16string& FileName, TvxFileInfo& FileInfo) {
  return read_file_info(vx::load_version_block(vx::utf16_to_utf8(FileName)), FileInfo);
}

std::string PadLeftZeros(const std::string& text, int32_t width) {
  // Widths of zero or less leave here, before the cast to an unsigned type could turn a negative
  // one into a huge number.
  if (width <= 0 || text.size() >= static_cast<size_t>(width)) return text;
  // At most 61 zeros are added: "7" at width 100 comes out 62 characters long.
  const size_t zeros = std::min<size_t>(static_cast<size_t>(width) - text.size(), 61);
  return std::string(zeros, '0') + text;
}

bool TvxTools::GetFileInfo(const std::u16string& FileName, TvxFileInfo& FileInfo) {
  return ReadFileVersionInfo(FileName, FileInfo);
}

std::string GetProductVersionText() { return vx::utf16_to_ansi(version_with_build(vx::load_own_version_block())); }

std::u16string GetFileBuildText(const std::u16string& FileName) {
  // Taken from TvxVersionTools and not from the text entries used by version_with_build.
  return vx::utf8_to_utf16(TvxVersionTools::GetInternalFileVersionStr(FileName));
}

std::string GetModuleCopyrightText() { return vx::utf16_to_ansi(own_text(&TvxFileInfo::LegalCopyright)); }

std::string GetModuleCopyright() { return vx::utf16_to_ansi(own_text(&TvxFileInfo::LegalCopyright)); }

std::string GetModuleProductName() { return vx::utf16_to_ansi(own_text(&TvxFileInfo::ProductName)); }

int32_t CompareDottedVersions(const std::u16string& Ver1, const std::u16string& Ver2) {
  const std::string a = normalised_version(Ver1), b = normalised_version(Ver2);
  const int c = a.compare(b);  // char_traits<char> compares as unsigned char
  // The result is a code, not a sign: 0 for equal, 1 when Ver1 is higher, 2 when Ver2 is. A
  // missing part is not taken as zero: "1.2" against "1.2.0" gives 2, the shorter text sorting
  // first.
  return c == 0 ? 0 : (c > 0 ? 1 : 2);
}

std::u16string TvxTools::GetProgramVersion() { return vx::ansi_to_utf16(GetProductVersionText()); }

std::u16string TvxTools::GetProgramVersion(const std::u16string& FileName) {
  return version_with_build(vx::load_version_block(vx::utf16_to_utf8(FileName)));
}

bool TvxTools::GetProgramVersion(const std::u16string& FileName, uint16_t& Major, uint16_t& Minor,
                                 uint16_t& Revision, uint16_t& Build) {
  return TvxVersionTools::GetInternalFileVersion(FileName, Major, Minor, Revision, Build);
}

std::u16string TvxTools::GetFileBuild(const std::u16string& FileName) { return GetFileBuildText(FileName); }

std::u16string TvxTools::GetProgramCopyrightString() { return vx::ansi_to_utf16(GetModuleCopyrightText()); }

std::u16string TvxTools::GetProgramCopyright() { return vx::ansi_to_utf16(GetModuleCopyright()); }

std::u16string TvxTools::GetProgramProductString() { return vx::ansi_to_utf16(GetModuleProductName()); }

// Returned directly as UTF-16, without the detour through ANSI.
std::u16string TvxTools::GetProgramDescription() { return own_text(&TvxFileInfo::FileDescription); }

int32_t TvxTools::CompareVersions(const std::u16string& Ver1, const std::u16string& Ver2) {
  return CompareDottedVersions(Ver1, Ver2);
}
