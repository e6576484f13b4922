// TvxDrevaTools: the facade of the Dreva extraction toolkit. One object
// carries the settings every operation shares (version, last error text,
// message list, temporary folder, process options, logging target); its
// methods are the operations of the toolkit, each group in its own
// dreva_tools_<topic>.cpp. The object owns nothing: Messages and
// ConsoleTools belong to the caller. Outside the toolkit, the script
// libraries and the daemon's script object create one only to read zone
// texts. One thread at a time per object; the static operations are
// stateless.
#pragma once

#include <cstdint>
#include <string>

#include "dreva/dreva_enums.h"
#include "dreva/dreva_field_records.h"
#include "dreva/dreva_form_records.h"
#include "dreva/dreva_page_records.h"
#include "dreva/page_compiler_types.h"
#include "foundation/enumerations.h"
#include "foundation/records_basic.h"
#include "platform/classes/object.h"
#include "platform/classes/string_list.h"
#include "platform/datetime/date_time.h"

class TvxConsoleTools;

class TvxDrevaTools : public TObject {
 public:
  // Version "3.2.0", the installation's temporary folder (created when
  // missing), everything else empty, false or unset.
  TvxDrevaTools();

  // ---- Frame ----------------------------------------------------------------

  // Adds the log line that ConsoleTools builds for Typ and Msg (now,
  // address "localhost") to Messages, when both are set and Typ is not the
  // debug type or vxRO_DebugMessages is on; otherwise does nothing. Always true.
  bool AddMessage(TvxLogInfoType Typ, const std::u16string& Msg);
  // One element per line of List, in order.
  TStringArray GetStringArrayFromStringList(const TStrings& List);
  // The classification folder of a form: installation root + "data/classify/"
  // + ProjectId + "/" + FormId + "/" and then "samples/", "templates/" or
  // nothing (vxCLF_Base); every missing level is created. An id that is
  // empty or holds anything but letters, digits, "-" and "_" gives the
  // empty text and creates nothing.
  std::u16string GetClassifyLearnFolder(const TIdType& ProjectId, const TIdType& FormId,
                                        TvxClassifyLearnFolderType FolderType);
  // The document date of recognised pages: the value of the first date zone
  // (a date data type and a value that is not empty, null, 0, the empty text
  // or false and that converts to a date) of the last page that has one,
  // with DocDateType that zone's data type; without one the current time and
  // vxDT_DateTime_Date_DMY.
  static TDateTime GetDocumentDate(TvxDrevaPages& ProcPages, TvxElementSubDataType& DocDateType);

  // Zone, point and enumeration texts, dynamic zones, definition editing

  // ---- Fields -----------------------------------------------------------------

  std::u16string Version;  // "3.2.0"
  // The last error text of the operations that report one (load, save, compile).
  std::u16string Message;
  // Filled by AddMessage when set; assigned and owned by the caller.
  TStrings* Messages = nullptr;
  // Temporary files of the document compiler client; ends with "/".
  std::u16string TempPath;
  // Handed to the configuration store when a project is saved (a backup is
  // written before nodes are deleted).
  bool BackupChanges = false;
  TvxDrevaProcessOptions ProcessOptions;
  // The logging target that builds the lines of AddMessage; assigned and
  // owned by the caller.
  TvxConsoleTools* ConsoleTools = nullptr;
};
