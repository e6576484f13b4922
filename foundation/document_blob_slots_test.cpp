// The size and attributes a blob slot takes from its file, for the kinds of
// name a list meets: a plain and a read-only file, a link, a folder, a
// missing file, a dangling link and a pattern.
#include "foundation/document_blob_slots.h"

#include <unistd.h>

#include <tuple>

#include "foundation/files_test_util.h"
#include "platform/files/file_search.h"

namespace {

class DocumentBlobSlots : public FilesTest {};

TEST_F(DocumentBlobSlots, SizeAndAttributesComeFromTheFile) {
  write("plain.pdf", "12345");
  write("locked.pdf", "123");
  ASSERT_EQ(::chmod((os_dir() + "locked.pdf").c_str(), 0444), 0);
  ASSERT_EQ(::symlink((os_dir() + "plain.pdf").c_str(), (os_dir() + "link.pdf").c_str()), 0);
  ASSERT_EQ(::symlink((os_dir() + "gone.pdf").c_str(), (os_dir() + "dangling.pdf").c_str()), 0);
  ASSERT_EQ(::mkdir((os_dir() + "folder").c_str(), 0700), 0);
  constexpr uint16_t kMissing = 0x8000;
  struct Case {
    const char* name;
    uint32_t size;
    uint16_t attributes;
  };
  const int64_t dangling_size = static_cast<int64_t>((os_dir() + "gone.pdf").size());
  const Case cases[] = {
      {"plain.pdf", 5, vx::faArchive},
      {"locked.pdf", 3, vx::faArchive | vx::faReadOnly},
      {"link.pdf", 5, vx::faArchive},
      {"folder", 0, vx::faDirectory},
      {"missing.pdf", 0, kMissing},
      {"dangling.pdf", static_cast<uint32_t>(dangling_size), kMissing},
      {"pl*.pdf", 5, kMissing},
  };
  for (const Case& c : cases) {
    TvxDocumentBlobs blobs;
    ASSERT_TRUE(vx::add_document_blob(blobs, dir() + vx::utf8_to_utf16(c.name), u"", nullptr, "", vxDO_TempData,
                                      kMissing))
        << c.name;
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0].Size, c.size) << c.name;
    EXPECT_EQ(blobs[0].Attributes, c.attributes) << c.name;
  }
}

// A slot described by the one who made the file holds what a slot that
// looks the file up holds, and keeps the permission bits.
TEST_F(DocumentBlobSlots, DescribedSlotHoldsWhatTheLookUpGives) {
  for (const unsigned mode : {0644u, 0600u, 0444u, 0400u}) {
    write("made.PDF", "12345");
    ASSERT_EQ(::chmod((os_dir() + "made.PDF").c_str(), mode), 0);
    TvxDocumentBlobs looked_up(2), described(2);
    looked_up[0].Active = described[0].Active = true;  // the second slot is the free one
    const std::u16string doc_type = u"Invoice";
    ASSERT_TRUE(vx::add_document_blob(looked_up, dir() + u"made.PDF", u"", &doc_type, "", vxDO_TempData, 0));
    ASSERT_TRUE(vx::add_described_blob(described, dir() + u"made.PDF", u"", doc_type, vxDO_TempData, 5, mode));
    const TvxDocumentBlob& a = looked_up[1];
    const TvxDocumentBlob& b = described[1];
    EXPECT_EQ(std::make_tuple(a.Active, a.Name, a.FileName, a.Size, a.Origin, a.Extension, a.MimeType, a.DocType,
                              a.Attributes),
              std::make_tuple(b.Active, b.Name, b.FileName, b.Size, b.Origin, b.Extension, b.MimeType, b.DocType,
                              b.Attributes))
        << std::oct << mode;
    EXPECT_EQ(b.Mode, mode);
    EXPECT_EQ(a.Mode, 0u);  // a looked-up slot does not know them
    EXPECT_EQ(described.size(), 2u);
    ::chmod((os_dir() + "made.PDF").c_str(), 0644);
  }
}

}  // namespace
