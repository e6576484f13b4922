// The parameters of a config string as the peers of the HTTP interface
// read them (tests only): name and text value of each parameter in
// document order, with the root's name, and the look-up of one value.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"

namespace vx::test {

using ConfigDocumentParams = std::vector<std::pair<std::string, std::string>>;

// Fails the test when the text does not parse.
inline ConfigDocumentParams read_config_document(std::string document, std::string& root) {
  TvxConfigTools tools;
  std::u16string root_name;
  EXPECT_TRUE(tools.ParseConfigString(tools.ConfigList, document, root_name, false)) << document;
  root = utf16_to_utf8(root_name);
  ConfigDocumentParams params;
  for (const TvxConfigPart& part : tools.ConfigList)
    if (part.Active) params.emplace_back(utf16_to_utf8(part.Param), utf16_to_utf8(part.Value.to_string()));
  return params;
}

// The first value of that name; "<absent>" when there is none.
inline std::string config_document_value(const ConfigDocumentParams& params, const std::string& name) {
  for (const auto& [key, value] : params)
    if (key == name) return value;
  return "<absent>";
}

}  // namespace vx::test
