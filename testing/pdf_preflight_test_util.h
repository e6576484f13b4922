// Apache PDFBox's preflight, the outside PDF/A validator of the tests: a
// list of PDF files validated as PDF/A-1b by one Java start, the findings
// of each file read from the validator's XML report. Needs a Java runtime
// and the jars of Debian's libpdfbox2-java, libactivation-java and
// libjaxb-api-java (scripts/install-packages.sh --test, which `make test`
// runs); tests skip where preflight_missing() names what is not there.
// Test-only; each call runs in its own temp folder, so calls from several
// threads do not meet.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vx::test {

struct PreflightFinding {
  std::string code;  // "1.2.2"
  std::string details;
  int32_t page = 0;  // from 1; 0 where the finding names no page
  int32_t count = 1;
};

struct PreflightResult {
  std::string path;
  bool valid = false;  // a valid PDF/A-1b file: no finding at all
  std::vector<PreflightFinding> findings;
};

// Empty when preflight can run here; else what is missing.
std::string preflight_missing();

// Validates the files (a few hundred per Java start at most; more are split
// over several starts); one result per path, in the order given. Throws
// std::runtime_error with the validator's output when a run gives no
// report for every file.
std::vector<PreflightResult> preflight_files(const std::vector<std::string>& paths);

// The codes of the rules PDF/A-2 and -3 share with PDF/A-1b that the tests
// hold every PDF/A output to: the stream keywords and /Length (1.2.2,
// 1.2.4, 1.2.5), the font widths (3.1.6) and missing glyphs (3.3.1).
const std::set<std::string>& preflight_shared_codes();

// The findings of `result` whose code is in `codes`.
std::vector<PreflightFinding> preflight_findings_of(const PreflightResult& result,
                                                    const std::set<std::string>& codes = preflight_shared_codes());

// True when preflight stopped at an /OpenType font program (PDF/A-1 has
// none): the fonts after it were not looked at, so the file is neither
// passed nor failed on the font rules.
bool preflight_stopped_at_opentype(const PreflightResult& result);

// The findings as "code page n: details (count)" lines, for failure messages.
std::string preflight_text(const std::vector<PreflightFinding>& findings);

}  // namespace vx::test
