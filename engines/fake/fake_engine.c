/* Placeholder; the fake engine follows. */
#include "foundation/records_engine.h"

#define FAKE_EXPORT __attribute__((visibility("default")))

#ifndef FAKE_NO_ENTRY_POINTS
FAKE_EXPORT int32_t vxWideConvert(int32_t fCode, char16_t* fData, int32_t fSize, char16_t* Msg) {
  (void)fCode; (void)fData; (void)fSize; (void)Msg;
  return 0;
}
#endif
