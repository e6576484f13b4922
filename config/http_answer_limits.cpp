/*
 * Fills in the answer cap and call time-out of one HTTP call from client options, taking negative
 * options as 0 and reading the process-wide factory afresh each time.
 */
#include "config/http_answer_limits.h"

#include <algorithm>

#include "config/process_class_factory.h"

namespace vx {

void set_answer_limits(const TvxHttpClientOptions& options, HttpClientSettings& settings) {
  settings.max_answer_bytes = static_cast<uint64_t>(std::max(options.MaxAnswerSize, 0));
  const uint32_t call = static_cast<uint32_t>(std::max(options.CallTimeout, 0));
  const uint32_t read = settings.read_timeout_ms;
  // Zero means no time-out, so it must not go through max: call 0 with read 300000 stays 0.
  settings.call_timeout_ms = call == 0 || read == 0 ? 0 : std::max(call, read);
}

void set_answer_limits(HttpClientSettings& settings) {
  const std::shared_ptr<const TvxClassFactory> factory = process_class_factory_setting().get();
  set_answer_limits(factory ? factory->HttpClientOptions : TvxHttpClientOptions(), settings);
}

uint64_t process_max_answer_bytes() {
  HttpClientSettings settings;
  set_answer_limits(settings);
  return settings.max_answer_bytes;
}

}  // namespace vx
