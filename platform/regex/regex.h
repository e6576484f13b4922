// Regular expressions over UTF-16 text (PCRE2, 16-bit, one code unit per
// character): `vx::Regex` is a compiled pattern, `vx::RegexMatcher` walks its
// matches over one subject. Used by the text helpers, the extraction toolkit
// and the instance task filters. A Regex is immutable and may be shared by any
// number of threads; a RegexMatcher belongs to one thread. The compiled-pattern
// cache behind Regex::cached is internally locked; the stack for compiled
// code and the last limit text are kept per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

// Matching modes. The defaults are those of the system's regular expressions:
//  - case-sensitive;
//  - "." also matches line breaks;
//  - "^" and "$" match only at the start and end of the whole text ("$" not
//    before a final line break);
//  - repetition is greedy;
//  - blanks in the pattern are significant.
// A pattern may switch modes inside itself: (?i) (?m) (?s) (?x) (?U).
// In every mode:
//  - the subject is matched code unit by code unit (a surrogate pair is two
//    characters; unpaired surrogates are fine);
//  - case-insensitive matching folds with Unicode's simple case mappings
//    ("ä" matches "Ä"); \w, \b and \s know Unicode letters and blanks, while
//    \d and \D stay with the ASCII digits 0-9;
//  - CR, LF and CR LF are line breaks for multi-line "^"/"$" and for "."
//    when it does not match line breaks.
struct RegexOptions {
  bool ignore_case = false;  // (?i)
  bool multi_line = false;   // (?m): "^"/"$" also at every line break
  bool dot_all = true;       // (?s): "." matches line breaks as well
  bool extended = false;     // (?x): blanks and #-comments in the pattern are ignored
  bool greedy = true;        // false = (?U): repetition is lazy unless followed by "?"

  bool operator==(const RegexOptions&) const = default;
};

// Every match runs under these limits, so that a hostile pattern or document
// cannot hold a worker: a limit hit ends the walk as "no match" with a
// message (RegexMatcher::error, and regex_limit_error() of the thread), never
// a crash or a hang.
//  - backtracking steps from one start position ("match limit exceeded");
//  - the compiled code's stack: one per thread, reserved once and grown on
//    demand up to kRegexJitStackBytes; a match that needs more runs again on
//    the interpreter, whose backtracking memory is bounded by the heap limit;
//  - the user-mode processor time of one walk (exec() and the exec_next() calls after
//    it, or one replace): the walk ends with "match time limit exceeded"
//    once it has used kRegexWalkMillis; a walk tries a few start positions
//    per engine call, so it overshoots the budget by little.
inline constexpr uint32_t kRegexMatchLimit = 5'000'000;
inline constexpr size_t kRegexJitStackBytes = size_t{64} << 20;
inline constexpr uint32_t kRegexHeapLimitKiB = 256 * 1024;
inline constexpr int64_t kRegexWalkMillis = 500;

// The message of the last limit hit of any match on the calling thread
// ("match limit exceeded", "match time limit exceeded", ...), kept until the
// next hit or clear_regex_limit_error(); empty when there was none. For
// callers whose own result has no room for it (a Boolean, a list) and for
// the log.
const std::u16string& regex_limit_error();
void clear_regex_limit_error();

// The compiled-pattern cache of Regex::cached keeps this many patterns and
// drops the least recently used one beyond that.
inline constexpr size_t kRegexCacheCapacity = 512;

struct RegexCacheStats {
  uint64_t hits = 0;
  uint64_t misses = 0;
  size_t entries = 0;
};

class RegexMatcher;

// The time budget of one walk, kept by the walk (regex.cpp reads and
// writes it): the start on its clock (the coarse monotonic one for a lazy
// budget; -1 until it starts), processor time at the start (-1 until first
// read), the next instant on that clock to look at the processor time (-1
// before a lazy budget's first check).
struct RegexWalkBudget {
  bool coarse = false;
  int64_t started = 0;
  int64_t cpu_start = 0;
  int64_t next_check = 0;
};

// A compiled pattern; a cheap, copyable handle to immutable shared code.
// Compiling never throws: a pattern that does not compile (and the empty
// pattern, which is refused as "empty expression") gives a Regex whose ok()
// is false and whose error() holds the message; every match with it fails
// with that message. The code is JIT-compiled where the machine allows it,
// else the interpreter runs it.
class Regex {
 public:
  Regex(std::u16string_view pattern, RegexOptions options = {});

  // The same through the process-wide cache keyed by pattern and options;
  // failed compiles are cached as well.
  static Regex cached(std::u16string_view pattern, RegexOptions options = {});
  static RegexCacheStats cache_stats();

  bool ok() const;
  // The compile error, e.g. "missing closing parenthesis at offset 3"; empty when ok().
  const std::u16string& error() const;
  const std::u16string& pattern() const;
  RegexOptions options() const;
  // Number of capturing groups; 0 when the pattern did not compile.
  int32_t group_count() const;
  // True when the code runs JIT-compiled.
  bool jit() const;
  // True when both handles share one compiled code (as cached handles do).
  bool same_code(const Regex& other) const { return impl_ == other.impl_; }

  // Replaces every match (only the first one when `all` is false), walking as
  // RegexMatcher does. In `replacement`, "$0" or "$&" stands for the whole
  // match, "$1".."$99" and "${n}" for group n (empty when the group took no
  // part or does not exist) and "$$" for one "$"; everything else is copied.
  // A match error stops the replacing: what is done so far is returned and
  // `error` (when given) gets the message; else `error` is cleared.
  std::u16string replace(std::u16string_view subject, std::u16string_view replacement,
                         bool all = true, std::u16string* error = nullptr) const;

  // Walks the matches over `subject` as RegexMatcher does (exec, then
  // exec_next) until `accept` takes one: true then. Made for many walks
  // over short texts (the daemon's instance task filters): once the thread
  // has walked before it allocates nothing, a walk of one engine call reads
  // no clock, and the walk's time budget starts only at its second call
  // (so it may overshoot by one more call). False when no match is taken,
  // the pattern did not compile or a limit was hit; `error` (when given)
  // then gets the message, else it is cleared.
  bool find_first(std::u16string_view subject, bool (*accept)(std::u16string_view match),
                  std::u16string* error = nullptr) const;

  struct Impl;

 private:
  friend class RegexMatcher;
  explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// Walks the matches of one Regex over one subject, the way the system's
// engine does: exec() finds the first match, exec_next() searches again from
// the end of the last match, one code unit further after an empty match.
// The subject is not copied: it must outlive the matcher and stay unchanged.
class RegexMatcher {
 public:
  RegexMatcher(const Regex& regex, std::u16string_view subject);
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // First match at or after the 1-based `position` (1 = whole subject);
  // false when there is none, a limit was hit or the pattern did not compile
  // (then error() says why). A position below 1 counts as 1. Starts a new
  // walk with a fresh time budget.
  bool exec(int32_t position = 1);
  // Next match after the current one; false when there is no current match.
  bool exec_next();

  // True while a match is current (the last exec/exec_next found one).
  bool matched() const { return matched_; }
  // Why the last exec/exec_next failed other than by "no match"; else empty.
  const std::u16string& error() const { return error_; }

  // The current match (group 0) and its groups. Positions are 1-based code
  // unit positions. For a group that took no part, or without a current
  // match, match_pos and match_len give -1 and match() the empty text.
  int32_t match_pos(int32_t group = 0) const;
  int32_t match_len(int32_t group = 0) const;
  std::u16string_view match_view(int32_t group = 0) const;
  std::u16string match(int32_t group = 0) const { return std::u16string(match_view(group)); }
  int32_t group_count() const;

 private:
  bool run(size_t offset);
  bool group_span(int32_t group, size_t& start, size_t& end) const;

  Regex regex_;
  std::u16string_view subject_;
  void* match_data_ = nullptr;     // pcre2_match_data_16*
  void* match_context_ = nullptr;  // pcre2_match_context_16*, this matcher's copy
  RegexWalkBudget budget_;         // of the current walk
  bool use_jit_ = false;           // false once the walk needed the interpreter
  bool matched_ = false;
  std::u16string error_;
};

}  // namespace vx
