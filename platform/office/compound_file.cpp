/*
 * Unpacks a compound file held in memory into sector tables and a flat list of directory entries,
 * then builds the text of a mail message from its streams. Opening runs in a fixed order because
 * each step needs the one before: header, FAT, directory, mini stream, mini FAT. Streams are read
 * later by following sector links in the FAT or the mini FAT, chosen by the stream's size. The
 * message part looks up property streams by name in the root storage and lays them out as header
 * lines and a body.
 */
#include "platform/office/compound_file.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>

#include "platform/html/html_text.h"
#include "platform/office/mail_text.h"
#include "platform/office/office_settings.h"
#include "platform/text/charset_decode.h"
#include "platform/text/text_convert.h"

namespace vx::office {

namespace {

constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
// Values above this are markers, not sector numbers, so a stream chain that reaches one too early
// is refused.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// Gives 0 when the two bytes do not fit, so callers can read at offsets taken from the file. The
// casts to uint8_t keep bytes from 0x80 up from being sign-extended.
uint16_t le16(std::string_view bytes, size_t at) {
  if (at + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t le32(std::string_view bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(le16(bytes, at)) | (static_cast<uint32_t>(le16(bytes, at + 2)) << 16);
}

// The halves are checked separately: with only 4 to 7 bytes left the low half is read and the high
// half is 0.
uint64_t le64(std::string_view bytes, size_t at) {
  return static_cast<uint64_t>(le32(bytes, at)) | (static_cast<uint64_t>(le32(bytes, at + 4)) << 32);
}

// Folds a to z only; a name with an umlaut has to match in that letter's case.
char16_t ascii_upper16(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_upper16(a[i]) != ascii_upper16(b[i])) return false;
  return true;
}

}  // namespace

// Clears the tables first, so an object can be opened again with another file. Stream chains are
// not followed here, except those of the mini stream and mini FAT; a damaged stream shows only
// when it is read.
bool CompoundFile::open(std::string bytes) {
  bytes_ = std::move(bytes);
  fat_.clear();
  mini_fat_.clear();
  mini_stream_.clear();
  entries_.clear();
  const OfficeLimits limits = office_limits_setting().get();
  if (bytes_.size() < kHeaderSize || bytes_.size() > limits.message_bytes) return false;
  // The length is given because the signature is compared as 8 raw bytes. The byte-order mark
  // reads as 0xFFFE, which is FE FF in the file.
  if (bytes_.compare(0, 8, kSignature, 8) != 0 || le16(bytes_, 28) != 0xFFFE) return false;
  const uint16_t major = le16(bytes_, 26);
  const uint16_t shift = le16(bytes_, 30);
  // Version 3 goes with 512-byte sectors (1 << 9), version 4 with 4096-byte ones (1 << 12); mini
  // sectors are 1 << 6 = 64 bytes in both.
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || le16(bytes_, 32) != 6) return false;
  sector_size_ = 1u << shift;
  mini_sector_size_ = 64;
  mini_cutoff_ = le32(bytes_, 56);
  if (mini_cutoff_ != 4096) return false;
  if (bytes_.size() < sector_size_) return false;
  const uint64_t sector_count = sectors();

  // The FAT's sectors: 109 in the header, the rest along the DIFAT chain.
  const uint32_t fat_sectors = le32(bytes_, 44);
  // Bounds the list and the reserve below by the real file size, whatever count the header claims.
  if (fat_sectors > sector_count) return false;
  std::vector<uint32_t> fat_list;
  // The 109 slots start at 76 and end exactly at the header's end: 76 + 4 * 109 = 512.
  for (uint32_t i = 0; i < 109 && fat_list.size() < fat_sectors; ++i) fat_list.push_back(le32(bytes_, 76 + 4 * i));
  uint32_t difat = le32(bytes_, 68);
  uint32_t difat_left = le32(bytes_, 72);
  // The last slot of a DIFAT sector links to the next one, so a 512-byte sector lists 127 FAT
  // sectors, not 128.
  const uint32_t per_difat = sector_size_ / 4 - 1;
  std::set<uint32_t> seen_difat;
  while (fat_list.size() < fat_sectors) {
    // Three ways to stop a bad chain: the header's count is used up, the link leaves the file, or
    // a sector comes a second time.
    if (difat_left == 0 || difat >= sector_count || !seen_difat.insert(difat).second) return false;
    // Sector 0 follows the header, which takes a whole sector, so sector n starts at (n + 1) *
    // sector_size_.
    const size_t base = static_cast<size_t>(difat + 1) * sector_size_;
    for (uint32_t i = 0; i < per_difat && fat_list.size() < fat_sectors; ++i)
      fat_list.push_back(le32(bytes_, base + 4 * i));
    difat = le32(bytes_, base + 4 * per_difat);
    --difat_left;
  }
  fat_.reserve(static_cast<size_t>(fat_sectors) * (sector_size_ / 4));
  for (uint32_t sector : fat_list) {
    if (sector >= sector_count) return false;
    const size_t base = static_cast<size_t>(sector + 1) * sector_size_;
    // If the file ends inside this sector, the missing slots read as 0 and fat_ still gets its
    // full count, so the index of an entry stays its sector number.
    for (uint32_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(le32(bytes_, base + 4 * i));
  }

  // Needs fat_ complete. Success means at least one entry, which makes entries_[0] below valid.
  if (!read_directory(le32(bytes_, 48))) return false;
  const CompoundEntry& root = entries_[0];
  if (root.type != 5) return false;
  // The root entry's own chain holds the mini stream. It lies in regular sectors however small it
  // is, hence false for mini.
  if (root.size > 0 && !read_chain(root.start, root.size, false, mini_stream_)) return false;
  const uint32_t mini_fat_sectors = le32(bytes_, 64);
  if (mini_fat_sectors > 0) {
    std::string table;
    if (mini_fat_sectors > sector_count ||
        !read_chain(le32(bytes_, 60), static_cast<uint64_t>(mini_fat_sectors) * sector_size_, false, table))
      return false;
    mini_fat_.reserve(table.size() / 4);
    for (size_t i = 0; i + 4 <= table.size(); i += 4) mini_fat_.push_back(le32(table, i));
  }
  return true;
}

// Comes to (size - 1) / sector_size_, which counts a cut last sector as one: 1300 bytes with
// 512-byte sectors give 1299 / 512 = 2, for the 788 bytes after the header.
uint64_t CompoundFile::sectors() const { return (bytes_.size() - sector_size_ + sector_size_ - 1) / sector_size_; }

// Collects exactly `size` bytes or fails with `bytes` empty. The size ends the walk, not the end
// marker: the link after the last needed sector is not checked, and an end marker met earlier is a
// failure.
bool CompoundFile::read_chain(uint32_t start, uint64_t size, bool mini, std::string& bytes) const {
  bytes.clear();
  const OfficeLimits limits = office_limits_setting().get();
  // The size comes from the file, so it is capped before memory is reserved for it.
  if (size > limits.message_bytes) return false;
  const std::vector<uint32_t>& table = mini ? mini_fat_ : fat_;
  const std::string& source = mini ? mini_stream_ : bytes_;
  const uint32_t unit = mini ? mini_sector_size_ : sector_size_;
  const size_t offset = mini ? 0 : sector_size_;  // the header takes the first sector
  const uint64_t units = source.size() > offset ? (source.size() - offset + unit - 1) / unit : 0;
  bytes.reserve(static_cast<size_t>(size));
  uint32_t sector = start;
  // Sized by the smaller of source and table, so the one test against visited.size() guards both
  // the read and the lookup of the next link.
  std::vector<bool> visited(static_cast<size_t>(std::min<uint64_t>(units, table.size())), false);
  while (bytes.size() < size) {
    // Every sector lies in the file and in the table, and comes once: a
    // sector met again is a loop.
    if (sector > kMaxRegularSector || sector >= visited.size() || visited[sector]) {
      bytes.clear();
      return false;
    }
    visited[sector] = true;
    const size_t at = offset + static_cast<size_t>(sector) * unit;
    // A stream of 5000 bytes in 512-byte sectors takes nine full sectors (4608 bytes) and then 392
    // bytes of the tenth.
    const size_t take = std::min<size_t>({unit, static_cast<size_t>(size - bytes.size()), source.size() - at});
    bytes.append(source, at, take);
    // The source ended inside this sector while the stream still needs bytes; going on would join
    // data across a gap.
    if (take < unit && bytes.size() < size) {
      bytes.clear();
      return false;
    }
    sector = table[sector];
  }
  return true;
}

// Follows the chain to its end marker, since no byte count is used here, then decodes the entries
// and sets their parents. entries_ is replaced only on success.
bool CompoundFile::read_directory(uint32_t first_sector) {
  const OfficeLimits limits = office_limits_setting().get();
  // The directory's size is that of its chain: read sector by sector.
  std::string directory;
  uint32_t sector = first_sector;
  std::vector<bool> visited(static_cast<size_t>(std::min<uint64_t>(sectors(), fat_.size())), false);
  const uint64_t max_bytes = static_cast<uint64_t>(limits.directory_entries) * kEntrySize;
  while (sector != kEndOfChain) {
    // The cap is tested before a sector is added, so the last one may overshoot it. With a cap of
    // 6 entries (768 bytes) two 512-byte sectors are read, and the count below keeps 6 of their 8
    // entries.
    if (sector >= visited.size() || visited[sector] || directory.size() >= max_bytes) return false;
    visited[sector] = true;
    const size_t at = static_cast<size_t>(sector + 1) * sector_size_;
    directory.append(bytes_, at, std::min<size_t>(sector_size_, bytes_.size() - at));
    sector = fat_[sector];
  }
  const size_t count = std::min<size_t>(directory.size() / kEntrySize, static_cast<size_t>(limits.directory_entries));
  if (count == 0) return false;
  const bool version3 = sector_size_ == 512;
  std::vector<CompoundEntry> all(count);
  std::vector<uint32_t> left(count), right(count), child(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view raw = std::string_view(directory).substr(i * kEntrySize, kEntrySize);
    // The name field has 64 bytes, so a larger length is cut to that; otherwise the loop would run
    // into the fields after it.
    const uint16_t name_bytes = std::min<uint16_t>(le16(raw, 64), 64);
    std::u16string name;
    for (size_t p = 0; p + 1 < name_bytes; p += 2) {
      const char16_t c = static_cast<char16_t>(le16(raw, p));
      if (c == 0) break;
      name.push_back(c);
    }
    all[i].name = std::move(name);
    all[i].type = static_cast<uint8_t>(raw[66]);
    left[i] = le32(raw, 68);
    right[i] = le32(raw, 72);
    child[i] = le32(raw, 76);
    all[i].start = le32(raw, 116);
    // In version 3 only the low half counts as the size; the high half is ignored.
    all[i].size = version3 ? le32(raw, 120) : le64(raw, 120);
  }
  // The tree: siblings of one storage hang off its child by left and right
  // links; every entry is visited once at most.
  std::vector<bool> seen(count, false);
  // An explicit stack, so a long run of sibling links cannot exhaust the call stack.
  std::vector<std::pair<uint32_t, int32_t>> stack;  // entry, parent
  seen[0] = true;
  all[0].parent = -1;
  if (child[0] != kNoEntry) stack.emplace_back(child[0], 0);
  while (!stack.empty()) {
    const auto [index, parent] = stack.back();
    stack.pop_back();
    // Links come from the file: one outside the table, or one to an entry already placed (the root
    // included), makes the whole directory invalid.
    if (index >= count || seen[index]) return false;
    seen[index] = true;
    all[index].parent = parent;
    // Siblings keep the same parent; only the child link of a storage, below, goes one level down.
    if (left[index] != kNoEntry) stack.emplace_back(left[index], parent);
    if (right[index] != kNoEntry) stack.emplace_back(right[index], parent);
    if (all[index].type == 1 && child[index] != kNoEntry) stack.emplace_back(child[index], static_cast<int32_t>(index));
  }
  for (size_t i = 1; i < count; ++i)
    if (!seen[i]) all[i].type = 0;  // unused or unreachable: not a member of any storage
  entries_ = std::move(all);
  return true;
}

// Starts at 1, so the root is never a result and callers can take any index above 0 as found. The
// first match in table order wins.
int32_t CompoundFile::find(int32_t parent, std::u16string_view name) const {
  for (size_t i = 1; i < entries_.size(); ++i)
    if (entries_[i].type != 0 && entries_[i].parent == parent && same_name(entries_[i].name, name))
      return static_cast<int32_t>(i);
  return -1;
}

// Takes the result of find() directly: -1 gives false, as do the root and storages.
bool CompoundFile::read_stream(int32_t index, std::string& bytes) const {
  bytes.clear();
  if (index <= 0 || static_cast<size_t>(index) >= entries_.size() || entries_[index].type != 2) return false;
  const CompoundEntry& entry = entries_[index];
  if (entry.size == 0) return true;
  // A stream of 4095 bytes lies in the mini stream, one of 4096 in regular sectors.
  return read_chain(entry.start, entry.size, entry.size < mini_cutoff_, bytes);
}

namespace {

// ICU's name of a Windows code page.
std::string code_page_charset(uint32_t code_page) {
  switch (code_page) {
    case 65001: return "utf-8";
    case 20127: return "us-ascii";
    case 932: return "shift_jis";
    case 936: return "gbk";
    case 949: return "euc-kr";
    case 950: return "big5";
    case 0: return "windows-1252";
    default: break;
  }
  if (code_page == 874 || (code_page >= 1250 && code_page <= 1258)) return "windows-" + std::to_string(code_page);
  if (code_page >= 28591 && code_page <= 28606) return "iso-8859-" + std::to_string(code_page - 28590);
  return "cp" + std::to_string(code_page);
}

// An odd last byte is dropped.
std::u16string utf16le(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(le16(bytes, i)));
  return text;
}

std::u16string strip_nuls(std::u16string text) {
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

// Reads the fixed-size properties once at construction and the variable-size ones on request. It
// keeps a reference, so the file must outlive it. Lookups stay in the root storage, so streams of
// the same name in nested storages are not picked up.
class MessageProperties {
 public:
  explicit MessageProperties(const CompoundFile& file) : file_(file) {
    std::string fixed;
    const int32_t index = file_.find(0, u"__properties_version1.0");
    if (index > 0 && file_.read_stream(index, fixed)) {
      // The top-level message's stream: a header of 32 bytes, then one
      // entry of 16 bytes per fixed-size property (tag, flags, value).
      for (size_t at = 32; at + 16 <= fixed.size(); at += 16) {
        // The tag holds the id in its high half and the type in its low half: 0x0E060040 is id
        // 0x0E06 with type 0x0040.
        const uint32_t tag = le32(fixed, at);
        const uint64_t value = le64(fixed, at + 8);
        fixed_.emplace_back(tag, value);
      }
    }
    // The order is the priority: the second tag counts only when the first is absent.
    for (uint32_t tag : {0x3FDE0003u, 0x3FFD0003u}) {
      if (const uint64_t* value = fixed_value(tag)) {
        code_page_ = static_cast<uint32_t>(*value);
        break;
      }
    }
  }

  // The pointer leads into fixed_, which does not change after construction, so it holds as long
  // as this object.
  const uint64_t* fixed_value(uint32_t tag) const {
    for (const auto& [key, value] : fixed_)
      if (key == tag) return &value;
    return nullptr;
  }

  // A variable-size property's stream, by id and type.
  bool stream(uint16_t id, uint16_t type, std::string& bytes) const {
    char name[32];
    // Id 0x0037 with type 0x001F gives "__substg1.0_0037001F"; the digits are padded to four each.
    std::snprintf(name, sizeof name, "__substg1.0_%04X%04X", id, type);
    const int32_t index = file_.find(0, vx::utf8_to_utf16(name));
    return index > 0 && file_.read_stream(index, bytes);
  }

  // A string property: UTF-16, else 8-bit in the message's code page.
  std::optional<std::u16string> text(uint16_t id) const {
    std::string bytes;
    if (stream(id, 0x001F, bytes)) return strip_nuls(utf16le(bytes));
    if (stream(id, 0x001E, bytes)) return strip_nuls(vx::decode_charset_text(bytes, code_page_charset(code_page_)));
    return std::nullopt;
  }

  std::optional<std::u16string> html() const {
    std::string bytes;
    if (stream(0x1013, 0x0102, bytes)) return vx::html_to_text(vx::decode_charset_text(bytes, code_page_charset(code_page_)));
    // The variable hides the method of the same name in its own initializer, hence this->.
    if (std::optional<std::u16string> text = this->text(0x1013)) return vx::html_to_text(*text);
    return std::nullopt;
  }

 private:
  const CompoundFile& file_;
  std::vector<std::pair<uint32_t, uint64_t>> fixed_;
  uint32_t code_page_ = 0;
};

// A FILETIME (100 ns since 1601, UTC) as "YYYY-MM-DD hh:mm:ss UTC".
std::u16string filetime_text(uint64_t filetime) {
  // Ticks to seconds, then the shift from 1601 to 1970: 133537680000000000 gives 13353768000 and
  // then 1709294400, which is 2024-03-01 12:00:00. The subtraction is signed, so earlier dates
  // than 1970 become negative.
  const int64_t seconds = static_cast<int64_t>(filetime / 10000000ull) - 11644473600ll;
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  if (gmtime_r(&t, &parts) == nullptr) return {};
  char text[64];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return {};
  return vx::utf8_to_utf16(text);
}

}  // namespace

bool msg_to_text(std::string_view file, std::u16string& text) {
  text.clear();
  CompoundFile compound;
  if (!compound.open(std::string(file))) return false;
  const MessageProperties properties(compound);
  std::u16string out;
  // Skips a missing or empty value with its label, so a date that could not be formatted leaves no
  // "Date" line.
  const auto line = [&out](const char16_t* name, const std::optional<std::u16string>& value) {
    if (!value || value->empty()) return;
    out += name;
    out += u": ";
    out += *value;
    out += u"\r\n";
  };
  line(u"From", properties.text(0x0C1A));
  line(u"To", properties.text(0x0E04));
  if (const uint64_t* delivered = properties.fixed_value(0x0E060040u)) line(u"Date", filetime_text(*delivered));
  line(u"Subject", properties.text(0x0037));
  out += u"\r\n";
  if (std::optional<std::u16string> body = properties.text(0x1000)) {
    out += with_crlf(*body);
  } else if (std::optional<std::u16string> html = properties.html()) {
    out += with_crlf(*html);
  }
  text = std::move(out);
  return true;
}

}  // namespace vx::office
