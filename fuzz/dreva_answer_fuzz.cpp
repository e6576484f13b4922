// Fuzz target: the reader of the Dreva service's processing answer
// (tulm/dreva_answer.h), with the rules of both callers, into a record that
// already holds a field and a table of three rows of different widths; zone
// texts through the Dreva toolkit's reader. An answer without a result
// changes neither the record nor the form and accuracy handed out; rows
// wider or narrower than the header are never written beyond their cells
// (the sanitizers watch that).
#include <string_view>

#include "dreva/vx_dreva_tools.h"
#include "fuzz/fuzz_target.h"
#include "platform/rtl/exception.h"
#include "queue/queue_record_fill.h"
#include "tulm/dreva_answer.h"

namespace {

TDocumentQueueRecord starting_record() {
  TDocumentQueueRecord record;
  AddQueueRecordMetaField(record, u"Kept", u"k", 50, false);
  record.MetaTableData.Header = {{u"A", u"A", varOleStr}, {u"B", u"B", varOleStr}};
  record.MetaTableData.Rows.resize(3);
  for (size_t j = 0; j < 3; ++j) record.MetaTableData.Rows[j].Columns.resize(j + 1);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TvxDrevaTools tools;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const TvxDrevaZoneReader zones = [](const std::u16string& zone) { return tools.ParseDrevaZoneStr(zone); };
  for (const TvxDrevaAnswerRules& rules :
       {TvxDrevaAnswerRules::DocumentObject(), TvxDrevaAnswerRules::ScriptingDocument()}) {
    TDocumentQueueRecord record = starting_record();
    TvxDrevaAnswer out{u"unset", -1};
    try {
      if (ReadDrevaAnswer(answer, record, out, zones, rules) != TvxDrevaAnswerResult::ResultRead) {
        fuzz_check(out.Form == u"unset" && out.Accuracy == -1, "no result hands out no form or accuracy");
        fuzz_check(record.MetaData.size() == 1 && record.MetaTableData.Rows.size() == 3 &&
                       record.MetaTableData.Header.size() == 2,
                   "no result changes nothing");
      }
    } catch (const Exception&) {  // not XML, a page or accuracy that is no number, a value with elements
    }
  }
  return 0;
}
