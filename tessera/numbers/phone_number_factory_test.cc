#include "tessera/numbers/phone_number_factory.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tessera/numbers/number_test_support.h"

namespace tessera {
namespace {

using testing_support::NumberTest;

class FactoryTest : public NumberTest {
 protected:
  void SetUp() override {
    NumberTest::SetUp();
    useOperators("46000", "46000");
  }
};

TEST_F(FactoryTest, SameRequestGivesTheSameObject) {
  IPhoneNumber* first = PhoneNumberFactory::Create("13800138000", false);
  EXPECT_EQ(PhoneNumberFactory::Create("13800138000", false), first);
  EXPECT_EQ(PhoneNumberFactory::CacheSize(), 1u);
  // Two writings of one number are two requests.
  IPhoneNumber* plus = PhoneNumberFactory::Create("+8613800138000", false);
  IPhoneNumber* spaced = PhoneNumberFactory::Create("138 0013 8000", false);
  EXPECT_NE(plus, first);
  EXPECT_NE(spaced, first);
  EXPECT_EQ(plus->getNormalizedNumber(), first->getNormalizedNumber());
  EXPECT_EQ(spaced->getNormalizedNumber(), first->getNormalizedNumber());
  EXPECT_EQ(PhoneNumberFactory::CacheSize(), 3u);
}

TEST_F(FactoryTest, RoamingRequestsAreKeyedApart) {
  useOperators("46000", "46000", "", "0755");
  IPhoneNumber* home = PhoneNumberFactory::Create("88889999", false);
  IPhoneNumber* roaming = PhoneNumberFactory::Create("88889999", true);
  EXPECT_NE(home, roaming);
  EXPECT_FALSE(home->isRoaming());
  EXPECT_TRUE(roaming->isRoaming());
  EXPECT_EQ(home->getNormalizedNumber(), "88889999");
  EXPECT_EQ(roaming->getNormalizedNumber(), "+8675588889999");
  EXPECT_EQ(PhoneNumberFactory::Create("88889999", true), roaming);

  // Another network area is another reading of the same raw number.
  useOperators("46000", "46000", "", "010");
  IPhoneNumber* beijing = PhoneNumberFactory::Create("88889999", true);
  EXPECT_NE(beijing, roaming);
  EXPECT_EQ(beijing->getNormalizedNumber(), "+861088889999");
}

TEST_F(FactoryTest, RoamingKeysNeverMeetHomeKeys) {
  // Without a network area code the roaming request for "f123" and the
  // home request for "123" must stay two numbers, and likewise an area
  // code that ends where a raw number begins.
  IPhoneNumber* home = PhoneNumberFactory::Create("123", false);
  IPhoneNumber* roaming = PhoneNumberFactory::Create("f123", true);
  EXPECT_NE(home, roaming);
  EXPECT_TRUE(roaming->isRoaming());
  EXPECT_FALSE(home->isRoaming());

  useOperators("46000", "46000", "", "0755");
  IPhoneNumber* split1 = PhoneNumberFactory::Create("1123", true);
  useOperators("46000", "46000", "", "07551");
  IPhoneNumber* split2 = PhoneNumberFactory::Create("123", true);
  EXPECT_NE(split1, split2);
  EXPECT_EQ(split2->getRawPhoneNumber(), "123");
}

TEST_F(FactoryTest, NestedNumberIsAnsweredByItsInnerNumber) {
  IPhoneNumber* number = PhoneNumberFactory::Create("1795113800138000", false);
  EXPECT_EQ(number->getNormalizedNumber(), "+8613800138000");
  EXPECT_EQ(number->getServiceNumber(), "17951");
  EXPECT_EQ(number->getRawPhoneNumber(), "1795113800138000");
  EXPECT_FALSE(number->isNested());
  // Cached under the outer number's key, apart from the plain number.
  EXPECT_EQ(PhoneNumberFactory::Create("1795113800138000", false), number);
  IPhoneNumber* plain = PhoneNumberFactory::Create("13800138000", false);
  EXPECT_NE(plain, number);
  EXPECT_EQ(plain->getServiceNumber(), "");

  IPhoneNumber* fixed = PhoneNumberFactory::Create("1795101087654321", false);
  EXPECT_EQ(fixed->getNormalizedNumber(), "+861087654321");
  EXPECT_EQ(fixed->getServiceNumber(), "17951");
}

TEST_F(FactoryTest, NestedNumberWithoutInnerPlusFormStaysWhole) {
  // The inner "95555" is a local service number, "12" too short: neither
  // has a "+" form, so the outer number is kept.
  for (const char* raw : {"1795195555", "1795112"}) {
    IPhoneNumber* number = PhoneNumberFactory::Create(raw, false);
    EXPECT_EQ(number->getNormalizedNumber(), std::string("+86") + raw);
    EXPECT_TRUE(number->isNested()) << raw;
    EXPECT_EQ(number->getServiceNumber(), "") << raw;
    EXPECT_EQ(number->getRawPhoneNumber(), raw);
  }
}

TEST_F(FactoryTest, ClearCacheEmptiesTheCache) {
  PhoneNumberFactory::Create("13800138000", false);
  PhoneNumberFactory::Create("13800138000", true);
  EXPECT_EQ(PhoneNumberFactory::CacheSize(), 2u);
  PhoneNumberFactory::ClearCache();
  EXPECT_EQ(PhoneNumberFactory::CacheSize(), 0u);
}

TEST_F(FactoryTest, ConcurrentMissesShareOneNumber) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    const std::string raw = "1380013" + std::to_string(8000 + round);
    std::latch start(kThreads);
    std::vector<IPhoneNumber*> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Every thread also touches numbers of the others.
        for (int k = 0; k < kThreads; ++k) {
          PhoneNumberFactory::Create(raw + std::to_string(k), i % 2 == 0);
        }
        got[i] = PhoneNumberFactory::Create(raw, false);
      });
    }
    for (std::thread& t : threads) t.join();
    for (IPhoneNumber* number : got) {
      ASSERT_EQ(number, got[0]) << raw;
    }
    EXPECT_EQ(got[0]->getNormalizedNumber(), "+86" + raw);
  }
  // One entry per distinct key; the losers' copies were destroyed (the
  // leak checker of the sanitizer build sees any that were not).
  EXPECT_EQ(PhoneNumberFactory::CacheSize(),
            static_cast<size_t>(kRounds * (1 + 2 * kThreads)));
}

}  // namespace
}  // namespace tessera
