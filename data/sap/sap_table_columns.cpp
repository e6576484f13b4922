/*
 * Keeps a table's columns in order and turns each lookup into a position. Names are compared
 * exactly in a linear scan, and both Add overloads use it to update an existing column in place
 * rather than append a second one of that name. Delete, Items and SetItems share position_of,
 * which checks a number or a name and raises before the list is touched.
 */
#include "data/sap/sap_table_columns.h"

#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"

namespace {

[[noreturn]] void not_found(const std::u16string& name) {
  throw Exception(u"column " + name + u" not found");
}

}  // namespace

TvxSapTableColumns::~TvxSapTableColumns() = default;

void TvxSapTableColumns::Clear() { FColumns.clear(); }

int32_t TvxSapTableColumns::IndexOf(const std::u16string& AName) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (FColumns[i]->Name() == AName) return static_cast<int32_t>(i);
  return -1;
}

bool TvxSapTableColumns::ContainsColumn(const std::u16string& AColumn) const {
  return IndexOf(AColumn) >= 0;
}

TvxSapTableColumn* TvxSapTableColumns::Add(const std::u16string& AName,
                                           const RFC_FIELD_DESC& AFieldDesc) {
  int32_t index = IndexOf(AName);
  if (index >= 0) {
    At(index)->SetFieldDesc(AFieldDesc);
    return At(index);
  }
  // Columns are held by pointer, so the address returned here stays valid when the vector grows.
  FColumns.push_back(std::make_unique<TvxSapTableColumn>(AName, AFieldDesc));
  return FColumns.back().get();
}

TvxSapTableColumn* TvxSapTableColumns::Add(const std::u16string& AName, uint16_t AVarType) {
  int32_t index = IndexOf(AName);
  if (index >= 0) {
    At(index)->SetVarType(AVarType);
    return At(index);
  }
  FColumns.push_back(std::make_unique<TvxSapTableColumn>(AName, AVarType));
  return FColumns.back().get();
}

size_t TvxSapTableColumns::position_of(const Variant& AItem) const {
  // A numeric value is taken as a position only: with three columns, 0 to 2 pass and 3 raises.
  if (TvxTypes::IsNumericVariant(AItem)) {
    int32_t index = TvxTypes::VarToInteger(AItem);
    if (index < 0 || index >= Count())
      throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<size_t>(index);
  }
  std::u16string name = AItem.to_string();
  int32_t index = IndexOf(name);
  if (index < 0) not_found(name);
  return static_cast<size_t>(index);
}

void TvxSapTableColumns::Delete(const Variant& AItem) {
  // Later columns move down by one, so positions kept from before no longer match.
  FColumns.erase(FColumns.begin() + static_cast<std::ptrdiff_t>(position_of(AItem)));
}

TvxSapTableColumn* TvxSapTableColumns::Items(const Variant& AItem) const {
  return FColumns[position_of(AItem)].get();
}

void TvxSapTableColumns::SetItems(const Variant& AItem, std::unique_ptr<TvxSapTableColumn> AValue) {
  std::unique_ptr<TvxSapTableColumn>& slot = FColumns[position_of(AItem)];
  // Moving a pointer to the same column into its slot would free it and leave the slot dangling.
  if (slot.get() == AValue.get()) {
    (void)AValue.release();  // already owned here
    return;
  }
  slot = std::move(AValue);
}
