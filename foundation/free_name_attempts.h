// The free-name loop of the writers that never overwrite: a name, then
// base + "-2" + extension, "-3", ... (the numbering of
// TvxFiles::GetFreeFileName), each tried by an attempt that creates the
// file exclusively (O_EXCL, a no-replace rename or copy). A name taken
// between the test and the creation only moves the number on, so several
// writers racing for one name (threads, processes, machines on one shared
// folder) each end with a file of their own. Used by the zip extraction and
// the queue's blob store. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vx {

enum class FreeNameAttempt { created, taken, failed };

// Tries `name` (a leaf or a whole path) and its numbered forms from number
// `first` on (1 stands for the name itself) up to 99999999; `attempt`
// creates the file under the name it is given. Returns the number used, or
// 0 when an attempt failed or every number was taken.
uint32_t create_at_free_name(const std::u16string& name, uint32_t first,
                             const std::function<FreeNameAttempt(const std::u16string& candidate)>& attempt);

// The numbered form of `name` ("a.txt", 3 -> "a-3.txt"; 1 gives the name).
std::u16string numbered_name(const std::u16string& name, uint32_t number);

}  // namespace vx
