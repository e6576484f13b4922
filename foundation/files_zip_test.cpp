#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "foundation/files_test_util.h"
#include "foundation/vx_files.h"
#include "foundation/zip_limits.h"
#include "foundation/zip_reader.h"
#include "testing/list_test_util.h"

namespace {

using vx::test::items;

void put16(std::string& out, uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); }
void put32(std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

// An archive of stored entries with exactly these raw names, duplicates and
// any bytes included (libzip writes neither), flagged as UTF-8. With
// `stated` (not -1) each entry is deflated and states that size instead of
// its own.
std::string raw_zip(const std::vector<std::pair<std::string, std::string>>& entries, int64_t stated = -1) {
  std::string out, directory;
  for (const auto& [name, data] : entries) {
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    std::string stored = data;
    if (stated >= 0) {
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      stored.resize(deflateBound(&z, uLong(data.size())));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = uInt(data.size());
      z.next_out = reinterpret_cast<Bytef*>(stored.data());
      z.avail_out = uInt(stored.size());
      deflate(&z, Z_FINISH);
      stored.resize(z.total_out);
      deflateEnd(&z);
    }
    const uint32_t offset = uint32_t(out.size());
    auto common = [&](std::string& to) {
      put16(to, 20), put16(to, 0x0800), put16(to, stated >= 0 ? 8 : 0), put16(to, 0), put16(to, 0x21);  // needed, UTF-8, method, 1980-01-01
      put32(to, crc), put32(to, uint32_t(stored.size())), put32(to, uint32_t(stated >= 0 ? stated : data.size()));
      put16(to, uint32_t(name.size())), put16(to, 0);
    };
    put32(out, 0x04034b50);
    common(out);
    out += name + stored;
    put32(directory, 0x02014b50);
    put16(directory, 20);
    common(directory);
    put16(directory, 0), put16(directory, 0), put16(directory, 0), put32(directory, 0), put32(directory, offset);
    directory += name;
  }
  const uint32_t directory_offset = uint32_t(out.size());
  out += directory;
  put32(out, 0x06054b50), put16(out, 0), put16(out, 0);
  put16(out, uint32_t(entries.size())), put16(out, uint32_t(entries.size()));
  put32(out, uint32_t(directory.size())), put32(out, directory_offset), put16(out, 0);
  return out;
}

class ZipTest : public FilesTest {
 protected:
  std::u16string p(const std::string& rel) const { return dir() + vx::utf8_to_utf16(rel); }

  // Builds an archive with exactly these entry names, whatever they hold.
  void make_zip(const std::string& rel, const std::vector<std::pair<std::string, std::string>>& entries) const {
    int error = 0;
    zip_t* z = zip_open((os_dir() + rel).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
      zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
      ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
  }

  std::map<std::string, std::string> entries(const std::string& rel) const {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* z = zip_open((os_dir() + rel).c_str(), ZIP_RDONLY, &error);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_stat_t st;
      zip_stat_index(z, zip_uint64_t(i), 0, &st);
      std::string data(st.size, '\0');
      zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
      zip_fread(f, data.data(), data.size());
      zip_fclose(f);
      out[st.name] = data;
    }
    zip_discard(z);
    return out;
  }
};

TEST_F(ZipTest, AddingFilesAndData) {
  // Missing file, no data: nothing is created.
  EXPECT_FALSE(TvxFiles::AddFileToZip(p("doc.xml"), p("a.zip"), "  "));
  EXPECT_FALSE(exists("a.zip"));
  // Missing file with data: an entry under the file's name holding the data.
  EXPECT_TRUE(TvxFiles::AddFileToZip(p("doc.xml"), p("a.zip"), "<doc/>"));
  write("note.txt", "file content");
  EXPECT_TRUE(TvxFiles::AddFileToZip(p("note.txt"), p("a.zip"), ""));
  EXPECT_TRUE(TvxFiles::AddFileToZip(p("note.txt"), p("a.zip"), " data wins "));
  EXPECT_EQ(entries("a.zip"),
            (std::map<std::string, std::string>{{"doc.xml", "<doc/>"}, {"note.txt", " data wins "}}));

  std::filesystem::create_directory(os_dir() + "sub");
  write("sub/b.txt", "b");
  TStringList files;
  files.Add(p("note.txt"));
  files.Add(p("sub/b.txt"));
  EXPECT_TRUE(TvxFiles::AddFilesToZip(files, p("b.zip")));
  EXPECT_EQ(entries("b.zip"), (std::map<std::string, std::string>{{"note.txt", "file content"}, {"b.txt", "b"}}));
  files.Add(p("missing.txt"));
  EXPECT_FALSE(TvxFiles::AddFilesToZip(files, p("c.zip")));
  EXPECT_FALSE(exists("c.zip"));
  write("not-a-zip.zip", "plain text");
  EXPECT_FALSE(TvxFiles::AddFileToZip(p("note.txt"), p("not-a-zip.zip"), ""));
  EXPECT_EQ(read("not-a-zip.zip"), "plain text");
}

TEST_F(ZipTest, ExtractingTwiceNeverOverwrites) {
  make_zip("in.zip", {{"a.txt", "A"}, {"sub/a.txt", "SA"}, {"dir/", ""}});
  TStringList content;
  content.Add(u"stale");
  EXPECT_TRUE(TvxFiles::GetFilesFromZip(p("in.zip"), p("out"), &content));
  EXPECT_EQ(items(content), (std::vector<std::u16string>{p("out/a.txt"), p("out/sub/a.txt")}));
  EXPECT_TRUE(TvxFiles::GetFilesFromZip(p("in.zip"), p("out/"), &content));
  EXPECT_EQ(items(content), (std::vector<std::u16string>{p("out/a-2.txt"), p("out/sub/a-2.txt")}));
  EXPECT_EQ(read("out/sub/a-2.txt"), "SA");
  EXPECT_TRUE(std::filesystem::is_directory(os_dir() + "out/dir"));
  EXPECT_TRUE(TvxFiles::GetFilesFromZip(p("in.zip"), p("out"), nullptr));
  EXPECT_EQ(read("out/a-3.txt"), "A");

  EXPECT_TRUE(TvxFiles::GetFileFromZip(p("first.bin"), p("in.zip")));
  EXPECT_EQ(read("first.bin"), "A");
  EXPECT_FALSE(TvxFiles::GetFilesFromZip(p("missing.zip"), p("out"), &content));
}

TEST_F(ZipTest, EntriesOutsideTheTargetAreRefused) {
  std::filesystem::create_directory(os_dir() + "outside");
  const std::string names[] = {"../evil.txt", "/abs.txt", "..\\evil.txt", "sub/../../evil.txt",
                               "C:/evil.txt", "//server/share/evil.txt", "sub\\..\\..\\evil.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    make_zip("bad.zip", {{"ok.txt", "ok"}, {name, "evil"}});
    TStringList content;
    EXPECT_FALSE(TvxFiles::GetFilesFromZip(p("bad.zip"), p("target"), &content));
    EXPECT_EQ(content.Count(), 0);
    EXPECT_FALSE(exists("evil.txt"));
    EXPECT_FALSE(exists("target/ok.txt"));  // nothing is written from such an archive
  }

  // A link inside the target is not followed.
  std::filesystem::create_directory_symlink(os_dir() + "outside", os_dir() + "target/link");
  make_zip("link.zip", {{"link/x.txt", "evil"}});
  EXPECT_FALSE(TvxFiles::GetFilesFromZip(p("link.zip"), p("target"), nullptr));
  EXPECT_FALSE(exists("outside/x.txt"));
}

// Many entries of one name take the free names in order, in time linear in
// their count.
TEST_F(ZipTest, SameNamedEntriesGetTheNextFreeNamesInLinearTime) {
#if defined(__SANITIZE_THREAD__)
  const int count = 4000;  // every file call is several times slower here
#else
  const int count = 20000;
#endif
  std::filesystem::create_directory(os_dir() + "out");
  write("out/a.txt", "there before");
  std::vector<std::pair<std::string, std::string>> same(count, {"a.txt", "x"});
  same.emplace_back("sub/a.txt", "y");  // another folder counts on its own
  write("many.zip", raw_zip(same));
  TStringList content;
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(TvxFiles::GetFilesFromZip(p("many.zip"), p("out"), &content));
  // Seconds even on a loaded machine; probing every name from the start
  // took 21 s for 2,000 entries, so 20,000 would take about half an hour.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(120));
  const std::string last = "out/a-" + std::to_string(count + 1) + ".txt";
  ASSERT_EQ(content.Count(), count + 1);
  EXPECT_EQ(content[0], p("out/a-2.txt"));
  EXPECT_EQ(content[count - 1], p(last));
  EXPECT_EQ(content[count], p("out/sub/a.txt"));
  EXPECT_EQ(read("out/a.txt"), "there before");
  EXPECT_EQ(read(last), "x");
}

// A stored name that is not valid UTF-8 (here the overlong C1 80) refuses
// the archive before anything is written: it could not be listed as the
// path that was created.
TEST_F(ZipTest, NamesThatAreNotUtf8AreRefused) {
  write("overlong.zip", raw_zip({{"ok.txt", "ok"}, {"d\xC1\x80/x.txt", "x"}}));
  TStringList content;
  EXPECT_FALSE(TvxFiles::GetFilesFromZip(p("overlong.zip"), p("out"), &content));
  EXPECT_EQ(content.Count(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(os_dir() + "out"));
  write("fine.zip", raw_zip({{"d\xC3\xA4/x.txt", "x"}}));
  ASSERT_TRUE(TvxFiles::GetFilesFromZip(p("fine.zip"), p("out"), &content));
  EXPECT_EQ(items(content), (std::vector<std::u16string>{p("out/d\xC3\xA4/x.txt")}));
}

TEST_F(ZipTest, ExtractionStopsAtTheLimits) {
  make_zip("big.zip", {{"small.txt", "12345"}, {"big.txt", std::string(4096, 'x')}});
  const vx::ZipLimits saved = vx::zip_limits();
  vx::ZipLimits limits;
  limits.max_extracted_bytes = 1000;
  vx::set_zip_limits(limits);
  TStringList content;
  EXPECT_FALSE(TvxFiles::GetFilesFromZip(p("big.zip"), p("out"), &content));
  EXPECT_FALSE(exists("out/big.txt"));  // the partial file is removed
  EXPECT_EQ(items(content), (std::vector<std::u16string>{p("out/small.txt")}));
  limits.max_extracted_bytes = 1 << 20;
  limits.max_entries = 1;
  vx::set_zip_limits(limits);
  EXPECT_FALSE(TvxFiles::GetFilesFromZip(p("big.zip"), p("out2"), nullptr));
  EXPECT_FALSE(exists("out2/small.txt"));
  vx::set_zip_limits(saved);
  EXPECT_TRUE(TvxFiles::GetFilesFromZip(p("big.zip"), p("out2"), nullptr));
}

// A member's bytes in memory whatever its size against the read blocks,
// each byte taken from the budget: a budget of its size exactly is
// enough, one byte less is not.
TEST_F(ZipTest, ReaderExtractsMembersOfEverySizeWithinTheBudget) {
  std::vector<std::pair<std::string, std::string>> members;
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7919) >> 5);
    members.emplace_back("m" + std::to_string(size), bytes);
  }
  make_zip("sizes.zip", members);
  write("stored.zip", raw_zip(members));
  for (const char* archive : {"sizes.zip", "stored.zip"}) {
    const vx::ZipReader reader(p(archive));
    for (const auto& [name, bytes] : members) {
      SCOPED_TRACE(std::string(archive) + " " + name);
      uint64_t budget = bytes.size() + 3;
      EXPECT_EQ(reader.extract(name, budget), bytes);
      EXPECT_EQ(budget, 3u);
      budget = bytes.size();
      EXPECT_EQ(reader.extract(name, budget), bytes);
      EXPECT_EQ(budget, 0u);
      if (bytes.empty()) continue;
      budget = bytes.size() - 1;
      try {
        reader.extract(name, budget);
        ADD_FAILURE() << "extracted beyond the budget";
      } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "zip extraction limit exceeded");
      }
    }
  }
}

// A deflated member that states another size than it holds (nothing
// checks it) is read whole, whatever room its stated size made, and costs
// the budget its real size.
TEST_F(ZipTest, ReaderDoesNotTrustTheStatedSize) {
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 5);
  for (int64_t stated : {int64_t{0}, int64_t{10}, int64_t{65536}, int64_t{99999}, int64_t{100000}, int64_t{100001},
                         int64_t{5000000}}) {
    SCOPED_TRACE(stated);
    write("stated.zip", raw_zip({{"m", bytes}}, stated));
    const vx::ZipReader reader(p("stated.zip"));
    uint64_t budget = 1 << 20;
    EXPECT_EQ(reader.extract("m", budget), bytes);
    EXPECT_EQ(budget, (1u << 20) - bytes.size());
    budget = bytes.size() - 1;
    try {
      reader.extract("m", budget);
      ADD_FAILURE() << "extracted beyond the budget";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.what(), "zip extraction limit exceeded");
    }
  }
}

TEST_F(ZipTest, FirstEntryOfAnEmptyArchiveIsFalse) {
  // The end-of-central-directory record alone: an archive without entries.
  write("empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_FALSE(TvxFiles::GetFileFromZip(p("out.bin"), p("empty.zip")));
  EXPECT_FALSE(TvxFiles::GetFileFromZip(p("out.bin"), p("missing.zip")));
  TStringList content;
  EXPECT_TRUE(TvxFiles::GetFilesFromZip(p("empty.zip"), p("out"), &content));
  EXPECT_EQ(content.Count(), 0);
}

}  // namespace
