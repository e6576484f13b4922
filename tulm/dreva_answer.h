// The reader of the Dreva extraction service's answer to "vxprocessdocument":
// the recognised form and its accuracy, the extracted fields into a queue
// record's metadata and an extracted table into its position table. One
// function for both callers, the script document object's ExecuteDreva
// (scripting/document_dreva.h) and the daemon's script object "vxDocument";
// TvxDrevaAnswerRules holds the points where the two differ. The caller
// gives the zone-text reader (ParseDrevaZoneStr of a Dreva toolkit object it
// made for the call), since this layer does not reach the toolkit.
// Stateless; safe on any thread that has the record to itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/records_basic.h"
#include "queue/queue_record.h"

// How the two callers read an answer differently.
struct TvxDrevaAnswerRules {
  // A missing or unreadable "Accuracy" raises the number conversion's error
  // (true), or reads as 0 (false).
  bool AccuracyRequired = true;
  // The type code a field is stored with: that of its converted value (as
  // the document object's SetField stores it), or the one its "DataType"
  // names.
  bool FieldTypeFromValue = true;

  // The rules of the script document object (TvxDocument.ExecuteDreva).
  static TvxDrevaAnswerRules DocumentObject() { return {true, true}; }
  // The rules of the daemon's script object "vxDocument".
  static TvxDrevaAnswerRules ScriptingDocument() { return {false, false}; }
};

// What the answer held.
enum class TvxDrevaAnswerResult : uint8_t {
  NoResults,     // the document element has no child "Results": nothing read
  EmptyResults,  // "Results" has no child element: nothing read or changed
  ResultRead,    // the first child element of "Results" was read
};

// Form and accuracy of the result, each filled as soon as it is read, so a
// caller sees what was read before a later step raised.
struct TvxDrevaAnswer {
  std::u16string Form;
  double Accuracy = 0;
};

// Reads a "Zone" text (left, top, width, height) into a rectangle.
using TvxDrevaZoneReader = std::function<TRelRect(const std::u16string& Zone)>;

// Reads the answer into Record:
// - the first child element of the document element's "Results" (names
//   compared exactly) is the result: its "Form" and "Accuracy";
// - each child "FIELD" (any case) sets the metadata field named by its
//   "Name" (internal and external name; an existing field of that exact
//   internal name is overwritten): the trimmed text of its child "Value"
//   (a text without a CR LF pair gets every LF made CR LF) converted to the
//   type its "DataType" names (text when none), "Confidence" (0 when
//   unreadable), "Zone", "Page";
// - each child "TABLE" (any case) gives the table as many rows as it has
//   child elements (rows that stay keep their cells); each row element sets
//   the row's "Confidence", "Page" and "Zone"; the first row's cells set
//   the header (as many columns as cells; "Name", "DataType"); each cell
//   sets value (text as for fields, converted to its column's type),
//   "Confidence" and "Zone" of its cell in a row with as many cells as the
//   header has columns. Cells beyond the header are skipped.
// Raises Exception with the parser's text for an answer that is not XML,
// the conversion's text for a "Page" that is missing or no integer (and,
// by Rules, for "Accuracy"), and the XML layer's text for a "Value" or a
// cell that holds elements. What was set before a failure stays.
TvxDrevaAnswerResult ReadDrevaAnswer(std::string_view AnswerXML, TDocumentQueueRecord& Record, TvxDrevaAnswer& Answer,
                                     const TvxDrevaZoneReader& ReadZone, const TvxDrevaAnswerRules& Rules);
