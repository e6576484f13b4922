// The share modes between two opens of one file, for every pair of access
// and sharing: the second open is refused (EBUSY) exactly where the
// platform's rules refuse it, whichever of the share bytes decide.
#include "platform/files/shared_open.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "testing/file_test_util.h"
#include "testing/temp_dir_test_util.h"

namespace vx {
namespace {

// Tries 144 combinations on one temporary file: 3 accesses and 4 share modes for a first open, the
// same for a second. Mode turns an access and a share value into four yes/no answers, and the test
// derives the expected outcome from those of both sides. The first descriptor must stay in scope
// while the second open runs, or there would be nothing to conflict with.
struct Mode {
  uint16_t access, share;
  // fmOpenReadWrite equals neither constant, so it counts as reading and as writing.
  bool reads() const { return access != fmOpenWrite; }
  bool writes() const { return access != fmOpenRead; }
  bool denies_read() const { return share == fmShareExclusive || share == fmShareDenyRead; }
  bool denies_write() const { return share == fmShareExclusive || share == fmShareDenyWrite; }
};

TEST(OpenShared, SecondOpenIsRefusedExactlyWhereTheSharingConflicts) {
  test::TempDir temp;
  const std::string path = temp / "shared.bin";
  ASSERT_TRUE(test::write_file(path, "bytes"));
  const uint16_t accesses[] = {fmOpenRead, fmOpenWrite, fmOpenReadWrite};
  const uint16_t shares[] = {fmShareExclusive, fmShareDenyWrite, fmShareDenyRead, fmShareDenyNone};
  for (const uint16_t first_access : accesses)
    for (const uint16_t first_share : shares)
      for (const uint16_t second_access : accesses)
        for (const uint16_t second_share : shares) {
          const Mode first{first_access, first_share}, second{second_access, second_share};
          // Sharing counts in both directions. A file held as fmOpenRead/fmShareDenyNone still
          // refuses fmOpenRead/fmShareDenyRead: the first open denies nothing, but the second
          // would deny the reading already going on.
          const bool conflict = (second.reads() && first.denies_read()) || (second.writes() && first.denies_write()) ||
                                (second.denies_read() && first.reads()) || (second.denies_write() && first.writes());
          UniqueFd held = open_shared(path, first_access | first_share, 0);
          ASSERT_TRUE(held.valid()) << first_access << "/" << first_share;
          // Cleared so that an EBUSY left by an earlier round cannot satisfy the check below.
          errno = 0;
          UniqueFd opened = open_shared(path, second_access | second_share, 0);
          const std::string label = "held " + std::to_string(first_access) + "/" + std::to_string(first_share) +
                                    ", opened " + std::to_string(second_access) + "/" +
                                    std::to_string(second_share);
          EXPECT_EQ(!opened.valid(), conflict) << label;
          if (conflict) {
            EXPECT_EQ(errno, EBUSY) << label;
          }
        }
}

}  // namespace
}  // namespace vx
