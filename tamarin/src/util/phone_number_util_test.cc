#include "util/phone_number_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

namespace tamarin {
namespace {

// The first test of the program to touch the class runs before anything
// initialises it (ctest runs each test in a process of its own).
TEST(PhoneNumberUtil, EveryNumberIsRefusedBeforeInitialize) {
  if (PhoneNumberUtil::initialized()) GTEST_SKIP() << "initialised by an earlier test";
  std::string region = "x", local = "y";
  EXPECT_FALSE(PhoneNumberUtil::extract_region_code_and_local_number("+861012345678", region,
                                                                     local));
  EXPECT_EQ(region, "");
  EXPECT_EQ(local, "");
}

TEST(PhoneNumberUtil, TableHoldsTheAreaCodesInAscendingOrder) {
  int two_digit = 0, three_digit = 0;
  std::set<int64_t> regions;
  int64_t previous = 0;
  for (const auto& pair : PhoneNumberUtil::mapping_data) {
    EXPECT_GT(pair.area_code, previous);
    previous = pair.area_code;
    (pair.area_code < 100 ? two_digit : three_digit) += 1;
    EXPECT_TRUE(pair.area_code >= 10 && pair.area_code <= 999) << pair.area_code;
    // Two digits for the four municipalities, four for the other cities.
    const bool municipality = pair.region_code == 11 || pair.region_code == 12 ||
                              pair.region_code == 31 || pair.region_code == 50;
    EXPECT_TRUE(municipality || (pair.region_code >= 1101 && pair.region_code <= 6599))
        << pair.area_code;
    regions.insert(pair.region_code);
  }
  EXPECT_EQ(two_digit, 10);
  EXPECT_EQ(three_digit, 316);
  EXPECT_EQ(regions.size(), 324u);  // 990 and 992, 901 and 993 share
}

TEST(PhoneNumberUtil, EveryPairOfTheTableSplitsItsNumbers) {
  PhoneNumberUtil::initialize();
  for (const auto& pair : PhoneNumberUtil::mapping_data) {
    const std::string local = pair.area_code < 100 ? "12345678" : "1234567";
    std::string region, rest;
    ASSERT_TRUE(PhoneNumberUtil::extract_region_code_and_local_number(
        "+86" + std::to_string(pair.area_code) + local, region, rest))
        << pair.area_code;
    EXPECT_EQ(region, std::to_string(pair.region_code)) << pair.area_code;
    EXPECT_EQ(rest, local) << pair.area_code;
  }
}

TEST(PhoneNumberUtil, SplitsOnlyMainlandLandlineNumbers) {
  PhoneNumberUtil::initialize();
  PhoneNumberUtil::initialize();  // a second call changes nothing
  const struct {
    const char* number;
    bool ok;
    const char* region;
    const char* local;
  } cases[] = {
      {"+861012345678", true, "11", "12345678"},     // Beijing
      {"+862087654321", true, "4401", "87654321"},   // Guangzhou
      {"+863111234567", true, "1301", "1234567"},    // 31 is no code, 311 is
      {"+869921234567", true, "6502", "1234567"},    // shares 990's region
      {"+8610", false, "", ""},                      // shorter than 7
      {"+86101", false, "", ""},
      {"+861012", true, "11", "12"},                 // 7 characters: enough
      {"+8613812345678", false, "", ""},             // mobile
      {"+8611012345678", false, "", ""},             // 11 and 110 are no codes
      {"8610123456789", false, "", ""},              // no plus sign
      {"+851012345678", false, "", ""},              // another country
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string region = "old", local = "old";
    EXPECT_EQ(PhoneNumberUtil::extract_region_code_and_local_number(c.number, region, local), c.ok)
        << c.number;
    EXPECT_EQ(region, c.region) << c.number;
    EXPECT_EQ(local, c.local) << c.number;
  }
}

// A host may exit while a cloud lookup is still reading the table (or
// loading it in the process's first lookup): exit runs the static
// destructors on this thread while the lookups go on, so the table must
// never be destroyed. Under ThreadSanitizer a destroyed table is a
// reported race (and a non-zero exit).
TEST(PhoneNumberUtilConcurrentDeathTest, LookupsRunningAtExitReadALiveTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr int kLookups = 4;
        std::atomic<int> reading{0};
        for (int i = 0; i < kLookups; ++i) {
          std::thread([&reading] {
            PhoneNumberUtil::initialize();
            std::string region, local;
            for (bool counted = false;; counted = true) {
              if (!PhoneNumberUtil::extract_region_code_and_local_number("+8631112345678",
                                                                         region, local) ||
                  region != "1301") {
                std::abort();
              }
              if (!counted) reading.fetch_add(1);
            }
          }).detach();
        }
        while (reading.load() < kLookups) std::this_thread::yield();
        std::exit(0);
      },
      testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("Sanitizer")));
}

}  // namespace
}  // namespace tamarin
