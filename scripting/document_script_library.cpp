// The rows of TvxDocumentScriptLibrary and their handlers. Most handlers
// convert their arguments and call one TvxDocument operation; the field,
// blob and table members that read or write the record themselves check
// every index first (a blob index outside the list raises "invalid blob
// index <n>", a cell that its row does not carry counts as missing).
#include "scripting/document_script_library.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/script/engine.h"
#include "platform/text/text_convert.h"
#include "scripting/document_dreva.h"
#include "scripting/library_constructor.h"
#include "tulm/vx_document.h"

using vx::script::CallContext;
using vx::script::ResultKind;

namespace {

using vx::document_script::MethodRow;
using vx::document_script::PropertyRow;
using TDocRecord = TDocumentQueueRecord;

// Gives the live document the script called the member on, not a copy, so whatever a handler
// writes through it is at once visible to the script and to the owner of the document.
TvxDocument& doc_of(CallContext& c) { return *c.CurrentObject<TvxDocument>(); }
// Handlers that stop early write "return doc_return(...)", which sets the script's result and
// leaves in one step.
void doc_return(CallContext& c, Variant value) { c.ReturnOutputArg(std::move(value)); }
Variant doc_text(const std::u16string& text) { return Variant(text); }
// Ids are 8-bit text cut to their first 32 characters.
TIdType doc_id_arg(CallContext& c, int index) { return TIdType(c.GetInputArgAsAnsiString(index)); }
// An integer or a floating-point value is an index.
bool doc_is_number(const Variant& value) {
  return TvxTypes::IsNumericVariant(value) || TvxTypes::IsFloatVariant(value);
}
// Copy for 0 and every ordinal that names no mode, move for 1.
TvxTransferMode doc_transfer_mode(int32_t ordinal) { return ordinal == vxTM_Move ? vxTM_Move : vxTM_Copy; }

// --- Fields ------------------------------------------------------------------------

// The field a number (index) or a text (internal or external name, exactly)
// names; -1 when none.
int32_t doc_field_index(TvxDocument& d, const Variant& field) {
  // The type of the argument decides the lookup. With three fields the numbers 0 to 2 are valid,
  // and 3 or -1 give -1 without a further search by name.
  if (doc_is_number(field)) {
    const int32_t index = TvxTypes::VarToInteger(field);
    return index >= 0 && index < d.FieldCount() ? index : -1;
  }
  const std::u16string name = TvxTypes::VarToStr(field);
  // The first field in list order wins, whichever of its two names matches. A field whose external
  // name fits is found before a later one whose internal name fits.
  for (int32_t i = 0; i < d.FieldCount(); ++i) {
    const TvxMetaField& f = d.Fields()[static_cast<size_t>(i)];
    if (f.IntField == name || f.ExtField == name) return i;
  }
  return -1;
}

// The method row allows one to three arguments, so the case of one has to be refused here. With
// two, the name serves as internal and external name; with three, both names come first and the
// value last.
void doc_set_field_value(CallContext& c) {
  TvxDocument& d = doc_of(c);
  if (c.InputArgCount() == 1) throw Exception("invalid arg count");
  if (c.InputArgCount() == 2) {
    const std::u16string name = c.GetInputArgAsWideString(0);
    doc_return(c, Variant(d.SetField(name, name, c.GetInputArg(1))));
  } else {
    doc_return(c, Variant(d.SetField(c.GetInputArgAsWideString(0), c.GetInputArgAsWideString(1), c.GetInputArg(2))));
  }
}

// Serves both SetFieldValue2 and SetField. The zone arrives as a single text in the fifth
// argument, unlike SetCell and SetRow, which take four separate numbers.
void doc_set_field_full(CallContext& c) {
  doc_return(c, Variant(doc_of(c).SetField(c.GetInputArgAsWideString(0), c.GetInputArgAsWideString(1), c.GetInputArg(2),
                                           c.GetInputArgAsFloat(3), TvxTypes::StrToFloatRect(c.GetInputArgAsString(4)),
                                           c.GetInputArgAsInteger(5))));
}

void doc_get_field_value(CallContext& c) {
  TvxDocument& d = doc_of(c);
  const int32_t index = doc_field_index(d, c.GetInputArg(0));
  // The second argument is the script's default and goes back unchanged when no field matches. A
  // field that exists returns its own value, even an empty one.
  doc_return(c, index < 0 ? c.GetInputArg(1) : d.Fields()[static_cast<size_t>(index)].VarValue);
}

void doc_get_field(CallContext& c) {
  TvxDocument& d = doc_of(c);
  const int32_t index = doc_field_index(d, c.GetInputArg(0));
  // Leaving here before any SetInputArg means that the script's variables keep their old values
  // when the field is not found.
  if (index < 0) return doc_return(c, Variant(false));
  const TvxMetaField& f = d.Fields()[static_cast<size_t>(index)];
  c.SetInputArg(1, Variant(f.IntField));
  c.SetInputArg(2, Variant(f.ExtField));
  c.SetInputArg(3, f.VarValue);
  c.SetInputArg(4, Variant(f.Confidence));
  c.SetInputArg(5, Variant(f.Page));
  // The zone goes back as left, top, width and height. The right and bottom edges are not passed,
  // as the script can add them up itself.
  c.SetInputArg(6, Variant(f.Zone.Left));
  c.SetInputArg(7, Variant(f.Zone.Top));
  c.SetInputArg(8, Variant(f.Zone.Width));
  c.SetInputArg(9, Variant(f.Zone.Height));
  doc_return(c, Variant(true));
}

// --- Blobs -------------------------------------------------------------------------

TvxBlob& doc_blob(CallContext& c) {
  // Shared by the blob getters and setters, so they all fail in the same way on a bad index. The
  // reference points into the blob list and is good only until that list changes.
  TvxDocument& d = doc_of(c);
  const int32_t index = c.GetInputArgAsInteger(0);
  // With two blobs, 0 and 1 pass and 2 raises "invalid blob index 2". The test for negative
  // numbers has to come before the cast to size_t, which would turn them into huge indexes.
  if (index < 0 || index >= d.BlobCount()) throw Exception("invalid blob index " + std::to_string(index));
  return d.Document.Blobs[static_cast<size_t>(index)];
}

// The member pointer is a template argument and not a function parameter, so each instance is a
// plain function of the CallContext and can stand directly in a method row.
template <std::u16string TvxBlob::*Field>
void doc_get_blob_text(CallContext& c) {
  doc_return(c, doc_text(doc_blob(c).*Field));
}

template <std::u16string TvxBlob::*Field>
void doc_set_blob_text(CallContext& c) {
  // The index is checked before the assignment takes place, so a bad one raises and changes no
  // blob.
  doc_blob(c).*Field = c.GetInputArgAsString(1);
  doc_return(c, Variant(true));
}

// --- Position table ------------------------------------------------------------------

void doc_set_zone(TRelRect& zone, CallContext& c, int first) {
  // Reads four arguments from position `first` on and keeps the edges in step with the size: 10,
  // 20, 30, 40 gives Right 40 and Bottom 60. SetCell starts at argument 5 and SetRow at 3, both
  // counted from 0.
  zone.Left = c.GetInputArgAsFloat(first);
  zone.Top = c.GetInputArgAsFloat(first + 1);
  zone.Width = c.GetInputArgAsFloat(first + 2);
  zone.Height = c.GetInputArgAsFloat(first + 3);
  zone.Right = zone.Left + zone.Width;
  zone.Bottom = zone.Top + zone.Height;
}

// The counterpart of doc_set_zone, with the same order of the four numbers, so what GetCell or
// GetRow returns can be passed to SetCell or SetRow again.
void doc_write_zone(CallContext& c, int first, const TRelRect& zone) {
  c.SetInputArg(first, Variant(zone.Left));
  c.SetInputArg(first + 1, Variant(zone.Top));
  c.SetInputArg(first + 2, Variant(zone.Width));
  c.SetInputArg(first + 3, Variant(zone.Height));
}

// Sizes are computed as index + 1 in int32_t, which would overflow for this value, so doc_set_cell
// and doc_set_row refuse it beforehand.
constexpr int32_t kDocMaxIndex = std::numeric_limits<int32_t>::max();

// SetCellValue (value only) and SetCell (also confidence, page and zone):
// a column that names none becomes a new one; the table only grows.
bool doc_set_cell(CallContext& c, bool with_details) {
  // The steps are: find the column, choose one when none is found, grow the table, name and type a
  // new column, then fill the cell. The checks stand before the resize, so a negative row returns
  // False with the table unchanged.
  TvxDocument& d = doc_of(c);
  const Variant& column = c.GetInputArg(0);
  int32_t index = d.GetTableColumnId(column);
  const int32_t row = c.GetInputArgAsInteger(1);
  const Variant& value = c.GetInputArg(2);
  if (row < 0) return false;
  // This has to be remembered now, because `index` is overwritten on the next line and the header
  // must be filled after the resize, when the new column exists.
  const bool new_column = index < 0;
  if (new_column) index = d.GetEmptyTableColumn();
  // One past the largest index is no table size.
  if (index == kDocMaxIndex || row == kDocMaxIndex) return false;
  // The arguments are sizes, not indexes: column 4 and row 2 ask for at least 5 columns and 3
  // rows.
  if (!d.ResizeTable(index + 1, row + 1, false)) return false;
  // Taken after the resize, since growing the header or the rows can move their elements and would
  // leave earlier references dangling.
  TvxMetaTableData& table = d.Document.MetaTableData;
  if (new_column) {
    TvxMetaTableDataHeaderField& header = table.Header[static_cast<size_t>(index)];
    // Only a text names the new column, and then both its names. A number that matched no column
    // says nothing about a name, so the header keeps the one it has.
    if (!doc_is_number(column)) header.Name = header.ExtName = TvxTypes::VarToStr(column);
    // The first value written decides the type of a new column. Later writes to the same column
    // come here with new_column false and leave the header alone.
    header.VarType = TvxTypes::GetVarType(value);
  }
  // The header has more than `index` entries once ResizeTable succeeded, so bringing a short row
  // up to the header's size is enough to make the access to the cell valid.
  TvxMetaTableDataColumn& cells = table.Rows[static_cast<size_t>(row)].Columns;
  // A row that was loaded shorter than the header gets the cells it lacks.
  if (cells.size() <= static_cast<size_t>(index)) cells.resize(table.Header.size());
  TvxMetaTableDataColumnField& cell = cells[static_cast<size_t>(index)];
  cell.Value = value;
  // SetCellValue skips this block, so an existing cell keeps its confidence, page and zone when
  // only its value is replaced.
  if (with_details) {
    cell.Confidence = c.GetInputArgAsFloat(3);
    cell.Page = c.GetInputArgAsInteger(4);
    doc_set_zone(cell.Zone, c, 5);
  }
  return true;
}

// The cell a column and a row name; null when the header or the row does
// not carry it.
const TvxMetaTableDataColumnField* doc_cell(CallContext& c) {
  // Shared by GetCell and GetCellValue and never resizes, so asking for a missing cell does not
  // create it. The pointer refers into the document's table and must be used before the table
  // changes.
  TvxDocument& d = doc_of(c);
  const int32_t index = d.GetTableColumnId(c.GetInputArg(0));
  const int32_t row = c.GetInputArgAsInteger(1);
  const TvxMetaTableData& table = d.Table();
  if (index < 0 || static_cast<size_t>(index) >= table.Header.size()) return nullptr;
  if (row < 0 || static_cast<size_t>(row) >= table.Rows.size()) return nullptr;
  const TvxMetaTableDataColumn& cells = table.Rows[static_cast<size_t>(row)].Columns;
  // Rows can be shorter than the header. With four columns and a row of two cells, column 3 passes
  // the header check above and still gives null here.
  return static_cast<size_t>(index) < cells.size() ? &cells[static_cast<size_t>(index)] : nullptr;
}

void doc_get_cell(CallContext& c) {
  const TvxMetaTableDataColumnField* cell = doc_cell(c);
  // As in doc_get_field, a miss returns False before the first write, so the by-reference
  // arguments keep what the script had in them.
  if (!cell) return doc_return(c, Variant(false));
  c.SetInputArg(2, cell->Value);
  c.SetInputArg(3, Variant(cell->Confidence));
  c.SetInputArg(4, Variant(cell->Page));
  doc_write_zone(c, 5, cell->Zone);
  doc_return(c, Variant(true));
}

void doc_set_row(CallContext& c) {
  TvxDocument& d = doc_of(c);
  const int32_t row = c.GetInputArgAsInteger(0);
  // Asking for 0 columns in grow-only mode leaves the columns as they are and adds rows only: row
  // 4 on a table of two rows makes it five. The checks run from left to right, so row + 1 is
  // computed only for a value that cannot overflow.
  if (row < 0 || row == kDocMaxIndex || !d.ResizeTable(0, row + 1, false)) return doc_return(c, Variant(false));
  TvxMetaTableDataRow& r = d.Document.MetaTableData.Rows[static_cast<size_t>(row)];
  r.Confidence = c.GetInputArgAsFloat(1);
  r.Page = c.GetInputArgAsInteger(2);
  doc_set_zone(r.Zone, c, 3);
  doc_return(c, Variant(true));
}

void doc_get_row(CallContext& c) {
  TvxDocument& d = doc_of(c);
  const int32_t row = c.GetInputArgAsInteger(0);
  // The size is converted to a signed 64-bit number so that both sides of the comparison are
  // signed.
  if (row < 0 || row >= static_cast<int64_t>(d.Table().Rows.size())) return doc_return(c, Variant(false));
  const TvxMetaTableDataRow& r = d.Table().Rows[static_cast<size_t>(row)];
  c.SetInputArg(1, Variant(r.Confidence));
  c.SetInputArg(2, Variant(r.Page));
  doc_write_zone(c, 3, r.Zone);
  doc_return(c, Variant(true));
}

// --- Remote Dreva processing ------------------------------------------------------

// The form and the accuracy go into arguments 3 and 4, when the script
// passed them; an exception leaves them alone.
void doc_execute_dreva(CallContext& c) {
  // Arguments 5 and 6 are read only if the script passed them; otherwise an empty text stands for
  // "not given". An empty URL passed by the script therefore looks the same as a missing one.
  const int count = c.InputArgCount();
  const std::u16string url = count >= 5 ? c.GetInputArgAsString(4) : std::u16string();
  const std::u16string code = count >= 6 ? c.GetInputArgAsString(5) : std::u16string();
  // Both results are collected in local variables. If ExecuteDreva raises, the lines that write
  // them back are not reached; if it returns False, the script receives whatever they hold, which
  // is an empty form and 0 when nothing set them.
  std::u16string form;
  double accuracy = 0;
  const bool result =
      ExecuteDreva(doc_of(c), c.GetInputArgAsString(0), c.GetInputArgAsString(1), form, accuracy, url, code);
  doc_return(c, Variant(result));
  c.SetInputArg(2, Variant(form));
  c.SetInputArg(3, Variant(accuracy));
}

// By-reference positions as the bits of MethodRow::ByRef: from `first` to
// `last`, counted from 1.
constexpr uint16_t doc_by_ref(int first, int last) {
  // Position i sets bit i - 1: doc_by_ref(3, 4) gives 4 + 8 = 12. These positions count from 1
  // while the handlers count from 0, so the bits for 3 and 4 belong to SetInputArg(2) and
  // SetInputArg(3). Sixteen bits limit this to sixteen arguments.
  uint16_t bits = 0;
  for (int i = first; i <= last; ++i) bits = static_cast<uint16_t>(bits | (1u << (i - 1)));
  return bits;
}

using DocKind = ResultKind;

// Each row holds the name, the largest number of arguments, how many of them may be omitted at the
// end, the by-reference bits, the result kind and the handler. A handler must check InputArgCount
// before it reads an optional argument, and a changed signature needs the counts, the bits and the
// handler changed together.
const MethodRow kDocumentMethods[] = {
    {u"Clear", 0, 0, 0, DocKind::Boolean, [](CallContext& c) { doc_return(c, Variant(doc_of(c).Clear())); }},
    {u"ClearFields", 0, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).ClearFields())); }},
    {u"ClearTable", 0, 0, 0, DocKind::Boolean, [](CallContext& c) { doc_return(c, Variant(doc_of(c).ClearTable())); }},
    {u"ClearBlobs", 0, 0, 0, DocKind::Boolean, [](CallContext& c) { doc_return(c, Variant(doc_of(c).ClearBlobs())); }},
    {u"LoadFromFile", 1, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).LoadFromFile(c.GetInputArgAsString(0)))); }},
    {u"LoadFromQueue", 1, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).LoadFromQueue(doc_id_arg(c, 0)))); }},
    {u"LoadFromTULM", 2, 1, 0, DocKind::Boolean,
     [](CallContext& c) {
       // The count is tested first, and && stops there, so an omitted flag is not read and counts
       // as false.
       const bool page_count = c.InputArgCount() >= 2 && c.GetInputArgAsBoolean(1);
       doc_return(c, Variant(doc_of(c).LoadFromTULM(doc_id_arg(c, 0), page_count)));
     }},
    {u"SaveToFile", 2, 1, 0, DocKind::Boolean,
     [](CallContext& c) {
       const bool zip = c.InputArgCount() >= 2 && c.GetInputArgAsBoolean(1);
       doc_return(c, Variant(doc_of(c).SaveToFile(c.GetInputArgAsString(0), zip)));
     }},
    {u"SaveToQueue", 3, 0, 0, DocKind::Boolean,
     [](CallContext& c) {
       // The mode goes through doc_transfer_mode, so an ordinal such as 7 does not raise but means
       // copy.
       doc_return(c,
                  Variant(doc_of(c).SaveToQueue(c.GetInputArgAsBoolean(0), doc_transfer_mode(c.GetInputArgAsInteger(1)),
                                                c.GetInputArgAsString(2))));
     }},
    {u"SaveToTULM", 4, 3, 0, DocKind::Boolean,
     [](CallContext& c) {
       // Three arguments are marked optional, so calls with one or two get past the argument count
       // of the row and must be refused here. Only the fourth, the update flag, can really be left
       // out.
       if (c.InputArgCount() < 3) throw Exception("invalid parameters");
       const bool update = c.InputArgCount() >= 4 && c.GetInputArgAsBoolean(3);
       doc_return(c,
                  Variant(doc_of(c).SaveToTULM(c.GetInputArgAsString(0), doc_transfer_mode(c.GetInputArgAsInteger(1)),
                                               c.GetInputArgAsString(2), update)));
     }},
    {u"Upload", 1, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).Upload(c.GetInputArgAsString(0)))); }},
    {u"DeleteBlobFiles", 0, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).DeleteBlobFiles())); }},
    {u"Delete", 1, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).Delete(c.GetInputArgAsString(0)))); }},
    {u"AddBlob", 1, 0, 0, DocKind::Boolean,
     [](CallContext& c) {
       // Only the file comes from the script; the other values are fixed here. AddBlob2 takes the
       // first eight from the script and fixes just the last three in the same way.
       doc_return(c, Variant(doc_of(c).AddBlob(c.GetInputArgAsString(0), u"", "", u"", u"", false, u"", u"", "", -1,
                                               vxCM_None)));
     }},
    {u"AddBlob2", 8, 0, 0, DocKind::Boolean,
     [](CallContext& c) {
       doc_return(c, Variant(doc_of(c).AddBlob(c.GetInputArgAsString(0), c.GetInputArgAsString(1),
                                               c.GetInputArgAsAnsiString(2), c.GetInputArgAsString(3),
                                               c.GetInputArgAsString(4), c.GetInputArgAsBoolean(5),
                                               c.GetInputArgAsString(6), c.GetInputArgAsString(7), "", -1, vxCM_None)));
     }},
    // Declared Boolean; the field's index goes back.
    {u"SetFieldValue", 3, 2, 0, DocKind::Boolean, doc_set_field_value},
    {u"SetFieldValue2", 6, 0, 0, DocKind::Boolean, doc_set_field_full},
    {u"SetField", 6, 0, 0, DocKind::Boolean, doc_set_field_full},
    {u"GetFieldValue", 2, 0, 0, DocKind::Variant, doc_get_field_value},
    {u"GetField", 10, 0, doc_by_ref(2, 10), DocKind::Boolean, doc_get_field},
    {u"GetBlobName", 1, 0, 0, DocKind::String, doc_get_blob_text<&TvxBlob::BlobName>},
    {u"SetBlobName", 2, 0, 0, DocKind::Boolean, doc_set_blob_text<&TvxBlob::BlobName>},
    {u"GetBlobLink", 1, 0, 0, DocKind::String, doc_get_blob_text<&TvxBlob::BlobLink>},
    // The reference name of a blob stored by reference, not its Id.
    {u"GetBlobId", 1, 0, 0, DocKind::String,
     [](CallContext& c) { doc_return(c, doc_text(vx::ansi_to_utf16(doc_blob(c).BlobRefId))); }},
    {u"GetBlobDate", 1, 0, 0, DocKind::Variant,
     [](CallContext& c) { doc_return(c, Variant::FromDate(doc_blob(c).BlobDate)); }},
    // Declared integer; 64-bit values go back.
    {u"GetBlobSize", 1, 0, 0, DocKind::Integer, [](CallContext& c) { doc_return(c, Variant(doc_blob(c).BlobSize)); }},
    {u"GetBlobDataSize", 1, 0, 0, DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(doc_blob(c).DataSize)); }},
    {u"SetBlobDataSize", 2, 0, 0, DocKind::Boolean,
     [](CallContext& c) {
       // Read as 64-bit, so sizes above 2147483647 are not cut.
       doc_blob(c).DataSize = c.GetInputArgAsInt64(1);
       doc_return(c, Variant(true));
     }},
    {u"GetBlobMimeType", 1, 0, 0, DocKind::String, doc_get_blob_text<&TvxBlob::MimeType>},
    {u"GetBlobPageCount", 1, 0, 0, DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(doc_blob(c).PageCount)); }},
    {u"GetBlobDocType", 1, 0, 0, DocKind::String, doc_get_blob_text<&TvxBlob::DocType>},
    {u"SetBlobDocType", 2, 0, 0, DocKind::Boolean, doc_set_blob_text<&TvxBlob::DocType>},
    {u"GetBlobEncryption", 1, 0, 0, DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(static_cast<int32_t>(doc_blob(c).Encryption))); }},
    // The ordinal as the one-byte enumeration holds it.
    {u"SetBlobEncryption", 2, 0, 0, DocKind::Boolean,
     [](CallContext& c) {
       // The cast keeps the low eight bits and, unlike doc_ordinal, does not compare with the
       // members of the enumeration: 1 is stored as 1, and 257 as 1 too.
       doc_blob(c).Encryption = static_cast<TvxCryptingMethod>(static_cast<uint8_t>(c.GetInputArgAsInteger(1)));
       doc_return(c, Variant(true));
     }},
    {u"SetCellValue", 3, 0, 0, DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_set_cell(c, false))); }},
    {u"SetCell", 9, 0, 0, DocKind::Boolean, [](CallContext& c) { doc_return(c, Variant(doc_set_cell(c, true))); }},
    {u"GetCellValue", 3, 0, 0, DocKind::Variant,
     [](CallContext& c) {
       // The third argument is the default for a cell that is missing. A cell that exists returns
       // its value, even an empty one.
       const TvxMetaTableDataColumnField* cell = doc_cell(c);
       doc_return(c, cell ? cell->Value : c.GetInputArg(2));
     }},
    {u"GetCell", 9, 0, doc_by_ref(3, 9), DocKind::Boolean, doc_get_cell},
    {u"SetRow", 7, 0, 0, DocKind::Boolean, doc_set_row},
    {u"GetRow", 7, 0, doc_by_ref(2, 7), DocKind::Boolean, doc_get_row},
    {u"GetColumnId", 1, 0, 0, DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).GetTableColumnId(c.GetInputArg(0)))); }},
    {u"GetColumnName", 1, 0, 0, DocKind::String,
     [](CallContext& c) { doc_return(c, doc_text(doc_of(c).GetTableColumnName(c.GetInputArgAsInteger(0)))); }},
    {u"PrepareTable", 2, 0, 0, DocKind::Boolean,
     [](CallContext& c) {
       // Columns come first, then rows. The third argument is true here, whereas the cell and row
       // setters pass false to grow the table only.
       doc_return(c, Variant(doc_of(c).ResizeTable(c.GetInputArgAsInteger(0), c.GetInputArgAsInteger(1), true)));
     }},
    {u"ExecuteDreva", 6, 4, doc_by_ref(3, 4), DocKind::Boolean, doc_execute_dreva},
};

// --- Properties ----------------------------------------------------------------------

template <std::u16string TDocRecord::*Field>
void doc_get_record_text(CallContext& c) {
  doc_return(c, doc_text(doc_of(c).Document.*Field));
}

// For properties the assigned value arrives as argument 0 and the setter returns nothing. It
// writes straight into the record, without going through a TvxDocument method.
template <std::u16string TDocRecord::*Field>
void doc_set_record_text(CallContext& c) {
  doc_of(c).Document.*Field = c.GetInputArgAsString(0);
}

// 8-bit text through the ANSI code page.
template <std::string TDocRecord::*Field>
void doc_get_record_bytes(CallContext& c) {
  doc_return(c, Variant(doc_of(c).Document.*Field));
}

template <std::string TDocRecord::*Field>
void doc_set_record_bytes(CallContext& c) {
  doc_of(c).Document.*Field = c.GetInputArgAsAnsiString(0);
}

template <int32_t TDocRecord::*Field>
void doc_get_record_integer(CallContext& c) {
  doc_return(c, Variant(doc_of(c).Document.*Field));
}

template <int32_t TDocRecord::*Field>
void doc_set_record_integer(CallContext& c) {
  doc_of(c).Document.*Field = c.GetInputArgAsInteger(0);
}

// Read as a date, written from a number of days.
template <TDateTime TDocRecord::*Field>
void doc_get_record_date(CallContext& c) {
  doc_return(c, Variant::FromDate(doc_of(c).Document.*Field));
}

template <TDateTime TDocRecord::*Field>
void doc_set_record_date(CallContext& c) {
  // The number counts days and its fraction is the time of day, so adding 0.5 to a date moves it
  // on by twelve hours.
  doc_of(c).Document.*Field = c.GetInputArgAsFloat(0);
}

template <TIdType TDocRecord::*Field>
void doc_get_record_id(CallContext& c) {
  doc_return(c, doc_text((doc_of(c).Document.*Field).text()));
}

template <TIdType TDocRecord::*Field>
void doc_set_record_id(CallContext& c) {
  // The id passes through doc_id_arg, so of a text of 40 characters the first 32 are stored and
  // reading the property returns the shortened id.
  doc_of(c).Document.*Field = doc_id_arg(c, 0);
}

// An ordinal of a member of the enumeration, checked: another number raises
// "invalid <what> ordinal <n>" and changes nothing.
template <class E>
E doc_ordinal(CallContext& c, const char* what) {
  // The check must stand before the cast, so that no value outside the enumeration reaches the
  // record. It relies on members numbered from 0 without gaps: with five members 0 to 4 pass, and
  // 5 raises "invalid state ordinal 5" when `what` is "state".
  const int32_t ordinal = c.GetInputArgAsInteger(0);
  if (ordinal < 0 || static_cast<size_t>(ordinal) >= vx::enum_member_count<E>())
    throw Exception(std::string("invalid ") + what + " ordinal " + std::to_string(ordinal));
  return static_cast<E>(ordinal);
}

// Builds a row that can be read and written from a script name and a record member. The two are
// given separately because they differ in places: OriginPath stands for the member Origin,
// ConversionScheme for ConvertScheme.
#define VX_DOC_TEXT(Name, Field) \
  { Name, DocKind::String, doc_get_record_text<&TDocRecord::Field>, doc_set_record_text<&TDocRecord::Field> }
#define VX_DOC_DATE(Name, Field) \
  { Name, DocKind::Variant, doc_get_record_date<&TDocRecord::Field>, doc_set_record_date<&TDocRecord::Field> }

// A row holds the name, the kind, the getter and the setter; nullptr as setter makes the property
// read-only. Counts are taken from the lists at each read and so cannot be assigned. Version,
// State and Task go through methods of the document, while the plain record members use the
// templates above.
const PropertyRow kDocumentProperties[] = {
    {u"BlobCount", DocKind::Integer, [](CallContext& c) { doc_return(c, Variant(doc_of(c).BlobCount())); }, nullptr},
    {u"FieldCount", DocKind::Integer, [](CallContext& c) { doc_return(c, Variant(doc_of(c).FieldCount())); }, nullptr},
    {u"ColumnCount", DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(static_cast<int64_t>(doc_of(c).Table().Header.size()))); }, nullptr},
    {u"RowCount", DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(static_cast<int64_t>(doc_of(c).Table().Rows.size()))); }, nullptr},
    {u"XML", DocKind::Variant, [](CallContext& c) { doc_return(c, Variant(doc_of(c).XML())); },
     [](CallContext& c) { doc_of(c).SetXML(c.GetInputArgAsAnsiString(0)); }},
    {u"JSON", DocKind::Variant, [](CallContext& c) { doc_return(c, Variant(doc_of(c).JSON())); },
     [](CallContext& c) { doc_of(c).SetJSON(c.GetInputArgAsAnsiString(0)); }},
    {u"IncludeProcessOptions", DocKind::Boolean,
     [](CallContext& c) { doc_return(c, Variant(doc_of(c).IncludeProcessOptions())); },
     [](CallContext& c) { doc_of(c).SetIncludeProcessOptions(c.GetInputArgAsBoolean(0)); }},
    {u"Origin", DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(static_cast<int32_t>(doc_of(c).OriginLocation()))); }, nullptr},
    {u"FileName", DocKind::String, [](CallContext& c) { doc_return(c, doc_text(doc_of(c).FileName())); }, nullptr},
    {u"Id", DocKind::String, doc_get_record_id<&TDocRecord::Id>, doc_set_record_id<&TDocRecord::Id>},
    {u"StackId", DocKind::String, doc_get_record_id<&TDocRecord::StackId>, doc_set_record_id<&TDocRecord::StackId>},
    // Unsigned 32-bit: read as a 64-bit integer, written keeping the low 32 bits.
    {u"Version", DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(static_cast<int64_t>(doc_of(c).Version()))); },
     [](CallContext& c) { doc_of(c).SetVersion(static_cast<uint32_t>(c.GetInputArgAsInt64(0) & 0xFFFFFFFF)); }},
    {u"State", DocKind::Integer,
     [](CallContext& c) { doc_return(c, Variant(static_cast<int32_t>(doc_of(c).State()))); },
     [](CallContext& c) { doc_of(c).SetState(doc_ordinal<TvxQueueState>(c, "state")); }},
    {u"Task", DocKind::Integer, [](CallContext& c) { doc_return(c, Variant(static_cast<int32_t>(doc_of(c).Task()))); },
     [](CallContext& c) { doc_of(c).SetTask(doc_ordinal<TvxQueueTask>(c, "task")); }},
    {u"Retries", DocKind::Integer, doc_get_record_integer<&TDocRecord::Retries>,
     doc_set_record_integer<&TDocRecord::Retries>},
    VX_DOC_DATE(u"CreationDate", CreationDate),
    VX_DOC_DATE(u"ChangeDate", ChangeDate),
    VX_DOC_DATE(u"RetryDate", RetryDate),
    {u"CheckSum", DocKind::String, doc_get_record_id<&TDocRecord::CheckSum>, nullptr},
    {u"KeyHash", DocKind::String, doc_get_record_id<&TDocRecord::KeyHash>, nullptr},
    {u"Priority", DocKind::Integer, doc_get_record_integer<&TDocRecord::Priority>,
     doc_set_record_integer<&TDocRecord::Priority>},
    VX_DOC_TEXT(u"UserName", UserName),
    VX_DOC_TEXT(u"Client", Client),
    VX_DOC_TEXT(u"Application", Application),
    VX_DOC_TEXT(u"OriginPath", Origin),
    VX_DOC_TEXT(u"Project", Project),
    VX_DOC_TEXT(u"Destination", Destination),
    VX_DOC_TEXT(u"ExportTitle", ExportTitle),
    VX_DOC_TEXT(u"ExportService", ExportService),
    VX_DOC_TEXT(u"EngineBuffer", EngineBuffer),
    VX_DOC_TEXT(u"ScriptBuffer", ScriptBuffer),
    VX_DOC_TEXT(u"ConversionScheme", ConvertScheme),
    VX_DOC_TEXT(u"PreScriptScheme", ScriptScheme),
    VX_DOC_TEXT(u"PostScriptScheme", PostScriptScheme),
    VX_DOC_TEXT(u"ExportScheme", ExportScheme),
    VX_DOC_TEXT(u"Repository", Repository),
    VX_DOC_TEXT(u"ProcessLog", ProcessLog),
    {u"Language", DocKind::String, doc_get_record_bytes<&TDocRecord::Language>,
     doc_set_record_bytes<&TDocRecord::Language>},
    VX_DOC_TEXT(u"Subject", Subject),
    VX_DOC_TEXT(u"Messages", Messages),
    {u"MetaDataBuffer", DocKind::Variant, doc_get_record_bytes<&TDocRecord::MetaDataBuffer>,
     doc_set_record_bytes<&TDocRecord::MetaDataBuffer>},
    {u"MetaTableDataBuffer", DocKind::Variant, doc_get_record_bytes<&TDocRecord::MetaTableDataBuffer>,
     doc_set_record_bytes<&TDocRecord::MetaTableDataBuffer>},
};

#undef VX_DOC_TEXT
#undef VX_DOC_DATE

}  // namespace

// The span is a view of the static table, so it stays valid for the whole run and the caller has
// nothing to free.
std::span<const MethodRow> vx::document_script::method_rows() { return kDocumentMethods; }
std::span<const PropertyRow> vx::document_script::property_rows() { return kDocumentProperties; }

// The class entry is made first, since the constructor, the methods and the properties are all
// registered on it. The handlers come from the static tables and do not use the library object.
void TvxDocumentScriptLibrary::Init(vx::script::Engine& engine) {
  vx::script::ClassEntry& cls = engine.DefineClass(u"TvxDocument");
  engine.SetClassType(cls, typeid(TvxDocument));
  vx::define_library_constructor<TvxDocument>(cls);
  for (const MethodRow& row : kDocumentMethods) {
    vx::script::MethodEntry& method = cls.DefineMethod(row.Name, row.ArgCount, row.Result, nullptr, row.Handle);
    // Without this count, calls that leave out trailing arguments would not match the declared
    // number in ArgCount.
    method.DefArgCount = row.Optional;
    method.ByRef.assign(static_cast<size_t>(row.ArgCount), false);
    // Bit i belongs to argument i counted from 0: the value 12 of ExecuteDreva marks entries 2 and
    // 3, the form and the accuracy. The vector must have its full size before this loop, which the
    // assign above provides.
    for (int i = 0; i < row.ArgCount; ++i) method.ByRef[static_cast<size_t>(i)] = (row.ByRef >> i) & 1u;
  }
  // A row without a setter passes an empty RoutineHandler, so the null pointer itself is not
  // wrapped as a handler.
  for (const PropertyRow& row : kDocumentProperties)
    cls.DefineProp(row.Name, row.Kind, row.Get,
                   row.Set ? vx::script::RoutineHandler(row.Set) : vx::script::RoutineHandler());
}

// A local library object is enough for the registration, as Init stores nothing in it and reads
// nothing from it.
void AddDocumentScriptLibrary(vx::script::Engine& engine) {
  TvxDocumentScriptLibrary library;
  engine.AddLibrary(library);
}
