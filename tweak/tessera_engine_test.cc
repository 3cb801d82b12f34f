#include "tweak/tessera_engine.h"

#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "tessera/yellowpage/search_result.h"
#include "tweak/call_screen_test_support.h"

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

}  // namespace
}  // namespace tweak
