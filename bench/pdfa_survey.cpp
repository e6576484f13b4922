// pdfa_survey: the PDF/A-2b conversion run over a list of PDF files, one
// line per file: pages, status, the pages that became image pages with
// their rules or reasons (the conversion's trace), the fonts it embedded,
// the words pdftotext reads from the source and how many of them the
// output keeps, the project's checker and PDFBox's preflight on the shared
// rules. The figures of the conversion's notes come from it; no test runs
// it.
//
//   pdfa_survey <output folder> <file.pdf>...
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/sdk_hooks.h"
#include "imaging/testing/pdf_fixtures_test_util.h"
#include "platform/image/image_limits.h"
#include "platform/image/library_messages.h"
#include "platform/imaging_sdk/gd_picture_pdf.h"
#include "platform/pdf/pdfa_check.h"
#include "platform/text/text_convert.h"
#include "testing/pdf_preflight_test_util.h"

namespace {

// Word tokens (runs of at least three letters or digits, lower-cased) with
// their counts.
std::map<std::string, int64_t> survey_words(const std::string& text) {
  // "PDF/A a 2b PDF" gives "pdf" with a count of 2; "a" and "2b" are too short.
  std::map<std::string, int64_t> words;
  std::string word;
  // The loop runs one step past the end and sees a space there, which closes a word that reaches
  // the end of the text.
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    // Bytes from 0x80 up belong to words, so the UTF-8 letters outside ASCII do not split them.
    // The length is therefore in bytes: a two-letter word with one accented letter can reach
    // three.
    if (std::isalnum(c) || c >= 0x80) {
      word += static_cast<char>(std::tolower(c));
      continue;
    }
    if (word.size() >= 3) ++words[word];
    word.clear();
  }
  return words;
}

// Sums the occurrences, not the distinct words: "pdf" twice and "page" once make 3.
int64_t survey_count(const std::map<std::string, int64_t>& words) {
  int64_t n = 0;
  for (const auto& [word, count] : words) n += count;
  return n;
}

// A failed or timed-out run gives an empty map, which the table shows like a file without words.
std::map<std::string, int64_t> survey_pdftotext(const std::string& path) {
  std::string text;
  if (vx::test::run_program({"timeout", "120", "pdftotext", "-q", path, "-"}, text) != 0) return {};
  return survey_words(text);
}

// Guards the two variables below: the message hook writes them, and main resets and copies them
// around each conversion.
std::mutex g_survey_mutex;
std::vector<std::string> g_survey_pages;  // "page N becomes an image page: reasons" of the current file
int64_t g_survey_fonts = 0;               // fonts the conversion embedded in the current file

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <output folder> <file.pdf>...\n", argv[0]);
    return 2;
  }
  vx::imaging::install_sdk_hooks();
  // The page and font figures are counted from messages, so the limit on messages per call is
  // raised far enough for long documents; the other limits keep their values.
  vx::image::ImageLimits limits = vx::image::image_limits();
  limits.max_messages_per_call = 100000;
  vx::image::image_limits_setting().set(limits);
  vx::image::library_message_hook_setting().set([](const std::string& library, const std::string& text) {
    const std::string marker = "conversion: page ";
    if (library != "pdfa") return;
    std::lock_guard<std::mutex> lock(g_survey_mutex);
    // rfind with position 0 matches only at the start of the text. What is stored begins after the
    // marker, with the page number, and the number of stored entries is later the count of image
    // pages.
    if (text.rfind("conversion: font ", 0) == 0) ++g_survey_fonts;
    if (text.rfind(marker, 0) == 0) g_survey_pages.push_back(text.substr(marker.size()));
  });
  const std::string folder = argv[1];
  std::filesystem::create_directories(folder);
  std::printf("file\tpages\tstatus\timage pages\tfonts embedded\twords\tkept\tchecker\treasons\n");
  std::vector<std::string> outputs;
  std::vector<std::string> names;
  int64_t all_words = 0, all_kept = 0, all_pages = 0, all_raster = 0, converted = 0, files = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string name = std::filesystem::path(path).filename().string();
    ++files;
    vx::imaging_sdk::GdPicturePDF pdf;
    if (pdf.LoadFromFile(vx::utf8_to_utf16(path), true) != 0) {
      // The empty columns keep the row at the nine fields of the header. The file is in the count
      // of files but in no other total.
      std::printf("%s\t-\tload %d\t\t\t\t\t\t\n", name.c_str(), static_cast<int>(pdf.GetStat()));
      std::fflush(stdout);
      continue;
    }
    const int32_t pages = pdf.GetPageCount();
    // The position in the argument list goes before the name, so files of the same name from
    // different folders do not overwrite each other: the first becomes "1-name.pdf".
    const std::string out = folder + "/" + std::to_string(i - 1) + "-" + name;
    {
      // Reset after the load and just before the conversion, so messages from loading or from the
      // previous file are not counted.
      std::lock_guard<std::mutex> lock(g_survey_mutex);
      g_survey_pages.clear();
      g_survey_fonts = 0;
    }
    const int32_t status = pdf.ConvertToPDFA(vx::utf8_to_utf16(out), 5, true, true);
    std::vector<std::string> raster;
    int64_t fonts = 0;
    {
      std::lock_guard<std::mutex> lock(g_survey_mutex);
      raster = g_survey_pages;
      fonts = g_survey_fonts;
    }
    // The source is read even when the conversion failed; the row then shows its words with 0
    // kept.
    const auto source_words = survey_pdftotext(path);
    const int64_t words = survey_count(source_words);
    int64_t kept = 0;
    std::string checker = "-";
    // The totals take in converted files only, so the words and the kept words in the summary
    // cover the same files.
    if (status == 0) {
      ++converted;
      all_pages += pages;
      all_raster += static_cast<int64_t>(raster.size());
      const auto out_words = survey_pdftotext(out);
      for (const auto& [word, count] : source_words) {
        const auto found = out_words.find(word);
        // A word is kept at most as often as the source has it: 5 in the source and 3 in the
        // output add 3, while 5 and 8 add 5. Words found only in the output add nothing.
        if (found != out_words.end()) kept += std::min(count, found->second);
      }
      all_words += words;
      all_kept += kept;
      const auto failures = vx::pdf::check_pdfa_file(out);
      checker = failures.empty() ? "pass" : "";
      // The first failure brings the prefix and later ones a comma, as in "rule 3,7".
      for (const auto& f : failures) checker += (checker.empty() ? "rule " : ",") + std::to_string(f.rule);
      // The two lists grow together, since the preflight results below are matched to the names by
      // index.
      outputs.push_back(out);
      names.push_back(name);
    }
    std::string reasons;
    for (const std::string& r : raster) reasons += (reasons.empty() ? "" : "; ") + r;
    std::printf("%s\t%d\t%d\t%zu\t%lld\t%lld\t%lld\t%s\t%s\n", name.c_str(), pages, status, raster.size(),
                static_cast<long long>(fonts), static_cast<long long>(words), static_cast<long long>(kept),
                checker.c_str(), reasons.c_str());
    // Flushed after each file, so finished rows can be seen during a long run and remain if a
    // later file ends the program.
    std::fflush(stdout);
  }
  std::printf("# %lld files, %lld converted, %lld pages of which %lld image pages, words %lld kept %lld\n",
              static_cast<long long>(files), static_cast<long long>(converted), static_cast<long long>(all_pages),
              static_cast<long long>(all_raster), static_cast<long long>(all_words), static_cast<long long>(all_kept));
  // Preflight is an extra: when something it needs is missing, or nothing was converted, the
  // survey ends normally with the table alone.
  if (!vx::test::preflight_missing().empty() || outputs.empty()) return 0;
  const auto results = vx::test::preflight_files(outputs);
  int64_t clean = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const auto shared = vx::test::preflight_findings_of(results[i]);
    const bool stopped = vx::test::preflight_stopped_at_opentype(results[i]);
    // An output where preflight stopped early is not counted, even without a finding, as the rest
    // of it was not examined.
    if (shared.empty() && !stopped) ++clean;
    std::string codes;
    // Each finding is its code, an "x" and its count, so a code found twice ends in "x2".
    for (const auto& f : shared) codes += (codes.empty() ? "" : ",") + f.code + "x" + std::to_string(f.count);
    std::printf("preflight\t%s\t%s%s\n", names[i].c_str(), shared.empty() ? "clean" : codes.c_str(),
                stopped ? " (stopped at /OpenType)" : "");
  }
  std::printf("# preflight: %lld of %zu outputs without a finding on the shared rules\n", static_cast<long long>(clean),
              results.size());
  // Failed loads, conversions and checks show in the printed rows and not in the exit code.
  return 0;
}
