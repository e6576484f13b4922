// The instance task filters of the job hand-out: MatchesTaskFilter on the
// six compiled filters of one task (three lines each) against a job's six
// values, beside the same matches on patterns compiled once with PCRE2
// directly (16-bit, JIT, one match data reused, the compile options the
// system's patterns need: "." matching line breaks, Unicode classes, "$"
// only at the end). Every field's value is
// accepted only by the pattern of its third line, so each match tries
// every line: two equality tests and up to three pattern searches.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "bench/peer_ratio.h"
#include "daemon/instance_cluster.h"
#include "daemon/task_filter.h"

namespace {

struct Field {
  std::array<const char16_t*, 3> lines;
  const char16_t* value;
};

// Application, Origin, User, Host, Subject, Project.
const std::array<Field, 6> kFields = {{
    {{u"CAPTURE", u"SCAN", u"^INV"}, u"INVOICE-IMPORT"},
    {{u"^mail$", u"fax$", u"scan(ner)?-\\d+"}, u"scanner-07"},
    {{u"admin", u"^svc_", u"(?i)^[a-z]+\\.[a-z]+$"}, u"Maria.Keller"},
    {{u"^10\\.", u"\\.local$", u"^host-[0-9]{2}"}, u"host-42.example"},
    {{u"Mahnung", u"^Angebot", u"Rechnung\\s+Nr\\."}, u"Ihre Rechnung Nr. 4711 vom 12.03."},
    {{u"ARCHIV", u"^HR-", u"^(FIBU|KORE)$"}, u"FIBU"},
}};

std::u16string filter_text(const Field& field) {
  return std::u16string(field.lines[0]) + u"\r\n" + field.lines[1] + u"\r\n" + field.lines[2];
}

void BM_MatchesTaskFilter(benchmark::State& state) {
  std::vector<TTaskFilter> filters;
  std::vector<std::u16string> values;
  for (const Field& field : kFields) {
    filters.emplace_back(filter_text(field));
    values.emplace_back(field.value);
  }
  int64_t accepted = 0;
  for (auto _ : state)
    for (size_t i = 0; i < filters.size(); ++i) accepted += MatchesTaskFilter(filters[i], values[i]) ? 1 : 0;
  if (accepted != static_cast<int64_t>(state.iterations() * kFields.size())) state.SkipWithError("a field was refused");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFields.size()));
}

// A line and its code, compiled once as the daemon compiles it ("." also
// matches line breaks).
struct Pcre2Line {
  std::u16string text;
  pcre2_code* code = nullptr;
};

bool holds_more_than_blanks(const char16_t* begin, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (begin[i] > u' ') return true;
  return false;
}

// The same rule on the PCRE2 interface: equality, else the first match
// that holds more than blanks, walking on after other matches.
bool pcre2_accepts(const std::vector<Pcre2Line>& lines, const std::u16string& value, pcre2_match_data* data) {
  for (const Pcre2Line& line : lines) {
    if (line.text == value) return true;
    PCRE2_SIZE offset = 0;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(value.data());
    while (offset <= value.size() && pcre2_match(line.code, subject, value.size(), offset,
                                                 offset == 0 ? 0 : PCRE2_NOTEMPTY_ATSTART, data, nullptr) >= 0) {
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
      if (holds_more_than_blanks(value.data() + ovector[0], ovector[1] - ovector[0])) return true;
      offset = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
  }
  return false;
}

void BM_Pcre2Direct(benchmark::State& state) {
  std::vector<std::vector<Pcre2Line>> fields;
  std::vector<std::u16string> values;
  size_t max_groups = 1;
  for (const Field& field : kFields) {
    std::vector<Pcre2Line> lines;
    for (const char16_t* text : field.lines) {
      int error = 0;
      PCRE2_SIZE error_offset = 0;
      pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), PCRE2_ZERO_TERMINATED,
                                       PCRE2_DOTALL | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF, &error,
                                       &error_offset, nullptr);
      pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
      uint32_t groups = 0;
      pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
      max_groups = std::max<size_t>(max_groups, groups + 1);
      lines.push_back({text, code});
    }
    fields.push_back(std::move(lines));
    values.emplace_back(field.value);
  }
  pcre2_match_data* data = pcre2_match_data_create(static_cast<uint32_t>(max_groups), nullptr);
  int64_t accepted = 0;
  for (auto _ : state)
    for (size_t i = 0; i < fields.size(); ++i) accepted += pcre2_accepts(fields[i], values[i], data) ? 1 : 0;
  if (accepted != static_cast<int64_t>(state.iterations() * kFields.size())) state.SkipWithError("a field was refused");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFields.size()));
  pcre2_match_data_free(data);
  for (auto& lines : fields)
    for (Pcre2Line& line : lines) pcre2_code_free(line.code);
}

BENCHMARK(BM_MatchesTaskFilter);
BENCHMARK(BM_Pcre2Direct);

}  // namespace

VX_BENCH_PEER(BM_MatchesTaskFilter, BM_Pcre2Direct);
VX_BENCH_MAIN_WITH_RATIOS()
