// The limits of an HTTP call whose answer is held in memory and whose read
// time-out is its own (a script's HTTPTIMEOUT, the platform engine's 300 s,
// the mail service's 10 s): the answer cap from the client option
// "MaxAnswerSize" and the call time-out from "CallTimeout", raised to the
// call's read time-out where that is longer, so that a call may always wait
// its read time-out for data (and without a call time-out when the read
// time-out is none). Clients of TvxClassFactory::CreateHttpClient get both
// options as they stand. Stateless; safe on any thread.
#pragma once

#include <cstdint>

#include "config/class_factory_records.h"
#include "platform/http/http_client_records.h"

namespace vx {

// Sets max_answer_bytes and call_timeout_ms of settings, whose
// read_timeout_ms is already the call's.
void set_answer_limits(const TvxHttpClientOptions& options, HttpClientSettings& settings);
// The same with the options of the process-wide class factory, or the
// options' defaults when there is none.
void set_answer_limits(HttpClientSettings& settings);
// The answer cap of the process-wide class factory's "MaxAnswerSize" (the
// option's default when there is none); 0 when it sets none.
uint64_t process_max_answer_bytes();

}  // namespace vx
