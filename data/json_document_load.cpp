// TvxJSON: construction, loading, clearing and writing.
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "data/json_bytes.h"
#include "data/json_document_values.h"
#include "data/json_text_parser.h"
#include "data/vx_json.h"
#include "foundation/vx_files.h"
#include "platform/classes/classes_errors.h"
#include "platform/rtl/last_error.h"
#include "platform/text/text_convert.h"

namespace {

using vx::json::bytes_of;

// Raises instead of returning an empty text, so that callers can tell an unreadable file from one
// whose content does not parse.
std::string read_file(const std::u16string& path) {
  std::string data;
  if (!TvxFiles::LoadFileToString(path, data))
    throw EFOpenError("Cannot open file \"" + vx::utf16_to_utf8(path) + "\". " + std::strerror(errno));
  return data;
}

}  // namespace

// Starts with an empty object and not with nil, so members can be added and the document saved
// without a load.
TvxJSON::TvxJSON() : JsonObject(std::make_unique<TJSONObject>()) {}

TvxJSON::~TvxJSON() = default;

// An object becomes the document; nil leaves none; any other value is
// dropped and raises.
bool TvxJSON::take_parsed(std::unique_ptr<TJSONValue> parsed) {
  // Nil is the parser's answer to malformed text. It becomes a plain false, while a well-formed
  // root of another type raises below.
  if (!parsed) return false;
  auto* object = vx::json::object_of(parsed.get());
  if (!object) throw EInvalidCast("invalid class typecast");
  // Ownership moves after the type check. When the check throws, parsed still holds the value and
  // frees it.
  parsed.release();
  JsonObject.reset(object);
  return true;
}

// The old document goes before the file is read, so a missing file or a failed parse leaves none
// behind. StartNode points into the old tree and has to be reset along with it.
bool TvxJSON::LoadFromFile(const std::u16string& Path) {
  JsonObject.reset();
  StartNode = nullptr;
  const std::string data = read_file(Path);
  // With false each byte of the file becomes one character: the bytes C3 A4 arrive as two
  // characters, not as one ä.
  return take_parsed(TJSONObject::ParseJSONValue(bytes_of(data), 0, false));
}

bool TvxJSON::LoadFromUTF8File(const std::u16string& Path) {
  JsonObject.reset();
  StartNode = nullptr;
  const std::string data = read_file(Path);
  // With true the bytes are decoded as UTF-8; a byte order mark is accepted and an invalid
  // sequence raises.
  return take_parsed(TJSONObject::ParseJSONValue(bytes_of(data), 0, true));
}

bool TvxJSON::LoadFromString(const std::u16string& JsonString) {
  JsonObject.reset();
  StartNode = nullptr;
  // The text is already UTF-16 and goes to parse_text, so characters outside the ANSI range
  // survive.
  return take_parsed(vx::json::parse_text(JsonString));
}

bool TvxJSON::LoadFromUTF8String(const std::string& JsonUTF8String) {
  JsonObject.reset();
  StartNode = nullptr;
  return take_parsed(TJSONObject::ParseJSONValue(bytes_of(JsonUTF8String), 0, true));
}

// Also the way to get a usable empty document back after a failed load.
bool TvxJSON::Clear() {
  try {
    StartNode = nullptr;
    JsonObject.reset();
    JsonObject = std::make_unique<TJSONObject>();
    return true;
  } catch (...) {
    // Exceptions do not leave this method; the recorder's result is returned in their place.
    return vx::record_current_exception("TvxJSON.Clear");
  }
}

std::u16string TvxJSON::GetSource() {
  const TJSONObject* start = GetStartElement();
  return start ? start->ToString() : std::u16string();
}

// Gives text for objects and arrays; for a number, string or literal the result is empty, the same
// as for a path that is not found.
std::u16string TvxJSON::GetSource(const std::u16string& ObjectPath) {
  const TJSONValue* value = find(ObjectPath, GetStartElement());
  if (!vx::json::object_of(value) && !vx::json::array_of(value)) return {};
  return value->ToString();
}

std::string TvxJSON::GetSourceAsUTF8() { return vx::utf16_to_utf8(GetSource()); }

std::string TvxJSON::GetSourceAsUTF8(const std::u16string& ObjectPath) {
  return vx::utf16_to_utf8(GetSource(ObjectPath));
}

std::string TvxJSON::SourceToUTF8() { return GetSourceAsUTF8(); }

std::string TvxJSON::ObjectSourceToUTF8(const std::u16string& ObjectPath) { return GetSourceAsUTF8(ObjectPath); }

// Writes the start element, so with an open node just that part is saved. Without a document it
// returns false before touching the file.
bool TvxJSON::SaveToFile(const std::u16string& Path) {
  if (!GetStartElement()) return false;
  std::string data = vx::utf16_to_ansi(GetSource());
  return TvxFiles::SaveStringToFile(Path, data, false, false, std::string());
}
