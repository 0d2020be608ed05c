/*
 * Exercises the file layer on real files: plain reading and writing, output that replaces its
 * target only on commit, file identity, and the targets and sources that must be refused. Output
 * is begun, written and then either committed or abandoned, by hand or through the owner, whose
 * destructor abandons what was not committed. Many checks use the target's size to tell old
 * content from new, and count the folder's entries to find leftover temporaries. The last test
 * covers the heap's failure hook and live count.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/platform_file.h"
#include "platform/platform_heap.h"
#include "platform/platform_output_owner.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own, named after the test. That is what lets the tests count
// directory entries, since nothing else writes there.
class PlatformFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("quorvel_platform_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short may have left the same folder behind, and its files would upset the
    // entry counts.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(PlatformFileTest, WrittenBytesReadBackWithSize) {
  std::string path = Path("a.bin");
  PlatformFile out = PlatformCreateFileForWrite(path.c_str());
  ASSERT_NE(out, PLATFORM_INVALID_FILE);
  uint32_t written = 0;
  ASSERT_TRUE(PlatformWriteFile(out, "hello world", 11, &written));
  EXPECT_EQ(written, 11u);
  // Sets the end at the current position, just after the 11 bytes written, so the size read back
  // below must still be 11.
  EXPECT_TRUE(PlatformSetEndOfFile(out));
  EXPECT_TRUE(PlatformCloseFile(out));

  PlatformFile in = PlatformOpenFileForRead(path.c_str());
  ASSERT_NE(in, PLATFORM_INVALID_FILE);
  uint32_t size = 0;
  ASSERT_TRUE(PlatformGetFileSize(in, &size));
  EXPECT_EQ(size, 11u);
  // Zero-filled and longer than the text, so the 11 bytes read are followed by the terminator that
  // the string comparison needs.
  char buffer[16] = {};
  uint32_t got = 0;
  ASSERT_TRUE(PlatformReadFile(in, buffer, size, &got));
  EXPECT_EQ(got, 11u);
  EXPECT_STREQ(buffer, "hello world");
  EXPECT_TRUE(PlatformCloseFile(in));
}

// The second text is the shorter one on purpose: if the old content were only overwritten, the
// file would stay 17 bytes long instead of 5.
TEST_F(PlatformFileTest, CreateTruncatesAnExistingFile) {
  std::string path = Path("t.bin");
  for (const char* text : {"a long first text", "short"}) {
    PlatformFile out = PlatformCreateFileForWrite(path.c_str());
    ASSERT_NE(out, PLATFORM_INVALID_FILE);
    uint32_t written = 0;
    PlatformWriteFile(out, text, static_cast<uint32_t>(strlen(text)), &written);
    PlatformCloseFile(out);
  }
  EXPECT_EQ(fs::file_size(path), 5u);
}

TEST_F(PlatformFileTest, MissingFileAndFolderDoNotOpen) {
  EXPECT_EQ(PlatformOpenFileForRead(Path("missing.png").c_str()), PLATFORM_INVALID_FILE);
  // POSIX open accepts a folder for reading, so the refusal has to come from a check of the file
  // type.
  EXPECT_EQ(PlatformOpenFileForRead(dir_.string().c_str()), PLATFORM_INVALID_FILE);
}

TEST_F(PlatformFileTest, OutputReplacesTheTargetOnlyWhenCommitted) {
  std::string target = Path("out.tga");
  {
    PlatformFile old = PlatformCreateFileForWrite(target.c_str());
    uint32_t written = 0;
    PlatformWriteFile(old, "old", 3, &written);
    PlatformCloseFile(old);
  }
  // Abandon comes first, so that the commit round still starts from the 3-byte target. The new
  // content has 4 bytes, which makes the size enough to tell which version is in place.
  for (bool commit : {false, true}) {
    PlatformOutputFile output;
    ASSERT_TRUE(PlatformOutputBegin(&output, target.c_str()));
    uint32_t written = 0;
    PlatformWriteFile(output.file, "new!", 4, &written);
    EXPECT_EQ(fs::file_size(target), 3u) << "the target changed before the commit";
    if (commit) {
      ASSERT_TRUE(PlatformOutputCommit(&output, target.c_str()));
    } else {
      PlatformOutputAbandon(&output);
    }
    EXPECT_EQ(fs::file_size(target), commit ? 4u : 3u);
    // Nothing beside the target: no temporary outlives the output.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

// The owner the writers use: leaving its scope uncommitted abandons the
// output, whatever was written; a committed one has replaced the target.
TEST_F(PlatformFileTest, OutputOwnerAbandonsUnlessCommitted) {
  const std::string target = Path("out.bmp");
  const auto write = [](const PlatformOutputOwner& output, const char* text) {
    return PlatformWriteAll(output.File(), text, strlen(text));
  };
  {
    PlatformOutputOwner output(target.c_str());
    ASSERT_TRUE(output.Begun());
    ASSERT_TRUE(write(output, "old"));
    ASSERT_TRUE(output.Commit());
    // A commit ends the owner's hold on the output: a further one reports failure, and File no
    // longer gives a handle.
    EXPECT_FALSE(output.Commit()) << "a second commit";
    EXPECT_EQ(output.File(), PLATFORM_INVALID_FILE);
  }
  {
    PlatformOutputOwner output(target.c_str());
    ASSERT_TRUE(output.Begun());
    // The scope ends without a commit, so the target must keep the 3 bytes of "old" and not the 14
    // written here.
    ASSERT_TRUE(write(output, "longer and new"));
  }
  EXPECT_EQ(fs::file_size(target), 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A folder in the target's place is refused: nothing is begun or made.
  const std::string folder = Path("dir.bmp");
  fs::create_directory(folder);
  // An owner that never began can still be used: it reports no file, its Commit fails, and its
  // destructor has nothing to undo. The two entries counted at the end are out.bmp and the folder
  // itself.
  PlatformOutputOwner refused(folder.c_str());
  EXPECT_FALSE(refused.Begun());
  EXPECT_EQ(refused.File(), PLATFORM_INVALID_FILE);
  EXPECT_FALSE(refused.Commit());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(PlatformFileTest, SameFileComparesIdentityNotNames) {
  const std::string a = Path("a.png");
  {
    PlatformFile f = PlatformCreateFileForWrite(a.c_str());
    PlatformCloseFile(f);
  }
  EXPECT_TRUE(PlatformSameFile(a.c_str(), a.c_str()));
  // The same file by a different spelling, which a comparison of the strings would call different.
  EXPECT_TRUE(PlatformSameFile(a.c_str(), (dir_.string() + "/./a.png").c_str()));
  EXPECT_FALSE(PlatformSameFile(a.c_str(), Path("missing.tga").c_str()));
  // Equal names are not enough: a file that does not exist has no identity to compare.
  EXPECT_FALSE(PlatformSameFile(Path("missing.tga").c_str(), Path("missing.tga").c_str()));
  const std::string b = Path("b.png");
  {
    PlatformFile f = PlatformCreateFileForWrite(b.c_str());
    PlatformCloseFile(f);
  }
  EXPECT_FALSE(PlatformSameFile(a.c_str(), b.c_str()));
  // A hard link is another name of the same file.
  fs::create_hard_link(a, Path("a.tga"));
  EXPECT_TRUE(PlatformSameFile(a.c_str(), Path("a.tga").c_str()));
}

// A target the user may not write (the read-only attribute on Windows, no
// write bit elsewhere) is refused before anything is made, and kept.
TEST_F(PlatformFileTest, ReadOnlyTargetIsRefusedAndKept) {
#ifndef _WIN32
  // Root passes the permission check whatever the write bits say, so the refusal tested here would
  // not happen.
  if (geteuid() == 0) GTEST_SKIP() << "root writes any file; the hostile tests drop the rights";
#endif
  const std::string target = Path("out.tga");
  {
    PlatformFile old = PlatformCreateFileForWrite(target.c_str());
    uint32_t written = 0;
    PlatformWriteFile(old, "old", 3, &written);
    PlatformCloseFile(old);
  }
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  PlatformOutputFile output;
  EXPECT_FALSE(PlatformOutputBegin(&output, target.c_str()));
  // Write permission comes back before the checks, so that TearDown finds an ordinary file to
  // remove whatever their outcome.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(fs::file_size(target), 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(PlatformFileTest, DevicesAndPipesDoNotOpenForReading) {
#ifdef _WIN32
  // Windows resolves these names to devices in any folder, so the refusal cannot rest on the file
  // being missing.
  EXPECT_EQ(PlatformOpenFileForRead("NUL"), PLATFORM_INVALID_FILE);
  EXPECT_EQ(PlatformOpenFileForRead("CONIN$"), PLATFORM_INVALID_FILE);
#else
  EXPECT_EQ(PlatformOpenFileForRead("/dev/null"), PLATFORM_INVALID_FILE);
  // A FIFO with no writer: refused at once rather than waited on.
  const std::string fifo = Path("pipe.png");
  // Mode 0600 lets the owner read, so a refusal comes from the file type and not from the
  // permissions.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(PlatformOpenFileForRead(fifo.c_str()), PLATFORM_INVALID_FILE);
#endif
}

TEST(PlatformHeap, InjectedFailureAndLiveCount) {
  long before = PlatformHeapLiveBlocks();
  // One more allocation succeeds and the next is refused. The refused one must not be counted as
  // live, so the count rises by 1 and not 2.
  PlatformHeapFailAfter(1);
  void* first = PlatformHeapAlloc(16);
  void* second = PlatformHeapAlloc(16);
  // Switched off before the checks, so that the hook does not stay on for later tests.
  PlatformHeapFailAfter(-1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before + 1);
  PlatformHeapFree(first);
  EXPECT_EQ(PlatformHeapLiveBlocks(), before);
}

}  // namespace
