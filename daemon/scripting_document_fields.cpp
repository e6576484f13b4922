// TvxScriptingDocumentHandler: the field members of scripts (see
// scripting_document_handler.h).
#include <exception>

#include "daemon/scripting_document_handler.h"
#include "foundation/vx_types.h"
#include "platform/rtl/last_error.h"

// Reads and changes the entries of ProcIndexList for scripts. Members taking a raw key resolve it
// through field_index, whose result is either -1 or a position valid in the list at that moment,
// so they index without a second test. Positions shift when an entry is removed, so none may be
// kept across DeleteField2 or ClearFields.
int32_t TvxScriptingDocumentHandler::GetFieldId(const std::u16string& Name) const { return IndexOfField(Name); }

std::u16string TvxScriptingDocumentHandler::GetFieldName(int32_t Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= ProcIndexList.size()) return {};
  return ProcIndexList[static_cast<size_t>(Index)].Name;
}

Variant TvxScriptingDocumentHandler::GetFieldValue(const Variant& Key, const Variant& Default) const {
  const int32_t index = field_index(Key);
  return index < 0 ? Default.deref() : ProcIndexList[static_cast<size_t>(index)].Value;
}

bool TvxScriptingDocumentHandler::SetFieldValue(const Variant& Key, const Variant& Value) {
  try {
    const Variant& key = Key.deref();
    const Variant& value = Value.deref();
    // A numeric key never appends or renames: with 3 fields, key 3 gives false and the list stays
    // as it was.
    if (TvxTypes::IsNumericVariant(key)) {
      const int32_t index = field_index(key);
      if (index < 0) return false;
      TvxDocumentField& field = ProcIndexList[static_cast<size_t>(index)];
      field.Value = value;
      field.VarType = value.VarType();
      return true;
    }
    // The key is converted before the list grows, so a failed conversion adds no entry.
    const std::u16string name = TvxTypes::VarToStr(key);
    int32_t index = IndexOfField(name);
    if (index < 0) {
      ProcIndexList.emplace_back();
      index = static_cast<int32_t>(ProcIndexList.size() - 1);
    }
    // The letter case of the latest call wins.
    TvxDocumentField& field = ProcIndexList[static_cast<size_t>(index)];
    field.Name = name;
    field.Value = value;
    field.VarType = value.VarType();
    return true;
  } catch (...) {
    vx::record_current_exception("set field value");
    return false;
  }
}

double TvxScriptingDocumentHandler::GetFieldConfidence(const Variant& Key) const {
  const int32_t index = field_index(Key);
  return index < 0 ? 0.0 : ProcIndexList[static_cast<size_t>(index)].Confidence;
}

bool TvxScriptingDocumentHandler::SetFieldConfidence(const Variant& Key, const Variant& Confidence) {
  try {
    const int32_t index = field_index(Key);
    if (index < 0) return false;
    // The conversion runs before the assignment, so a value that raises leaves the old confidence
    // in place.
    ProcIndexList[static_cast<size_t>(index)].Confidence = Confidence.to_double();
    return true;
  } catch (...) {
    vx::record_current_exception("set field confidence");
    return false;
  }
}

bool TvxScriptingDocumentHandler::DeleteField(const Variant& Key) {
  const int32_t index = field_index(Key);
  if (index < 0) return false;
  // Page and zone stay; the entry keeps its place until a script removes it.
  TvxDocumentField& field = ProcIndexList[static_cast<size_t>(index)];
  // With its name empty, the entry is found by an empty text key, and SetFieldValue with such a
  // key refills the first one instead of appending.
  field.Name.clear();
  field.Value = Variant(std::u16string());
  field.VarType = 0;
  field.Confidence = 0;
  return true;
}

bool TvxScriptingDocumentHandler::DeleteField2(const Variant& Key) {
  const int32_t index = field_index(Key);
  if (index < 0) return false;
  // Later entries move down: after removing index 1 of 4, the former index 2 is 1. Scripts
  // deleting in a loop should go from the end.
  ProcIndexList.erase(ProcIndexList.begin() + index);
  return true;
}

bool TvxScriptingDocumentHandler::ClearFields() {
  ProcIndexList.clear();
  return true;
}
