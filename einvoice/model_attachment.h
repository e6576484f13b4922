// TvxEINVOICEAttachment: one file attached to an e-invoice. Filled by the
// readers and by the PDF/A writer's extraction of embedded files, which
// creates these records into a list its caller owns; kept in the document's
// attachments list. A plain record; one thread at a time; Trackable
// (scripts reach it through the document).
#pragma once

#include <string>

#include "platform/classes/object.h"
#include "platform/script/trackable.h"

class TvxEINVOICEAttachment : public TObject, public vx::script::Trackable {
 public:
  std::u16string OriginalFileName;  // name as embedded or referenced
  std::u16string Description;
  std::u16string FilePath;          // the local copy
  std::u16string MimeType;
  std::u16string TypeCode;          // document type code (UNTDID 1001)
  // The path of the file a reader wrote for this record itself; empty for
  // records of files the reader did not create. Not published to scripts.
  std::u16string ReaderCreatedPath;
};
