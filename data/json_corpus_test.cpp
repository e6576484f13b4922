// The JSONTestSuite parsing cases (testdata/json/JSONTestSuite, see its
// NOTICE): y_ files must parse, n_ files must be refused, i_ files are free.
// Where the parser's rules decide otherwise, the table below says which rule.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/json_containers.h"
#include "data/json_test_util.h"

namespace {

const char kFolder[] = "testdata/json/JSONTestSuite/test_parsing";

// n_ files that the parser accepts, each with the rule that accepts it.
const std::map<std::string, std::string> kAcceptedRefusals = {
    {"n_array_just_minus.json", "number step: a minus sign needs no digits"},
    {"n_number_neg_real_without_int_part.json", "number step: a minus sign needs no digits"},
    {"n_string_unescaped_ctrl_char.json", "string step: any other byte stands for itself"},
    {"n_string_unescaped_newline.json", "string step: any other byte stands for itself"},
    {"n_string_unescaped_tab.json", "string step: any other byte stands for itself"},
    {"n_string_invalid_unicode_escape.json", "HexToDecimal does not validate the digits"},
    {"n_string_escaped_emoji.json", "UTF-8 mode: the translated escape follows the backslash"},
};

struct Outcome {
  bool parsed = false;
  std::string text;  // our text form, when parsed
};

Outcome parse_file(const std::string& bytes) {
  Outcome outcome;
  try {
    auto value = parse_json(bytes, true);
    outcome.parsed = value != nullptr;
    if (value) outcome.text = json_text(value.get());
  } catch (const TJSONException&) {  // invalid UTF-8 counts as a refusal
  }
  return outcome;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(JsonTestSuite, EveryFileAsThePartsRulesSay) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(kFolder))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 293u);

  std::vector<std::string> wrong;
  size_t exceptions_seen = 0;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    const std::string bytes = read_file(path);
    const Outcome outcome = parse_file(bytes);
    const char kind = name[0];
    const bool exception = kAcceptedRefusals.count(name) > 0;
    exceptions_seen += exception;
    const bool expected = kind != 'n' || exception;
    if (outcome.parsed != expected) {
      wrong.push_back(name + (outcome.parsed ? " parsed" : " refused"));
      continue;
    }
    if (kind == 'y') {
      // The written text means the same as the file.
      const auto ours = nlohmann::json::parse(outcome.text, nullptr, false);
      const auto theirs = nlohmann::json::parse(bytes, nullptr, false);
      if (ours.is_discarded() || ours != theirs) wrong.push_back(name + " written as " + outcome.text);
    }
  }
  EXPECT_EQ(exceptions_seen, kAcceptedRefusals.size());
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}
