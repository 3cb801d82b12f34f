// Several call-screen threads reach the catalogue, the rules and their
// patterns at once. Run under ThreadSanitizer (or ASan) to check for races.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/regex_pattern.h"

namespace tessera {
namespace {

constexpr int kThreads = 8;

// Starts kThreads threads running body(index) together, and joins them.
template <typename Body>
void runTogether(Body body) {
  // Each thread waits at the latch until all kThreads have arrived, so the bodies start together
  // and their first calls overlap.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // body is captured by reference; that holds because every thread is joined before runTogether
    // returns.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      body(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

TEST(ConcurrencyTest, FirstRequestsOfOneCodeShareOneRule) {
  for (const char* iso : {"CN", "DE", "XX"}) {
    // A fresh catalogue per code, so the cache starts empty and the threads race on the first
    // request. All must get one rule, and only one is cached.
    PhoneRuleManager catalogue;
    std::vector<IPhoneRule*> got(kThreads);
    runTogether([&](int i) { got[i] = catalogue.getPhoneRule(iso); });
    for (IPhoneRule* r : got) EXPECT_EQ(r, got[0]) << iso;
    EXPECT_EQ(catalogue.cachedRuleCount(), 1u) << iso;
  }
}

TEST(ConcurrencyTest, DetectionFromManyThreadsSharesRules) {
  PhoneRuleManager catalogue;
  std::vector<IPhoneRule*> byCode(kThreads), byNumber(kThreads),
      byIccid(kThreads), unknown(kThreads);
  runTogether([&](int i) {
    byCode[i] = catalogue.getPhoneRuleFromMNC("46000");
    byNumber[i] = catalogue.getPhoneRuleFromNormailzedNumber("+8613800138000");
    byIccid[i] = catalogue.getPhoneRuleFromICCID("89860012");
    unknown[i] = catalogue.getPhoneRuleFromMNC("999");
  });
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(byCode[i], byCode[0]);
    EXPECT_EQ(byNumber[i], byCode[0]);
    EXPECT_EQ(byIccid[i], byCode[0]);
    EXPECT_EQ(unknown[i], unknown[0]);
  }
  // Two cached rules: CN, which all three detection lookups reach, and the fallback kept under the
  // empty code, which the unmatched 999 returns.
  EXPECT_EQ(catalogue.cachedRuleCount(), 2u);
}

TEST(ConcurrencyTest, ProcessWideSingletonsAreCreatedOnce) {
  std::vector<PhoneRuleManager*> catalogues(kThreads);
  std::vector<OptionManager*> options(kThreads);
  runTogether([&](int i) {
    catalogues[i] = PhoneRuleManager::getInst();
    options[i] = OptionManager::getInst();
  });
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(catalogues[i], catalogues[0]);
    EXPECT_EQ(options[i], options[0]);
  }
}

TEST(ConcurrencyTest, ConcurrentMatchesOnOneSharedPattern) {
  RegExPattern landLine;
  // One pattern object is shared by all threads. getPartial with part 3 must give the area code 21
  // followed by the local digits, and a +852 number must not match.
  landLine.init(R"re(^\+(86)(10|2\d|[3-8][1-9]\d|9\d\d|@)(\d+))re", 1, 2, 3);
  IPhoneRule* cn = PhoneRuleManager::getInst()->getCN();
  std::atomic<int> failures{0};
  runTogether([&](int i) {
    for (int n = 0; n < 500; ++n) {
      const std::string local = std::to_string(10000000 + i * 1000 + n);
      const std::string number = "+8621" + local;
      std::string out;
      if (!landLine.getPartial(number, 3, out) || out != "21" + local) {
        ++failures;
      }
      if (!landLine.isMatch(number) || landLine.isMatch("+85221234567")) {
        ++failures;
      }
      // The CN rule must give the local part of a landline, prefix 0 for domestic dialling, and
      // keep a mobile number whole after the country code.
      if (cn->getSpecificLocalNumber(number) != local ||
          cn->getDomesticDialNumber(number) != "021" + local ||
          cn->getSpecificLocalNumber("+86138" + local) != "138" + local) {
        ++failures;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
}

TEST(ConcurrencyTest, OperatorsReadWhileStored) {
  Option* option = OptionManager::getInst()->getOption();
  OperatorInfo shanghai;
  shanghai.operatorCode = "46000";
  shanghai.areaCode = "021";
  option->setSIM(shanghai, SIM_SLOT_1);
  option->setSIMMode(SIM_SLOT_1);
  IPhoneRule* cn = PhoneRuleManager::getInst()->getCN();
  std::atomic<int> failures{0};
  runTogether([&](int i) {
    for (int n = 0; n < 200; ++n) {
      if (i == 0) {
        // Thread 0 keeps storing the same SIM while the others read it. The stored area code 021
        // must read back as 21 and the country as CN each time, so a torn read shows as a failure.
        option->setSIM(shanghai, SIM_SLOT_1);
      } else if (cn->getAreaCode(false) != "21" ||
                 option->getSIM().countryName != "CN") {
        ++failures;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace tessera
