#include "foundation/id_generation_internal.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace vx {
namespace {

// Bumped in a forked child: its threads' pools are copies of the parent's
// and must not give the parent's next ids again.
std::atomic<uint64_t> fork_generation {0};

void forget_pools_in_child() { fork_generation.fetch_add(1, std::memory_order_relaxed); }

// The kernel's random bytes, taken for 16 ids at once: one getrandom call
// per 16 ids instead of one per id. Each thread has its own pool.
struct RandomPool {
  uint8_t bytes[256];
  size_t used = sizeof bytes;
  uint64_t generation = 0;
};

void fill(uint8_t* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += static_cast<size_t>(n);
  }
}

void take_random(uint8_t (&out)[16]) {
  static const int registered = pthread_atfork(nullptr, nullptr, forget_pools_in_child);
  (void)registered;
  thread_local RandomPool pool;
  const uint64_t generation = fork_generation.load(std::memory_order_relaxed);
  if (pool.used + sizeof out > sizeof pool.bytes || pool.generation != generation) {
    fill(pool.bytes, sizeof pool.bytes);
    pool.used = 0;
    pool.generation = generation;
  }
  std::memcpy(out, pool.bytes + pool.used, sizeof out);
  // Bytes given out are not kept.
  std::memset(pool.bytes + pool.used, 0, sizeof out);
  pool.used += sizeof out;
}

TGUID new_random_guid() {
  uint8_t bytes[16];
  take_random(bytes);
  TGUID g;
  std::memcpy(&g.D1, bytes, 4);
  std::memcpy(&g.D2, bytes + 4, 2);
  std::memcpy(&g.D3, bytes + 6, 2);
  std::memcpy(g.D4, bytes + 8, 8);
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);     // version 4
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);    // RFC 4122 variant
  return g;
}

constexpr char kHex[] = "0123456789ABCDEF";

char* put_hex(char* out, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = kHex[value & 0xF];
    value >>= 4;
  }
  return out + digits;
}

// Writes the 32 digits of `g`, with the dashes of the GUID text when asked.
char* put_guid_digits(char* out, const TGUID& g, bool dashes) {
  out = put_hex(out, g.D1, 8);
  if (dashes) *out++ = '-';
  out = put_hex(out, g.D2, 4);
  if (dashes) *out++ = '-';
  out = put_hex(out, g.D3, 4);
  if (dashes) *out++ = '-';
  out = put_hex(out, g.D4[0], 2);
  out = put_hex(out, g.D4[1], 2);
  if (dashes) *out++ = '-';
  for (int i = 2; i < 8; ++i) out = put_hex(out, g.D4[i], 2);
  return out;
}

}  // namespace

std::string guid_to_text(const TGUID& id) {
  std::string text(38, '\0');
  text[0] = '{';
  put_guid_digits(text.data() + 1, id, true);
  text[37] = '}';
  return text;
}

std::string create_guid_str() { return guid_to_text(new_random_guid()); }

std::string create_id() {
  std::string id(32, '\0');
  put_guid_digits(id.data(), new_random_guid(), false);
  return id;
}

}  // namespace vx
