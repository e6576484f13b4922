/*
 * Turns a search pattern into a list of described entries. find_files splits off the last
 * component and takes one of two ways: a plain name is looked up by its path, a wildcard mask is
 * matched against the names read from the folder. Both ways build entries with describe and filter
 * them with passes, so they agree on attributes. A folder or name that cannot be read gives no
 * entry rather than an error.
 */
#include "platform/files/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/files/path_parts.h"
#include "platform/text/case_fold.h"
#include "platform/text/text_convert.h"

namespace vx {

namespace {

// The nanoseconds count forward from tv_sec even before 1970: -1 s and 500000000 ns give
// -500000000.
int64_t to_ns(const struct statx_timestamp& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool fill_from_statx(int dir_fd, const char* name, int flags, FileSearchEntry& entry) {
  struct statx sx {};
  unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME;
  if (statx(dir_fd, name, flags, mask, &sx) != 0) return false;
  // Can be true only when the caller passed AT_SYMLINK_NOFOLLOW; otherwise statx has already gone
  // through the link.
  entry.is_link = S_ISLNK(sx.stx_mode);
  entry.attributes = faArchive;
  // Replaces faArchive instead of adding to it, so a folder does not carry the archive bit.
  if (S_ISDIR(sx.stx_mode)) entry.attributes = faDirectory;
  if ((sx.stx_mode & S_IWUSR) == 0) entry.attributes |= faReadOnly;
  entry.size = S_ISDIR(sx.stx_mode) ? 0 : int64_t(sx.stx_size);
  entry.write_time_ns = to_ns(sx.stx_mtime);
  entry.access_time_ns = to_ns(sx.stx_atime);
  // Asking for the birth time does not guarantee it; stx_mask tells whether the file system
  // supplied it.
  entry.creation_time_ns = (sx.stx_mask & STATX_BTIME) ? to_ns(sx.stx_btime) : entry.write_time_ns;
  return true;
}

// Fills `entry` for `path` (relative to the folder `dir_fd`, or absolute),
// named `name`; links are followed for the attributes and marked. One call
// answers for everything but a link.
bool describe(int dir_fd, const std::string& path, const std::string& name, FileSearchEntry& entry) {
  if (!fill_from_statx(dir_fd, path.c_str(), AT_SYMLINK_NOFOLLOW, entry)) return false;
  if (entry.is_link) {
    // A dangling link keeps the description of the link itself.
    FileSearchEntry target;
    // Read into a separate entry so that a failure leaves the link's own description whole. The
    // target's entry has is_link false, hence the mark is set again below.
    if (fill_from_statx(dir_fd, path.c_str(), 0, target)) entry = std::move(target);
    entry.is_link = true;
  }
  // Name and hidden bit come after the link step, which may replace the whole entry; a link is
  // thus hidden by its own name, not its target's.
  entry.name = utf8_to_utf16(name);
  if (!entry.name.empty() && entry.name[0] == u'.') entry.attributes |= faHidden;
  return true;
}

// Read-only and archive bits never exclude an entry. A hidden file has 0x22: with mask 0x20 the
// bit 0x02 remains and it is left out, with mask 0x02 nothing remains and it passes.
bool passes(uint32_t attributes, uint32_t mask) {
  constexpr uint32_t excluding = faHidden | faSysFile | faVolumeID | faDirectory;
  return (attributes & excluding & ~mask) == 0;
}

bool has_wildcards(std::u16string_view s) { return s.find_first_of(u"*?") != std::u16string_view::npos; }

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

bool wildcard_match(std::u16string_view name, std::u16string_view mask) {
  // The general matching would demand a dot for "*.*", so a name like "README" needs this
  // shortcut.
  if (mask == u"*.*" || mask == u"*") return true;
  // Iterative matching with one backtracking point for the last "*".
  size_t n = 0, m = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    // A "*" in the mask is kept out of this branch, since a name may itself hold "*" and would use
    // it up as a plain character.
    if (m < mask.size() && (mask[m] == u'?' || fold_upper(mask[m]) == fold_upper(name[n])) && mask[m] != u'*') {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == u'*') {
      // The star first stands for an empty run. For name "aab" and mask "*ab", "a" matches, then
      // "b" fails against the second "a"; the star takes one character, matching resumes at n = 1
      // and succeeds.
      star = m++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  // Mask characters left over mean the name was too short: "ab" does not match "ab?".
  return m == mask.size();
}

// Leaves entry.name and the hidden bit unset, as only describe fills these; is_link is false
// because the link is followed.
bool stat_entry(const std::string& os_path, FileSearchEntry& entry) {
  if (!fill_from_statx(AT_FDCWD, os_path.c_str(), 0, entry)) return false;
  return true;
}

std::vector<FileSearchEntry> find_files(const std::u16string& pattern, uint32_t attribute_mask, bool first_only) {
  std::vector<FileSearchEntry> result;
  const std::u16string folder = extract_file_path(pattern);
  const std::u16string mask = extract_file_name(pattern);
  if (mask.empty()) return result;
  const std::string os_folder = folder.empty() ? std::string(".") : utf16_to_utf8(folder);

  if (!has_wildcards(mask)) {
    if (mask == u"." || mask == u"..") return result;
    // One name: looked up by its path, without opening the folder.
    const std::string name = utf16_to_utf8(mask);
    // The folder part keeps its "/", so only the "." used for a bare name gets one: "a.pdf"
    // becomes "./a.pdf".
    const std::string path = os_folder + (os_folder.back() == '/' ? "" : "/") + name;
    FileSearchEntry entry;
    if (describe(AT_FDCWD, path, name, entry) && passes(entry.attributes, attribute_mask))
      result.push_back(std::move(entry));
    return result;
  }

  std::unique_ptr<DIR, DirCloser> dir(opendir(os_folder.c_str()));
  if (!dir) return result;
  // Owned by dir and closed with it, so it must not be closed separately.
  const int dir_fd = dirfd(dir.get());
  while (const dirent* d = readdir(dir.get())) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    std::u16string wide = utf8_to_utf16(name);
    // Matching comes before describe, so names that do not match cost no statx call.
    if (!wildcard_match(wide, mask)) continue;
    FileSearchEntry entry;
    // The lookup uses the name's original bytes, not the converted text, so it does not depend on
    // the conversion being reversible.
    if (!describe(dir_fd, name, name, entry)) continue;  // vanished meanwhile
    if (passes(entry.attributes, attribute_mask)) result.push_back(std::move(entry));
  }
  // Names that differ only in case, such as "A.txt" and "a.txt", fall back to the exact
  // comparison, so the result does not depend on the order of readdir.
  auto key_less = [](const FileSearchEntry& a, const FileSearchEntry& b) {
    std::u16string ua = upper_copy(a.name), ub = upper_copy(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  };
  // readdir promises no order, so the whole folder has been read even here; only the sort is
  // saved.
  if (first_only && !result.empty()) {
    auto first = std::min_element(result.begin(), result.end(), key_less);
    // Moved out before clear destroys the element that first points to.
    FileSearchEntry keep = std::move(*first);
    result.clear();
    result.push_back(std::move(keep));
  } else {
    std::sort(result.begin(), result.end(), key_less);
  }
  return result;
}

}  // namespace vx
