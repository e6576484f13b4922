/*
 * Checks the table through its public members: the exact byte form, resizing, name look-up,
 * sorting, searching, variant arrays and object lifetime. Helpers fill and read whole columns and
 * turn an exception into its message, so the tests can compare error texts directly. Tracked
 * objects count themselves, which shows when the table lets go of a share.
 */
#include "queue/fast_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vx_types.h"
#include "platform/classes/classes_errors.h"
#include "platform/rtl/exception.h"
#include "testing/bytes_test_util.h"

namespace {

// Runs to the row count of the first column, so the column read must be at least that long.
std::vector<Variant> column_values(TvxFastArray& table, uint32_t column) {
  std::vector<Variant> values;
  for (uint32_t row = 0; row < table.Rows(); ++row) values.push_back(table.Get2(column, row));
  return values;
}

// Starts at row 0 and does not enlarge the table; Put2 raises if there are more values than rows.
void fill(TvxFastArray& table, uint32_t column, const std::vector<Variant>& values) {
  for (uint32_t row = 0; row < values.size(); ++row) table.Put2(column, row, values[row]);
}

// The fallback text makes a missing exception show up as a mismatch. Exceptions of other types
// pass through and fail the test.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no exception";
}

// Counts its live instances.
struct Tracked : TObject {
  explicit Tracked(int& live) : live_(live) { ++live_; }
  ~Tracked() override { --live_; }
  // Refers to a counter of the test, which must be declared before, and so outlive, the objects
  // and tables that use it.
  int& live_;
};

TEST(TvxFastArray, ByteFormOfOneColumnAndOfTheEmptyTable) {
  TvxFastArray table;
  // An empty table is just its two counts, each a type code (13 hex, 19) and four bytes of value.
  EXPECT_EQ(vx::test::hex_bytes(table.AsRawByteString()), "13 00 00 00 00 00 13 00 00 00 00 00");
  EXPECT_TRUE(table.AsOleVarArray().is_empty());

  table.ReDim(1, 1);
  table.SetColumnName(0, u"A");
  table.Put1(0, Variant(int32_t(7)));
  const std::string bytes = table.AsRawByteString();
  // After the counts of 1 and 1 come the name (type 0102 hex, a length of 2 bytes, "A"), the mark
  // (type 0B, false) and the cell (type 3, value 7).
  EXPECT_EQ(vx::test::hex_bytes(bytes),
            "13 00 01 00 00 00 13 00 01 00 00 00 02 01 02 00 00 00 41 00 0B 00 00 00 03 00 07 00 00 00");

  TvxFastArray copy;
  copy.SetAsRawByteString(bytes);
  EXPECT_EQ(copy.Columns(), 1u);
  EXPECT_EQ(copy.Rows(), 1u);
  EXPECT_EQ(copy.GetColumnName(0), u"A");
  EXPECT_EQ(copy.Get3(u"A", 0), Variant(int32_t(7)));
  EXPECT_EQ(copy.AsRawByteString(), bytes);

  // A sorted two-column table with mixed types comes back with its mark.
  TvxFastArray mixed;
  mixed.ReDim(2, 2);
  fill(mixed, 0, {Variant(2.5), Variant(1.0)});
  fill(mixed, 1, {Variant(std::u16string(u"x")), Variant::FromDate(3)});
  // Sorting 2.5, 1.0 swaps the rows, so 2.5 is expected in row 1 and the date ahead of "x".
  mixed.Sort(Variant(int32_t(0)));
  TvxFastArray back;
  back.SetAsRawByteString(mixed.AsRawByteString());
  // Search would raise here if the mark had not come through the bytes.
  EXPECT_EQ(back.Search(Variant(int32_t(0)), Variant(2.5)), 1);
  EXPECT_EQ(column_values(back, 1), (std::vector<Variant>{Variant::FromDate(3), Variant::FromText(u"x", varOleStr)}));
}

TEST(TvxFastArray, ByteFormErrors) {
  TvxFastArray table;
  table.ReDim(1, 1);
  // An unsigned 64-bit value can be stored in a cell but has no byte form.
  table.Put1(0, Variant(uint64_t(1)));
  EXPECT_EQ(message_of([&] { table.AsRawByteString(); }), "unsupported variant type");

  // Counts far beyond what the bytes hold fail as a short read, before the
  // table is sized for them; so do bytes that end early.
  TvxFastArray target;
  // The length is given explicitly because the literal contains zero bytes, at which a plain
  // conversion would stop.
  const std::string huge("\x13\x00\xFF\xFF\xFF\xFF\x13\x00\xFF\xFF\xFF\xFF", 12);
  EXPECT_THROW(target.SetAsRawByteString(huge), EReadError);
  // Still no columns: the size check ran before ReDim.
  EXPECT_EQ(target.Columns(), 0u);
  // The type code promises four bytes of value but only two follow.
  EXPECT_THROW(target.SetAsRawByteString(std::string("\x13\x00\x01\x00", 4)), EReadError);
  // Eight bytes follow the counts, more than the minimum of 6, so it is the cell's type 15 hex
  // that is refused and not the length.
  const std::string bad_cell("\x13\x00\x01\x00\x00\x00\x13\x00\x01\x00\x00\x00\x00\x00\x0B\x00\x00\x00\x15\x00", 20);
  EXPECT_EQ(message_of([&] { target.SetAsRawByteString(bad_cell); }), "unsupported variant type");
  // A count that is no number is a variant conversion error.
  EXPECT_THROW(target.SetAsRawByteString(std::string("\x00\x01\x01\x00\x00\x00x", 7)), EVariantError);
}

TEST(TvxFastArray, ReDimAndIndexes) {
  TvxFastArray table;
  // A row count of 0 becomes 1 as long as there are columns.
  table.ReDim(2, 0);
  EXPECT_EQ(table.Columns(), 2u);
  EXPECT_EQ(table.Rows(), 1u);
  table.Put2(1, 0, Variant(int32_t(5)));
  table.ReDim(3, 4);
  // Growing the table keeps the cells already there; the added ones are empty.
  EXPECT_EQ(table.Get2(1, 0), Variant(int32_t(5)));
  EXPECT_TRUE(table.Get2(2, 3).is_empty());
  table.ReDim(4);  // a new column without rows
  // Rows() looks at the first column only, so the new column without rows does not change it.
  EXPECT_EQ(table.Rows(), 4u);
  EXPECT_EQ(message_of([&] { table.Get2(3, 0); }), "row index 0 out of range");
  EXPECT_EQ(message_of([&] { table.Put2(4, 0, Variant()); }), "column index 4 out of range");
  // An unknown name must be reported as -1, not as the large unsigned number it would become in a
  // cast.
  EXPECT_EQ(message_of([&] { table.Get3(u"none", 0); }), "column index -1 out of range");
  EXPECT_EQ(message_of([&] { table.GetColumnName(-1); }), "column index -1 out of range");
  EXPECT_EQ(message_of([&] { table.Sort(Variant(u"none")); }), "column index -1 out of range");
  EXPECT_EQ(message_of([&] { table.CellObject(0, 4); }), "row index 4 out of range");
  // Without columns the row count asked for has no effect.
  table.ReDim(0, 5);
  EXPECT_EQ(table.Columns(), 0u);
  EXPECT_EQ(table.Rows(), 0u);
}

TEST(TvxFastArray, ColumnNamesAndTypes) {
  TvxFastArray table;
  table.ReDim(2, 3);
  table.SetColumnName(1, u"Name");
  EXPECT_EQ(table.GetColumnId(Variant(u"Name")), 1);
  // An 8-bit text finds the name as well, since the value is converted to UTF-16 before the
  // comparison, which is case-sensitive.
  EXPECT_EQ(table.GetColumnId(Variant(std::string("Name"))), 1);
  EXPECT_EQ(table.GetColumnId(Variant(u"name")), -1);
  // A number is returned as it is, although this table has only two columns.
  EXPECT_EQ(table.GetColumnId(Variant(int64_t(7))), 7);
  table.Put3(u"Name", 2, Variant(u"v"));
  // Rows 0 and 1 of the column are empty, so the type comes from row 2.
  EXPECT_EQ(table.GetColumnVarType(Variant(u"Name")), varUString);
  EXPECT_FALSE(table.IsColumnMathType(Variant(u"Name")));
  EXPECT_EQ(table.GetColumnVarType(Variant(int32_t(0))), varUnknown);
  table.Put2(0, 1, Variant::FromDate(2));
  // A date counts as a number when the column's kind is decided.
  EXPECT_TRUE(table.IsColumnMathType(Variant(int32_t(0))));
}

TEST(TvxFastArray, SortOrdersAndCountsExchanges) {
  TvxFastArray table;
  table.ReDim(1, 1);
  table.Put1(0, Variant(int32_t(9)));
  EXPECT_EQ(table.Sort(Variant(int32_t(0))), 1);  // the row is exchanged with itself

  table.ReDim(1, 3);
  fill(table, 0, {Variant(int32_t(3)), Variant(int32_t(1)), Variant(int32_t(2))});
  // Only a count above zero is required, which leaves the exact number of exchanges open.
  EXPECT_GT(table.Sort(Variant(int32_t(0))), 0);
  EXPECT_EQ(column_values(table, 0), (std::vector<Variant>{Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))}));

  // The gap turns into the byte 0 because the first value is a number, and so sorts ahead of 1 and
  // 2.5.
  fill(table, 0, {Variant(2.5), Variant(), Variant(int32_t(1))});
  table.Sort(Variant(int32_t(0)));
  EXPECT_EQ(column_values(table, 0), (std::vector<Variant>{Variant(uint8_t(0)), Variant(int32_t(1)), Variant(2.5)}));

  // Null becomes the empty text here. "B" precedes "b" because the order follows the code units,
  // 42 hex before 62 hex.
  fill(table, 0, {Variant(u"b"), Variant::Null(), Variant(u"B")});
  table.Sort(Variant(int32_t(0)));
  EXPECT_EQ(column_values(table, 0), (std::vector<Variant>{Variant(std::u16string()), Variant(u"B"), Variant(u"b")}));

  // Reals within the tolerance are equal: neither is less.
  fill(table, 0, {Variant(1.0 + 1e-13), Variant(1.0), Variant(0.5)});
  table.Sort(Variant(int32_t(0)));
  // Only row 0 is checked, as the two tied values may stand in either order behind 0.5.
  EXPECT_EQ(table.Get1(0), Variant(0.5));
}

TEST(TvxFastArray, SortNeedsARowWhenSeveralColumnsMove) {
  TvxFastArray table;
  table.ReDim(3);
  // With several columns the missing row is an error even when only one of them would move.
  for (bool single : {false, true})
    EXPECT_EQ(message_of([&] { table.Sort(Variant(int32_t(1)), single); }), "row index 0 out of range");
  table.ReDim(1);
  // A lone empty column sorts without an exchange but still gets its mark, so the search below
  // answers -1 instead of raising.
  EXPECT_EQ(table.Sort(Variant(int32_t(0))), 0);
  EXPECT_EQ(table.Search(Variant(int32_t(0)), Variant(1)), -1);
}

TEST(TvxFastArray, SortCarriesRowsOrOneColumn) {
  const std::vector<Variant> keys = {Variant(int32_t(3)), Variant(int32_t(1)), Variant(int32_t(2))};
  const std::vector<Variant> names = {Variant(u"c"), Variant(u"a"), Variant(u"b")};
  for (bool single : {false, true}) {
    TvxFastArray table;
    table.ReDim(2, 3);
    fill(table, 0, keys);
    fill(table, 1, names);
    table.Sort(Variant(int32_t(0)), single);
    EXPECT_EQ(column_values(table, 0),
              (std::vector<Variant>{Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))}));
    // Sorting one column alone leaves the names in their old order; otherwise each name follows
    // its key.
    EXPECT_EQ(column_values(table, 1), single ? names : (std::vector<Variant>{Variant(u"a"), Variant(u"b"), Variant(u"c")}));
  }
  // A larger multi-column sort keeps every row together.
  TvxFastArray table;
  const uint32_t n = 500;
  table.ReDim(2, n);
  std::vector<Variant> keys_column, values_column;
  for (uint32_t r = 0; r < n; ++r) {
    // At most 101 different keys for 500 rows guarantee many duplicates. Row 4 gets 31676 mod 101
    // = 63.
    const int32_t key = static_cast<int32_t>((r * 7919) % 101);
    keys_column.emplace_back(key);
    // The key is built into the second column, so dividing by 1000 gives it back: row 4 holds
    // 63001, which yields 63. A row torn apart by the sort would fail this.
    values_column.emplace_back(key * 1000 + static_cast<int32_t>(r % 3));
  }
  fill(table, 0, keys_column);
  fill(table, 1, values_column);
  table.Sort(Variant(int32_t(0)));
  for (uint32_t r = 0; r < n; ++r) {
    EXPECT_EQ(table.Get2(1, r).to_int64() / 1000, table.Get2(0, r).to_int64()) << r;
    if (r > 0) {
      EXPECT_LE(table.Get2(0, r - 1).to_int64(), table.Get2(0, r).to_int64()) << r;
    }
  }
}

TEST(TvxFastArray, SearchInTheSortedColumn) {
  TvxFastArray table;
  table.ReDim(2, 3);
  fill(table, 0, {Variant(int32_t(1)), Variant(int32_t(2)), Variant(int32_t(3))});
  fill(table, 1, {Variant(u"x"), Variant(u"y"), Variant(u"z")});
  // The values are already in order, but it is the mark left by Sort that counts.
  EXPECT_EQ(message_of([&] { table.Search(Variant(int32_t(0)), Variant(int32_t(2))); }), "column is not sorted");
  table.Sort(Variant(int32_t(0)));
  EXPECT_EQ(table.Search(Variant(int32_t(0)), Variant(int32_t(2))), 1);
  // The value differs from the stored 2 by less than the tolerance and is found all the same.
  EXPECT_EQ(table.Search(Variant(int32_t(0)), Variant(2.0 + 1e-13)), 1);
  EXPECT_EQ(table.Search(Variant(int32_t(0)), Variant(int32_t(4))), -1);
  EXPECT_EQ(table.Search(Variant(int32_t(0)), Variant(int32_t(0))), -1);
  // Column 0 was the one sorted last. Sorting by column 1 below moves the mark there.
  EXPECT_EQ(message_of([&] { table.Search(Variant(int32_t(1)), Variant(u"y")); }), "column is not sorted");
  table.Sort(Variant(int32_t(1)));
  EXPECT_EQ(table.Search(Variant(int32_t(1)), Variant(u"z")), 2);
  EXPECT_EQ(table.Search(Variant(int32_t(1)), Variant(u"Z")), -1);
}

TEST(TvxFastArray, TwoDimensionalVariantArrays) {
  const std::pair<int32_t, int32_t> bounds[] = {{0, 1}, {0, 2}};
  Variant array = Variant::FromArrayBounds(bounds);
  // The last index varies fastest.
  const std::vector<Variant> values = {Variant(0), Variant(1), Variant(2), Variant(10), Variant(11), Variant(12)};
  std::copy(values.begin(), values.end(), array.array_items_mut().begin());
  TvxFastArray table;
  table.ReDim(1, 1);
  table.SetColumnName(0, u"keep");
  table.SetAsOleVarArray(array);
  EXPECT_EQ(table.Columns(), 2u);
  EXPECT_EQ(table.Rows(), 3u);
  EXPECT_EQ(table.Get2(1, 2), Variant(12));
  EXPECT_EQ(table.GetColumnName(0), u"keep");
  const Variant back = table.AsOleVarArray();
  EXPECT_EQ(back, array);
  EXPECT_EQ(back.array_dim_count(), 2);
  EXPECT_EQ(back.array_bounds(2), std::make_pair(0, 2));

  // The first dimension starts at 1 and is refused although its size would fit.
  const std::pair<int32_t, int32_t> shifted[] = {{1, 2}, {0, 2}};
  EXPECT_EQ(message_of([&] { table.SetAsOleVarArray(Variant::FromArrayBounds(shifted)); }),
            "dimension lowbound must be 0");
  // One dimension instead of two and a plain number raise different exceptions, both of them kinds
  // of EVariantError.
  EXPECT_THROW(table.SetAsOleVarArray(Variant::FromArray({Variant(1)})), EVariantError);
  EXPECT_THROW(table.SetAsOleVarArray(Variant(1)), EVariantError);
  // The refused arrays have not resized the table.
  EXPECT_EQ(table.Columns(), 2u);
}

TEST(TvxFastArray, OwnedObjects) {
  int live = 0;
  {
    TvxFastArray table;
    table.ReDim(2, 2);
    table.AddObject(0, 0, std::make_shared<Tracked>(live));
    auto held = std::make_shared<Tracked>(live);
    table.AddObject(1, 1, held);
    EXPECT_EQ(table.CellObject(1, 1), held.get());
    EXPECT_EQ(table.CellObject(0, 1), nullptr);
    EXPECT_EQ(table.CellObjects().size(), 2u);
    // The order is column by column, so the object of column 1 comes second.
    EXPECT_EQ(table.CellObjects()[1], held.get());
    EXPECT_EQ(TvxTypes::VarToObject(table.Get2(1, 1)), held.get());
    // Reading an object's cell gives its address as a 64-bit integer, which VarToObject turns back
    // into the pointer.
    EXPECT_EQ(table.Get2(1, 1).VarType(), varInt64);
    EXPECT_EQ(live, 2);
    table.Clear();
    EXPECT_EQ(live, 1);  // the table's object is gone, the caller's stays
    EXPECT_EQ(table.Columns(), 0u);
  }
  // The second object ends with the local pointer at the close of the block.
  EXPECT_EQ(live, 0);

  auto held = std::make_shared<Tracked>(live);
  {
    TvxFastArray table;
    table.ReDim(1, 2);
    table.AddObject(0, 1, held);
    // Putting a number over the object releases the table's share; the caller's own share keeps it
    // alive.
    table.Put2(0, 1, Variant(int32_t(1)));  // no longer owned, still alive
    table.AddObject(0, 0, std::make_shared<Tracked>(live));
    EXPECT_EQ(live, 2);
  }  // the destructor clears: the owned object goes
  EXPECT_EQ(live, 1);
  // Exactly one share is left, so neither the put nor the destructor has kept or released one too
  // many.
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
