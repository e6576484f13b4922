// TvxSapFunctionData: the request or the response of a SAP function call:
// scalar parameters, structures and tables by name (exact), each owned.
// Used by the client, the function runner, the table reader and scripts. One
// thread at a time.
#pragma once

#include <memory>
#include <string>

#include "data/sap/sap_parameters.h"
#include "data/sap/sap_table.h"
#include "runtime/dictionary.h"

class TvxSapFunctionData : public TObject {
 public:
  using TableMap = TvxDictionary<std::u16string, std::unique_ptr<TvxSapTable>>;

  TvxSapFunctionData();
  ~TvxSapFunctionData();

  // Frees the tables and the structures and empties the parameters.
  void Clear();

  TvxSapParameters* Parameters() const { return FParameters.get(); }
  // The table (structure) of that name, made empty and added when absent.
  TvxSapTable* Tables(const std::u16string& AItem);
  TvxSapTable* Structures(const std::u16string& AItem);
  // Stores the table under the name and owns it; a different table held
  // there before is freed, the one already held changes nothing.
  void SetTables(const std::u16string& AItem, std::unique_ptr<TvxSapTable> Value);
  void SetStructures(const std::u16string& AItem, std::unique_ptr<TvxSapTable> Value);
  // The table held under the name, or nullptr (nothing is created).
  TvxSapTable* FindTable(const std::u16string& AItem) const;
  TvxSapTable* FindStructure(const std::u16string& AItem) const;

  // The default property in its three forms: a parameter; a structure's
  // field (row 0; reading a missing structure gives empty and creates none,
  // a missing column raises "invalid column id"); a table's cell.
  Variant Parameter(const std::u16string& AParamName) const;
  void SetParameter(const std::u16string& AParamName, const Variant& Value);
  Variant Parameter(const std::u16string& AStructName, const std::u16string& AColumnName);
  void SetParameter(const std::u16string& AStructureName, const std::u16string& AColumnName,
                    const Variant& Value);
  Variant Parameter(const std::u16string& ATableName, const std::u16string& AColumnName,
                    int32_t ARow);
  // Gives the column type 13 (adding it when missing) and at least ARow + 1 rows.
  void SetParameter(const std::u16string& ATableName, const std::u16string& AColumnName,
                    int32_t ARow, const Variant& Value);

  const TableMap& TableEntries() const { return FTables; }
  const TableMap& StructureEntries() const { return FStructures; }

 private:
  TableMap FTables;
  TableMap FStructures;
  std::unique_ptr<TvxSapParameters> FParameters;
};
