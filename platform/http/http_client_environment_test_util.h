// Starts libcurl once before the cases of a test program that makes HTTP
// clients (tests only), as the programs do at start: include it in one
// test source of the program.
#pragma once

#include <gtest/gtest.h>

#include "platform/http/http_client.h"

namespace vx::test {

class HttpClientEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { http_client_global_init(); }
};

inline ::testing::Environment* const http_client_environment =
    ::testing::AddGlobalTestEnvironment(new HttpClientEnvironment);

}  // namespace vx::test
