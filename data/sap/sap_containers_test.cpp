/*
 * Pins down the containers that carry data into and out of a SAP function call: the table grid,
 * its column list, the request/response object and the scalar parameters. The tests work on these
 * objects directly and open no connection. Error cases compare the exact message text, so
 * rewording a message breaks them. Ownership is checked through liveness tokens, weak pointers
 * that expire once the object behind them is destroyed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/sap/fake_rfc_test_util.h"
#include "data/sap/sap_function_data.h"
#include "platform/text/text_convert.h"
#include "testing/basic_test_util.h"

namespace {

using vx::test::u8;

using vx::test::sap_error_of;

TEST(SapTable, CellsGrowTheGridAndAddColumnsOnWrite) {
  TvxSapTable table;
  table.Columns()->Add(u"A", varInteger);
  table.Columns()->Add(u"B", varInteger);
  table.SetRowCount(2);
  // Reading has a side effect: asking for row 5 of a two-row table grows it to 5 + 1 = 6 rows.
  EXPECT_TRUE(table.Cells(u"A", 5).is_empty());
  EXPECT_EQ(table.RowCount(), 6u);

  // Writing to an unknown name adds a column whose type comes from the value, here varDouble from
  // 2.5. It lands behind A and B, at position 2.
  table.SetCells(u"NEW", 0, Variant(2.5));
  ASSERT_EQ(table.ColCount(), 3u);
  EXPECT_EQ(table.Columns()->At(2)->Name(), u"NEW");
  EXPECT_EQ(table.Columns()->At(2)->VarType(), varDouble);
  EXPECT_EQ(table.Cells(Variant(int32_t(2)), 0).to_double(), 2.5);
  EXPECT_EQ(table.Cells(u"NEW", 0).to_double(), 2.5);
  // A position beyond the columns is a cell of its own.
  table.SetCells(Variant(int32_t(7)), 1, Variant(u"far"));
  EXPECT_EQ(table.Cells(Variant(int32_t(7)), 1), Variant(u"far"));
  EXPECT_EQ(table.ColCount(), 3u);

  // Only a write may add a column by name; a read of a missing name raises. A negative position is
  // refused both ways.
  EXPECT_EQ(sap_error_of([&] { table.Cells(u"MISSING", 0); }), "invalid column id");
  EXPECT_EQ(sap_error_of([&] { table.Cells(Variant(int32_t(-1)), 0); }), "invalid column id");
  EXPECT_EQ(sap_error_of([&] { table.SetCells(Variant(int32_t(-1)), 0, Variant(1)); }), "invalid column id");
}

TEST(SapTable, RowCountGivesEveryRowExactlyOneCellPerColumn) {
  TvxSapTable table;
  table.Columns()->Add(u"A", varInteger);
  table.Columns()->Add(u"B", varInteger);
  // Position 4 lies beyond the two columns, so each row gets extra cells, which the row count
  // calls below either leave alone or cut off.
  for (int row = 0; row < 3; ++row) table.SetCells(Variant(int32_t(4)), row, Variant(row));
  table.SetRowCount(3);  // the current count: nothing changes
  EXPECT_EQ(table.Cells(Variant(int32_t(4)), 2), Variant(2));
  // A changed count also trims the rows that stay: row 1 survives but loses the 1 stored at
  // position 4.
  table.SetRowCount(2);
  EXPECT_EQ(table.RowCount(), 2u);
  // Cut to two cells: reading position 4 finds it empty again.
  EXPECT_TRUE(table.Cells(Variant(int32_t(4)), 1).is_empty());
  table.Clear();
  EXPECT_EQ(table.RowCount(), 0u);
  EXPECT_EQ(table.ColCount(), 0u);
}

TEST(SapTable, LoadFromFileCutsTheBytesIntoRows) {
  vx::test::TempDir dir;
  // 1024 + 1024 + 1 = 2049 bytes, so the default cut gives two full rows and a one-byte rest. The
  // last byte is not valid UTF-8 on its own, which shows that the bytes are stored without being
  // decoded.
  const std::string data = std::string(1024, 'a') + std::string(1024, 'b') + "\xE9";
  const std::string path = dir.path() + "/in.bin";
  vx::test::write_file(path, data);
  const std::u16string file = vx::utf8_to_utf16(path);

  TvxSapTable table;
  table.LoadFromFile(file);
  ASSERT_EQ(table.RowCount(), 3u);
  ASSERT_EQ(table.Columns()->At(0)->Name(), u"LINE");
  EXPECT_EQ(table.Columns()->At(0)->VarType(), varString);
  EXPECT_EQ(table.Cells(u"LINE", 0), Variant(std::string(1024, 'a')));
  EXPECT_EQ(table.Cells(u"LINE", 1), Variant(std::string(1024, 'b')));
  EXPECT_EQ(table.Cells(u"LINE", 2), Variant(std::string("\xE9")));

  TvxSapTable other;
  // With pieces of 1000 bytes, 2049 splits into 1000, 1000 and 49.
  other.LoadFromFileExt(file, u"PIECE", 1000);
  EXPECT_EQ(other.RowCount(), 3u);
  EXPECT_EQ(other.Cells(u"PIECE", 2).ansi_text()->size(), 49u);
  // A piece size of zero or less raises the same message as a file that does not exist.
  for (int32_t size : {0, -5})
    EXPECT_EQ(sap_error_of([&] { other.LoadFromFileExt(file, u"PIECE", size); }), "loading file exception");
  EXPECT_EQ(sap_error_of([&] { other.LoadFromFile(file + u".missing"); }), "loading file exception");
}

TEST(SapTableColumns, FoundByPositionOrNameAndOwned) {
  TvxSapTableColumns columns;
  RFC_FIELD_DESC field{};
  field.type = RFCTYPE_DATE;
  // A column added from a field description starts as varUnknown; its variant type has to be set
  // separately.
  TvxSapTableColumn* a = columns.Add(u"A", field);
  EXPECT_EQ(a->VarType(), varUnknown);
  a->SetVarType(varDate);
  field.type = RFCTYPE_TIME;
  EXPECT_EQ(columns.Add(u"A", field), a);  // keeps its type, takes the description
  EXPECT_EQ(a->VarType(), varDate);
  EXPECT_EQ(a->FieldDesc().type, RFCTYPE_TIME);
  // The overload that takes a variant type also reuses the column of that name, but overwrites its
  // type.
  EXPECT_EQ(columns.Add(u"A", varInteger), a);
  EXPECT_EQ(a->VarType(), varInteger);
  columns.Add(u"B", varString);
  EXPECT_EQ(columns.Count(), 2);
  EXPECT_EQ(columns.Items(Variant(int32_t(1)))->Name(), u"B");
  EXPECT_TRUE(columns.ContainsColumn(u"B"));
  EXPECT_FALSE(columns.ContainsColumn(u"b"));

  // A miss by name reports the name, a miss by position the index. With two columns, 2 is the
  // first position out of range.
  EXPECT_EQ(sap_error_of([&] { columns.Delete(Variant(u"X")); }), "column X not found");
  EXPECT_EQ(sap_error_of([&] { columns.Items(Variant(u"X")); }), "column X not found");
  EXPECT_EQ(sap_error_of([&] { columns.Delete(Variant(int32_t(2))); }), "List index out of bounds (2)");

  // Replacing a column frees the old one; putting back the same changes nothing.
  std::weak_ptr<char> old_b = columns.Items(Variant(u"B"))->liveness_token();
  columns.SetItems(Variant(u"B"), std::make_unique<TvxSapTableColumn>(u"C", varDouble));
  EXPECT_TRUE(old_b.expired());
  TvxSapTableColumn* c = columns.Items(Variant(int32_t(1)));
  // The temporary pointer is a second owner of c, so SetItems has to release it without deleting;
  // otherwise the column would be freed twice.
  columns.SetItems(Variant(int32_t(1)), std::unique_ptr<TvxSapTableColumn>(c));
  EXPECT_EQ(columns.Items(Variant(u"C")), c);
  columns.Delete(Variant(u"A"));
  EXPECT_EQ(columns.Count(), 1);
}

TEST(SapFunctionData, ParameterFormsReadAndWriteParametersStructuresAndTables) {
  TvxSapFunctionData data;
  data.SetParameter(u"P", Variant(int32_t(7)));
  EXPECT_EQ(data.Parameter(u"P"), Variant(int32_t(7)));
  EXPECT_TRUE(data.Parameter(u"NONE").is_empty());

  // A missing structure reads empty and is not created.
  EXPECT_TRUE(data.Parameter(u"S", u"F").is_empty());
  EXPECT_EQ(data.FindStructure(u"S"), nullptr);
  // Writing creates the structure. From then on a missing field raises instead of reading empty,
  // as the next lines show.
  data.SetParameter(u"S", u"G", Variant(u"g"));
  EXPECT_EQ(data.Parameter(u"S", u"G"), Variant(u"g"));
  EXPECT_EQ(sap_error_of([&] { data.Parameter(u"S", u"F"); }), "invalid column id");

  // Writing row 3 of a table that does not exist yet creates it with rows 0 to 3, the first three
  // empty. The column stays varUnknown although the value is a text, because this form does not
  // take the type from the value.
  data.SetParameter(u"T", u"C", 3, Variant(u"x"));
  TvxSapTable* table = data.FindTable(u"T");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RowCount(), 4u);
  EXPECT_EQ(table->Columns()->At(0)->VarType(), varUnknown);
  for (int32_t row = 0; row < 3; ++row) EXPECT_TRUE(data.Parameter(u"T", u"C", row).is_empty());
  EXPECT_EQ(data.Parameter(u"T", u"C", 3), Variant(u"x"));
  EXPECT_EQ(sap_error_of([&] { data.Parameter(u"T", u"D", 0); }), "invalid column id");

  data.Clear();
  // FindTable is used because Tables would add an empty table under the name and never return
  // nullptr here.
  EXPECT_EQ(data.FindTable(u"T"), nullptr);
  EXPECT_EQ(data.FindStructure(u"S"), nullptr);
  EXPECT_TRUE(data.Parameter(u"P").is_empty());
}

TEST(SapFunctionData, StoredTablesAreOwnedAndReplacedOnesFreed) {
  TvxSapFunctionData data;
  std::weak_ptr<char> first = data.Tables(u"A")->liveness_token();
  auto replacement = std::make_unique<TvxSapTable>();
  TvxSapTable* second = replacement.get();
  data.SetTables(u"A", std::move(replacement));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(data.Tables(u"A"), second);
  data.SetTables(u"A", std::unique_ptr<TvxSapTable>(second));  // the one held: nothing happens
  EXPECT_EQ(data.Tables(u"A"), second);
  // The token has to be taken before Clear, as second dangles afterwards and may not be touched.
  std::weak_ptr<char> held = second->liveness_token();
  data.Clear();
  EXPECT_TRUE(held.expired());
}

TEST(SapParameters, ValueAndDescriptionAreKeptApart) {
  TvxSapParameters parameters;
  RFC_PARAMETER_DESC description{};
  description.direction = RFC_IMPORT;
  description.type = RFCTYPE_INT;
  parameters.SetDescription(u"X", description);
  // A description alone creates the entry but leaves its value empty.
  EXPECT_TRUE(parameters.Items(u"X").is_empty());
  parameters.Add(u"X", Variant(int32_t(3)));
  parameters.SetItems(u"Y", Variant(u"y"));
  EXPECT_EQ(parameters.Entries().Items(u"X").Description.direction, RFC_IMPORT);
  EXPECT_EQ(parameters.Items(u"X"), Variant(int32_t(3)));
  // A value stored without a description leaves the description zeroed.
  EXPECT_EQ(parameters.Entries().Items(u"Y").Description.direction, 0);
  description.direction = RFC_EXPORT;
  // Setting the description again must not reset the value already stored.
  parameters.SetDescription(u"X", description);
  EXPECT_EQ(parameters.Items(u"X"), Variant(int32_t(3)));
}

}  // namespace
