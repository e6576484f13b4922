// The records of a document: metadata fields and table data, the blobs of a
// queued document, the field and blob lists handed to engines and scripts,
// recognition zones and the recognised text objects of a page. Plain values
// that own what they hold; a new record is all zero (first enumeration
// member, empty texts and arrays, empty tagged values). Safe on any thread
// that has the record to itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/variant/variant.h"

// ---- Document metadata ----------------------------------------------------------

// One alternative recognition value of a metadata field.
struct TvxAlternativeValue {
  std::u16string Value;  // the alternative as text
  Variant VarValue;      // the alternative as typed value
  uint16_t VarType = 0;  // variant type code of the value
  double Confidence = 0;
  TRelRect Zone;         // where on the page it was found
  int32_t Page = 0;      // 0 or less: none
};
using TvxAlternativeValues = std::vector<TvxAlternativeValue>;

// One metadata field of a document.
struct TvxMetaField {
  std::u16string IntField;  // internal name: stored and looked up under it
  std::u16string ExtField;  // name towards outside systems
  std::u16string Value;     // the value as text; used when VarValue is empty or null
  Variant VarValue;         // the typed value
  uint16_t VarType = 0;     // variant type code; its text is the field's data type
  double Confidence = 0;
  TRelRect Zone;            // all zero when none
  int32_t Page = 0;         // 0 or less when none
  TvxAlternativeValues Alternatives;  // other candidates, in delivered order
};
// The metadata of one document in field order; empty: no metadata.
using TvxMetaData = std::vector<TvxMetaField>;

// ---- Document table data ---------------------------------------------------------

// One column header.
struct TvxMetaTableDataHeaderField {
  std::u16string Name;     // internal column name
  std::u16string ExtName;  // external column name
  uint16_t VarType = 0;    // variant type code of the column's values
};
using TvxMetaTableDataHeader = std::vector<TvxMetaTableDataHeaderField>;

// One cell.
struct TvxMetaTableDataColumnField {
  Variant Value;
  double Confidence = 0;
  TRelRect Zone;
  int32_t Page = 0;
};
// The cells of one row in column order.
using TvxMetaTableDataColumn = std::vector<TvxMetaTableDataColumnField>;

// One row: its cells, then the row's own confidence, zone and page.
struct TvxMetaTableDataRow {
  TvxMetaTableDataColumn Columns;
  double Confidence = 0;
  TRelRect Zone;
  int32_t Page = 0;
};
using TvxMetaTableDataRows = std::vector<TvxMetaTableDataRow>;

// Table-shaped metadata. A row may have more or fewer cells than the header
// has columns.
struct TvxMetaTableData {
  TvxMetaTableDataHeader Header;
  TvxMetaTableDataRows Rows;
};

// ---- Blobs of a queued document -------------------------------------------------

// One file (blob) of a document in the processing queue, the work queues and
// the document object of scripts.
struct TvxBlob {
  std::string Id;            // id in the store it came from; may be empty
  std::u16string Extension;
  std::u16string MimeType;
  std::u16string DocType;
  std::u16string BlobName;
  std::string BlobData;      // the bytes; empty when they are in BlobLink
  std::u16string BlobLink;   // full path of the file that holds the bytes
  std::u16string OrgLink;    // file the blob was read from, when from outside the queue
  int64_t BlobSize = 0;      // a queue row with a size above 0 is a blob row
  int64_t DataSize = 0;      // size of the stored data (exchanged with a cipher only)
  int32_t BlobPartId = 0;    // stored and exchanged unchanged
  std::string BlobRefId;     // the bytes are in the stored blob file of this id
  bool Partitioned = false;  // stored and exchanged unchanged
  bool Compressed = false;   // BlobData holds the compressed form
  double BlobDate = 0;       // creation date-time
  std::string TackId;        // id of the work-queue document it belongs to
  int32_t SortId = 0;        // position within its document
  TvxQueueState State{};     // vxQS_Import when new
  TvxCryptingMethod Encryption{};  // vxCM_None when plain
  int32_t PageCount = 0;     // below 1 when not yet counted
};
using TvxBlobs = std::vector<TvxBlob>;

// ---- Field and blob lists of engines and scripts ---------------------------------

// One field handed to an engine plug-in or to the document object of scripts.
struct TvxDocumentField {
  std::u16string Name;
  Variant Value;
  uint16_t VarType = 0;
  double Confidence = 0;
  int32_t Page = 0;
  TRelRect Zone;
};
using TvxDocumentFields = std::vector<TvxDocumentField>;

// One blob in the same lists.
struct TvxDocumentBlob {
  // False marks a removed entry: it keeps its slot, is reused by the next
  // added blob and is squeezed out when the list is condensed.
  bool Active = false;
  std::u16string Name;      // file name without folder and extension when none is given
  std::u16string FileName;  // full path of the file
  std::string Data;         // the bytes, when held in memory
  uint32_t Size = 0;        // length of Data, or the file's size when Data is empty
  TvxDataOrigin Origin{};   // vxDO_Database when new
  std::u16string Extension;
  std::u16string MimeType;
  std::u16string DocType;
  uint16_t Attributes = 0;  // the file's attributes; 0 when held in memory
  // The file's permission bits where the one who added the blob had just
  // made the file (vx::add_described_blob); 0: unknown.
  uint32_t Mode = 0;
};
using TvxDocumentBlobs = std::vector<TvxDocumentBlob>;

// One recognition zone handed to an engine.
struct TvxSCOZone {
  int32_t Page = 0;
  TRect Rect;
  std::u16string Text;
};
using TvxSCOZones = std::vector<TvxSCOZone>;

// ---- Recognised text of a page ------------------------------------------------------

// One recognised word or text object on a page image (pixels of the image).
struct TvxTextObjectW {
  bool Active = false;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  double XCenter = 0;
  double YCenter = 0;
  std::u16string Text;
  int32_t CWidth = 0;        // character width
  double FontSize = 0;
  std::string Font;          // font name
  std::u16string FormatedText;
  TFontStyles Style;
  double CharSpacing = 0;
  double WordSpacing = 0;
  double FontScaling = 0;    // horizontal font scaling
  bool Numeric = false;      // the text is a number
  double Confidence = 0;
};
using TvxTextObjectsW = std::vector<TvxTextObjectW>;

// The text objects of one page and the size and resolution of its image.
struct TvxTextObjectsPage {
  TvxTextObjectsW Zones;
  int32_t Width = 0;   // pixels
  int32_t Height = 0;  // pixels
  float XRes = 0;      // dots per inch
  float YRes = 0;
};
// The pages in page order.
using TvxTextObjectsPages = std::vector<TvxTextObjectsPage>;
