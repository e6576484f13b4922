/*
 * Turns host names into numeric address texts and recognises loopback addresses. Each resolver
 * entry goes through numeric(), which gives one spelling per address, so plain string comparison
 * is enough to drop duplicates.
 */
#include "platform/net/host_addresses.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vx {

namespace {

// Takes whatever is not AF_INET as IPv6, so the caller has to filter out other families first.
std::string numeric(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (!::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return {};
    return text;
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
  if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
    in_addr v4{};
    std::copy_n(v6->sin6_addr.s6_addr + 12, 4, reinterpret_cast<unsigned char*>(&v4));
    if (!::inet_ntop(AF_INET, &v4, text, sizeof text)) return {};
    return text;
  }
  if (!::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return {};
  return text;
}

}  // namespace

std::vector<std::string> resolve_host_addresses(const std::string& host) {
  std::vector<std::string> out;
  if (host.empty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver would list an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return out;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    std::string ip = numeric(a->ai_addr);
    if (!ip.empty() && std::find(out.begin(), out.end(), ip) == out.end()) out.push_back(std::move(ip));
  }
  ::freeaddrinfo(found);
  return out;
}

bool is_loopback_address(const std::string& ip) {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, ip.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace vx
