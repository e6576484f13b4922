#include "platform/regex/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>
#include <sys/resource.h>

#include <time.h>

#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vx {

static_assert(sizeof(PCRE2_UCHAR) == sizeof(char16_t));

struct Regex::Impl {
  std::u16string pattern;
  RegexOptions options;
  std::u16string error;
  pcre2_code* code = nullptr;
  pcre2_match_context* match_context = nullptr;
  bool jit = false;
  // The walk may split its search into calls over a few start positions
  // each: false for patterns whose meaning depends on where a call starts
  // (\G, backtracking verbs such as (*COMMIT) or (*SKIP)).
  bool split_search = false;
  int32_t groups = 0;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_match_context_free(match_context);
    pcre2_code_free(code);
  }
};

namespace {

std::u16string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
  if (n < 0) return u"regular expression error";
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
}

// The compiled code's stack of the calling thread: address space for
// kRegexJitStackBytes reserved on first use, pages taken as the matches
// need them and kept for the thread's later matches.
class ThreadJitStack {
 public:
  ~ThreadJitStack() { pcre2_jit_stack_free(stack_); }
  pcre2_jit_stack* get() {
    if (stack_ == nullptr && !failed_) {
      stack_ = pcre2_jit_stack_create(32 * 1024, kRegexJitStackBytes, nullptr);
      failed_ = stack_ == nullptr;  // then PCRE2's small machine-stack block serves
    }
    return stack_;
  }

 private:
  pcre2_jit_stack* stack_ = nullptr;
  bool failed_ = false;
};

pcre2_jit_stack* thread_jit_stack(void*) {
  thread_local ThreadJitStack stack;
  return stack.get();
}

thread_local std::u16string t_limit_error;

bool is_limit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY;
}

int64_t steady_nanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The thread's processor time in user mode: the kernel's work for a walk
// (page faults of a growing compiled-code stack or a large subject) depends
// on the machine's memory pressure, not on the pattern, so it does not count.
int64_t thread_cpu_nanos() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return int64_t{usage.ru_utime.tv_sec} * 1'000'000'000 + int64_t{usage.ru_utime.tv_usec} * 1'000;
}

// Start positions one engine call tries at most while a walk splits its
// search: a call then costs at most this many times the match limit, so the
// walk's budget is checked often enough (about 3 ns a step compiled, 15 ns
// interpreted).
constexpr size_t kJitStartsPerCall = 16;
constexpr size_t kInterpreterStartsPerCall = 4;

const char16_t kWalkLimitText[] = u"match time limit exceeded";

// The monotonic clock at the resolution of the scheduler's tick (a few
// milliseconds), read without a system call and cheaper than the steady
// clock.
int64_t coarse_nanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The processor-time budget of a walk (RegexWalkBudget). Processor time
// is what it counts, so a busy machine does not cut a walk short; the
// steady clock (cheap to read) runs at least as fast, so the processor time
// is read only once the steady clock says the budget could be spent.
// A lazy budget is for many walks over short texts: the walk's first engine
// call (bounded by the match limit over a few start positions) runs before
// the budget starts, so a walk of one call reads no clock; the budget starts
// at the second call on the coarse monotonic clock, and at its first
// reading of the processor time, once that clock has moved on by
// kLazyBaseNanos, counts the whole time since its start as spent.
constexpr int64_t kBudgetNanos = kRegexWalkMillis * 1'000'000;
constexpr int64_t kLazyBaseNanos = 1'000'000;

void start_budget(RegexWalkBudget& budget, bool lazy) {
  budget.coarse = lazy;
  budget.started = lazy ? -1 : steady_nanos();
  budget.cpu_start = lazy ? -1 : thread_cpu_nanos();
  budget.next_check = lazy ? -1 : budget.started + kBudgetNanos;
}

bool budget_spent(RegexWalkBudget& budget) {
  if (budget.next_check < 0) {  // lazy: the first engine call
    budget.next_check = 0;
    return false;
  }
  const int64_t now = budget.coarse ? coarse_nanos() : steady_nanos();
  if (budget.started < 0) {
    budget.started = now;
    budget.next_check = now + kLazyBaseNanos;
    return false;
  }
  if (now < budget.next_check) return false;
  const int64_t cpu = thread_cpu_nanos();
  if (budget.cpu_start < 0) budget.cpu_start = cpu - (now - budget.started);
  const int64_t used = cpu - budget.cpu_start;
  if (used >= kBudgetNanos) return true;
  budget.next_check = now + (kBudgetNanos - used);
  return false;
}

std::u16string decimal(size_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// With PCRE2_UCP, \d would take every Unicode decimal digit; the system's
// patterns mean 0-9. Rewrites \d and \D (outside \Q..\E and (?#..)) to ASCII
// classes. With `extended`, "#" outside a class starts a comment that is
// left as it is. `origin` receives, for each unit of the result, the index of the
// pattern unit it came from, so that error offsets point into the pattern
// as written.
std::u16string ascii_digit_classes(std::u16string_view p, bool extended, std::vector<size_t>& origin) {
  std::u16string out;
  out.reserve(p.size() + 8);
  origin.clear();
  auto emit = [&](std::u16string_view text, size_t from) {
    out.append(text);
    origin.insert(origin.end(), text.size(), from);
  };
  // Copies p[from, stop) unchanged, each unit keeping its own position.
  auto copy = [&](size_t from, size_t stop) {
    out.append(p.substr(from, stop - from));
    for (size_t k = from; k < stop; ++k) origin.push_back(k);
  };
  bool in_class = false;
  size_t i = 0;
  while (i < p.size()) {
    char16_t c = p[i];
    if (c == u'\\' && i + 1 < p.size()) {
      char16_t e = p[i + 1];
      if (e == u'd') {
        emit(in_class ? u"0-9" : u"[0-9]", i);
      } else if (e == u'D') {
        // Inside a class: every code unit but 0-9 (the subject is 16-bit).
        emit(in_class ? u"\\x{0}-/:-\\x{ffff}" : u"[^0-9]", i);
      } else if (e == u'c' && i + 2 < p.size()) {  // \cX: a control character
        copy(i, i + 3);
        i += 3;
        continue;
      } else if (e == u'Q') {
        size_t end = p.find(u"\\E", i + 2);
        size_t stop = end == std::u16string_view::npos ? p.size() : end + 2;
        copy(i, stop);
        i = stop;
        continue;
      } else {
        emit(p.substr(i, 2), i);
        origin.back() = i + 1;
      }
      i += 2;
      continue;
    }
    if (!in_class && c == u'#' && extended) {  // comment to the end of the line
      size_t end = p.find_first_of(u"\r\n", i);
      size_t stop = end == std::u16string_view::npos ? p.size() : end;
      copy(i, stop);
      i = stop;
      continue;
    }
    if (!in_class && c == u'(' && p.substr(i, 3) == u"(?#") {
      size_t end = p.find(u')', i);
      size_t stop = end == std::u16string_view::npos ? p.size() : end + 1;
      copy(i, stop);
      i = stop;
      continue;
    }
    if (!in_class && c == u'[') {
      // A "]" right after "[" or "[^" is a literal member.
      size_t k = i + 1;
      if (k < p.size() && p[k] == u'^') ++k;
      if (k < p.size() && p[k] == u']') ++k;
      copy(i, k);
      in_class = true;
      i = k;
      continue;
    }
    if (in_class && c == u'[' && i + 1 < p.size() &&
        (p[i + 1] == u':' || p[i + 1] == u'.' || p[i + 1] == u'=')) {
      size_t end = p.find(std::u16string{p[i + 1], u']'}, i + 2);
      if (end != std::u16string_view::npos) {
        copy(i, end + 2);
        i = end + 2;
        continue;
      }
    }
    if (in_class && c == u']') in_class = false;
    copy(i, i + 1);
    ++i;
  }
  return out;
}

// True when the pattern holds an option setting such as (?x) or (?ix:...).
bool switches_extended(std::u16string_view p) {
  for (size_t i = p.find(u"(?"); i != std::u16string_view::npos; i = p.find(u"(?", i + 2)) {
    bool x = false;
    size_t k = i + 2;
    for (; k < p.size(); ++k) {
      char16_t c = p[k];
      if (c == u'x') x = true;
      else if (!((c >= u'a' && c <= u'z') || c == u'^' || c == u'-')) break;
    }
    if (x && k < p.size() && (p[k] == u')' || p[k] == u':')) return true;
  }
  return false;
}

uint32_t compile_flags(const RegexOptions& o) {
  uint32_t flags = PCRE2_UCP | PCRE2_NEVER_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_USE_OFFSET_LIMIT;
  if (o.ignore_case) flags |= PCRE2_CASELESS;
  if (o.multi_line) flags |= PCRE2_MULTILINE;
  if (o.dot_all) flags |= PCRE2_DOTALL;
  if (o.extended) flags |= PCRE2_EXTENDED;
  if (!o.greedy) flags |= PCRE2_UNGREEDY;
  return flags;
}

std::shared_ptr<const Regex::Impl> compile(std::u16string_view pattern, RegexOptions options) {
  auto impl = std::make_shared<Regex::Impl>();
  impl->pattern.assign(pattern);
  impl->options = options;
  if (pattern.empty()) {
    impl->error = u"empty expression";
    return impl;
  }
  std::vector<size_t> origin;
  // Blanks and comments may be switched on inside the pattern as well.
  bool extended = options.extended || switches_extended(pattern);
  std::u16string source = ascii_digit_classes(pattern, extended, origin);

  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (cc == nullptr) {
    impl->error = u"out of memory";
    return impl;
  }
  pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
  int code = 0;
  PCRE2_SIZE offset = 0;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                             compile_flags(options), &code, &offset, cc);
  pcre2_compile_context_free(cc);
  if (impl->code == nullptr) {
    size_t at = offset < origin.size() ? origin[offset] : pattern.size();
    impl->error = pcre2_message(code) + u" at offset " + decimal(at);
    return impl;
  }
  uint32_t captures = 0;
  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl->groups = static_cast<int32_t>(captures);
  // JIT is an optimisation only: when it is unavailable or fails, the
  // interpreter runs the same code.
  impl->jit = pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE) == 0;
  impl->split_search = source.find(u"\\G") == std::u16string::npos && source.find(u"(*") == std::u16string::npos;

  impl->match_context = pcre2_match_context_create(nullptr);
  if (impl->match_context == nullptr) {
    pcre2_code_free(impl->code);
    impl->code = nullptr;
    impl->error = u"out of memory";
    return impl;
  }
  pcre2_set_match_limit(impl->match_context, kRegexMatchLimit);
  pcre2_set_heap_limit(impl->match_context, kRegexHeapLimitKiB);
  pcre2_jit_stack_assign(impl->match_context, thread_jit_stack, nullptr);
  return impl;
}

// Bounded least-recently-used map of compiled patterns, one per process.
class RegexCache {
 public:
  std::shared_ptr<const Regex::Impl> get(std::u16string_view pattern, RegexOptions options) {
    Key key{std::u16string(pattern), option_bits(options)};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto found = lookup(key)) {
        ++stats_.hits;
        return found;
      }
      ++stats_.misses;
    }
    // Compile outside the lock; a concurrent compile of the same key keeps
    // the first entry stored.
    auto impl = compile(pattern, options);
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto found = lookup(key)) return found;
    lru_.emplace_front(key, impl);
    index_.emplace(std::move(key), lru_.begin());
    if (lru_.size() > kRegexCacheCapacity) {
      index_.erase(lru_.back().first);
      lru_.pop_back();
    }
    return impl;
  }

  RegexCacheStats stats() {
    std::lock_guard<std::mutex> lock(mutex_);
    RegexCacheStats s = stats_;
    s.entries = lru_.size();
    return s;
  }

 private:
  struct Key {
    std::u16string pattern;
    uint32_t options;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::u16string>()(k.pattern) * 31u + k.options;
    }
  };
  using Entry = std::pair<Key, std::shared_ptr<const Regex::Impl>>;

  static uint32_t option_bits(const RegexOptions& o) {
    return (o.ignore_case ? 1u : 0u) | (o.multi_line ? 2u : 0u) | (o.dot_all ? 4u : 0u) |
           (o.extended ? 8u : 0u) | (o.greedy ? 16u : 0u);
  }

  std::shared_ptr<const Regex::Impl> lookup(const Key& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
  }

  std::mutex mutex_;
  std::list<Entry> lru_;
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
  RegexCacheStats stats_;
};

RegexCache& regex_cache() {
  static RegexCache cache;
  return cache;
}

// One piece of a replacement text: a literal, or a group to insert.
struct ReplacePiece {
  std::u16string literal;
  int32_t group = -1;
};

std::vector<ReplacePiece> parse_replacement(std::u16string_view text) {
  std::vector<ReplacePiece> pieces(1);
  auto add_group = [&](int32_t group) {
    pieces.push_back({{}, group});
    pieces.push_back({});
  };
  auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  size_t i = 0;
  while (i < text.size()) {
    char16_t c = text[i];
    if (c != u'$' || i + 1 >= text.size()) {
      pieces.back().literal.push_back(c);
      ++i;
      continue;
    }
    char16_t n = text[i + 1];
    if (n == u'$') {
      pieces.back().literal.push_back(u'$');
      i += 2;
    } else if (n == u'&') {
      add_group(0);
      i += 2;
    } else if (is_digit(n)) {
      int32_t group = n - u'0';
      i += 2;
      if (i < text.size() && is_digit(text[i])) group = group * 10 + (text[i++] - u'0');
      add_group(group);
    } else if (n == u'{') {
      size_t k = i + 2;
      int32_t group = 0;
      while (k < text.size() && is_digit(text[k]) && group < 100000) group = group * 10 + (text[k++] - u'0');
      if (k > i + 2 && k < text.size() && text[k] == u'}') {
        add_group(group);
        i = k + 1;
      } else {
        pieces.back().literal.push_back(c);
        ++i;
      }
    } else {
      pieces.back().literal.push_back(c);
      ++i;
    }
  }
  return pieces;
}

const char16_t kEmpty[1] = {0};

// One engine call from `offset` (a start-position limit in `context`); a
// match that needs more than the thread's stack for compiled code runs
// again on the interpreter, as does the rest of the walk (use_jit false).
int match_once(const Regex::Impl& impl, std::u16string_view subject, size_t offset, pcre2_match_data* md,
               pcre2_match_context* context, bool& use_jit) {
  PCRE2_SPTR text = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? kEmpty : subject.data());
  // The compiled code is entered directly: pcre2_match would only check
  // again what compile() has made sure of.
  int rc = use_jit ? pcre2_jit_match(impl.code, text, subject.size(), offset, 0, md, context)
                   : pcre2_match(impl.code, text, subject.size(), offset, PCRE2_NO_JIT, md, context);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    use_jit = false;
    rc = pcre2_match(impl.code, text, subject.size(), offset, PCRE2_NO_JIT, md, context);
  }
  return rc;
}

// The next match of a walk at or after `offset`: true with the match in
// `md`; false at the end of the subject, or with `error` set when the walk's
// budget or an engine limit ended it. The engine's match limit counts per
// start position, so one call over a long subject could take many times the
// limit: the search goes on in calls over a few start positions each, with
// the budget checked before every call.
bool search_from(const Regex::Impl& impl, std::u16string_view subject, size_t offset, pcre2_match_data* md,
                 pcre2_match_context* context, bool& use_jit, RegexWalkBudget& budget, std::u16string& error) {
  const size_t n = subject.size();
  if (offset > n) return false;
  for (size_t from = offset;;) {
    if (budget_spent(budget)) {
      error = kWalkLimitText;
      t_limit_error = error;
      return false;
    }
    const size_t starts = !impl.split_search ? n : use_jit ? kJitStartsPerCall : kInterpreterStartsPerCall;
    const bool last_call = n - from <= starts;
    pcre2_set_offset_limit(context, last_call ? PCRE2_UNSET : from + starts);
    const int rc = match_once(impl, subject, from, md, context, use_jit);
    if (rc >= 0) return true;
    if (rc != PCRE2_ERROR_NOMATCH) {
      error = pcre2_message(rc);
      if (is_limit(rc)) t_limit_error = error;
      return false;
    }
    if (last_call) return false;
    from += starts + 1;
  }
}

// Where the walk searches next after the match in `md`: its end, one code
// unit further after an empty match (or one that \K made end before its
// start), so that every walk ends.
size_t next_offset(pcre2_match_data* md) {
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  return ov[1] > ov[0] ? ov[1] : ov[0] + 1;
}

// The match data (group 0 only) and match context of Regex::find_first on
// one thread, made on its first walk (every pattern's context holds the
// same limits, so one copy serves them all); a nested walk (from inside
// `accept`) makes its own.
struct ThreadWalkData {
  pcre2_match_data* md = nullptr;
  pcre2_match_context* context = nullptr;
  bool busy = false;
  ~ThreadWalkData() {
    pcre2_match_context_free(context);
    pcre2_match_data_free(md);
  }
};

}  // namespace

Regex::Regex(std::u16string_view pattern, RegexOptions options) : impl_(compile(pattern, options)) {}

Regex Regex::cached(std::u16string_view pattern, RegexOptions options) {
  return Regex(regex_cache().get(pattern, options));
}

RegexCacheStats Regex::cache_stats() { return regex_cache().stats(); }

bool Regex::ok() const { return impl_->code != nullptr; }
const std::u16string& Regex::error() const { return impl_->error; }
const std::u16string& Regex::pattern() const { return impl_->pattern; }
RegexOptions Regex::options() const { return impl_->options; }
int32_t Regex::group_count() const { return impl_->groups; }
bool Regex::jit() const { return impl_->jit; }

std::u16string Regex::replace(std::u16string_view subject, std::u16string_view replacement, bool all,
                              std::u16string* error) const {
  if (error) error->clear();
  std::vector<ReplacePiece> pieces = parse_replacement(replacement);
  std::u16string out;
  RegexMatcher m(*this, subject);
  size_t copied = 0;  // subject up to here is in `out`
  bool found = m.exec();
  while (found) {
    size_t start = static_cast<size_t>(m.match_pos() - 1);
    if (start >= copied) {
      out.append(subject.substr(copied, start - copied));
      for (const ReplacePiece& p : pieces) {
        if (p.group < 0)
          out.append(p.literal);
        else
          out.append(m.match_view(p.group));
      }
      copied = start + static_cast<size_t>(m.match_len());
    }
    if (!all) break;
    found = m.exec_next();
  }
  if (!m.error().empty() && error) *error = m.error();
  out.append(subject.substr(std::min(copied, subject.size())));
  return out;
}

const std::u16string& regex_limit_error() { return t_limit_error; }
void clear_regex_limit_error() { t_limit_error.clear(); }

RegexMatcher::RegexMatcher(const Regex& regex, std::u16string_view subject)
    : regex_(regex), subject_(subject) {
  if (regex_.impl_->code != nullptr) {
    match_data_ = pcre2_match_data_create_from_pattern(regex_.impl_->code, nullptr);
    match_context_ = pcre2_match_context_copy(regex_.impl_->match_context);
  }
}

RegexMatcher::~RegexMatcher() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(match_context_));
  pcre2_match_data_free(static_cast<pcre2_match_data*>(match_data_));
}

bool RegexMatcher::exec(int32_t position) {
  start_budget(budget_, false);
  use_jit_ = regex_.impl_->jit;
  return run(position < 1 ? 0 : static_cast<size_t>(position) - 1);
}

bool RegexMatcher::exec_next() {
  if (!matched_) return false;
  return run(next_offset(static_cast<pcre2_match_data*>(match_data_)));
}

bool RegexMatcher::run(size_t offset) {
  matched_ = false;
  error_.clear();
  const Regex::Impl& impl = *regex_.impl_;
  if (impl.code == nullptr) {
    error_ = impl.error;
    return false;
  }
  auto* context = static_cast<pcre2_match_context*>(match_context_);
  if (match_data_ == nullptr || context == nullptr) {
    error_ = u"out of memory";
    return false;
  }
  matched_ = search_from(impl, subject_, offset, static_cast<pcre2_match_data*>(match_data_), context, use_jit_,
                         budget_, error_);
  return matched_;
}

bool Regex::find_first(std::u16string_view subject, bool (*accept)(std::u16string_view match),
                       std::u16string* error) const {
  std::u16string message;
  bool found = false;
  if (impl_->code == nullptr) {
    message = impl_->error;
  } else {
    thread_local ThreadWalkData shared;
    std::optional<ThreadWalkData> nested;
    ThreadWalkData& data = shared.busy ? nested.emplace() : shared;
    if (data.md == nullptr) data.md = pcre2_match_data_create(1, nullptr);
    if (data.context == nullptr) data.context = pcre2_match_context_copy(impl_->match_context);
    if (data.md == nullptr || data.context == nullptr) {
      message = u"out of memory";
    } else {
      struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
      } busy(data.busy);
      RegexWalkBudget budget;
      start_budget(budget, true);
      bool use_jit = impl_->jit;
      for (size_t offset = 0; search_from(*impl_, subject, offset, data.md, data.context, use_jit, budget, message);
           offset = next_offset(data.md)) {
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.md);
        const size_t end = ov[1] < ov[0] ? ov[0] : ov[1];  // \K inside a lookahead
        if (accept(subject.substr(ov[0], end - ov[0]))) {
          found = true;
          break;
        }
      }
    }
  }
  if (error) *error = found ? std::u16string() : message;
  return found;
}

bool RegexMatcher::group_span(int32_t group, size_t& start, size_t& end) const {
  if (!matched_ || group < 0 || group > regex_.impl_->groups) return false;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(match_data_));
  start = ov[2 * group];
  end = ov[2 * group + 1];
  if (start == PCRE2_UNSET || end == PCRE2_UNSET) return false;
  if (end < start) end = start;  // \K inside a lookahead
  return true;
}

int32_t RegexMatcher::match_pos(int32_t group) const {
  size_t start, end;
  return group_span(group, start, end) ? static_cast<int32_t>(start) + 1 : -1;
}

int32_t RegexMatcher::match_len(int32_t group) const {
  size_t start, end;
  return group_span(group, start, end) ? static_cast<int32_t>(end - start) : -1;
}

std::u16string_view RegexMatcher::match_view(int32_t group) const {
  size_t start, end;
  if (!group_span(group, start, end)) return {};
  return subject_.substr(start, end - start);
}

int32_t RegexMatcher::group_count() const { return regex_.impl_->groups; }

}  // namespace vx
