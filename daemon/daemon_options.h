// TDaemonOptions: the start parameters of one daemon context. The program
// passes the record empty, so every value comes from the command line (and
// the instance token also from VX_INSTANCETOKEN); tests that run several
// contexts in one process fill it, since they share one command line.
// A plain record; copied into the context at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TDaemonOptions {
  std::optional<int32_t> InstanceId;         // "--instanceid="
  std::optional<std::string> InstanceToken;  // "--instancetoken="
  std::optional<bool> SvcMode;               // "--svcmode="
  std::optional<std::u16string> Port;        // "--port=": checked like the parameter (1 to 65535)
};
