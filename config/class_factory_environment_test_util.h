// Makes the process-wide class factory before the cases of a test program
// and frees it after them, as the programs do at start and end (tests
// only): include it in one test source of the program. Also starts libcurl.
#pragma once

#include <gtest/gtest.h>

#include "config/process_class_factory.h"
#include "platform/http/http_client_environment_test_util.h"

namespace vx::test {

class ClassFactoryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    http_client_global_init();
    create_process_class_factory();
  }
  void TearDown() override { free_process_class_factory(); }
};

inline ::testing::Environment* const class_factory_environment =
    ::testing::AddGlobalTestEnvironment(new ClassFactoryEnvironment);

}  // namespace vx::test
