// Test support for the call-screen road: a dialer container with its
// settings, database, an attribution image and downloaded cities built by
// the builders from small listings, and the number bridge initialised
// afresh for every test.

#ifndef TWEAK_CALL_SCREEN_TEST_SUPPORT_H_
#define TWEAK_CALL_SCREEN_TEST_SUPPORT_H_

#include <dirent.h>

#include <string>
#include <string_view>
#include <vector>

#include "city_builder/city_builder.h"
#include "city_builder/city_listing.h"
#include "lexon_builder/image_builder.h"
#include "tweak/host_test_support.h"
#include "tweak/number_util.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak_test {

// Attribution entries: China with a Beijing and a Shanghai mobile block,
// and a foreign country.
inline const std::vector<std::string> kAttrEntries = {
    "+86#c:中国",
    "+86138#tc:中国移动",
    "+861380013#a1:北京;ac:8610",
    "+86139#tc:中国移动",
    "+861390013#a1:上海;ac:8621",
    "+1#c:美国",
    "+1212#a1:New York;a2:New York;a3:Manhattan"};

// Two small cities: caller-ID numbers and a shop in each.
inline constexpr char kBeijingListing[] =
    "city | location=+86,+8610,010 | datatime=20240301 | numbertime=20240302\n"
    "shop | 110005 | 顺丰速运 | 顺丰 | +861065112418 | priority=7 verified\n"
    "number | +8613800138000 | 房产中介小王 | house agent | house agent |\n"
    "number | +8613800138001 | | fraud | others |\n";
inline constexpr char kShanghaiListing[] =
    "city | location=+86,+8621,021 | datatime=20240401 | numbertime=20240402\n"
    "shop | 210001 | 东方明珠 | 明珠 | +862158791888 | priority=5\n"
    "number | +8613900139000 | 推销电话 | crank | others |\n";

class CallScreenTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    tweak::NumberUtil::resetForTesting();
  }
  void TearDown() override {
    HostTest::TearDown();
    tweak::NumberUtil::resetForTesting();
  }

  static sim::Settings defaultSettings(bool online = false) {
    return {{tweak::kLatestTweakVersionKey, int64_t{4580}},
            {tweak::kSimOperatorCodeKey, std::string("46000")},
            {tweak::kNetworkOperatorCodeKey, std::string("46000")},
            {tweak::kUseNetworkClearViewKey, online}};
  }

  // The dialer with its settings, database and the attribution image.
  sim::DialerContainer installDevice(const sim::Settings& settings = defaultSettings()) {
    const sim::DialerContainer container = installDialer(&settings);
    writeAttrImage(container, kAttrEntries);
    return container;
  }

  static void writeAttrImage(const sim::DialerContainer& container,
                             const std::vector<std::string>& entries) {
    lexon_tools::Image image;
    std::string error;
    ASSERT_TRUE(lexon_tools::BuildImage(entries, lexon_tools::BuildOptions(), &image, &error))
        << error;
    ASSERT_TRUE(sim::writeFile(
        container.appFolder() + "/numberAttr.img",
        std::string_view(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size())));
  }

  // Builds the city of listing into Documents + mainFilePath and lists it
  // in CITY.
  static void writeCity(const sim::DialerContainer& container, const std::string& mainFilePath,
                        std::string_view listingText, bool downloaded = true) {
    city_tools::CityListing listing;
    city_tools::CityFiles files;
    std::string error;
    ASSERT_TRUE(city_tools::ParseCityListing(listingText, &listing, &error)) << error;
    ASSERT_TRUE(city_tools::BuildCity(listing, &files, &error)) << error;
    const std::string folder = container.documents() + mainFilePath;
    ASSERT_TRUE(sim::makeFolders(folder));
    ASSERT_TRUE(city_tools::WriteCity(files, folder, &error)) << error;
    ASSERT_TRUE(sim::addCity(container.database(), mainFilePath, downloaded));
  }

  // The number of open descriptors of the process.
  static int openDescriptorCount() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
  }
};

}  // namespace tweak_test

#endif  // TWEAK_CALL_SCREEN_TEST_SUPPORT_H_
