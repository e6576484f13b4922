// The audit log's settings read through a configuration store, on both
// engines.
#include "config/doc_log_store_reader.h"

#include <gtest/gtest.h>

#include "config/config_store_test_util.h"
#include "testing/process_settings_test_util.h"

namespace {

using DocLogStoreReader = vx::test::ConfigStoreTest;

TEST_P(DocLogStoreReader, CreatesMissingValuesWithDefaultsAndReadsStoredOnes) {
  create_table();
  vx::test::ProcessSettingsSaver saver;
  vx::use_store_for_doc_log_settings();

  // The table starts without rows, so this read must return the defaults and also insert them, one
  // row for each name as the loop below checks.
  std::optional<vx::DocLogSettings> first = vx::read_doc_log_settings(db().connection_string());
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->doc_log_create);
  EXPECT_FALSE(first->doc_meta_create);
  EXPECT_EQ(first->doc_log_retention, 30);
  EXPECT_EQ(first->doc_log_level, 4);
  for (const char* name : {"DocLogCreate", "DocMetaCreate", "DocLogRetention", "DocLogLevel"})
    EXPECT_EQ(rows(std::string("WHERE KEYNAME = '") + name + "'").row_count(), 1u) << name;

  {
    // The block frees this store before the second read, which opens a store of its own; the new
    // values can reach it only through the table.
    auto s = store();
    ASSERT_TRUE(s->SetConfigValue(u"/velmo/Software/Basics/Common", u"DocMetaCreate", Variant(true)));
    ASSERT_TRUE(s->SetConfigValue(u"/velmo/Software/Basics/Common", u"DocLogLevel", Variant(int32_t(2))));
    ASSERT_TRUE(s->SetConfigValue(u"/velmo/Software/Basics/Common", u"DocLogRetention", Variant(int32_t(7))));
  }
  std::optional<vx::DocLogSettings> second = vx::read_doc_log_settings(db().connection_string());
  ASSERT_TRUE(second.has_value());
  // DocLogCreate was not set above, so this reads back the default that the first read stored.
  EXPECT_TRUE(second->doc_log_create);
  EXPECT_TRUE(second->doc_meta_create);
  EXPECT_EQ(second->doc_log_retention, 7);
  EXPECT_EQ(second->doc_log_level, 2);
}

TEST_P(DocLogStoreReader, UnreachableStoreGivesNothing) {
  // Passes whether the store reports no connection or raises, since the reader turns both into an
  // empty result.
  EXPECT_FALSE(vx::read_doc_log_settings_from_store(u"Provider=nothing;Data Source=/nonexistent/x.db").has_value());
}

// GoogleTest runs the TEST_P cases of a suite only for the parameters it is instantiated with.
VX_INSTANTIATE_DB_ENGINES(DocLogStoreReader);

}  // namespace
