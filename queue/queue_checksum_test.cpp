#include "queue/queue_checksum.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/vx_md5.h"
#include "platform/text/text_convert.h"

namespace vx {
namespace {

// The writer hashes the UTF-8 buffer, the pipeline the column's text: both
// give the digest of the ANSI bytes, so a record with text outside ASCII
// passes the pipeline's test.
TEST(QueueRecordChecksum, BufferAndColumnTextHashTheSameAnsiBytes) {
  struct Case {
    const char* meta_data_utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"<m><f v=\"4711\"/></m>", "<m><f v=\"4711\"/></m>"},
      {"M\xC3\xBCller", "M\xFCller"},
      {"\xE2\x82\xAC 5", "\x80 5"},
      {"", ""},
  };
  const TIdType id("0123456789ABCDEF0123456789ABCDEF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta_data_utf8);
    const TIdType expected(TvxMD5::GetMD5FromString(id.str() + kQueueCheckSumInfix + c.ansi));
    EXPECT_EQ(queue_record_checksum(id, std::string_view(c.meta_data_utf8)), expected);
    EXPECT_EQ(queue_record_checksum(id, utf8_to_utf16(c.meta_data_utf8)), expected);
  }
  // A character the code page lacks hashes as its best-fit letter on both sides.
  EXPECT_EQ(queue_record_checksum(id, std::string_view("\xC5\x81")),
            queue_record_checksum(id, std::u16string_view(u"\u0141")));
  EXPECT_EQ(queue_record_checksum(id, std::string_view("\xC5\x81")),
            TIdType(TvxMD5::GetMD5FromString(id.str() + kQueueCheckSumInfix + "L")));
}

}  // namespace
}  // namespace vx
