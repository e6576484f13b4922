// Process checks for tests: the ids of this process's children that are
// zombies (exited, not waited for), from /proc. Test-only; stateless.
#pragma once

#include <sys/types.h>

#include <vector>

namespace vx::test {

std::vector<pid_t> zombie_children();

}  // namespace vx::test
