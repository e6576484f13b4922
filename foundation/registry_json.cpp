// TvxRegistry: registry trees as JSON documents and back, built only on the
// typed access methods (GetValue, SetValue, GetAttributes, GetSubKeys).
#include <string>

#include "foundation/case_copy.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_types.h"
#include "platform/files/path_parts.h"

namespace {

// The members of one key, gathered in enumeration order. A run of
// consecutive names "B[...]" with one B collects into `pending`, which is
// added as member B when the run ends: at a name with another B, at a name
// without brackets, between values and sub-keys, and at the end.
class JsonKeyBuilder {
 public:
  // Only the text before the first bracket is read, so array items stand in order of arrival
  // whatever their index says. List[0] and then List[1] leave one array pending under List, while
  // Plain ends that run and is added directly.
  void add(const std::u16string& name, const TgoBsonValue& value) {
    size_t bracket = name.find(u'[');
    if (bracket == std::u16string::npos) {
      flush();
      document_.Add(name, value);
      return;
    }
    std::u16string_view base(name.data(), bracket);
    if (base != pending_name_) flush();
    if (pending_.Count() == 0) pending_name_.assign(base);
    pending_.Add(value);
  }

  // Adds no member when no array is pending, so it may be called wherever a run could end.
  void flush() {
    if (pending_.Count() > 0) {
      document_.Add(pending_name_, pending_);
      pending_ = TgoBsonArray();
    }
    pending_name_.clear();
  }

  TgoBsonDocument take() {
    flush();
    return std::move(document_);
  }

 private:
  TgoBsonDocument document_;
  TgoBsonArray pending_;
  std::u16string pending_name_;
};

std::u16string decimal_text(int32_t number) {
  std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// Recurses once per sub-key, each level with its own builder and name list. A key with neither
// values nor sub-keys gives an empty document.
TgoBsonDocument TvxRegistry::GetJsonValue(HKEY ARootKey, const std::u16string& AKey) {
  JsonKeyBuilder builder;
  TStringList names;
  GetAttributes(ARootKey, AKey, names, false);
  for (int32_t i = 0; i < names.Count(); ++i) {
    Variant empty_text{std::u16string()};
    const std::u16string& name = names.Strings(i);
    builder.add(name, TvxTypes::VarToBsonValue(GetValue(ARootKey, AKey, name, empty_text, false), false));
  }
  // Without this flush a value A[1] at the end and a sub-key A[0] at the start would share one
  // array.
  builder.flush();
  names.Clear();
  GetSubKeys(ARootKey, AKey, names, false);
  for (int32_t i = 0; i < names.Count(); ++i) {
    const std::u16string& name = names.Strings(i);
    builder.add(name, GetJsonValue(ARootKey, AKey + u"\\" + name));
  }
  return builder.take();
}

// Returns whether the kind of AValue can be written. Results for nested members are not looked at,
// so a null inside a document is skipped and the call still returns true.
bool TvxRegistry::SetJsonValue(HKEY ARootKey, const std::u16string& AKey, const std::u16string& AAttribute,
                               TgoBsonValue& AValue) {
  Variant value;
  switch (AValue.BsonType()) {
    case TgoBsonType::Double:
      value = Variant(AValue.AsDouble());
      break;
    case TgoBsonType::String:
      value = Variant(AValue.AsString());
      break;
    case TgoBsonType::Boolean:
      value = Variant(AValue.AsBoolean());
      break;
    case TgoBsonType::Int32:
      value = Variant(AValue.AsInteger());
      break;
    case TgoBsonType::Int64:
      value = Variant(AValue.AsInt64());
      break;
    case TgoBsonType::Document: {
      // A document turns AAttribute into a sub-key. With no members the loop writes nothing, so no
      // key appears.
      const std::u16string key = AKey + u"\\" + AAttribute;
      const TgoBsonDocument document = AValue.AsBsonDocument();
      for (const TgoBsonElement& element : document) {
        TgoBsonValue item = element.Value;
        SetJsonValue(ARootKey, key, element.Name, item);
      }
      return true;
    }
    case TgoBsonType::Array: {
      const TgoBsonArray array = AValue.AsBsonArray();
      int32_t index = 0;
      for (const TgoBsonValue& element : array) {
        TgoBsonValue item = element;
        // The item at index 1 of L goes to the name L[1]. An inner array repeats the step and
        // gives Grid[0][1], and a document gives a sub-key such as O[0].
        SetJsonValue(ARootKey, AKey, AAttribute + u"[" + decimal_text(index) + u"]", item);
        ++index;
      }
      return true;
    }
    default:
      return false;
  }
  SetValue(ARootKey, AKey, AAttribute, value, false);
  return true;
}

bool TvxRegistry::ImportFromFile(HKEY ARootKey, const std::u16string& AKey, const std::u16string& AAttribute,
                                 const std::u16string& AFile) {
  // The extension is checked before the file is opened, and lower-casing lets settings.JSON
  // through.
  if (LowerCaseCopy(vx::extract_file_ext(AFile)) != u".json") throw Exception("unsupprted file type");
  // A parse error leaves here as an exception, before the first write to the registry.
  TgoBsonValue document(TgoBsonDocument::LoadFromJsonFile(AFile));
  return SetJsonValue(ARootKey, AKey, AAttribute, document);
}
