// Name resolution: the numeric addresses of a host name, for the callers
// that accept requests only from a known peer (the debug command listener).
// Stateless; safe on any thread.
#pragma once

#include <string>
#include <vector>

namespace vx {

// The IPv4 and IPv6 addresses of `host` in numeric form (an IPv4-mapped
// IPv6 address as dotted IPv4), without duplicates, in the resolver's
// order; empty when the name does not resolve.
std::vector<std::string> resolve_host_addresses(const std::string& host);

// Whether `ip` (numeric) is a loopback address: 127.0.0.0/8 or ::1.
bool is_loopback_address(const std::string& ip);

}  // namespace vx
