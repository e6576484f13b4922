// GoogleTest printers of BSON values and documents (as their JSON text), for
// the tests of platform/bson.
#pragma once

#include <ostream>

#include "platform/bson/bson_value.h"

inline void PrintTo(const TgoBsonValue& v, std::ostream* os) { *os << v.ToJsonUtf8(); }
inline void PrintTo(const TgoBsonDocument& v, std::ostream* os) { *os << v.ToJsonUtf8(); }
