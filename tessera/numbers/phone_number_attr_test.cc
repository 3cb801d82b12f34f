// The attribution text of a number, over an image built from a listing.

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tessera/numbers/number_test_support.h"
#include "tessera/numbers/phone_number.h"
#include "tessera/numbers/phone_number_factory.h"

namespace tessera {
namespace {

using testing_support::AttrImage;
using testing_support::NumberTest;

const std::vector<std::string> kListing = {
    "+86#c:中国",
    "+86138#tc:中国移动",
    "+861380013#a1:广东;a2:深圳;ac:86755",
    "+86139#tc:中国移动",
    "+8610#a1:北京;ac:8610",
    "+861088888888#yp:某饭店",
    "+1#c:美国",
    "+1212#a2:New York;a3:Manhattan",
    "+1415#a3:San Francisco",
    "+44#c:英国",
    "+4420#a1:London",
    "+33#c:法国",
    "+852#c:中国香港",
    "95555#yp:招商银行",
    "10086#yp:中国移动客服",
    "87654321#yp:街口小店",
    "21234567#yp:not searched",
};

class NumberAttrTest : public NumberTest {
 protected:
  // getAttr of types 1, 2 and 3, joined with "|".
  std::string attrs(const std::string& raw, bool roaming = false) {
    IPhoneNumber* number = PhoneNumberFactory::Create(raw, roaming);
    return number->getAttr(1) + "|" + number->getAttr(2) + "|" +
           number->getAttr(3);
  }
};

struct AttrCase {
  std::string sim;
  std::string network;
  std::string simArea;
  std::string raw;
  std::string texts;  // types 1|2|3
};

void PrintTo(const AttrCase& c, std::ostream* os) {
  *os << "'" << c.raw << "' SIM " << c.sim << " network " << c.network;
}

class NumberAttrTableTest : public NumberAttrTest,
                            public testing::WithParamInterface<AttrCase> {};

TEST_P(NumberAttrTableTest, ComposesTheText) {
  const AttrCase& c = GetParam();
  useOperators(c.sim, c.network, c.simArea);
  AttrImage image(kListing);
  EXPECT_EQ(attrs(c.raw), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    ChineseNetwork, NumberAttrTableTest,
    testing::Values(
        // Chinese numbers: areas with the operator (type 1), areas alone
        // (type 3), no country prefix when the areas are known.
        AttrCase{"46000", "46000", "", "13800138000",
                 "广东深圳中国移动|86755|广东深圳"},
        AttrCase{"46000", "46000", "", "010-1234 5678", "北京|8610|北京"},
        // Only an operator: the full area is empty, so the country leads.
        AttrCase{"46000", "46000", "", "13900000000",
                 "中国 中国移动||中国 中国移动"},
        AttrCase{"46000", "46000", "", "01088888888",
                 "某饭店|8610|某饭店"},
        // Foreign numbers: the country, then areas 2 and 3 (or area 1).
        AttrCase{"46000", "46000", "", "+12125551234",
                 "美国 New York/Manhattan||美国 New York/Manhattan"},
        AttrCase{"46000", "46000", "", "0014155550000",
                 "美国 San Francisco||美国 San Francisco"},
        AttrCase{"46000", "46000", "", "+442079460000",
                 "英国 London||英国 London"},
        AttrCase{"46000", "46000", "", "+33142685300", "法国 ||法国 "},
        AttrCase{"46000", "46000", "", "+5511999999999", "||"},
        // Fixed phrases, before any search.
        AttrCase{"46000", "46000", "", "95555",
                 "Local service|Local service|Local service"},
        AttrCase{"46000", "46000", "", "0001912345678",
                 "VoIP call|VoIP call|VoIP call"},
        AttrCase{"46000", "46000", "", "+0191234567", "VoIP call|VoIP call|VoIP call"},
        AttrCase{"46000", "46000", "", "019123456", "VoIP call|VoIP call|VoIP call"},
        AttrCase{"46000", "46000", "", "000886212345678",
                 "Taiwan long-distance call|Taiwan long-distance call|"
                 "Taiwan long-distance call"},
        // A local number of an open plan is searched as written...
        AttrCase{"46000", "46000", "010", "87654321", "街口小店||街口小店"},
        AttrCase{"46000", "46000", "", "10086",
                 "中国移动客服||中国移动客服"}));

INSTANTIATE_TEST_SUITE_P(
    OtherNetworks, NumberAttrTableTest,
    testing::Values(
        // ... and of a closed plan by its "+" form.
        AttrCase{"45400", "45400", "", "21234567",
                 "中国香港 ||中国香港 "},
        // Abroad, Chinese numbers carry the country; no fixed phrases.
        AttrCase{"46000", "310260", "", "13800138000",
                 "中国 广东深圳中国移动|86755|中国 广东深圳"},
        // A service number is searched like any other; its entry has no
        // country, and the separating space is kept.
        AttrCase{"46000", "310260", "", "95555", " 招商银行|| 招商银行"},
        AttrCase{"46000", "310260", "", "0001912345678", "||"},
        AttrCase{"46000", "310260", "", "000886212345678", "||"}));

TEST_F(NumberAttrTest, OtherTypesAndClosedImagesGiveNothing) {
  useOperators("46000", "46000");
  IPhoneNumber* number = PhoneNumberFactory::Create("13800138000", false);
  EXPECT_EQ(number->getAttr(1), "");  // no image open yet
  EXPECT_EQ(number->getAttr(3), "");
  AttrImage image(kListing);
  for (int32_t type : {0, 4, -1, 100}) {
    EXPECT_EQ(number->getAttr(type), "") << type;
  }
  EXPECT_EQ(number->getAttrMainInfo(), number->getAttr(1));
  EXPECT_EQ(number->getAttrMappedAreaCode(), "86755");
  // The phrases need an open image too.
  PhoneAttr::deinit();
  EXPECT_EQ(PhoneNumberFactory::Create("95555", false)->getAttr(3), "");
}

TEST_F(NumberAttrTest, ConcurrentCallScreensGetTheirOwnTexts) {
  useOperators("46000", "46000");
  AttrImage image(kListing);
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"13800138000", "广东深圳"},
      {"+12125551234", "美国 New York/Manhattan"},
      {"01012345678", "北京"},
      {"13900000000", "中国 中国移动"},
  };
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int n = 0; n < 100; ++n) {
        const auto& [raw, text] = calls[(i + n) % calls.size()];
        if (PhoneNumberFactory::Create(raw, true)->getAttr(3) != text) {
          ++failures[i];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], 0) << i;
}

}  // namespace
}  // namespace tessera
