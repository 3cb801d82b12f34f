#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/testing/entry_swapper.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/special_files.h"
#include "platform/testing/working_folder.h"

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

// The text of a file opened from folder, or the errno of the failed open.
struct Opened {
  std::string text;
  int error = 0;
};
Opened openedFrom(const ResolvedFolder& folder, const std::string& path,
                  const std::string& inside) {
  errno = 0;
  int64_t size = -1;
  const FileDescriptor fd = folder.openRegularFile(path, inside, &size);
  if (!fd.valid()) return {"", errno};
  char text[64] = {};
  const ssize_t n = ::read(fd.get(), text, sizeof text);
  if (n != size) return {"", -1};
  return {std::string(text, static_cast<size_t>(n)), 0};
}

// A documents folder with files, links that stay inside it and links that
// lead out of it, for walks from the folder held.
class ResolvedFolderTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    ASSERT_TRUE(makeDirectories(path("docs/real/deep")));
    ASSERT_TRUE(makeDirectories(path("outside")));
    ASSERT_TRUE(writeFileAtomically(path("docs/real/f"), "inside"));
    ASSERT_TRUE(writeFileAtomically(path("outside/f"), "OUTSIDE"));
    link("real", "docs/rel");
    link("../f", "docs/real/deep/up");
    link(path("docs/real/f"), "docs/abs");
    link(path("docs"), "docsLink");
    link(path("docsLink/real/f"), "docs/viaLink");
    link("../docs/real/f", "docs/back");
    link(path("outside/f"), "docs/out");
    link("../outside", "docs/outdir");
    link("../outside/f", "docs/rel2out");
    link(path("missing"), "docs/dangling");
    link("loop", "docs/loop");
    link("/dev/zero", "docs/device");
    ASSERT_EQ(::mkfifo(path("docs/fifo").c_str(), 0644), 0);
    docs_ = ResolvedFolder::open(path("docs"));
    ASSERT_TRUE(docs_.valid());
  }
  void link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), path(name).c_str()), 0) << name;
  }

  ResolvedFolder docs_;
};

TEST_F(ResolvedFolderTest, FilesInsideAreReadWhereverTheirLinksGo) {
  const std::string inside = docs_.path();
  const struct {
    std::string path;
    int error;  // 0: reads "inside"
  } cases[] = {
      {"real/f", 0},
      {"./real//f", 0},
      {"rel/f", 0},                // a folder linked within
      {"real/deep/up", 0},         // a relative link with ".."
      {"abs", 0},                  // an absolute link
      {"viaLink", 0},              // through a link outside that leads back in
      {"back", 0},                 // out by ".." and back in
      {"real/deep/../f", 0},
      {path("docs/real/f"), 0},    // an absolute path
      {path("docsLink/rel/f"), 0},
      {"out", EXDEV},
      {"outdir/f", EXDEV},
      {"rel2out", EXDEV},
      {"real/../../outside/f", EXDEV},
      {"device", EXDEV},           // outside, and no regular file either
      {"../../../../../../../../../../../../../../../..", EINVAL},  // "/", a folder
      {"dangling", ENOENT},
      {"missing", ENOENT},
      {"loop", ELOOP},
      {"real", EINVAL},
      {"rel", EINVAL},
      {"fifo", EINVAL},
      {"real/f/", ENOTDIR},
      {"real/f/x", ENOTDIR},
  };
  platform_test::FifoWatchdog watchdog({path("docs/fifo")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Opened opened = openedFrom(docs_, c.path, inside);
    EXPECT_EQ(opened.error, c.error) << strerror(opened.error);
    if (c.error == 0) {
      EXPECT_EQ(opened.text, "inside");
    }
  }
  EXPECT_TRUE(watchdog.stop()) << "an open waited on the FIFO";
  // The same file is read where the boundary is wider, and refused where it
  // is narrower.
  EXPECT_EQ(openedFrom(docs_, "out", root()).text, "OUTSIDE");
  EXPECT_EQ(openedFrom(docs_, "real/f", docs_.path() + "/rea").error, EXDEV);
  EXPECT_EQ(openedFrom(docs_, "real/f", docs_.path() + "/real/").text, "inside");
}

TEST_F(ResolvedFolderTest, FoldersTellWhereTheyLie) {
  const std::string docs = docs_.path();
  EXPECT_EQ(ResolvedFolder::open(path("docsLink")).path(), docs);
  EXPECT_EQ(ResolvedFolder::open(path("docs/")).path(), docs);
  EXPECT_EQ(ResolvedFolder::open("/").path(), "/");
  EXPECT_EQ(docs_.openFolder("rel").path(), docs + "/real");
  EXPECT_EQ(docs_.openFolder("rel/deep/..").path(), docs + "/real");
  EXPECT_EQ(docs_.openFolder("").path(), docs);
  EXPECT_EQ(docs_.openFolder("outdir").path(), ResolvedFolder::open(path("outside")).path());
  // Files are opened from a folder reached by a walk, and judged by where
  // they lie, not by the folder they were opened from.
  const ResolvedFolder rel = docs_.openFolder("rel");
  EXPECT_EQ(openedFrom(rel, "f", docs).text, "inside");
  EXPECT_EQ(openedFrom(rel, "../outdir/f", docs).error, EXDEV);
  EXPECT_EQ(openedFrom(docs_.openFolder("outdir"), "../docs/real/f", docs).text, "inside");

  const struct {
    std::string path;
    int error;
  } failures[] = {{"", EINVAL}, {path("docs/real/f"), ENOTDIR},
                  {path("docs/missing"), ENOENT}, {path("docs/loop"), ELOOP},
                  {path("docs/fifo"), ENOTDIR}};
  for (const auto& c : failures) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_FALSE(ResolvedFolder::open(c.path).valid());
    EXPECT_EQ(errno, c.error);
  }
}

// Another thread swaps a folder on the path with a link out of the
// documents folder, again and again. The file outside is never read, a
// file whose links stay inside always is, and a folder held stays the
// folder it was.
TEST_F(ResolvedFolderTest, ConcurrentSwapOfAFolderOnThePathNeverLeadsOutside) {
  ASSERT_TRUE(makeDirectories(path("docs/store")));
  ASSERT_TRUE(makeDirectories(path("outside/store")));
  ASSERT_TRUE(writeFileAtomically(path("docs/store/data.img"), "inside"));
  ASSERT_TRUE(writeFileAtomically(path("outside/store/data.img"), "OUTSIDE"));
  ASSERT_TRUE(makeDirectories(path("docs/city")));
  link("../store/data.img", "docs/city/data.img");
  link("../real/f", "docs/city/index.img");
  ASSERT_TRUE(makeDirectories(path("docs/store/sub")));
  ASSERT_TRUE(makeDirectories(path("outside/store/sub")));
  link(path("outside/store"), "docs/store.out");
  const ResolvedFolder city = docs_.openFolder("city");
  const ResolvedFolder store = docs_.openFolder("store");
  const ResolvedFolder storeSub = docs_.openFolder("store/sub");
  const std::string inside = docs_.path();

  {
    platform_test::EntrySwapper swapper(path("docs/store"), path("docs/store.out"));
    for (int i = 0; i < 3000; ++i) {
      for (const char* swapped : {"data.img", "../store/data.img"}) {
        const Opened opened = openedFrom(city, swapped, inside);
        if (opened.error != EXDEV) {
          ASSERT_EQ(opened.error, 0) << strerror(opened.error);
          ASSERT_EQ(opened.text, "inside") << "a file outside was read";
        }
      }
      ASSERT_EQ(openedFrom(city, "index.img", inside).text, "inside");
      ASSERT_EQ(openedFrom(store, "data.img", inside).text, "inside");
      // ".." from a folder held goes back to the folder it lies in, not to
      // whatever its path names now.
      ASSERT_EQ(openedFrom(storeSub, "../data.img", inside).text, "inside");
    }
    ASSERT_TRUE(swapper.stop()) << swapper.error();
  }
  EXPECT_EQ(openedFrom(city, "data.img", inside).text, "inside");
}

// A relative path names the folder its absolute form names, from any
// working folder: plain, "./", trailing slashes, ".." out of the working
// folder and back, and through links. Files are opened from a folder held
// by a relative path as from any other.
TEST_F(ResolvedFolderTest, RelativePathsReachTheFoldersOfTheirAbsoluteForms) {
  ASSERT_TRUE(makeDirectories(path("work")));
  link("../docs/rel", "work/toReal");
  std::string toTop;  // enough ".." to climb from the deepest working folder to "/"
  for (int i = 0; i < 64; ++i) toTop += "../";
  const struct {
    const char* working;   // below root()
    std::string relative;
    std::string absolute;  // the same folder
  } cases[] = {
      {"docs", "real", path("docs/real")},
      {"docs", "./real", path("docs/real")},
      {"docs", "real/", path("docs/real")},
      {"docs", "real//deep//", path("docs/real/deep")},
      {"docs", "./real/./deep/..", path("docs/real")},
      {"docs", ".", path("docs")},
      {"docs", "../docs/real", path("docs/real")},  // out of the working folder and back
      {"docs", "../outside", path("outside")},
      {"docs", "rel", path("docs/real")},           // a link
      {"docs", "rel/deep/../deep", path("docs/real/deep")},
      {"docs", "outdir", path("outside")},          // a link out
      {"docs/real/deep", "..", path("docs/real")},
      {"docs/real/deep", "../../../docsLink/rel/", path("docs/real")},
      {"work", "toReal/deep", path("docs/real/deep")},  // a relative link that climbs
      {"work", "toReal/..", path("docs")},
      {"", "docs", path("docs")},
      {"", toTop, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.working) + ": " + c.relative);
    const ResolvedFolder absolute = ResolvedFolder::open(c.absolute);
    ASSERT_TRUE(absolute.valid());
    platform_test::WorkingFolder here(path(c.working));
    ASSERT_TRUE(here.entered());
    const ResolvedFolder relative = ResolvedFolder::open(c.relative);
    ASSERT_TRUE(relative.valid()) << strerror(errno);
    EXPECT_EQ(relative.path(), absolute.path());
  }

  platform_test::WorkingFolder here(path("docs"));
  ASSERT_TRUE(here.entered());
  const std::string inside = docs_.path();
  const ResolvedFolder real = ResolvedFolder::open("rel");
  ASSERT_TRUE(real.valid());
  EXPECT_EQ(openedFrom(real, "f", inside).text, "inside");
  EXPECT_EQ(openedFrom(real, "deep/up", inside).text, "inside");
  EXPECT_EQ(openedFrom(real, "../../outside/f", inside).error, EXDEV);
  EXPECT_EQ(openedFrom(ResolvedFolder::open("outdir"), "f", inside).error, EXDEV);
  EXPECT_EQ(openedFrom(ResolvedFolder::open("../outside"), "../docs/real/f", inside).text,
            "inside");
  const struct {
    std::string path;
    int error;
  } failures[] = {{"missing", ENOENT}, {"real/f", ENOTDIR}, {"dangling", ENOENT},
                  {"loop", ELOOP},     {"fifo", ENOTDIR},   {"", EINVAL}};
  for (const auto& c : failures) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_FALSE(ResolvedFolder::open(c.path).valid());
    EXPECT_EQ(errno, c.error);
  }
}

// A working folder that was removed has no path: a relative path names
// nothing.
TEST_F(ResolvedFolderTest, RelativePathFromARemovedWorkingFolderIsRefused) {
  ASSERT_TRUE(makeDirectories(path("gone")));
  platform_test::WorkingFolder here(path("gone"));
  ASSERT_TRUE(here.entered());
  ASSERT_EQ(::rmdir(path("gone").c_str()), 0);
  for (const char* relative : {".", "x", "../docs"}) {
    SCOPED_TRACE(relative);
    errno = 0;
    EXPECT_FALSE(ResolvedFolder::open(relative).valid());
    EXPECT_EQ(errno, ENOENT);
  }
}

// ".." from a folder held goes back to the folder the walk came through
// only while it still lies there: a folder moved out since is not followed
// to its new place (where another file of the same name waits).
TEST_F(ResolvedFolderTest, DotDotFromAFolderMovedAwayIsRefused) {
  const std::string inside = docs_.path();
  const ResolvedFolder deep = docs_.openFolder("real/deep");
  ASSERT_TRUE(deep.valid());
  EXPECT_EQ(openedFrom(deep, "../f", inside).text, "inside");
  // Renamed within its folder: ".." is the same folder.
  ASSERT_EQ(::rename(path("docs/real/deep").c_str(), path("docs/real/deeper").c_str()), 0);
  EXPECT_EQ(openedFrom(deep, "../f", inside).text, "inside");
  EXPECT_EQ(deep.openFolder("..").path(), inside + "/real");
  // Moved out of the documents folder, next to the file outside.
  ASSERT_EQ(::rename(path("docs/real/deeper").c_str(), path("outside/deep").c_str()), 0);
  const Opened opened = openedFrom(deep, "../f", inside);
  EXPECT_NE(opened.text, "OUTSIDE") << "a file outside was read";
  EXPECT_EQ(opened.error, ENOENT);
  errno = 0;
  EXPECT_FALSE(deep.openFolder("..").valid());
  EXPECT_EQ(errno, ENOENT);
}

// Watches files for being opened or read.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  bool watch(const std::string& path) {
    return fd_.valid() && ::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  // Whether a watched file was opened or read since the last call.
  bool touched() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(fd_.get(), events, sizeof events) > 0) any = true;
    return any;
  }

 private:
  FileDescriptor fd_;
};

// A path holding NUL names no file. The kernel reads a name only up to its
// first NUL, so "..\0x" would open "..", past the walk's check of ".." and
// past any text check of the path: every entry of the walk refuses such a
// path (EINVAL) before anything is looked at or opened, the file outside
// the documents folder and a file whose name a NUL would cut alike.
TEST_F(ResolvedFolderTest, PathHoldingNulNamesNoFile) {
  using namespace std::string_literals;
  const std::string inside = docs_.path();
  const ResolvedFolder real = docs_.openFolder("real");
  ASSERT_TRUE(real.valid());
  ASSERT_EQ(openedFrom(real, "../../outside/f", root()).text, "OUTSIDE");
  OpenWatch watch;
  ASSERT_TRUE(watch.watch(path("outside/f")));
  ASSERT_TRUE(watch.watch(path("docs/real/f")));
  watch.touched();

  const std::string files[] = {
      "..\0x/..\0y/outside/f"s,
      "..\0/..\0/outside/f"s,
      "f\0.img"s,
      "f\0"s,
      "\0"s,
      "deep/..\0x/f"s,
      path("docs/real/..\0x/..\0y/outside/f"s),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(testing::PrintToString(file));
    const Opened opened = openedFrom(real, file, inside);
    EXPECT_EQ(opened.error, EINVAL) << strerror(opened.error);
    EXPECT_EQ(opened.text, "");
    EXPECT_EQ(openedFrom(real, file, root()).error, EINVAL) << "a wider boundary";
  }
  const std::string folders[] = {
      "..\0x/..\0y/outside"s, "deep\0"s, "\0"s, "deep/\0/.."s,
      path("docs/real/..\0x/..\0y/outside"s),
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(testing::PrintToString(folder));
    errno = 0;
    EXPECT_FALSE(real.openFolder(folder).valid());
    EXPECT_EQ(errno, EINVAL);
  }
  // ResolvedFolder::open, absolute and relative to the working folder.
  platform_test::WorkingFolder here(path("docs/real"));
  ASSERT_TRUE(here.entered());
  for (const std::string& folder :
       {path("docs/real/..\0x/..\0y/outside"s), "..\0x/..\0y/outside"s, "\0"s, "deep\0"s}) {
    SCOPED_TRACE(testing::PrintToString(folder));
    errno = 0;
    EXPECT_FALSE(ResolvedFolder::open(folder).valid());
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_FALSE(watch.touched()) << "a file was opened";
}

// A path as the log shows it: NUL and backslash escaped, nothing else.
TEST(ShownPathTest, EscapesNulAndBackslashOnly) {
  using namespace std::string_literals;
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"/cityData/beijing/", "/cityData/beijing/"},
      {"/..\0x/..\0y/f"s, "/..\\0x/..\\0y/f"},
      {"\0"s, "\\0"},
      {"a\\0b", "a\\\\0b"},  // a backslash and a zero, not a NUL
      {"北京\0"s, "北京\\0"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownPath(c.path), c.shown) << testing::PrintToString(c.path);
  }
}

// The folders of a chain below folder, each named "d": chain(3) is "d/d/d".
std::string chain(int depth) {
  std::string names;
  for (int i = 0; i < depth; ++i) names += i == 0 ? "d" : "/d";
  return names;
}

// Makes a chain of depth folders below folder, with a file "f" holding text
// in the deepest, one folder at a time by descriptor (the chain's path is
// too long for calls that take a path).
bool makeChain(const std::string& folder, int depth, std::string_view text) {
  FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int i = 0; i < depth && at.valid(); ++i) {
    if (::mkdirat(at.get(), "d", 0755) != 0) return false;
    at = FileDescriptor(::openat(at.get(), "d", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!at.valid()) return false;
  FileDescriptor file(::openat(at.get(), "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  return file.valid() &&
         ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Removes the chain again, the deepest folder first, one folder at a time
// (without recursion, whatever its depth). What there is of a chain made
// only in part is removed too, and answers false.
bool removeChain(const std::string& folder, int depth) {
  FileDescriptor at(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.valid()) return false;
  int reached = 0;
  for (; reached < depth; ++reached) {
    FileDescriptor next(
        ::openat(at.get(), "d", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) break;
    at = std::move(next);
  }
  bool ok = reached == depth;
  if (reached > 0 && ::unlinkat(at.get(), "f", 0) != 0) ok = false;
  for (int i = 0; i < reached; ++i) {
    FileDescriptor above(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!above.valid() || ::unlinkat(above.get(), "d", AT_REMOVEDIR) != 0) return false;
    at = std::move(above);
  }
  return ok;
}

// The highest descriptor open in this process.
int highestDescriptor() {
  int highest = 2;
  for (const std::string& name : listDirectory("/proc/self/fd")) {
    highest = std::max(highest, std::atoi(name.c_str()));
  }
  return highest;
}

// Walks a chain of 2,040 folders (a path longer than PATH_MAX) down to its
// file and back up by 2,040 ".." under a descriptor limit of 16 above what
// the process holds, while another thread opens an ordinary file again and
// again. Ends the process: status 0 when every walk read its file and no
// open of the other thread ran out of descriptors, else 1 (the reasons on
// standard error).
[[noreturn]] void walkADeepChainUnderALowLimit(const std::string& scratch) {
  constexpr int kDepth = 2040;
  const std::string documents = scratch + "/Documents";
  const std::string ordinary = scratch + "/ordinary";
  bool ok = makeDirectories(documents) && writeFileAtomically(ordinary, "x") &&
            writeFileAtomically(documents + "/top", "top") && makeChain(documents, kDepth, "deep");
  if (!ok) {
    std::fprintf(stderr, "the chain cannot be made: %s\n", strerror(errno));
    std::_Exit(1);
  }
  struct rlimit limit;
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t kept = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(highestDescriptor() + 1 + 16);
  ::setrlimit(RLIMIT_NOFILE, &limit);

  std::atomic<bool> done{false};
  std::atomic<int> exhausted{0};
  std::thread opener([&] {
    do {
      FileDescriptor fd(::open(ordinary.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd.valid() && errno == EMFILE) exhausted.fetch_add(1);
    } while (!done.load());
  });
  std::string up;
  for (int i = 0; i < kDepth; ++i) up += "../";
  for (int round = 0; round < 5 && ok; ++round) {
    const ResolvedFolder folder = ResolvedFolder::open(documents);
    if (!folder.valid()) {
      std::fprintf(stderr, "the documents folder: %s\n", strerror(errno));
      ok = false;
      break;
    }
    const Opened down = openedFrom(folder, chain(kDepth) + "/f", folder.path());
    const ResolvedFolder deepest = folder.openFolder(chain(kDepth));
    const Opened back =
        deepest.valid() ? openedFrom(deepest, up + "top", folder.path()) : Opened{"", errno};
    if (down.text != "deep" || back.text != "top") {
      std::fprintf(stderr, "down: %s, back up: %s\n", strerror(down.error),
                   strerror(back.error));
      ok = false;
    }
  }
  done.store(true);
  opener.join();
  if (exhausted.load() != 0) {
    std::fprintf(stderr, "%d opens of the other thread ran out of descriptors\n",
                 exhausted.load());
    ok = false;
  }
  limit.rlim_cur = kept;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  if (!removeChain(documents, kDepth)) {
    std::fprintf(stderr, "the chain cannot be removed: %s\n", strerror(errno));
    ok = false;
  }
  std::_Exit(ok ? 0 : 1);
}

// A walk holds a few descriptors whatever the depth of the path: a chain
// deeper than the descriptor limit is walked down and up again, and an
// ordinary open on another thread meanwhile never runs out of descriptors.
// (A child process takes the low limit.)
TEST_F(ResolvedFolderTest, ConcurrentOpenWhileADeepWalkRunsHasDescriptorsLeft) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(walkADeepChainUnderALowLimit(root()), testing::ExitedWithCode(0), "");
}

// Runs work on a thread of its own whose stack holds stackBytes, and waits
// for it to end; false when the thread cannot be made.
bool runOnStackOf(size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      ::pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
      ::pthread_create(
          &thread, &attributes,
          [](void* task) -> void* {
            (*static_cast<const std::function<void()>*>(task))();
            return nullptr;
          },
          const_cast<std::function<void()>*>(&work)) == 0;
  ::pthread_attr_destroy(&attributes);
  return started && ::pthread_join(thread, nullptr) == 0;
}

// A scratch folder for a tree of many folders: on the memory file system
// at /dev/shm when there is one, since removing tens of thousands of
// folders from a disk file system can take many seconds (each gives back a
// block), else the folder given. Removed with everything left in it.
class ManyFoldersScratch {
 public:
  explicit ManyFoldersScratch(const std::string& otherwise) {
    struct statfs fs;
    std::string pattern = "/dev/shm/platform_test_XXXXXX";
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
        ::mkdtemp(pattern.data()) != nullptr) {
      made_ = pattern;
    }
    path_ = made_.empty() ? otherwise : made_;
  }
  ~ManyFoldersScratch() {
    if (!made_.empty()) (void)!std::system(("rm -rf '" + made_ + "'").c_str());
  }
  ManyFoldersScratch(const ManyFoldersScratch&) = delete;
  ManyFoldersScratch& operator=(const ManyFoldersScratch&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string made_;  // the folder made at /dev/shm, if any
  std::string path_;
};

// A walk of any depth ends on a small stack, which the threads of a host
// may have: 30,000 folders down to a file and to the deepest folder, and
// 30,000 ".." back up, on a thread with 256 KiB of stack. (The kernel's own
// walk stops at 4,096 bytes; this one is a walk of a few descriptors and
// the identities of the folders it passed.)
TEST_F(ResolvedFolderTest, AWalkOfAnyDepthEndsOnASmallStack) {
  constexpr int kDepth = 30000;
  const ManyFoldersScratch scratch(root());
  const std::string top = scratch.path() + "/deep";
  ASSERT_TRUE(makeDirectories(top));
  ASSERT_TRUE(writeFileAtomically(top + "/top", "top"));
  const bool made = makeChain(top, kDepth, "deep");
  EXPECT_TRUE(made) << strerror(errno);
  std::string up;
  for (int i = 0; i < kDepth; ++i) up += "../";
  struct {
    std::string heldTop;
    Opened down;
    std::string deepestPath;
    Opened back;
    std::string backPath;
  } walked;
  const bool ran = made && runOnStackOf(256 * 1024, [&] {
    const ResolvedFolder folder = ResolvedFolder::open(top);
    if (!folder.valid()) return;
    walked.heldTop = folder.path();
    walked.down = openedFrom(folder, chain(kDepth) + "/f", folder.path());
    const ResolvedFolder deepest = folder.openFolder(chain(kDepth) + "/");
    if (!deepest.valid()) return;
    walked.deepestPath = deepest.path();
    walked.back = openedFrom(deepest, up + "top", folder.path());
    const ResolvedFolder back = deepest.openFolder(up);
    if (back.valid()) walked.backPath = back.path();
  });
  EXPECT_TRUE(ran);
  if (ran) {
    EXPECT_EQ(walked.down.text, "deep") << strerror(walked.down.error);
    EXPECT_EQ(walked.deepestPath, walked.heldTop + "/" + chain(kDepth));
    EXPECT_EQ(walked.back.text, "top") << strerror(walked.back.error);
    EXPECT_EQ(walked.backPath, walked.heldTop);
  }
  EXPECT_TRUE(removeChain(top, kDepth)) << strerror(errno);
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
