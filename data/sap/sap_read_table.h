// TvxSapReadTable: reads rows of a SAP database table through a
// table-reading function module and turns its fixed-position lines into
// typed cells. Reached by scripts only through TvxSAP.ReadTables. One thread
// at a time; Trackable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/sap/sap_connection.h"
#include "data/sap/sap_table.h"

class TvxNWSapClient;

class TvxSapReadTable : public TObject, public vx::script::Trackable {
 public:
  // Keeps the connection object (not owned); raises "netweaver api init
  // failed" when the library cannot be loaded.
  explicit TvxSapReadTable(TvxSapConnection* AConnection);
  // Closes its own connection when one is open.
  ~TvxSapReadTable();

  // Clears AResultTable and fills it with the rows of ATableName that the
  // module AReadTableModule reads: one query line per string (at most 72
  // characters each), the fields named (all the module reports when none),
  // at most AMaxResults rows (0: no limit). Returns true; failures raise,
  // "no result table" without a table.
  bool Query(const std::u16string& ATableName, const std::u16string& AQueryString,
             const std::vector<std::u16string>& AFields, TvxSapTable*& AResultTable,
             int32_t AMaxResults, const std::u16string& AReadTableModule);
  bool Query(const std::u16string& ATableName, const std::vector<std::u16string>& AQueryStrings,
             const std::vector<std::u16string>& AFields, TvxSapTable*& AResultTable,
             int32_t AMaxResults, const std::u16string& AReadTableModule);

 private:
  TvxSapConnection* FSapConnection;
  std::unique_ptr<TvxNWSapClient> FSapClient;
};

namespace vx::sap {

// Cuts the DATA lines ("WA") of a table-reading module's response into
// typed cells of `result`, one column per FIELDS line (FIELDNAME, OFFSET,
// LENGTH, TYPE) at its position. Used by Query; public for the benchmark.
void cut_read_table_lines(TvxSapTable& fields, TvxSapTable& data, TvxSapTable& result);

}  // namespace vx::sap
