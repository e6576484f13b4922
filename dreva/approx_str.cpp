// TvxApproxStr: edit-distance columns over the sub text, with Ukkonen's
// cut-off (only the rows that can still stay within the tolerance are
// computed) and a character-count filter in front of ContainsStr.
#include "dreva/vx_approx_str.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/case_copy.h"

namespace {

// One column d[0..m] of the edit-distance table; on the stack for short sub
// texts.
class Column {
 public:
  explicit Column(size_t m) : rows_(m + 1) {
    if (rows_ > kInline) heap_.resize(rows_);
    d_ = rows_ > kInline ? heap_.data() : inline_.data();
    reset();
  }
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  // 0, 1, ..., m.
  void reset() {
    for (size_t i = 0; i < rows_; ++i) d_[i] = static_cast<int32_t>(i);
  }
  int32_t& operator[](size_t i) { return d_[i]; }

  // The next column for text character t over rows 1..r, row 0 being
  // `row0`; `sub` is read from its first or (backward) its last character.
  void update(std::u16string_view sub, char16_t t, size_t r, int32_t row0, bool backward) {
    const size_t m = sub.size();
    int32_t diag = d_[0];
    d_[0] = row0;
    for (size_t i = 1; i <= r; ++i) {
      const int32_t old = d_[i];
      const char16_t s = backward ? sub[m - i] : sub[i - 1];
      d_[i] = s == t ? diag : 1 + std::min({d_[i - 1], diag, old});
      diag = old;
    }
  }

 private:
  static constexpr size_t kInline = 64;
  size_t rows_;
  int32_t* d_;
  std::array<int32_t, kInline> inline_;
  std::vector<int32_t> heap_;
};

// The length of the occurrence that ends at `end` with `errors` edits: the
// sub text read backwards from `end`; -1 when no start gives that number.
int32_t backward_length(std::u16string_view text, std::u16string_view sub, int32_t end, int32_t errors) {
  const size_t m = sub.size();
  Column d(m);
  const int32_t last = std::max(1, end - static_cast<int32_t>(m) - errors);
  for (int32_t j = end; j >= last; --j) {
    d.update(sub, text[static_cast<size_t>(j - 1)], m, 0, true);
    if (d[m] == errors) return end - j + 1;
  }
  return -1;
}

// The bounded search of ContainsStr: one column that continues across
// overlapping windows.
class BoundedSearch {
 public:
  BoundedSearch(std::u16string_view text, std::u16string_view sub, int32_t k)
      : text_(text), sub_(sub), k_(k), d_(sub.size()) {}

  // Searches the 1-based positions a..e; true when an occurrence with at
  // most k edits ends in them.
  bool run(int32_t a, int32_t e) {
    const size_t m = sub_.size();
    if (last_ < a) {
      d_.reset();
      r_ = start_rows();
    } else {
      a = last_ + 1;
    }
    for (int32_t p = a; p <= e; ++p) {
      d_.update(sub_, text_[static_cast<size_t>(p - 1)], r_, 0, false);
      while (r_ > 0 && d_[r_] > k_) --r_;
      if (r_ == m) return true;
      ++r_;
    }
    last_ = e;
    return false;
  }

 private:
  size_t start_rows() const { return std::min(sub_.size(), static_cast<size_t>(std::max(k_ + 1, 0))); }

  std::u16string_view text_;
  std::u16string_view sub_;
  int32_t k_;
  Column d_;
  size_t r_ = 0;
  int32_t last_ = -2;
};

// Per code unit: the sub text's count minus the window's count. All zero
// between calls; a call puts back only the entries it touched. On the heap,
// made on a thread's first call, so threads that never search do not carry
// 256 KiB of thread-local storage.
int32_t* thread_counters() {
  thread_local std::unique_ptr<int32_t[]> counters = std::make_unique<int32_t[]>(65536);
  return counters.get();
}

}  // namespace

int32_t TvxApproxStr::GetMaxError(const std::u16string& AText, double, int32_t MinError) {
  const size_t n = AText.size();
  if (n <= 4) return MinError;
  if (n <= 8) return 1;
  if (n <= 12) return 2;
  return 3;
}

int32_t TvxApproxStr::Distance(const std::u16string& AText, const std::u16string& AOther) {
  const size_t m = AOther.size();
  if (m == 0) return static_cast<int32_t>(AText.size());
  Column d(m);
  int32_t read = 0;
  for (char16_t t : AText) d.update(AOther, t, m, ++read, false);
  return d[m];
}

bool TvxApproxStr::ResemblesText(const std::u16string& AText, const std::u16string& AOther, int32_t MaxError) {
  return Distance(AText, AOther) <= MaxError;
}

bool TvxApproxStr::ContainsStr(const std::u16string& AText, const std::u16string& ASubText, int32_t MaxError) {
  const size_t m = ASubText.size();
  const size_t n = AText.size();
  if (m == 0) return true;
  if (n < m) return ResemblesText(AText, ASubText, MaxError);

  int32_t* count = thread_counters();
  for (char16_t c : ASubText) ++count[c];
  const int64_t needed = static_cast<int64_t>(m) - MaxError;
  int64_t s = 0;
  for (size_t i = 0; i < m; ++i)
    if (count[AText[i]]-- > 0) ++s;

  BoundedSearch search(AText, ASubText, MaxError);
  bool found = s >= needed && search.run(1, static_cast<int32_t>(m));
  size_t end = m;  // the window is AText[end - m, end)
  while (!found && end < n) {
    if (count[AText[end - m]]++ >= 0) --s;
    if (count[AText[end]]-- > 0) ++s;
    ++end;
    if (s >= needed) found = search.run(static_cast<int32_t>(end - m + 1), static_cast<int32_t>(end));
  }

  for (size_t i = end - m; i < end; ++i) ++count[AText[i]];
  for (char16_t c : ASubText) --count[c];
  return found;
}

bool TvxApproxStr::ContainsText(const std::u16string& AText, const std::u16string& ASubText, int32_t MaxError) {
  return ContainsStr(UpperCaseCopy(AText), UpperCaseCopy(ASubText), MaxError);
}

int32_t TvxApproxStr::PosEx(const std::u16string& AText, const std::u16string& ASubText, int32_t Offset,
                            int32_t& Count, int32_t MaxError) {
  Count = 0;
  const size_t m = ASubText.size();
  const auto n = static_cast<int32_t>(AText.size());
  const int32_t k = MaxError;
  Column d(m);
  size_t r = std::min(m, static_cast<size_t>(std::max(k + 1, 0)));
  int32_t previous_error = k + 1;
  int32_t last_end = -1;

  auto report = [&](int32_t end, int32_t errors) {
    const int32_t length = backward_length(AText, ASubText, end, errors);
    Count = length;
    return end - length + 1;
  };

  for (int32_t p = std::max(Offset, 1); p <= n; ++p) {
    d.update(ASubText, AText[static_cast<size_t>(p - 1)], r, 0, false);
    while (r > 0 && d[r] > k) --r;
    if (r == m) {
      const int32_t e = d[m];
      if (p == last_end + 1 && previous_error < e) return report(last_end, previous_error);
      last_end = p;
      if (p == n) return report(p, e);
      previous_error = e;
    } else if (p == last_end + 1) {
      return report(last_end, previous_error);
    } else {
      ++r;
    }
  }
  return 0;
}

int32_t TvxApproxStr::Pos(const std::u16string& AText, const std::u16string& ASubText, int32_t& Count,
                          int32_t MaxError) {
  return PosEx(AText, ASubText, 1, Count, MaxError);
}

int32_t TvxApproxStr::BestAppearance(const std::u16string& AText, const std::u16string& ASubText, int32_t& Count,
                                     int32_t& BestError) {
  const size_t m = ASubText.size();
  const size_t n = AText.size();
  if (m == 0) {
    const int32_t found = n > 0 ? 1 : 0;
    Count = found;
    BestError = found;
    return found;
  }
  if (n < m) {
    Count = static_cast<int32_t>(n);
    BestError = Distance(AText, ASubText);
    return n > 0 ? 1 : 0;
  }
  Column d(m);
  BestError = static_cast<int32_t>(m) + 1;
  int32_t best_end = 0;
  for (size_t i = 0; i < n; ++i) {
    d.update(ASubText, AText[i], m, 0, false);
    if (d[m] < BestError) {
      BestError = d[m];
      best_end = static_cast<int32_t>(i + 1);
    }
  }
  Count = backward_length(AText, ASubText, best_end, BestError);
  return best_end - Count + 1;
}
