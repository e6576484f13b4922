// The parameters of a received request parsed within the request's budget:
// the cap on their number (414 for a request line past it, 413 for a form
// body and request line together past it, a deciphered list counted as the
// text it came in) and the memory of their parse taken from the server's
// body budget (503 where it has no room), each decided before any record
// is made; what a refusal took is given back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "config/request_params.h"
#include "config/vx_net.h"
#include "platform/http/body_reservation.h"
#include "platform/http/http_server_records.h"
#include "platform/http/request_budget.h"
#include "runtime/key_ring_test_util.h"
#include "platform/text/text_convert.h"
#include "runtime/url_param_check.h"
#include "runtime/vx_cipher.h"

namespace {

using vx::http_server_internal::BodyReservation;

// `count` parameters "a", joined with "&".
std::string many_a(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += i == 0 ? "a" : "&a";
  return text;
}

// `count` parameters with distinct names and values.
std::string distinct_names(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i == 0 ? "name" : "&name") + std::to_string(i) + "=v" + std::to_string(i);
  return text;
}

// A request as the server completes it: a form body's parameters, "&",
// those of the request line.
vx::HttpServerRequest request_of(const std::string& form, const std::string& line) {
  vx::HttpServerRequest request;
  request.query = form.empty() ? line : line.empty() ? form : form + "&" + line;
  request.line_query_bytes = line.size();
  return request;
}

struct Outcome {
  int32_t code = -1;
  size_t params = 0;
  uint64_t held_while_parsed = 0;  // the server's count while the parameters live
  uint64_t held_after = 0;         // the server's count once they are gone
};

Outcome parse_within(const vx::HttpServerRequest& received, uint64_t max_parameters, uint64_t memory) {
  std::atomic<uint64_t> in_use {0};
  BodyReservation reservation(in_use, memory);
  vx::RequestBudget budget(max_parameters, &reservation);
  vx::HttpServerRequest request = received;
  request.budget = &budget;
  Outcome outcome;
  {
    vx::RequestBudget::Hold memory_hold;
    TvxUrlParams params;
    TvxEncoding encoding = vxENC_None;
    outcome.code = ParseRequestParams(request, params, memory_hold, encoding);
    outcome.params = params.size();
    outcome.held_while_parsed = in_use.load();
  }
  outcome.held_after = in_use.load();
  return outcome;
}

TEST(RequestParams, TheCapAndTheBudgetAreCheckedBeforeTheParse) {
  constexpr uint64_t kCap = 100;
  constexpr uint64_t kRoomy = uint64_t {64} << 20;
  const std::string long_value = "v=" + std::string(1 << 20, 'x');
  struct Case {
    const char* what;
    std::string form, line;
    uint64_t memory;
    int32_t code;
    size_t params;
  };
  const Case cases[] = {
      {"the request line at the cap", "", many_a(kCap), kRoomy, 0, kCap},
      {"the request line past the cap", "", many_a(kCap + 1), kRoomy, 414, 0},
      {"a trailing \"&\" is a parameter", "", many_a(kCap) + "&", kRoomy, 414, 0},
      {"distinct names past the cap", "", distinct_names(kCap + 1), kRoomy, 414, 0},
      {"form and line together at the cap", many_a(kCap - 10), many_a(10), kRoomy, 0, kCap},
      {"form and line together past the cap", many_a(kCap - 10), many_a(11), kRoomy, 413, 0},
      {"a form body alone past the cap", many_a(kCap + 1), "", kRoomy, 413, 0},
      {"the request line past the cap beside a form", "a=1", many_a(kCap + 1), kRoomy, 414, 0},
      {"one long value within the budget", "", long_value, kRoomy, 0, 1},
      // A 1 MiB value costs several times its length to parse.
      {"one long value past the budget", "", long_value, uint64_t {2} << 20, 503, 0},
      {"a long form value past the budget", long_value, "a=1", uint64_t {2} << 20, 503, 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = parse_within(request_of(c.form, c.line), kCap, c.memory);
    EXPECT_EQ(outcome.code, c.code) << c.what;
    EXPECT_EQ(outcome.params, c.params) << c.what;
    // Held while the parameters live, all of it given back after.
    EXPECT_EQ(outcome.held_while_parsed > 0, c.code == 0) << c.what << ": " << outcome.held_while_parsed;
    EXPECT_EQ(outcome.held_after, 0u) << c.what;
  }
}

// What the parse holds counts against what the budget has left: the
// memory taken by others (other bodies) counts, and so does this
// request's own earlier share.
TEST(RequestParams, TheParseTakesOnlyWhatTheBudgetHasLeft) {
  const vx::HttpServerRequest received = request_of("", distinct_names(1000));
  const Outcome alone = parse_within(received, 10000, uint64_t {64} << 20);
  ASSERT_EQ(alone.code, 0);
  const uint64_t needed = alone.held_while_parsed;

  std::atomic<uint64_t> in_use {0};
  BodyReservation others(in_use, needed * 2);
  ASSERT_TRUE(others.take(needed + 1));
  BodyReservation reservation(in_use, needed * 2);
  vx::RequestBudget budget(10000, &reservation);
  vx::HttpServerRequest request = received;
  request.budget = &budget;
  vx::RequestBudget::Hold memory;
  TvxUrlParams params;
  TvxEncoding encoding = vxENC_None;
  EXPECT_EQ(ParseRequestParams(request, params, memory, encoding), 503);
  EXPECT_EQ(in_use.load(), needed + 1);
  others.release();
  EXPECT_EQ(ParseRequestParams(request, params, memory, encoding), 0);
  EXPECT_EQ(params.size(), 1000u);
  EXPECT_EQ(memory.bytes(), needed);
}

// A request made outside a server has no budget: the default cap still
// holds.
TEST(RequestParams, WithoutABudgetTheDefaultCapHolds) {
  const uint64_t cap = vx::HttpServerSettings().max_parameters;
  EXPECT_EQ(cap, 10000u);
  for (const uint64_t count : {cap, cap + 1}) {
    const vx::HttpServerRequest request = request_of("", many_a(count));
    vx::RequestBudget::Hold memory;
    TvxUrlParams params;
    TvxEncoding encoding = vxENC_None;
    EXPECT_EQ(ParseRequestParams(request, params, memory, encoding), count > cap ? 414 : 0) << count;
    EXPECT_EQ(memory.bytes(), 0u);
  }
}

class EncipheredRequestParams : public vx::test::KeyRingTest {};

// An enciphered list is two parameters as received; the list deciphered
// from it meets the same cap and budget before it is split.
TEST_F(EncipheredRequestParams, TheDecipheredListMeetsTheCapAndTheBudget) {
  constexpr uint64_t kCap = 50;
  const auto enciphered = [](size_t count) {
    std::vector<std::u16string> list;
    for (size_t i = 0; i < count; ++i) list.push_back(u"p" + vx::utf8_to_utf16(std::to_string(i)) + u"=x");
    return TvxCipher::EncodeUrlParams(list, vxCIPHENC_Mega);
  };
  // The deciphered list adds "encoding" and "buildtime".
  const std::string within = enciphered(kCap - 2);
  const std::string past = enciphered(kCap);
  struct Case {
    const char* what;
    std::string form, line;
    uint64_t memory;
    int32_t code;
  };
  const Case cases[] = {
      {"within the cap", "", within, uint64_t {64} << 20, 0},
      {"past the cap in the request line", "", past, uint64_t {64} << 20, 414},
      {"past the cap in a form body", past, "a=1", uint64_t {64} << 20, 413},
      // Room for the received list, not for the deciphered one as well.
      {"past the budget", "", within,
       vx::url_param_parse_bytes(within) + vx::url_param_parse_bytes(within) / 4, 503},
  };
  for (const Case& c : cases) {
    const Outcome outcome = parse_within(request_of(c.form, c.line), kCap, c.memory);
    EXPECT_EQ(outcome.code, c.code) << c.what;
    EXPECT_EQ(outcome.params, c.code == 0 ? kCap : 0) << c.what;
    EXPECT_EQ(outcome.held_after, 0u) << c.what;
  }
}

}  // namespace
