#include "tweak/tessera_engine.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/files.h"
#include "platform/root.h"
#include "platform/testing/entry_swapper.h"
#include "platform/testing/special_files.h"
#include "platform/testing/working_folder.h"
#include "tessera/yellowpage/search_result.h"
#include "tweak/call_screen_test_support.h"
#include "tweak/sqlite_db.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {
namespace {

using platform::String;

class TesseraEngineTest : public tweak_test::CallScreenTest {
 protected:
  void SetUp() override {
    CallScreenTest::SetUp();
    container_ = installDevice();
  }

  static NumberInfoModel recordFor(const char* number) {
    NumberInfoModel record;
    record.normalizedNumber = number;
    return record;
  }

  // Whether the facade still answers for number (a city left registered).
  static bool facadeKnows(const char16_t* number) {
    tessera::SearchResult_CallerID answer;
    return TesseraEngine::contactEngine().GetCallerIDInfo(&answer, number) == 1;
  }

  int64_t cachedRows() const {
    SqliteDb db;
    EXPECT_TRUE(db.open(container_.database(), SQLITE_OPEN_READONLY));
    SqliteStatement count(db, "SELECT count(*) FROM CALLER");
    EXPECT_EQ(SQLITE_ROW, count.step());
    return count.columnInt64(0);
  }

  sim::DialerContainer container_;
};

TEST_F(TesseraEngineTest, LooksUpOverTwoCitiesAndRemovesBoth) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  writeCity(container_, "/cityData/shanghai/", tweak_test::kShanghaiListing);

  NumberInfoModel beijing = recordFor("+8613800138000");
  ASSERT_TRUE(TesseraEngine::fillNumberInfo(beijing));
  EXPECT_EQ(String("房产中介小王"), beijing.name);
  EXPECT_EQ(String("house agent"), beijing.classify);
  EXPECT_EQ(0, beijing.markCount);
  EXPECT_FALSE(beijing.verified);
  EXPECT_EQ(kCacheLevelOffline, beijing.cacheLevel);
  EXPECT_EQ(String("20240302"), beijing.versionTime);
  EXPECT_TRUE(beijing.isCallerId);
  EXPECT_EQ(2u, logged().count("createFile id: "));

  NumberInfoModel shanghai = recordFor("+8613900139000");
  ASSERT_TRUE(TesseraEngine::fillNumberInfo(shanghai));
  EXPECT_EQ(String("推销电话"), shanghai.name);
  EXPECT_EQ(String("20240402"), shanghai.versionTime);

  NumberInfoModel shop = recordFor("+862158791888");
  ASSERT_TRUE(TesseraEngine::fillNumberInfo(shop));
  EXPECT_EQ(String("others"), shop.classify);

  NumberInfoModel unknown = recordFor("+8613700137000");
  EXPECT_FALSE(TesseraEngine::fillNumberInfo(unknown));
  EXPECT_EQ(String(""), unknown.name);
  EXPECT_EQ(0, unknown.cacheLevel);
  EXPECT_TRUE(logged().contains("cannot find callerid for number +8613700137000"));

  EXPECT_FALSE(facadeKnows(u"+8613800138000")) << "a city stayed registered";
  EXPECT_FALSE(facadeKnows(u"+8613900139000")) << "a city stayed registered";
}

TEST_F(TesseraEngineTest, EveryOpenedFileIsClosed) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  // Skipped: no table file.
  writeCity(container_, "/cityData/notable/", tweak_test::kShanghaiListing);
  ASSERT_EQ(0, ::unlink((container_.documents() + "/cityData/notable/table.img").c_str()));
  // Refused by the engine: a data file that is no dictionary.
  writeCity(container_, "/cityData/damaged/", tweak_test::kShanghaiListing);
  ASSERT_TRUE(sim::writeFile(container_.documents() + "/cityData/damaged/data.img", "garbage"));

  NumberInfoModel warmUp = recordFor("+8613800138000");  // first use makes the engine
  ASSERT_TRUE(TesseraEngine::fillNumberInfo(warmUp));
  const int before = openDescriptorCount();
  for (const char* number : {"+8613800138000", "+8613900139000", "+8613700137000"}) {
    NumberInfoModel record = recordFor(number);
    TesseraEngine::fillNumberInfo(record);
  }
  EXPECT_EQ(before, openDescriptorCount());
  EXPECT_TRUE(logged().contains("createFile id: -1"));
}

TEST_F(TesseraEngineTest, CityWithoutUpdateFilesIsRegistered) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  for (const char* name : {"dataUpdate.img", "indexUpdate.img", "tableUpdate.img",
                           "numberUpdate.img", "priority.img"}) {
    ::unlink((container_.documents() + "/cityData/beijing/" + name).c_str());
  }
  NumberInfoModel record = recordFor("+8613800138001");
  ASSERT_TRUE(TesseraEngine::fillNumberInfo(record));
  EXPECT_EQ(String("fraud"), record.classify);
  EXPECT_EQ(String(""), record.name);
}

TEST_F(TesseraEngineTest, RecordWithCallerInformationIsNotAskedAgain) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  NumberInfoModel record = recordFor("+8613800138000");
  record.isCallerId = true;
  record.name = "From the cloud";
  EXPECT_TRUE(TesseraEngine::fillNumberInfo(record));
  EXPECT_EQ(String("From the cloud"), record.name);
  EXPECT_FALSE(logged().contains("start to search"));
}

TEST_F(TesseraEngineTest, CityFoldersStayInsideTheDocumentsFolder) {
  // A city whose path climbs out of the documents folder is not opened.
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  ASSERT_TRUE(sim::addCity(container_.database(), "/../Documents/cityData/beijing/", true));
  NumberInfoModel record = recordFor("+8613800138000");
  EXPECT_FALSE(TesseraEngine::fillNumberInfo(record));
  EXPECT_FALSE(logged().contains("createFile id"));
  EXPECT_TRUE(logged().contains("is outside the documents folder"));
}

TEST_F(TesseraEngineTest, NoDownloadedCityFindsNothing) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  NumberInfoModel record = recordFor("+8613800138000");
  EXPECT_FALSE(TesseraEngine::fillNumberInfo(record));
  EXPECT_FALSE(record.isCallerId);
}

// Each of a city's files may be a FIFO, a folder or a device: it counts as
// no file, at once. Without its data, index or table file the city is
// skipped; without another it is still registered.
TEST_F(TesseraEngineTest, SpecialFileAsCityFileIsNoFile) {
  const std::string folder = container_.documents() + "/cityData/beijing/";
  NumberInfoModel warmUp = recordFor("+8613800138000");  // first use makes the engine
  TesseraEngine::fillNumberInfo(warmUp);
  for (const char* name : TesseraEngine::kCityFileNames) {
    const std::string_view file(name);
    const bool needed = file == "data.img" || file == "index.img" || file == "table.img";
    for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
      SCOPED_TRACE(std::string(name) + " is " + platform_test::specialFileName(kind));
      writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
      ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
      ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/beijing/", true));
      ASSERT_TRUE(platform_test::makeSpecialFile(folder + name, kind));
      logged().clear();
      const int descriptors = openDescriptorCount();
      platform_test::FifoWatchdog watchdog({folder + name});
      NumberInfoModel record = recordFor("+8613800138000");
      TesseraEngine::fillNumberInfo(record);
      EXPECT_TRUE(watchdog.stop()) << "the lookup waited on the file";
      EXPECT_EQ(needed ? 0u : 1u, logged().count("createFile id: "));
      if (needed) {
        EXPECT_FALSE(record.isCallerId);
      }
      EXPECT_EQ(descriptors, openDescriptorCount());
      platform_test::removeFile(folder + name);  // the next round writes the city afresh
    }
  }
  EXPECT_FALSE(facadeKnows(u"+8613800138000")) << "a city stayed registered";
}

// A city folder that leads out of the documents folder through a symbolic
// link (the folder itself or one above it) is skipped before anything in it
// is read: no answer, nothing cached.
TEST_F(TesseraEngineTest, CityFolderLinkedOutOfTheDocumentsFolderIsSkipped) {
  const std::string outside = root() + "/elsewhere";
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  ASSERT_TRUE(platform::makeDirectories(outside));
  ASSERT_EQ(0, std::rename((container_.documents() + "/cityData").c_str(),
                           (outside + "/cityData").c_str()));
  ASSERT_TRUE(platform::makeDirectories(container_.documents() + "/cityData"));
  ASSERT_EQ(0, ::symlink((outside + "/cityData/beijing").c_str(),
                         (container_.documents() + "/cityData/beijing").c_str()));
  ASSERT_EQ(0, ::symlink((outside + "/cityData").c_str(),
                         (container_.documents() + "/linked").c_str()));
  for (const char* city : {"/cityData/beijing/", "/linked/beijing/", "/linked/beijing/data"}) {
    SCOPED_TRACE(city);
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
    ASSERT_TRUE(sim::addCity(container_.database(), city, true));
    logged().clear();
    NumberInfoModel record = recordFor("+8613800138000");
    EXPECT_FALSE(record.loadCallerId());
    EXPECT_FALSE(record.isCallerId);
    EXPECT_FALSE(logged().contains("createFile id"));
    EXPECT_TRUE(logged().contains("is outside the documents folder"));
    EXPECT_EQ(0, cachedRows());
  }
}

// A city whose every file carries an answer of its own: the base shop and
// number, and an update of each.
constexpr char kUpdatedCityListing[] =
    "city | location=+86,+8610,010 | datatime=20240301 | numbertime=20240302\n"
    "shop | 110005 | 顺丰速运 | 顺丰 | +861065112418 | priority=7 verified\n"
    "number | +8613800138000 | 房产中介小王 | house agent | house agent |\n"
    "data-update | datatime=20240310 | base=1\n"
    "update-shop | 110009 | 新开药店 | 药店 | +861065110009 | priority=3\n"
    "number-update | datatime=20240312\n"
    "update-number | +8613800138009 | 推销 | crank | crank |\n";

// Watches files for being opened or read.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watch(const std::string& path) {
    return fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  // Whether a watched file was opened or read since the last call.
  bool touched() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(fd_, events, sizeof events) > 0) any = true;
    return any;
  }

 private:
  int fd_;
};

// A city file that is a symbolic link out of the documents folder counts as
// no file: the file outside is never opened, and what only it could answer
// is not answered nor cached. (The priority file and the update's keyword
// index answer no caller-ID question: the city answers without them.)
TEST_F(TesseraEngineTest, CityFileLinkedOutOfTheDocumentsFolderIsNoFile) {
  const std::string outside = root() + "/elsewhere/";
  const std::string folder = container_.documents() + "/cityData/beijing/";
  ASSERT_TRUE(platform::makeDirectories(outside));
  struct Case {
    const char* file;
    const char* number;  // answered only when the file is read
  } const cases[] = {
      {"priority.img", nullptr},           {"data.img", "+8613800138000"},
      {"index.img", "+8613800138000"},     {"table.img", "+8613800138000"},
      {"number.img", "+8613800138000"},    {"dataUpdate.img", "+861065110009"},
      {"indexUpdate.img", nullptr},         {"tableUpdate.img", "+861065110009"},
      {"numberUpdate.img", "+8613800138009"},
  };
  static_assert(std::size(cases) == std::size(TesseraEngine::kCityFileNames));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const char* number = c.number != nullptr ? c.number : "+8613800138000";
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
    writeCity(container_, "/cityData/beijing/", kUpdatedCityListing);
    NumberInfoModel control = recordFor(number);
    ASSERT_TRUE(control.loadCallerId()) << "the city answers with every file read";
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CALLER"));

    const std::string target = outside + c.file;
    ASSERT_EQ(0, std::rename((folder + c.file).c_str(), target.c_str()));
    ASSERT_EQ(0, ::symlink(target.c_str(), (folder + c.file).c_str()));
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(target));
    logged().clear();
    NumberInfoModel record = recordFor(number);
    EXPECT_EQ(c.number == nullptr, record.loadCallerId());
    EXPECT_FALSE(watch.touched()) << "the file outside was read";
    EXPECT_TRUE(logged().contains("is outside the documents folder"));
    EXPECT_EQ(c.number == nullptr ? 1 : 0, cachedRows());
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CALLER"));
    ASSERT_EQ(0, ::unlink((folder + c.file).c_str()));  // the next round writes it afresh
  }
}

// A city file that is a symbolic link within the documents folder is read.
TEST_F(TesseraEngineTest, CityFileLinkedWithinTheDocumentsFolderIsRead) {
  writeCity(container_, "/cityData/beijing/", kUpdatedCityListing);
  const std::string folder = container_.documents() + "/cityData/beijing/";
  const std::string shared = container_.documents() + "/shared/";
  ASSERT_TRUE(platform::makeDirectories(shared));
  for (const char* file : TesseraEngine::kCityFileNames) {
    ASSERT_EQ(0, std::rename((folder + file).c_str(), (shared + file).c_str()));
    ASSERT_EQ(0, ::symlink((std::string("../../shared/") + file).c_str(),
                           (folder + file).c_str()));
  }
  for (const char* number : {"+8613800138000", "+861065110009", "+8613800138009"}) {
    SCOPED_TRACE(number);
    NumberInfoModel record = recordFor(number);
    EXPECT_TRUE(record.loadCallerId());
  }
  EXPECT_FALSE(logged().contains("is outside the documents folder"));
}

// A city that only a folder outside the documents folder holds.
constexpr char kOutsideListing[] =
    "city | location=+86,+8620,020 | datatime=20240501 | numbertime=20240502\n"
    "shop | 510001 | 外面的店 | 外面 | +862038888888 | priority=5\n"
    "number | +8613600136000 | 外面的号码 | crank | others |\n";

// Another thread swaps a folder on a city's path with a link to a folder
// outside the documents folder that holds another city under the same
// names, again and again: the folder the city's files link into, or the
// folder of the city folders itself. No file outside is opened or read and
// the city outside never answers, while a city whose links stay inside
// answers every lookup.
TEST_F(TesseraEngineTest, ConcurrentSwapOfAFolderOnTheCityPathNeverReadsOutside) {
  constexpr int kLookups = 400;
  const std::string documents = container_.documents();
  const std::string outside = root() + "/elsewhere/";
  ASSERT_TRUE(platform::makeDirectories(outside));
  // The city whose files are links into Documents/shared.
  writeCity(container_, "/shared/", tweak_test::kShanghaiListing, false);
  ASSERT_TRUE(platform::makeDirectories(documents + "/stable/shanghai"));
  for (const char* file : TesseraEngine::kCityFileNames) {
    ASSERT_EQ(0, ::symlink((std::string("../../shared/") + file).c_str(),
                           (documents + "/stable/shanghai/" + file).c_str()));
  }
  const struct {
    const char* swapped;  // the folder below Documents that is swapped
    const char* city;     // the city's mainFilePath
    const char* below;    // the city's files below the swapped folder
  } cases[] = {
      {"store", "/linked/beijing/", ""},               // its files link into Documents/store
      {"cityData", "/cityData/beijing/", "beijing/"},  // its folder lies in the swapped one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swapped);
    const std::string swapped = documents + "/" + c.swapped;
    const std::string twin = outside + c.swapped + "/" + c.below;
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
    writeCity(container_, "/twin/", kOutsideListing, false);
    ASSERT_TRUE(platform::makeDirectories(twin));
    ASSERT_EQ(0, std::rename((documents + "/twin").c_str(), twin.c_str()));
    writeCity(container_, std::string("/") + c.swapped + "/" + c.below,
              tweak_test::kBeijingListing, false);
    if (std::string_view(c.swapped) == "store") {
      ASSERT_TRUE(platform::makeDirectories(documents + c.city));
      for (const char* file : TesseraEngine::kCityFileNames) {
        ASSERT_EQ(0, ::symlink((std::string("../../store/") + file).c_str(),
                               (documents + c.city + file).c_str()));
      }
    }
    ASSERT_TRUE(sim::addCity(container_.database(), c.city, true));
    ASSERT_TRUE(sim::addCity(container_.database(), "/stable/shanghai/", true));
    ASSERT_EQ(0, ::symlink((outside + c.swapped).c_str(), (swapped + ".out").c_str()));
    OpenWatch watch;
    const std::vector<std::string> twinFiles = platform::listDirectory(twin);
    ASSERT_EQ(5u, twinFiles.size());  // priority, data, index, table, number
    for (const std::string& file : twinFiles) ASSERT_TRUE(watch.watch(twin + file));

    int outsideAnswers = 0;
    int stableMisses = 0;
    {
      platform_test::EntrySwapper swapper(swapped, swapped + ".out");
      for (int i = 0; i < kLookups; ++i) {
        NumberInfoModel record = recordFor(i % 2 == 0 ? "+8613600136000" : "+8613900139000");
        const bool found = TesseraEngine::fillNumberInfo(record);
        outsideAnswers += i % 2 == 0 && found;
        stableMisses += i % 2 != 0 && !found;
        logged().clear();
      }
      ASSERT_TRUE(swapper.stop()) << swapper.error();
    }
    EXPECT_EQ(0, outsideAnswers) << "the city outside answered";
    EXPECT_EQ(0, stableMisses) << "a city whose links stay inside was not read";
    EXPECT_FALSE(watch.touched()) << "a file outside was opened or read";
    NumberInfoModel beijing = recordFor("+8613800138000");
    EXPECT_TRUE(TesseraEngine::fillNumberInfo(beijing)) << "the city is read again";
  }
  EXPECT_FALSE(facadeKnows(u"+8613900139000")) << "a city stayed registered";
}

// A CITY row whose path holds NUL names no city. The kernel reads a name
// only up to its NUL, so each "..\0x" of such a row would climb a folder
// past the checks of ".." and of the documents folder's path: the row
// below leads from the documents folder to "/" and down to a city kept
// outside. Such a row is skipped before anything is opened, and the log
// shows its path with each NUL written "\0", never the raw byte. A NUL
// that would cut a name of a city inside names no city either.
TEST_F(TesseraEngineTest, CityPathHoldingNulIsSkipped) {
  using namespace std::string_literals;
  const std::string documents = container_.documents();
  const std::string outside = root() + "/elsewhere/twin";
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  writeCity(container_, "/twin/", kOutsideListing, false);
  ASSERT_TRUE(platform::makeDirectories(root() + "/elsewhere"));
  ASSERT_EQ(0, std::rename((documents + "/twin").c_str(), outside.c_str()));
  // More "..\0x/" than it takes to climb from the documents folder to "/".
  std::string climb = "/..\0x/..\0x/"s;
  for (char c : documents) climb += c == '/' ? "..\0x/"s : ""s;
  const std::string rows[] = {
      climb + outside.substr(1) + "/",
      "/cityData/beijing\0x/"s,
      "/cityData/beijing/\0"s,
      "/cityData\0/../cityData/beijing/"s,
  };
  for (const std::string& row : rows) {
    std::string shown;
    for (char c : row) shown += c == '\0' ? "\\0"s : std::string(1, c);
    SCOPED_TRACE(shown);
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CALLER"));
    ASSERT_TRUE(sim::addCity(container_.database(), row, true));
    logged().clear();
    for (const char* number : {"+8613600136000", "+8613800138000"}) {
      NumberInfoModel record = recordFor(number);
      EXPECT_FALSE(record.loadCallerId()) << number;
      EXPECT_EQ(String(""), record.name) << number;
    }
    EXPECT_EQ(0, cachedRows());
    EXPECT_FALSE(logged().contains("createFile id"));
    EXPECT_TRUE(logged().contains("the city folder " + shown + " names no file: its path holds NUL"));
    for (const std::string& line : logged().lines()) {
      EXPECT_EQ(std::string::npos, line.find('\0')) << "a raw NUL in the log: " << shown;
    }
  }
  // The same city without the NUL answers.
  ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
  ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/beijing/", true));
  NumberInfoModel beijing = recordFor("+8613800138000");
  EXPECT_TRUE(beijing.loadCallerId());
}

// The spellings of one plain folder all read the city; a folder that is
// missing or a file has no files, is not outside, and is logged with the
// reason it cannot be opened.
TEST_F(TesseraEngineTest, CityFolderSpellingsAndMissingFolders) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  const struct {
    const char* city;
    int error;  // 0: read
  } cases[] = {
      {"/cityData/beijing/", 0},
      {"//cityData/./beijing/", 0},
      {"/cityData/beijing//", 0},
      {"/cityData/nanjing/", ENOENT},
      {"/cityData/beijing/data.img/", ENOTDIR},
      {"/missing/beijing/", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.city);
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CITY"));
    ASSERT_TRUE(sim::execSql(container_.database(), "DELETE FROM CALLER"));
    ASSERT_TRUE(sim::addCity(container_.database(), c.city, true));
    logged().clear();
    NumberInfoModel record = recordFor("+8613800138000");
    EXPECT_EQ(c.error == 0, record.loadCallerId());
    EXPECT_EQ(c.error == 0 ? 1u : 0u, logged().count("createFile id: "));
    EXPECT_FALSE(logged().contains("is outside the documents folder"));
    if (c.error == 0) {
      EXPECT_FALSE(logged().contains("cannot be opened"));
    } else {
      EXPECT_TRUE(logged().contains(std::string("the city folder ") + c.city +
                                    " cannot be opened: " + std::strerror(c.error)));
    }
  }
}

// A documents folder that cannot be opened is logged with the reason, and
// no city is read; without a city it is not looked at.
TEST_F(TesseraEngineTest, DocumentsFolderThatCannotBeOpenedIsLogged) {
  ASSERT_TRUE(sim::writeFile(root() + "/file", "x"));
  ASSERT_EQ(0, ::symlink("loop", (root() + "/loop").c_str()));
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  const std::vector<String> cities = {String("/cityData/beijing/")};
  const struct {
    std::string documents;
    int error;
  } cases[] = {
      {root() + "/missing", ENOENT},
      {root() + "/file", ENOTDIR},
      {root() + "/loop", ELOOP},
      {"missing/relative", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.documents);
    logged().clear();
    const TesseraEngine::LoadedCities loaded = TesseraEngine::loadCityFiles(cities, c.documents);
    EXPECT_TRUE(loaded.answers().empty());
    EXPECT_TRUE(logged().contains("the documents folder " + c.documents +
                                  " cannot be opened: " + std::strerror(c.error)));
    EXPECT_FALSE(logged().contains("the city folder"));
  }
  logged().clear();
  EXPECT_TRUE(TesseraEngine::loadCityFiles({}, root() + "/missing").answers().empty());
  EXPECT_FALSE(logged().contains("cannot be opened"));
}

// The device folder given relative to the working folder, as the simulator
// takes it from its command line: the documents folder is relative, and the
// cities read exactly as from the absolute one, links with ".." too.
TEST_F(TesseraEngineTest, RelativeDocumentsFolderReadsTheCities) {
  const std::string documents = container_.documents();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  writeCity(container_, "/shared/", tweak_test::kShanghaiListing, false);
  ASSERT_TRUE(platform::makeDirectories(documents + "/stable/shanghai"));
  for (const char* file : TesseraEngine::kCityFileNames) {
    ASSERT_EQ(0, ::symlink((std::string("../../shared/") + file).c_str(),
                           (documents + "/stable/shanghai/" + file).c_str()));
  }
  ASSERT_TRUE(sim::addCity(container_.database(), "/stable/shanghai/", true));
  const std::string device = root();
  const std::string name = device.substr(device.rfind('/') + 1);
  const struct {
    std::string working;
    std::string device;  // relative to working
  } cases[] = {
      {device.substr(0, device.rfind('/')), name},  // "--device build/dev/device"
      {device + "/private", ".."},
      {device + "/private/var", "../../../" + name + "/"},  // out of the device and back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.working + ": " + c.device);
    platform_test::WorkingFolder here(c.working);
    ASSERT_TRUE(here.entered());
    platform::setRootFolder(c.device);
    const std::string relative = ZintraSettingUtility::dialerDocumentPath().utf8();
    ASSERT_FALSE(relative.empty());
    EXPECT_NE('/', relative.front()) << relative;
    logged().clear();
    NumberInfoModel beijing = recordFor("+8613800138000");
    EXPECT_TRUE(TesseraEngine::fillNumberInfo(beijing));
    EXPECT_EQ(String("房产中介小王"), beijing.name);
    NumberInfoModel shanghai = recordFor("+8613900139000");
    EXPECT_TRUE(TesseraEngine::fillNumberInfo(shanghai));
    EXPECT_EQ(String("推销电话"), shanghai.name);
    EXPECT_EQ(4u, logged().count("createFile id: "));
    EXPECT_FALSE(logged().contains("cannot be opened"));
  }
  EXPECT_FALSE(facadeKnows(u"+8613800138000")) << "a city stayed registered";
}

// Links that stay inside the documents folder are followed, and so is a
// documents folder that is itself a link.
TEST_F(TesseraEngineTest, CityFolderLinkedWithinTheDocumentsFolderIsRead) {
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  ASSERT_EQ(0, ::symlink("beijing", (container_.documents() + "/cityData/alias").c_str()));
  const std::string documents = container_.documents();
  ASSERT_EQ(0, std::rename(documents.c_str(), (documents + ".real").c_str()));
  ASSERT_EQ(0, ::symlink((documents + ".real").c_str(), documents.c_str()));
  ASSERT_TRUE(sim::addCity(container_.database(), "/cityData/alias/", true));
  NumberInfoModel record = recordFor("+8613800138000");
  ASSERT_TRUE(record.loadCallerId());
  EXPECT_EQ(String("房产中介小王"), record.name);
  EXPECT_EQ(1u, logged().count("createFile id: "));
  EXPECT_EQ(1, cachedRows());
}

}  // namespace
}  // namespace tweak
