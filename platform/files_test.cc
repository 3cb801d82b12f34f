#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/testing/platform_test.h"
#include "platform/testing/special_files.h"

namespace platform {
namespace {

class FilesTest : public platform_test::PlatformTest {
 protected:
  std::string path(const std::string& name) const { return root() + "/" + name; }
};

TEST_F(FilesTest, ExistenceKindsAndListingOrder) {
  ASSERT_TRUE(makeDirectories(path("Applications/B-2/LumoraDialer.app")));
  ASSERT_TRUE(makeDirectories(path("Applications/A-1")));
  ASSERT_TRUE(writeFileAtomically(path("Applications/0file"), "x"));
  EXPECT_EQ(listDirectory(path("Applications")),
            (std::vector<std::string>{"0file", "A-1", "B-2"}));
  EXPECT_TRUE(listDirectory(path("missing")).empty());
  EXPECT_TRUE(fileExists(path("Applications/0file")));
  EXPECT_FALSE(isDirectory(path("Applications/0file")));
  EXPECT_TRUE(isDirectory(path("Applications/B-2/LumoraDialer.app")));
  EXPECT_FALSE(fileExists(path("Applications/none")));
  EXPECT_TRUE(isReadableFile(path("Applications/0file")));
  EXPECT_FALSE(isReadableFile(path("Applications/none")));
}

TEST_F(FilesTest, ReadsWithinTheLimitOnly) {
  ASSERT_TRUE(writeFileAtomically(path("f"), std::string(100, 'a')));
  EXPECT_EQ(readFileBytes(path("f"), 100), std::optional<std::string>(std::string(100, 'a')));
  EXPECT_FALSE(readFileBytes(path("f"), 99).has_value());
  EXPECT_FALSE(readFileBytes(path("missing"), 100).has_value());
  EXPECT_FALSE(readFileBytes(root(), 100).has_value());  // a folder
  ASSERT_TRUE(writeFileAtomically(path("empty"), ""));
  EXPECT_EQ(readFileBytes(path("empty"), 0), std::optional<std::string>(""));
}

TEST_F(FilesTest, OnlyRegularFilesAreOpened) {
  using platform_test::SpecialFile;
  for (SpecialFile kind : platform_test::kEverySpecialFile) {
    SCOPED_TRACE(platform_test::specialFileName(kind));
    const std::string special = path("special");
    ASSERT_TRUE(platform_test::makeSpecialFile(special, kind));
    platform_test::FifoWatchdog watchdog({special});
    EXPECT_EQ(fileKind(special), FileKind::kSpecial);
    errno = 0;
    EXPECT_FALSE(openRegularFile(special).valid());
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(openRegularFileStream(special), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(readFileBytes(special, 100).has_value());
    EXPECT_TRUE(watchdog.stop()) << "an open waited on the FIFO";
  }

  errno = 0;
  EXPECT_EQ(fileKind(path("missing")), FileKind::kNone);
  EXPECT_FALSE(openRegularFile(path("missing")).valid());
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(::symlink(path("missing").c_str(), path("dangling").c_str()), 0);
  EXPECT_EQ(fileKind(path("dangling")), FileKind::kNone);
  EXPECT_FALSE(openRegularFile(path("dangling")).valid());
  EXPECT_EQ(errno, ENOENT);
}

// LastLink::kRefuse: a link at the path itself is not followed, whatever it
// leads to; links among the folders above it are.
TEST_F(FilesTest, ALinkAtThePathItselfCanBeRefused) {
  ASSERT_TRUE(makeDirectories(path("real")));
  ASSERT_TRUE(writeFileAtomically(path("real/f"), "bytes"));
  ASSERT_EQ(::symlink(path("real").c_str(), path("folder").c_str()), 0);
  ASSERT_EQ(::symlink(path("real/f").c_str(), path("real/link").c_str()), 0);
  ASSERT_EQ(::symlink(path("missing").c_str(), path("real/dangling").c_str()), 0);
  const struct {
    const char* name;
    int error;  // 0: opens
  } cases[] = {{"real/f", 0}, {"folder/f", 0}, {"real/link", ELOOP},
               {"folder/link", ELOOP}, {"real/dangling", ELOOP}, {"real/none", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errno = 0;
    int64_t size = -1;
    const FileDescriptor fd = openRegularFile(path(c.name), &size, LastLink::kRefuse);
    EXPECT_EQ(fd.valid(), c.error == 0);
    if (c.error == 0) {
      EXPECT_EQ(size, 5);
    } else {
      EXPECT_EQ(errno, c.error);
    }
    std::FILE* stream = openRegularFileStream(path(c.name), nullptr, LastLink::kRefuse);
    EXPECT_EQ(stream != nullptr, c.error == 0);
    if (stream != nullptr) std::fclose(stream);
  }
}

TEST_F(FilesTest, RegularFileOpensReadOnlyAndCloseOnExec) {
  ASSERT_TRUE(writeFileAtomically(path("f"), "bytes"));
  ASSERT_EQ(::symlink(path("f").c_str(), path("link").c_str()), 0);
  EXPECT_EQ(fileKind(path("link")), FileKind::kRegular);
  for (const char* name : {"f", "link"}) {
    SCOPED_TRACE(name);
    const FileDescriptor fd = openRegularFile(path(name));
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  }
  // The size is the one of the file behind the link, and only a file that
  // opens gives one.
  int64_t size = -1;
  std::FILE* stream = openRegularFileStream(path("link"), &size);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(size, 5);
  int64_t untouched = -7;
  EXPECT_FALSE(openRegularFile(path("missing"), &untouched).valid());
  EXPECT_FALSE(openRegularFile(root(), &untouched).valid());
  EXPECT_EQ(untouched, -7);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 5u);
  EXPECT_STREQ(text, "bytes");
  EXPECT_NE(::fcntl(::fileno(stream), F_GETFD) & FD_CLOEXEC, 0);
  std::fclose(stream);
  EXPECT_EQ(readFileBytes(path("link"), 5), std::optional<std::string>("bytes"));
}

TEST_F(FilesTest, AtomicWriteCreatesAndReplaces) {
  ASSERT_TRUE(writeFileAtomically(path("new"), "one"));
  struct stat st;
  ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ASSERT_EQ(::chmod(path("new").c_str(), 0600), 0);
  ASSERT_TRUE(writeFileAtomically(path("new"), "two"));
  ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readFileBytes(path("new"), 10), std::optional<std::string>("two"));
  EXPECT_FALSE(writeFileAtomically(root(), "x")) << "a folder is not replaced";
  EXPECT_FALSE(writeFileAtomically(path("no/such/folder/file"), "x"));
  EXPECT_EQ(listDirectory(root()), std::vector<std::string>{"new"});
}

TEST_F(FilesTest, ExtendedAttributeInTheUserNamespace) {
  ASSERT_TRUE(writeFileAtomically(path("data.sqlite"), "x"));
  if (!setExtendedAttribute(path("data.sqlite"), "com.apple.MobileBackup", std::string(1, '\1'))) {
    GTEST_SKIP() << "the file system keeps no user attributes";
  }
  char value[4] = {};
  ASSERT_EQ(::getxattr(path("data.sqlite").c_str(), "user.com.apple.MobileBackup", value, sizeof value), 1);
  EXPECT_EQ(value[0], '\1');
  EXPECT_FALSE(setExtendedAttribute(path("missing"), "com.apple.MobileBackup", "x"));
}

}  // namespace
}  // namespace platform
