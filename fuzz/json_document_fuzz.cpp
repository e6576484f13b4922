// Fuzz target: the path-addressed JSON document (TvxJSON) that scripts use:
// the input loaded as UTF-8 and as text of one character per byte; on a
// document that loads, the reads by path of every member, the start node,
// edits, and the reload of what it writes, which must give the same text.
#include <string>
#include <string_view>

#include "data/vx_json.h"
#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/variant/variant.h"

namespace {

// Loads with one of the loaders; false for a text that is no JSON object.
template <class Load>
bool load_json(Load load) {
  try {
    return load();
  } catch (const Exception&) {  // no object, invalid UTF-8
    return false;
  }
}

void check_reload(TvxJSON& document) {
  const std::string written = document.GetSourceAsUTF8();
  TvxJSON again;
  fuzz_check(again.LoadFromUTF8String(written), "a written document loads again");
  fuzz_check(again.GetSourceAsUTF8() == written, "a written document reloads to the same text");
}

// A read that may meet a number whose text does not read as a number (the
// model keeps "-" and "-.5" as they came): EConvertError, as documented.
template <class Read>
void read_value(Read read) {
  try {
    (void)read();
  } catch (const EConvertError&) {
  }
}

void read_members(TvxJSON& document) {
  const int32_t count = document.GetNodeCount();
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const std::u16string name = document.GetNodeNameByIndex(i);
    (void)document.GetNodeTypeOfChild(i);
    read_value([&] { return document.GetNodeValueByIndex(i); });
    read_value([&] { return document.GetValue(name, Variant()); });
    read_value([&] { return document.GetValueAsString(name, u""); });
    (void)document.GetValueAsNumber(name, 0);
    (void)document.GetValueAsBoolean(name, false, false);
    (void)document.IsValueNull(name);
    fuzz_check(name.empty() || name.find(u'/') != std::u16string::npos || document.HasValueWithName(name),
               "a member is found by its name");
    (void)document.GetValueCount(name);
    (void)document.GetObjectCount(name);
    read_value([&] { return document.GetValueFromArrayAsString(name, 0, u"", u""); });
    (void)document.GetValueFromArrayAsFloat(name, 1, u"a", 0);
    (void)document.GetSource(name);
    if (document.OpenNode(name)) {
      (void)document.GetNodeCount();
      (void)document.GetSource();
      document.ClearStartElement();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TvxJSON as_bytes;
  if (load_json([&] { return as_bytes.LoadFromString(std::u16string(bytes.begin(), bytes.end())); }))
    check_reload(as_bytes);

  TvxJSON document;
  if (!load_json([&] { return document.LoadFromUTF8String(bytes); })) return 0;
  check_reload(document);
  read_members(document);

  const std::u16string first = document.GetNodeCount() > 0 ? document.GetNodeNameByIndex(0) : u"";
  document.AddValueAsString(u"fuzz", u"text \u00e4", u"");
  document.AddValueAsNumber(u"fuzz number", 0.1, u"");
  document.AddEmptyJsonObj(u"", u"fuzz object", u"");
  document.AddValueAsBool(u"inner", true, u"fuzz object");
  if (!first.empty()) {
    document.ChangeValue(first, u"changed", u"");
    document.AddValueAsNull(u"fuzz null", first);
  }
  check_reload(document);
  if (!first.empty()) document.RemoveValue(first, u"");
  check_reload(document);
  return 0;
}
