// Two seams of the multi-process tests, present only where tests are built
// (the build of `make test`); elsewhere they are constants and no-ops, and
// the environment values below are ignored.
//   VX_TEST_CYCLE_MS: the length of a worker thread's cycle in milliseconds
//     (default 1000), so cycle-counted intervals take a test seconds.
//   VX_TEST_PAUSE_AT: a named pause point; the process that reaches it
//     writes the point's name to the file "paused-at" in its install root
//     (VELMOSYS) and stops itself with SIGSTOP, so no thread runs on, as in
//     a crash at that point; the test then kills it.
//   VX_TEST_FREE_SPACE_FILE: a file whose text is a number of bytes,
//     optionally followed by a blank and a folder; while it exists, that
//     number, less the bytes of the files below the folder, is the free
//     space of every volume the daemon checks before an import (read at
//     each check, so a test changes it while the process runs, and the
//     files the process writes into the folder lower it).
//   VX_TEST_UNLINKED_BLOB_AGE_S: the age in seconds from which the queue
//     check deletes a blob file that no row links (an hour without it), so
//     a test need not wait that long for a file a kill left.
//   VX_TEST_WAIT_REPORT: a file the daemon writes at the end of each run:
//     the database waits its stop gave up (platform/db/database_waits.h)
//     and the audit log's connections opened, "at_grace=<n> later=<m>
//     audit_opened=<k>", so a test counts them instead of timing the stop.
// Safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

uint32_t worker_cycle_msecs();

// The pause point `name` (see above).
void test_pause_point(const char* name);

// The free bytes VX_TEST_FREE_SPACE_FILE gives (see above); false when no
// such file is named or readable.
bool test_free_space(int64_t& bytes);

// Writes `text` to the file VX_TEST_WAIT_REPORT names (replaced); nothing
// when none is named.
void test_wait_report(const std::string& text);

// The age VX_TEST_UNLINKED_BLOB_AGE_S gives (see above); false when it is
// not set to a number of 0 or more.
bool test_unlinked_blob_age(int64_t& secs);

}  // namespace vx
