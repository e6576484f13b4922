/*
 * Keeps each hive as a JSON file and serves it as a shared tree that readers never modify.
 * registry_snapshot returns the cached tree after comparing the file's stamp, or without touching
 * the file while the folder watch reports no change. registry_update takes the hive's exclusive
 * file lock, edits a private copy, replaces the file and then caches that copy. File locks order
 * the processes and a mutex guards the cache; where both are held, the file lock comes first.
 * Reads of HKEY_CLASSES_ROOT also see content types from a mime.types file, laid over the stored
 * tree.
 */
#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/registry/folder_change_watch.h"
#include "platform/registry/registry_settings.h"
#include "platform/registry/registry_read_scope.h"
#include "platform/rtl/unique_fd.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"
#include "platform/files/file_io.h"

namespace vx {
namespace {

using Json = nlohmann::ordered_json;

constexpr size_t kMaxKeyDepth = 512;  // the depth Windows allows
// These must equal the REG_* constants of registry.h, because type codes pass between the two
// unchanged.
constexpr uint32_t kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7,
                   kRegQword = 11;

// ---- names -------------------------------------------------------------

bool same_name(std::u16string_view a, std::u16string_view b) {
  // Folding goes unit by unit, so names of different length can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && fold_upper(a[i]) != fold_upper(b[i])) return false;
  return true;
}

// ---- files and locks ----------------------------------------------------

// The state of the hive file that the cache is checked against: the
// generation counter in the lock file (bumped by every writer) and the
// file's identity, so a change by a writer or by hand is noticed.
struct FileStamp {
  // False for a missing file, whose other fields then stay zero apart from the generation. A
  // missing hive thus has a stamp of its own and its empty tree can be cached like any other.
  bool exists = false;
  uint64_t generation = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_sec = 0;
  int64_t mtime_nsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// Differs from 0, which an empty lock file reads as, so the stamp changes when the first writer
// creates the lock file.
constexpr uint64_t kNoLockFile = ~uint64_t{0};

FileStamp stamp_of(const std::string& path, uint64_t generation) {
  FileStamp stamp;
  stamp.generation = generation;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a file that is really absent may count as an empty hive. Were other errors treated the
    // same way, the next write would replace the existing keys with a nearly empty tree.
    if (errno != ENOENT) throw std::runtime_error("cannot stat " + path);
    return stamp;
  }
  stamp.exists = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_sec = st.st_mtim.tv_sec;
  stamp.mtime_nsec = st.st_mtim.tv_nsec;
  return stamp;
}

uint64_t read_generation(int lock_fd) {
  if (lock_fd < 0) return kNoLockFile;
  uint64_t generation = 0;
  // A lock file just created is empty, so the short read counts as generation 0.
  if (::pread(lock_fd, &generation, sizeof generation, 0) != static_cast<ssize_t>(sizeof generation)) return 0;
  return generation;
}

void write_generation(int lock_fd, uint64_t generation) {
  // Keeps the counter off the reserved value: after ~0 - 1 it goes on at 0.
  if (generation == kNoLockFile) generation = 0;
  (void)!::pwrite(lock_fd, &generation, sizeof generation, 0);
}

// Holds a flock for the length of a block. It must be declared after the descriptor it uses, so
// that it unlocks before the descriptor is closed.
class FileLock {
 public:
  FileLock(int fd, int operation) : fd_(fd) {
    // A negative descriptor means there is no lock file; the object then does nothing.
    if (fd_ < 0) return;
    while (::flock(fd_, operation) != 0) {
      // A signal may interrupt the wait, which is then simply started again.
      if (errno != EINTR) throw std::runtime_error("cannot lock the registry");
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }

 private:
  int fd_;
};

std::string read_or_throw(const std::string& path) {
  std::string content;
  Status status = read_whole_file(path, content);
  if (!status) throw std::runtime_error(status.ToString());
  return content;
}

// The hive goes to "<hive>.json.tmp" (the writer holds the hive's lock),
// mode 0600, and replaces the hive with file and folder flushed, so readers
// and a crash see either the old or the new file.
void replace_hive_file(const std::string& path, const std::string& content) {
  ReplaceOptions options;
  options.durability = Durability::file_and_folder;
  options.mode = 0600;
  options.temp = path + ".tmp";
  Status status = replace_file(path, content, options);
  if (!status) throw std::runtime_error(status.ToString());
}

void make_folders(const std::string& folder) {
  // Starts at 1 to skip the leading slash. "/a/b/" makes "/a", then "/a/b", then tries "/a/b/",
  // where EEXIST is accepted as for any folder already there.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create the registry folder " + part);
  }
}

// ---- the JSON file --------------------------------------------------------

const char* const kFormat = "vxkesp-registry";

std::string to_hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error("bad hex digit in the registry file");
}

std::string from_hex(const std::string& hex) {
  // Two digits make a byte, so an odd count means damaged data; the exception makes the whole hive
  // unreadable instead of loading half a value.
  if (hex.size() % 2 != 0) throw std::runtime_error("bad hex data in the registry file");
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(hex_digit(hex[2 * i]) * 16 + hex_digit(hex[2 * i + 1]));
  return bytes;
}

template <typename T>
std::string little_endian(T value) {
  std::string bytes(sizeof(T), '\0');
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

template <typename T>
T from_little_endian(std::string_view bytes) {
  T value = 0;
  // The byte is widened to T before the shift, since a shift by 32 or more would be undefined on
  // an int. The caller guarantees sizeof(T) bytes.
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

// The text of a UTF-16 string when UTF-8 carries it unchanged.
std::optional<std::string> as_utf8(const std::u16string& text) {
  std::string utf8 = utf16_to_utf8(text);
  // An unpaired surrogate, for example, has no UTF-8 form and does not survive the round trip, so
  // the caller falls back to hex.
  if (utf8_to_utf16(utf8) != text) return std::nullopt;
  return utf8;
}

const char* type_name(uint32_t type) {
  switch (type) {
    case kRegSz: return "REG_SZ";
    case kRegExpandSz: return "REG_EXPAND_SZ";
    case kRegBinary: return "REG_BINARY";
    case kRegDword: return "REG_DWORD";
    case kRegMultiSz: return "REG_MULTI_SZ";
    case kRegQword: return "REG_QWORD";
  }
  // Null tells value_to_json to write the type as a number, which type_of accepts in turn.
  return nullptr;
}

// A whole number of the file from 0 to `max`; anything else (negative,
// fractional, too large, not a number) damages the hive. The kind is
// checked first: converting a number out of range is undefined.
uint64_t stored_number(const Json& j, uint64_t max) {
  // The parser stores whole numbers without a minus sign as unsigned, so this one test turns away
  // -1, 1.5 and texts alike.
  if (!j.is_number_unsigned() || j.get<uint64_t>() > max)
    throw std::runtime_error("number out of range in the registry file");
  return j.get<uint64_t>();
}

uint32_t type_of(const Json& j) {
  if (j.is_number()) return static_cast<uint32_t>(stored_number(j, UINT32_MAX));
  const std::string name = j.get<std::string>();
  // Every type listed here needs a name in type_name, because comparing a string with a null
  // pointer is undefined.
  for (uint32_t type : {kRegSz, kRegExpandSz, kRegBinary, kRegDword, kRegMultiSz, kRegQword})
    if (name == type_name(type)) return type;
  throw std::runtime_error("unknown value type " + name + " in the registry file");
}

// A value in its readable form when its bytes are exactly what that form
// gives back; otherwise as hex bytes.
Json value_to_json(const RegistryValue& value) {
  Json j;
  j["name"] = utf16_to_utf8(value.name);
  if (const char* name = type_name(value.type)) j["type"] = name;
  else j["type"] = value.type;
  switch (value.type) {
    case kRegSz:
    case kRegExpandSz: {
      std::u16string text = decode_reg_string(value.data);
      std::optional<std::string> utf8 = as_utf8(text);
      // Compares the bytes as well as the text. 41 00 00 00 is written as "A"; 41 00 without the
      // closing NUL also decodes to "A" but encodes to four bytes, so it goes to hex and keeps its
      // exact length.
      if (utf8 && encode_reg_string(text) == value.data) {
        j["data"] = std::move(*utf8);
        return j;
      }
      break;
    }
    case kRegDword:
      // A REG_DWORD of any other length cannot be shown as a number without losing bytes, so it
      // leaves the switch for the hex form.
      if (value.data.size() == 4) {
        j["data"] = from_little_endian<uint32_t>(value.data);
        return j;
      }
      break;
    case kRegQword:
      if (value.data.size() == 8) {
        j["data"] = from_little_endian<uint64_t>(value.data);
        return j;
      }
      break;
    case kRegMultiSz: {
      std::vector<std::u16string> parts = decode_reg_multi_string(value.data);
      // Fails for data with bytes after the closing NUL or without one, which the list form could
      // not give back.
      if (encode_reg_multi_string(parts) != value.data) break;
      Json list = Json::array();
      bool clean = true;
      for (const auto& part : parts) {
        std::optional<std::string> utf8 = as_utf8(part);
        if (!utf8) clean = false;
        else list.push_back(std::move(*utf8));
      }
      // One part that UTF-8 cannot carry sends the whole value to hex, since a list with that part
      // missing would read back as different data.
      if (!clean) break;
      j["data"] = std::move(list);
      return j;
    }
  }
  // Reached by REG_BINARY, by types without a name and by every value whose readable form would
  // not restore its bytes.
  j["hex"] = to_hex(value.data);
  return j;
}

RegistryValue value_from_json(const Json& j) {
  RegistryValue value;
  value.name = utf8_to_utf16(j.at("name").get<std::string>());
  value.type = type_of(j.at("type"));
  // Hex is taken before "data" and works for every type; it is the counterpart of the fallback in
  // value_to_json.
  if (j.contains("hex")) {
    value.data = from_hex(j["hex"].get<std::string>());
    return value;
  }
  const Json& data = j.at("data");
  switch (value.type) {
    case kRegSz:
    case kRegExpandSz: value.data = encode_reg_string(utf8_to_utf16(data.get<std::string>())); break;
    // The range is checked before the narrowing cast, so 4294967296 is refused instead of turning
    // into 0.
    case kRegDword: value.data = little_endian(static_cast<uint32_t>(stored_number(data, UINT32_MAX))); break;
    case kRegQword: value.data = little_endian(stored_number(data, UINT64_MAX)); break;
    case kRegMultiSz: {
      std::vector<std::u16string> parts;
      for (const auto& part : data) parts.push_back(utf8_to_utf16(part.get<std::string>()));
      value.data = encode_reg_multi_string(parts);
      break;
    }
    // REG_BINARY and unnamed types have no readable form, so for them a missing "hex" member is an
    // error.
    default: throw std::runtime_error("value without hex data in the registry file");
  }
  return value;
}

// Writes neither the node's own name nor empty lists. The parent adds the name, and the root has
// none, so an empty hive becomes an empty object.
Json key_to_json(const RegistryKeyNode& node) {
  Json j = Json::object();
  if (!node.values.empty()) {
    Json values = Json::array();
    for (const auto& value : node.values) values.push_back(value_to_json(value));
    j["values"] = std::move(values);
  }
  if (!node.keys.empty()) {
    Json keys = Json::array();
    for (const auto& [folded, child] : node.keys) {
      Json k;
      k["name"] = utf16_to_utf8(child->name);
      Json content = key_to_json(*child);
      // Merges the child's members into the object that already has its name. The ordered JSON
      // type keeps insertion order, so each key reads name, values, sub-keys.
      for (auto& [member, part] : content.items()) k[member] = std::move(part);
      keys.push_back(std::move(k));
    }
    j["keys"] = std::move(keys);
  }
  return j;
}

void key_from_json(const Json& j, RegistryKeyNode& node, size_t depth) {
  // The root is at depth 0, so a path of 512 names, the longest create_key_path allows, still
  // loads. The limit also bounds this function's recursion.
  if (depth > kMaxKeyDepth) throw std::runtime_error("registry file nested too deeply");
  if (auto it = j.find("values"); it != j.end()) {
    for (const auto& v : *it) {
      RegistryValue value = value_from_json(v);
      // A file edited by hand may repeat a name in another case; the first one wins, as lookups
      // would find that one anyway.
      if (node.find_value(value.name) == nullptr) node.values.push_back(std::move(value));
    }
  }
  if (auto it = j.find("keys"); it != j.end()) {
    for (const auto& k : *it) {
      auto child = std::make_unique<RegistryKeyNode>();
      child->name = utf8_to_utf16(k.at("name").get<std::string>());
      // A name that is empty or contains a backslash could never be reached, because
      // split_key_path neither yields empty names nor keeps a backslash.
      if (child->name.empty() || child->name.find(u'\\') != std::u16string::npos)
        throw std::runtime_error("bad key name in the registry file");
      // An error at any depth leaves through all levels, so a hive loads completely or not at all.
      key_from_json(k, *child, depth + 1);
      node.keys.emplace(upper_copy(child->name), std::move(child));  // a duplicate name keeps the first
    }
  }
}

const char* hive_file_name(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::classes_root: return "HKEY_CLASSES_ROOT";
    case RegistryHive::current_user: return "HKEY_CURRENT_USER";
    case RegistryHive::local_machine: return "HKEY_LOCAL_MACHINE";
    case RegistryHive::users: return "HKEY_USERS";
    case RegistryHive::current_config: return "HKEY_CURRENT_CONFIG";
  }
  return "HKEY_UNKNOWN";
}

std::string serialize(RegistryHive hive, const RegistryKeyNode& root) {
  Json j;
  j["format"] = kFormat;
  j["version"] = 1;
  j["hive"] = hive_file_name(hive);
  j["root"] = key_to_json(root);
  // The replace handler puts a substitute character for invalid UTF-8 instead of throwing. The
  // indent of one space gives each member its own line.
  std::string text = j.dump(1, ' ', false, Json::error_handler_t::replace);
  text.push_back('\n');
  return text;
}

std::shared_ptr<RegistryKeyNode> parse(const std::string& text) {
  Json j = Json::parse(text);
  // An unknown version is refused, not read as far as possible. The exception stops
  // registry_update too, so such a file is never overwritten.
  if (!j.is_object() || j.value("format", std::string()) != kFormat || !j.contains("version") ||
      stored_number(j["version"], UINT32_MAX) != 1)
    throw std::runtime_error("not a registry file of a known version");
  auto root = std::make_shared<RegistryKeyNode>();
  key_from_json(j.at("root"), *root, 0);
  return root;
}

// ---- mime.types overlay ---------------------------------------------------

using MimeList = std::vector<std::pair<std::u16string, std::u16string>>;  // ".ext", content type

// Reads lines of a content type followed by its extensions. "text/html html htm # web" gives
// ".html" and ".htm", both with "text/html"; a type without extensions adds nothing.
std::shared_ptr<const MimeList> parse_mime_types(const std::string& text) {
  auto list = std::make_shared<MimeList>();
  std::unordered_map<std::u16string, bool> seen;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > start) words.push_back(line.substr(start, i - start));
    }
    // The slash marks a content type, so a line whose first word has none is skipped.
    if (words.size() < 2 || words[0].find('/') == std::string_view::npos) continue;
    std::u16string type = utf8_to_utf16(words[0]);
    for (size_t w = 1; w < words.size(); ++w) {
      // The extension becomes a key path in with_overlay, where a backslash would split it into
      // two keys.
      if (words[w].find('\\') != std::string_view::npos) continue;
      std::u16string key = u"." + utf8_to_utf16(words[w]);
      // The first line that names an extension decides its type. The set is keyed by the
      // upper-cased form because key names ignore case.
      if (seen.emplace(upper_copy(key), true).second) list->emplace_back(std::move(key), type);
    }
  }
  return list;
}

// ---- the process-wide cache ----------------------------------------------

struct HiveCache {
  // The state of the file that `tree` was read from; the tree is used again only while a new stamp
  // equals this one.
  FileStamp stamp;
  // The registry folder's state (FolderChangeWatch) when the stamp was last
  // checked; 0 when the next read must check it again.
  uint64_t checked_state = 0;
  // Readers may still hold this tree, so it is never edited in place; a change puts a new pointer
  // here.
  std::shared_ptr<const RegistryKeyNode> tree;  // the file as stored
  // Without an overlay this is the same object as `tree`. Null means it must be built again.
  std::shared_ptr<const RegistryKeyNode> view;  // with the overlay (HKEY_CLASSES_ROOT)
  std::string overlay_path;
  FileStamp overlay_stamp;
};

struct MimeCache {
  std::string path;
  FileStamp stamp;
  std::shared_ptr<const MimeList> list;
};

struct StoreState {
  // Guards all the members below. It is not recursive, so registry_update must not hold it while
  // its callback runs, as that callback may call registry_overlay_has_key.
  std::mutex mutex;
  std::unordered_map<std::string, HiveCache> hives;  // by file path
  MimeCache mime;
  FolderChangeWatch watch;  // of the registry folder
};

StoreState& store_state() {
  static StoreState state;
  return state;
}

// The overlay list for the current setting; an unreadable file gives none.
// Called with the state's mutex held.
std::shared_ptr<const MimeList> mime_list(StoreState& state, const std::string& path, FileStamp& stamp) {
  if (path.empty()) {
    stamp = FileStamp();
    return nullptr;
  }
  try {
    stamp = stamp_of(path, 0);
  } catch (const std::exception&) {
    stamp = FileStamp();
  }
  // Only a list that was read successfully is reused. After a failure the cached list is null, so
  // the next call tries the file again.
  if (state.mime.list && state.mime.path == path && state.mime.stamp == stamp) return state.mime.list;
  std::shared_ptr<const MimeList> list;
  if (stamp.exists) {
    try {
      list = parse_mime_types(read_or_throw(path));
    } catch (const std::exception&) {
      list = nullptr;
    }
  }
  state.mime = MimeCache{path, stamp, list};
  return list;
}

std::shared_ptr<const RegistryKeyNode> with_overlay(const RegistryKeyNode& tree, const MimeList& list) {
  // Works on a clone, so the overlay's entries stay out of the stored tree and are never saved
  // along with an unrelated change.
  std::shared_ptr<RegistryKeyNode> view = tree.clone();
  const std::u16string value_name = u"Content Type";
  for (const auto& [key, type] : list) {
    RegistryKeyNode* node = create_key_path(*view, key);
    // A stored "Content Type" wins over mime.types. If a stored key has other values but not this
    // one, the overlay still adds it.
    if (node != nullptr && node->find_value(value_name) == nullptr) node->set_value(value_name, kRegSz, encode_reg_string(type));
  }
  return view;
}

struct HivePaths {
  std::string folder;
  std::string data;
  std::string lock;
};

HivePaths hive_paths(RegistryHive hive) {
  HivePaths paths;
  // The folder is worked out on every call and the cache is keyed by the full path, so after a
  // change of folder the old trees are not mistaken for the new ones.
  paths.folder = registry_folder();
  paths.data = paths.folder + hive_file_name(hive) + ".json";
  paths.lock = paths.folder + hive_file_name(hive) + ".lock";
  return paths;
}

// A missing file is an empty hive, while an unreadable one throws. Each call builds a new tree
// that nobody else holds, which is why registry_update may cast the const away.
std::shared_ptr<const RegistryKeyNode> load_tree(const std::string& path, const FileStamp& stamp) {
  if (!stamp.exists) return std::make_shared<RegistryKeyNode>();
  return parse(read_or_throw(path));
}

}  // namespace

// ---- nodes ----------------------------------------------------------------

const RegistryValue* RegistryKeyNode::find_value(std::u16string_view value_name) const {
  for (const auto& value : values)
    if (same_name(value.name, value_name)) return &value;
  return nullptr;
}

RegistryValue* RegistryKeyNode::find_value(std::u16string_view value_name) {
  for (auto& value : values)
    if (same_name(value.name, value_name)) return &value;
  return nullptr;
}

void RegistryKeyNode::set_value(std::u16string_view value_name, uint32_t type, std::string data) {
  if (RegistryValue* value = find_value(value_name)) {
    // Overwriting keeps the value's place in the list and the case its name was first written in;
    // only type and data change.
    value->type = type;
    value->data = std::move(data);
    return;
  }
  values.push_back(RegistryValue{std::u16string(value_name), type, std::move(data)});
}

bool RegistryKeyNode::erase_value(std::u16string_view value_name) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (same_name(it->name, value_name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

const RegistryKeyNode* RegistryKeyNode::find_key(std::u16string_view key_name) const {
  // The map is keyed by upper-cased names, so every lookup and insertion has to fold the name in
  // the same way.
  auto it = keys.find(upper_copy(key_name));
  return it == keys.end() ? nullptr : it->second.get();
}

RegistryKeyNode* RegistryKeyNode::find_key(std::u16string_view key_name) {
  auto it = keys.find(upper_copy(key_name));
  return it == keys.end() ? nullptr : it->second.get();
}

// Copies the whole subtree, sharing nothing with the source, so the copy can be edited while other
// threads read the original.
std::unique_ptr<RegistryKeyNode> RegistryKeyNode::clone() const {
  auto copy = std::make_unique<RegistryKeyNode>();
  copy->name = name;
  copy->values = values;
  for (const auto& [folded, child] : keys) copy->keys.emplace(folded, child->clone());
  return copy;
}

// ---- roots and paths ------------------------------------------------------

std::optional<RegistryHive> registry_hive_of_root(uintptr_t root) {
  // Each hive answers to two root numbers. 0x80000004 (HKEY_PERFORMANCE_DATA) has no case, so it
  // gets no hive and calls on it fail.
  switch (root) {
    case 1:
    case 0x80000000u: return RegistryHive::classes_root;
    case 2:
    case 0x80000002u: return RegistryHive::local_machine;
    case 4:
    case 0x80000001u: return RegistryHive::current_user;
    case 8:
    case 0x80000003u: return RegistryHive::users;
    case 15:
    case 0x80000005u: return RegistryHive::current_config;
  }
  return std::nullopt;
}

// Empty names are dropped, so "\A\\B\" gives A and B, and an empty path gives no names at all. The
// results are views into `path`, whose text must outlive them.
std::vector<std::u16string_view> split_key_path(std::u16string_view path) {
  std::vector<std::u16string_view> names;
  size_t start = 0;
  // The last name sets `start` to one past the size, which ends the loop; an empty path makes a
  // single pass and adds nothing.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

const RegistryKeyNode* find_key_path(const RegistryKeyNode& root, std::u16string_view path) {
  // A path without names returns the root itself, which callers use for an open root key.
  const RegistryKeyNode* node = &root;
  for (std::u16string_view name : split_key_path(path)) {
    node = node->find_key(name);
    if (node == nullptr) return nullptr;
  }
  return node;
}

RegistryKeyNode* find_key_path(RegistryKeyNode& root, std::u16string_view path) {
  // Casting the const away is allowed because the caller passed a root that is not const.
  return const_cast<RegistryKeyNode*>(find_key_path(static_cast<const RegistryKeyNode&>(root), path));
}

RegistryKeyNode* create_key_path(RegistryKeyNode& root, std::u16string_view path) {
  std::vector<std::u16string_view> names = split_key_path(path);
  // Checked before any key is added, so a path that is too deep leaves the tree unchanged.
  if (names.size() > kMaxKeyDepth) return nullptr;
  RegistryKeyNode* node = &root;
  for (std::u16string_view name : names) {
    std::u16string folded = upper_copy(name);
    auto it = node->keys.find(folded);
    // An existing key keeps the case of its stored name; only keys created here take the case used
    // in the path.
    if (it == node->keys.end()) {
      auto child = std::make_unique<RegistryKeyNode>();
      child->name = std::u16string(name);
      it = node->keys.emplace(std::move(folded), std::move(child)).first;
    }
    node = it->second.get();
  }
  return node;
}

// ---- snapshot and update --------------------------------------------------

namespace {

// The hive as the store holds it now, checked against the file unless the
// folder watch has seen no change since the last check.
std::shared_ptr<const RegistryKeyNode> checked_snapshot(RegistryHive hive, const HivePaths& paths) {
  const std::string overlay_path =
      hive == RegistryHive::classes_root ? registry_settings().mime_types_file : std::string();
  StoreState& state = store_state();
  // Programs read settings many times per document: while nothing in the
  // folder changed since the hive was last checked, the cached tree is
  // the file as it stands, and neither the lock nor the file is touched.
  uint64_t folder_state = 0;
  // The watch covers the registry folder only and would not notice a change of mime.types, so a
  // hive with an overlay always takes the longer way below.
  if (overlay_path.empty()) {
    std::lock_guard guard(state.mutex);
    folder_state = state.watch.state(paths.folder);
    auto it = state.hives.find(paths.data);
    // State 0 never matches, so an entry whose checked_state is 0 is always checked against the
    // file again.
    if (folder_state != 0 && it != state.hives.end() && it->second.view &&
        it->second.checked_state == folder_state)
      return it->second.view;
  }

  // Without a lock file no writer has been here yet; renames keep the file whole anyway.
  UniqueFd lock_fd(::open(paths.lock.c_str(), O_RDONLY | O_CLOEXEC));
  // The shared lock lasts until the return, so no writer can replace the file between taking its
  // stamp and reading it.
  FileLock lock(lock_fd.get(), LOCK_SH);
  const FileStamp stamp = stamp_of(paths.data, read_generation(lock_fd.get()));
  // A hive file that is a symbolic link may change where no watch sees it.
  struct stat link {};
  if (folder_state != 0 && ::lstat(paths.data.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) folder_state = 0;

  // Taken after the file lock, in the same order as in registry_update. Loading under the mutex
  // also lets threads that arrive together parse the file once.
  std::lock_guard guard(state.mutex);
  FileStamp overlay_stamp;
  std::shared_ptr<const MimeList> overlay = mime_list(state, overlay_path, overlay_stamp);
  HiveCache& cache = state.hives[paths.data];
  if (!cache.tree || !(cache.stamp == stamp)) {
    // Both trees are dropped before loading. If the load throws, the cache holds nothing for this
    // hive and the next read tries again.
    cache.view.reset();
    cache.tree.reset();
    cache.tree = load_tree(paths.data, stamp);
    cache.stamp = stamp;
  }
  if (!cache.view || cache.overlay_path != overlay_path || !(cache.overlay_stamp == overlay_stamp)) {
    // Also runs when only mime.types or its setting has changed; the stored tree is then used
    // again without parsing the hive.
    cache.view = overlay ? with_overlay(*cache.tree, *overlay) : cache.tree;
    cache.overlay_path = overlay_path;
    cache.overlay_stamp = overlay_stamp;
  }
  // The folder's state was taken before the check, so a change after it
  // moves the state on and the next read checks again.
  cache.checked_state = folder_state;
  return cache.view;
}

}  // namespace

// Null means the hive could not be read, whereas a missing file gives an empty tree. Failures are
// not kept in the read scope, so a later read in the same scope tries again.
std::shared_ptr<const RegistryKeyNode> registry_snapshot(RegistryHive hive) {
  try {
    const HivePaths paths = hive_paths(hive);
    if (std::shared_ptr<const RegistryKeyNode> held = scoped_hive(paths.data)) return held;
    std::shared_ptr<const RegistryKeyNode> view = checked_snapshot(hive, paths);
    keep_scoped_hive(paths.data, view);
    return view;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool registry_update(RegistryHive hive, const std::function<RegistryChange(RegistryKeyNode& root)>& change) {
  // Reads after this write, in a read scope of this thread too, see it.
  drop_scoped_hives();
  try {
    const HivePaths paths = hive_paths(hive);
    make_folders(paths.folder);
    UniqueFd lock_fd(::open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_fd.valid()) return false;
    // Held until the function returns, so reading, changing and replacing the hive is one step for
    // other writers, in this process or another.
    FileLock lock(lock_fd.get(), LOCK_EX);
    const uint64_t generation = read_generation(lock_fd.get());
    const FileStamp stamp = stamp_of(paths.data, generation);

    StoreState& state = store_state();
    std::shared_ptr<RegistryKeyNode> tree;
    {
      std::lock_guard guard(state.mutex);
      auto it = state.hives.find(paths.data);
      // The cached tree saves parsing only if the file is still the one it came from. It is cloned
      // because readers may share it and because a failed change or write must leave it as it was.
      if (it != state.hives.end() && it->second.tree && it->second.stamp == stamp) tree = it->second.tree->clone();
    }
    // A file that does not parse is left alone: writing would lose it.
    if (!tree) tree = std::const_pointer_cast<RegistryKeyNode>(load_tree(paths.data, stamp));
    // The callback runs under the exclusive file lock but without the mutex. It must not call
    // registry_snapshot or registry_update for the same hive: they open the lock file anew, and
    // their flock would wait for this one forever.
    switch (change(*tree)) {
      case RegistryChange::failed: return false;
      case RegistryChange::unchanged: return true;
      case RegistryChange::changed: break;
    }
    // The file is replaced before the counter moves. If replacing throws, the counter and the
    // cache still describe the old file.
    replace_hive_file(paths.data, serialize(hive, *tree));
    write_generation(lock_fd.get(), generation + 1);
    // The generation is read back, not assumed, so the stamp matches the lock file even if writing
    // the counter failed.
    const FileStamp new_stamp = stamp_of(paths.data, read_generation(lock_fd.get()));

    std::lock_guard guard(state.mutex);
    HiveCache& cache = state.hives[paths.data];
    cache.stamp = new_stamp;
    cache.tree = std::move(tree);
    // The old view was built from the previous tree; the next read builds one from the new tree
    // and, with checked_state at 0, looks at the file again.
    cache.view.reset();
    cache.checked_state = 0;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool registry_overlay_has_key(RegistryHive hive, std::u16string_view path) {
  if (hive != RegistryHive::classes_root) return false;
  std::vector<std::u16string_view> names = split_key_path(path);
  // The overlay's keys lie directly below the root, so ".html" can match but ".html\shell" cannot.
  if (names.size() != 1) return false;
  try {
    StoreState& state = store_state();
    std::lock_guard guard(state.mutex);
    FileStamp stamp;
    std::shared_ptr<const MimeList> list = mime_list(state, registry_settings().mime_types_file, stamp);
    if (!list) return false;
    for (const auto& entry : *list)
      if (same_name(entry.first, names[0])) return true;
  } catch (const std::exception&) {
  }
  return false;
}

// ---- value layouts --------------------------------------------------------

std::string encode_reg_string(std::u16string_view text) {
  std::string data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    data.push_back(static_cast<char>(c & 0xFF));
    data.push_back(static_cast<char>(c >> 8));
  }
  data.append(2, '\0');
  return data;
}

std::u16string decode_reg_string(std::string_view data) {
  std::u16string text;
  text.reserve(data.size() / 2);
  // An odd last byte is ignored, and data without a closing NUL is read to its end.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::string encode_reg_multi_string(const std::vector<std::u16string>& parts) {
  std::string data;
  for (const auto& part : parts)
    if (!part.empty()) data += encode_reg_string(part);
  // Closes the list with one more NUL. "a" and "b" take four bytes each, ten in all, and an empty
  // list is just these two bytes.
  data.append(2, '\0');
  return data;
}

std::vector<std::u16string> decode_reg_multi_string(std::string_view data) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
    if (c != 0) {
      part.push_back(c);
      continue;
    }
    // A NUL right after another, or at the very start, ends the list; whatever follows is ignored.
    if (part.empty()) return parts;
    parts.push_back(std::move(part));
    // A string that was moved from has no specified content, so it is cleared before the next part
    // is collected.
    part.clear();
  }
  // Keeps a last part whose closing NUL is missing.
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

}  // namespace vx
