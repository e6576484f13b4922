// TvxLogRecord: one queued or parsed log line of the console tools. A plain
// record; safe to copy between threads.
#pragma once

#include <string>

#include "foundation/enumerations.h"
#include "foundation/records_document.h"
#include "platform/datetime/date_time.h"

struct TvxLogRecord {
  TDateTime TimeStamp = 0;
  std::u16string Address;     // peer address or "localhost"
  TvxLogInfoType LogInfoType = vxLog_Info;
  std::u16string LogType;     // the type text as logged (lower case)
  std::u16string Text;
  std::u16string DocId;       // empty for ordinary log lines
  std::u16string StackId;     // empty for ordinary log lines
  std::u16string User;        // "SYSTEM" for lines made by Log
  std::u16string Application;
  TvxMetaData MetaData;
};
