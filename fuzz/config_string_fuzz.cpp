// Fuzz target: config strings, the XML parameter lists of queue metadata,
// job answers and remote queries. The input is read in both modes (a
// failure is false with a message, or the raised Exception when asked);
// a list that was read is written plain and compressed, with and without
// the value types, and each written text must read again; where the names
// are plain, its second writing names the same parameters and gives the
// same text.
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "runtime/config_tools.h"

namespace {

std::vector<std::u16string> config_names(const TvxConfigList& list) {
  std::vector<std::u16string> names;
  for (const TvxConfigPart& part : list)
    if (part.Active) names.push_back(part.Param);
  return names;
}

// Names the writer takes as they are: every segment of a path without
// blanks at its ends and not empty. Others are trimmed (by design), and a
// name whose last segment is blank becomes its parent's name, so the list
// of such a text changes once more when it is written again.
bool plain_names(const TvxConfigList& list) {
  for (const TvxConfigPart& part : list) {
    if (!part.Active) continue;
    const std::vector<std::u16string> segments = TvxConfigTools::SplitParamPath(part.Param);
    std::u16string joined;
    for (const std::u16string& segment : segments) {
      if (TvxConfigTools::PrepareParamName(segment) != segment) return false;
      joined += (joined.empty() ? u"" : u"/") + segment;
    }
    if (joined != part.Param) return false;
  }
  return true;
}

// Reads text into tools; false when it does not read.
bool read_config(TvxConfigTools& tools, std::string text) {
  std::u16string root;
  return tools.ParseConfigString(text, root, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  TvxConfigTools quiet;
  const bool read = read_config(quiet, input);
  fuzz_check(read || !quiet.Message.empty(), "a refused text leaves its reason");

  TvxConfigTools raising;
  std::string text = input;
  std::u16string root;
  try {
    fuzz_check(raising.ParseConfigString(text, root, true) == read, "both modes read the same texts");
  } catch (const Exception&) {
    fuzz_check(!read, "only a refused text raises");
  }
  if (!read) return 0;
  // A blank text reads as an empty list without a root.
  if (quiet.RootNodeName.empty()) quiet.RootNodeName = u"Config";

  for (bool compress : {false, true}) {
    for (bool enhanced : {false, true}) {
      const std::string first = quiet.BuiltConfigString(quiet.RootNodeName, compress, enhanced, false);
      TvxConfigTools once;
      fuzz_check(read_config(once, first), "a written config string reads again");
      fuzz_check(once.RootNodeName == quiet.RootNodeName, "the root comes back");
      const std::string second = once.BuiltConfigString(once.RootNodeName, compress, enhanced, false);
      TvxConfigTools twice;
      fuzz_check(read_config(twice, second), "a config string written twice reads again");
      if (!plain_names(once.ConfigList)) continue;
      fuzz_check(config_names(twice.ConfigList) == config_names(once.ConfigList), "the names come back");
      fuzz_check(twice.BuiltConfigString(twice.RootNodeName, compress, enhanced, false) == second,
                 "a written config string is written the same again");
    }
  }
  return 0;
}
