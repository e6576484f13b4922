/*
 * Turns version data into nested, length-prefixed nodes and reads such bytes back. When building,
 * a writer opens a node with a placeholder length, appends its value and children, and fills in
 * the length on closing. When parsing, the tree is walked once and the positions of the fixed
 * information and of each string value are recorded as offsets into the owned bytes. Later lookups
 * and patches go through those offsets, which stay valid because patching overwrites bytes and
 * never inserts or removes any.
 */
#include "platform/versioninfo/version_block.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/text/case_fold.h"

namespace vx {

namespace {

constexpr size_t kHeaderSize = 6;  // wLength, wValueLength, wType
constexpr size_t kFixedSize = 52;
constexpr char16_t kRootKey[] = u"VS_VERSION_INFO";

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40. Positions are counted from the
// start of the whole block, not from the enclosing node.
size_t align4(size_t n) { return (n + 3) & ~size_t{3}; }

uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// Neither this nor the other byte helpers check bounds; callers must have established that the
// position lies inside the string.
uint32_t get32(const std::string& b, size_t at) { return get16(b, at) | uint32_t{get16(b, at + 2)} << 16; }
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, static_cast<uint16_t>(v));
  put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// One node of the block: header, zero-terminated key, value, children.
struct Node {
  size_t end = 0;           // one past the node's last byte (wLength)
  std::u16string key;
  size_t value_offset = 0;  // first byte of the value
  size_t value_bytes = 0;   // value size, cut to the node
  size_t children = 0;      // first byte of the first child
};

// Reads the node at `at` inside [at, limit). `value_in_chars` tells that
// wValueLength counts UTF-16 characters (string values) rather than bytes.
std::optional<Node> read_node(const std::string& b, size_t at, size_t limit, bool value_in_chars) {
  // The order matters: `at > limit` is tested before the subtraction, which would otherwise wrap
  // around to a huge unsigned number.
  if (limit > b.size() || at > limit || limit - at < kHeaderSize) return std::nullopt;
  const size_t length = get16(b, at);
  // Requiring at least a full header also guarantees that the sibling walk moves forward, so a
  // zero length cannot make it loop forever.
  if (length < kHeaderSize || length > limit - at) return std::nullopt;
  Node n;
  n.end = at + length;
  size_t p = at + kHeaderSize;
  for (;; p += 2) {
    if (n.end - p < 2) return std::nullopt;  // key without terminating zero
    const char16_t c = get16(b, p);
    if (c == 0) break;
    n.key.push_back(c);
  }
  p += 2;
  // A node may end right after its key, without padding; the clamp then gives an empty value at
  // the node's end instead of a position beyond it.
  n.value_offset = std::min(align4(p), n.end);
  // A declared length of 4 means 8 bytes for a string value but 4 bytes for any other node.
  const size_t declared = get16(b, at + 2) * (value_in_chars ? size_t{2} : size_t{1});
  n.value_bytes = std::min(declared, n.end - n.value_offset);
  n.children = std::min(align4(n.value_offset + n.value_bytes), n.end);
  return n;
}

// Calls `f(node)` for each child of `parent` until one does not parse.
template <typename F>
void for_each_child(const std::string& b, const Node& parent, bool value_in_chars, F&& f) {
  size_t at = parent.children;
  while (at < parent.end) {
    const auto child = read_node(b, at, parent.end, value_in_chars);
    if (!child) return;
    f(*child);
    // A node's length leaves out the padding that follows it, so the next sibling starts at the
    // rounded-up end. This may pass the parent's end, which the loop condition handles.
    at = align4(child->end);
  }
}

std::u16string upper(std::u16string_view s) { return upper_copy(s); }

// Appends nodes to a byte string; lengths are patched when a node ends.
class BlockWriter {
 public:
  size_t begin(std::u16string_view key, uint16_t value_length, uint16_t type) {
    // Padding before the start is taken keeps it out of the previous sibling's length, while the
    // still open parent counts it.
    pad();
    const size_t start = out_.size();
    out_.append(kHeaderSize, '\0');
    put16(out_, start + 2, value_length);
    put16(out_, start + 4, type);
    for (char16_t c : key) append16(c);
    append16(0);
    pad();
    return start;
  }
  // Close children before their parent: the length is whatever has been written since `start`, so
  // a parent closed early would not cover its later children.
  void end(size_t start) {
    const size_t length = out_.size() - start;
    if (length > 0xFFFF) throw std::length_error("version block too large");
    put16(out_, start, static_cast<uint16_t>(length));
  }
  void append16(uint16_t v) {
    out_.push_back(static_cast<char>(v & 0xFF));
    out_.push_back(static_cast<char>(v >> 8));
  }
  void append32(uint32_t v) {
    append16(static_cast<uint16_t>(v));
    append16(static_cast<uint16_t>(v >> 16));
  }
  void pad() { out_.append(align4(out_.size()) - out_.size(), '\0'); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Checks before narrowing; a plain cast would turn 65536 into 0 and write a wrong value length
// without any error.
uint16_t checked16(size_t n) {
  if (n > 0xFFFF) throw std::length_error("version block too large");
  return static_cast<uint16_t>(n);
}

}  // namespace

std::u16string translation_key(Translation t) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  // Language 0x0409 and code page 0x04B0 combine to 0x040904B0. The loop takes hex digits from the
  // top, shifting by 28, 24 and so on down to 0, which gives "040904B0".
  const uint32_t v = uint32_t{t.language} << 16 | t.code_page;
  std::u16string key(8, u'0');
  for (int i = 0; i < 8; ++i) key[i] = kHex[(v >> (28 - 4 * i)) & 0xF];
  return key;
}

std::string build_version_block(const VersionBlockValues& values) {
  BlockWriter w;
  // The header takes 6 bytes and the key with its zero 32, so padding moves the fixed information
  // from 38 to offset 40.
  const size_t root = w.begin(kRootKey, kFixedSize, 0);
  const FixedFileInfo& f = values.fixed;
  // These 13 words fill exactly `kFixedSize` bytes, and their order must match the one in which
  // `fixed_file_info` reads them.
  for (uint32_t v : {f.signature, f.struc_version, f.file_version_ms, f.file_version_ls, f.product_version_ms,
                     f.product_version_ls, f.file_flags_mask, f.file_flags, f.file_os, f.file_type, f.file_subtype,
                     f.file_date_ms, f.file_date_ls}) {
    w.append32(v);
  }
  if (!values.string_tables.empty()) {
    const size_t info = w.begin(u"StringFileInfo", 0, 1);
    for (const VersionStringTable& table : values.string_tables) {
      const size_t t = w.begin(translation_key(table.translation), 0, 1);
      for (const auto& [name, value] : table.strings) {
        // The length counts characters including the zero: "1.0" is declared as 4 and occupies 8
        // bytes.
        const size_t s = w.begin(name, checked16(value.size() + 1), 1);
        for (char16_t c : value) w.append16(c);
        w.append16(0);
        w.end(s);
      }
      w.end(t);
    }
    w.end(info);
  }
  if (!values.translations.empty()) {
    const size_t info = w.begin(u"VarFileInfo", 0, 1);
    // Unlike string values, this length is in bytes, four for each translation.
    const size_t var = w.begin(u"Translation", checked16(values.translations.size() * 4), 0);
    for (const Translation& t : values.translations) {
      w.append16(t.language);
      w.append16(t.code_page);
    }
    w.end(var);
    w.end(info);
  }
  w.end(root);
  return w.take();
}

std::optional<VersionBlock> VersionBlock::parse(std::string bytes) {
  const auto root = read_node(bytes, 0, bytes.size(), false);
  // The root key must match exactly, whereas the keys below it are compared in upper case.
  if (!root || root->key != kRootKey) return std::nullopt;
  VersionBlock block(std::move(bytes));
  // `bytes` has been moved from, so everything below reads the block's own copy. The root node
  // remains usable because it holds offsets, not pointers.
  const std::string& b = block.bytes_;
  // A shorter root value leaves the fixed length at 0, which makes the fixed-version calls report
  // absence while strings and translations are still read.
  if (root->value_bytes >= kFixedSize) {
    block.fixed_offset_ = root->value_offset;
    block.fixed_length_ = root->value_bytes;
  }
  for_each_child(b, *root, false, [&](const Node& info) {
    if (upper(info.key) == u"STRINGFILEINFO") {
      for_each_child(b, info, false, [&](const Node& table) {
        const std::u16string table_key = upper(table.key);
        for_each_child(b, table, true, [&](const Node& s) {
          block.slots_.push_back({table_key, upper(s.key), s.value_offset, s.value_bytes / 2});
        });
      });
    } else if (upper(info.key) == u"VARFILEINFO") {
      for_each_child(b, info, false, [&](const Node& var) {
        if (upper(var.key) != u"TRANSLATION") return;
        // An incomplete trailing entry is dropped: 10 value bytes yield two translations.
        for (size_t p = var.value_offset; p + 4 <= var.value_offset + var.value_bytes; p += 4) {
          block.translations_.push_back({get16(b, p), get16(b, p + 2)});
        }
      });
    }
  });
  return block;
}

std::optional<FixedFileInfo> VersionBlock::fixed_file_info() const {
  if (fixed_length_ < kFixedSize) return std::nullopt;
  uint32_t w[13];
  for (size_t i = 0; i < 13; ++i) w[i] = get32(bytes_, fixed_offset_ + 4 * i);
  return FixedFileInfo{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]};
}

const VersionBlock::StringSlot* VersionBlock::find_slot(std::u16string_view table_key,
                                                        std::u16string_view name) const {
  const std::u16string key = upper(table_key);
  const std::u16string wanted = upper(name);
  // With duplicate names in the same table the first one in block order wins, for reading and
  // patching alike.
  for (const StringSlot& s : slots_) {
    if (s.table_key == key && s.name == wanted) return &s;
  }
  return nullptr;
}

std::optional<std::u16string> VersionBlock::string_value(std::u16string_view table_key,
                                                         std::u16string_view name) const {
  const StringSlot* s = find_slot(table_key, name);
  if (!s) return std::nullopt;
  std::u16string text;
  for (size_t i = 0; i < s->length; ++i) {
    const char16_t c = get16(bytes_, s->offset + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::optional<std::u16string> VersionBlock::query_string(std::u16string_view path) const {
  // "\StringFileInfo\<key>\<name>", the leading backslash optional.
  if (!path.empty() && path.front() == u'\\') path.remove_prefix(1);
  const size_t a = path.find(u'\\');
  if (a == std::u16string_view::npos || upper(path.substr(0, a)) != u"STRINGFILEINFO") return std::nullopt;
  const size_t b = path.find(u'\\', a + 1);
  if (b == std::u16string_view::npos) return std::nullopt;
  // Everything after the second separator is the name, so further backslashes belong to it.
  return string_value(path.substr(a + 1, b - a - 1), path.substr(b + 1));
}

size_t VersionBlock::string_slot_length(std::u16string_view table_key, std::u16string_view name) const {
  const StringSlot* s = find_slot(table_key, name);
  return s ? s->length : 0;
}

bool VersionBlock::set_fixed_versions(uint32_t file_ms, uint32_t file_ls, uint32_t product_ms,
                                      uint32_t product_ls) {
  if (fixed_length_ < kFixedSize) return false;
  // Offsets 8 to 20 are words 2 to 5 of the fixed information, after the signature and structure
  // version.
  put32(bytes_, fixed_offset_ + 8, file_ms);
  put32(bytes_, fixed_offset_ + 12, file_ls);
  put32(bytes_, fixed_offset_ + 16, product_ms);
  put32(bytes_, fixed_offset_ + 20, product_ls);
  return true;
}

bool VersionBlock::set_string_value(std::u16string_view table_key, std::u16string_view name,
                                    std::u16string_view text) {
  const StringSlot* s = find_slot(table_key, name);
  if (!s) return false;
  std::memset(bytes_.data() + s->offset, 0, s->length * 2);
  // Keeps the last character zero: a slot of 6 takes at most 5 characters of text. The test for an
  // empty slot prevents `length - 1` from wrapping around.
  const size_t n = s->length == 0 ? 0 : std::min(text.size(), s->length - 1);
  for (size_t i = 0; i < n; ++i) put16(bytes_, s->offset + 2 * i, text[i]);
  return true;
}

}  // namespace vx
