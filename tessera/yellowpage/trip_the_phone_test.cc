#include "tessera/yellowpage/trip_the_phone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tessera/yellowpage/area_code_prefixes.h"
#include "tessera/yellowpage/yellow_search_manager.h"

namespace tessera {
namespace {

TEST(AreaCodePrefixes, HoldsTheCodesOfTheList) {
  AreaCodePrefixSet set;
  FillAreaCodePrefixes(&set);
  EXPECT_EQ(set.size(), 345u);
  size_t five = 0;
  for (const std::string& p : set) {
    ASSERT_EQ(p.rfind("+86", 0), 0u);
    ASSERT_TRUE(p.size() == 5 || p.size() == 6) << p;
    if (p.size() == 5) ++five;
  }
  EXPECT_EQ(five, 10u);
  for (const char* in : {"+8610", "+8629", "+86852", "+86853", "+86701", "+86543", "+86546",
                         "+86999", "+86310"}) {
    EXPECT_EQ(set.count(in), 1u) << in;
  }
  for (const char* out : {"+8626", "+86", "+861", "+86700", "+86755 ", "+867550", "8610"}) {
    EXPECT_EQ(set.count(out), 0u) << out;
  }
}

// A host may exit while a call's lookup is still filling a manager's
// prefixes: exit runs the static destructors on this thread while the
// readers go on, so the lists they read must never be destroyed. Under
// ThreadSanitizer a destroyed list is a reported race (and a non-zero exit).
TEST(AreaCodePrefixesConcurrentDeathTest, ReadersRunningAtExitReadLiveLists) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr int kReaders = 4;
        std::atomic<int> reading{0};
        for (int i = 0; i < kReaders; ++i) {
          std::thread([&reading] {
            for (bool counted = false;; counted = true) {
              AreaCodePrefixSet copy;
              FillAreaCodePrefixes(&copy);
              if (SharedAreaCodePrefixes().count("+86755") != 1) std::abort();
              if (!counted) reading.fetch_add(1);
            }
          }).detach();
        }
        while (reading.load() < kReaders) std::this_thread::yield();
        std::exit(0);
      },
      testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("Sanitizer")));
}

TEST(AreaCodePrefixes, ConcurrentCopiesAgreeWithTheSharedInstance) {
  YellowSearchManager manager;  // fills its own copy first
  EXPECT_EQ(manager.AreaCodePrefixes.size(), 345u);
  std::vector<std::thread> threads;
  std::vector<std::string> out(8, "+8610123456");
  for (int i = 0; i < 8; ++i) threads.emplace_back([&out, i] { TripThePhone(out[i]); });
  for (std::thread& t : threads) t.join();
  for (const std::string& s : out) EXPECT_EQ(s, "010123456");
  EXPECT_EQ(SharedAreaCodePrefixes(), manager.AreaCodePrefixes);
  EXPECT_NE(&SharedAreaCodePrefixes(), &manager.AreaCodePrefixes);
}

TEST(TripThePhone, RewritesByTheFirstRuleThatMatches) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"+86", "+86"},
      {"+8", "+8"},
      {"12345678901", "12345678901"},
      {"+11234567890", "+11234567890"},
      {"+861", "1"},                          // rule 1 (4)
      {"+8612345", "12345"},                  // rule 1 (8)
      {"+8613812345678", "13812345678"},      // rule 4 (14)
      {"+86123456789", "+86123456789"},       // (12) stays
      {"+861234567890", "+861234567890"},     // (13) stays
      {"+861012345678", "01012345678"},       // (13) rule 6
      {"+8610123456789", "10123456789"},      // (14) rule 4 before rule 6
      {"+86101012345", "101012345"},          // rule 2
      {"+861010123456", "1010123456"},        // rule 2, never the trunk form
      {"+86400", "+86400"},                   // (6) stays
      {"+864001", "4001"},                    // rule 2
      {"+864008001234", "4008001234"},        // rule 2
      {"+868001234567", "8001234567"},        // rule 2
      {"+8621123", "+8621123"},               // (8) no rule
      {"+86211234", "0211234"},               // rule 5 (9)
      {"+86951", "951"},                      // rule 3 (6)
      {"+8695123", "95123"},                  // rule 3 (8)
      {"+8696123456", "96123456"},            // rule 3 (11)
      {"+8695112345678", "095112345678"},     // rule 7 via "+86951" (14)
      {"+867551234567", "07551234567"},       // rule 7 (13)
      {"+8675512345", "+8675512345"},         // (11) a six-character entry asks 12
      {"+86755123456789", "+86755123456789"}, // (15) stays
      {"+86700123456", "+86700123456"},       // 700 is no area code
      {"+8612,12345678", "12,12345678"},      // rule 1 counts up to the ","
      {"+862112345678,123", "02112345678,123"},  // rule 5 with the "," part kept
  };
  for (const Case& k : cases) {
    std::string number = k.in;
    TripThePhone(number);
    EXPECT_EQ(number, k.out) << k.in;
  }
}

TEST(TripThePhone, FifteenCharacterTwoDigitCodeStays) {
  // "+8621" and nine digits counts 14: trunk form through the five-character
  // entry; ten digits (15) is beyond every rule.
  std::string fourteen = "+8621123456789";
  TripThePhone(fourteen);
  EXPECT_EQ(fourteen, "021123456789");
  std::string fifteen = "+86211234567890";
  TripThePhone(fifteen);
  EXPECT_EQ(fifteen, "+86211234567890");
}

}  // namespace
}  // namespace tessera
