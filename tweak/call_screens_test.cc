// The call screens end to end on host classes defined in the test: the
// replacements start updaters on background threads, which apply their
// changes on the main thread (this test's thread, which runs the main loop
// while it waits for them).

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "features/yellowpage_info_feature.h"
#include "gtest/gtest.h"
#include "platform/run_loop.h"
#include "platform/runtime.h"
#include "platform/testing/special_files.h"
#include "platform/threads.h"
#include "stand_in_service.h"
#include "transport/network_monitor.h"
#include "tweak/call_screen_test_support.h"
#include "tweak/hooks.h"
#include "tweak/lm_dialer_zintra.h"
#include "tweak/sqlite_db.h"
#include "tweak/tamarin_engine.h"
#include "tweak/tweak_constructor.h"

namespace tweak {
namespace {

using platform::String;
using platform::Value;

constexpr char kUpdate[] = "updateLCDWithName:label:breakPoint:";
constexpr char kBare[] = "13800138000";
constexpr char kRegion[] = "(北京中国移动)";
constexpr char kAnswered[] = "house agent:13800138000 房产中介小王 ";

// One change a host object drew, and whether it ran on the main thread.
struct Drawn {
  std::string text;
  std::string label;
  int64_t breakPoint = 0;
  bool onMain = false;
  platform::Id screen;  // the in-call view that drew it; null for the alerts
};

constexpr char kCookieFileKey[] = "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv";

// The online lookup's client started afresh on Wi-Fi, and stopped again
// with the system's network status back.
class OnlineLookup {
 public:
  OnlineLookup() {
    TamarinEngine::resetForTesting();
    tamarin::NetworkMonitor::sharedNetworkMonitor().set_source(
        std::make_shared<tamarin::FixedNetworkStatus>(
            tamarin::ConnectivityStatus::kReachableViaWifi));
  }
  OnlineLookup(const OnlineLookup&) = delete;
  OnlineLookup& operator=(const OnlineLookup&) = delete;
  ~OnlineLookup() {
    TamarinEngine::resetForTesting();
    tamarin::NetworkMonitor::sharedNetworkMonitor().set_source(
        std::make_shared<tamarin::SystemNetworkStatus>());
  }
};

class CallScreenConcurrencyTest : public tweak_test::CallScreenTest {
 protected:
  void SetUp() override {
    CallScreenTest::SetUp();
    scaleTime(0.001);
    // No call recorded from an earlier test: a present object without a
    // number makes the facade forget the last one.
    LMDialerZintra::setCurrentCall(platform::defineClass("NotACall")->createInstance());
    ASSERT_TRUE(LMDialerZintra::currentCallNumber().isMissing());
  }

  void record(const std::string& text, const std::string& label, int64_t breakPoint,
              const platform::Id& screen = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    drawn_.push_back({text, label, breakPoint, platform::isMainThread(), screen});
  }
  std::vector<Drawn> drawn() {
    std::lock_guard<std::mutex> lock(mutex_);
    return drawn_;
  }
  // The texts that screen drew, in order.
  std::vector<std::string> textsOn(const platform::Id& screen) {
    std::vector<std::string> texts;
    for (const Drawn& d : drawn()) {
      if (d.screen == screen) texts.push_back(d.text);
    }
    return texts;
  }

  // The iOS 7 call alert: the adapter and its controller. without: a
  // selector the controller does not answer.
  void defineFullAlert(const std::string& without = "") {
    platform::ClassPtr adapter = platform::defineClass("SBUIFullscreenAlertAdapter");
    adapter->addMethod("initWithAlertController:",
                       [](const platform::Id& self, platform::Sel, platform::Args args) {
                         self->setProperty("controller", args[0]);
                         return Value(self);
                       });
    platform::ClassPtr controller = platform::defineClass("SimCallAlertController");
    for (const char* property : {"callerName", "incomingCallerLabel", "incomingCallNumber"}) {
      if (without != property) controller->addProperty(property);
    }
    if (without != "callerNameBreakPoint") {
      controller->addMethod("callerNameBreakPoint",
                            [](const platform::Id&, platform::Sel, platform::Args) {
                              return Value(5);
                            });
    }
    if (without != kUpdate) {
      controller->addMethod(kUpdate, [this](const platform::Id& self, platform::Sel,
                                            platform::Args args) {
        self->setProperty("callerName", args[0]);
        self->setProperty("incomingCallerLabel", args[1]);
        record(args[0].stringValue().utf8(), args[1].stringValue().utf8(),
               args[2].longLongValue());
        return Value();
      });
    }
  }

  // An incoming call on the iOS 7 alert.
  platform::Id ringFullAlert(const char* name, const char* label, const char* number) {
    platform::Id controller = platform::lookUpClass("SimCallAlertController")->createInstance();
    controller->setProperty("callerName", name);
    controller->setProperty("incomingCallerLabel", label);
    controller->setProperty("incomingCallNumber", number);
    platform::Id adapter = platform::lookUpClass("SBUIFullscreenAlertAdapter")->createInstance();
    EXPECT_EQ(Value(adapter), platform::send(adapter, "initWithAlertController:", controller));
    return controller;
  }

  // The older call alert.
  void defineOldAlert() {
    platform::ClassPtr display = platform::defineClass("SBCallAlertDisplay");
    display->addMethod(kUpdate, [this](const platform::Id&, platform::Sel, platform::Args args) {
      record(args[0].stringValue().utf8(), args[1].stringValue().utf8(), args[2].longLongValue());
      return Value();
    });
  }

  // The phone application: calls and the in-call view.
  void definePhone() {
    platform::ClassPtr call = platform::defineClass("PhoneCall");
    call->addProperty("number");
    call->addMethod("initWithCall:", [](const platform::Id& self, platform::Sel,
                                        platform::Args args) {
      self->setProperty("number", args[0]);
      return Value(self);
    });
    platform::ClassPtr view = platform::defineClass("InCallLCDView");
    view->addProperty("label");
    view->addMethod("setText:", [this](const platform::Id& self, platform::Sel,
                                       platform::Args args) {
      self->setProperty("text", args[0]);
      record(args[0].stringValue().utf8(), "", 0, self);
      return Value();
    });
  }

  // Waits (running the main loop) until every updater has ended.
  void settle() { ASSERT_TRUE(platform::waitForDetachedThreads(30)) << "a chain did not end"; }

  int64_t cachedRows() {
    SqliteDb db;
    EXPECT_TRUE(db.open(container_.database(), SQLITE_OPEN_READONLY));
    SqliteStatement count(db, "SELECT count(*) FROM CALLER");
    EXPECT_EQ(SQLITE_ROW, count.step());
    return count.columnInt64(0);
  }

  void expectAllOnMain() {
    for (const Drawn& d : drawn()) EXPECT_TRUE(d.onMain) << d.text;
  }

  sim::DialerContainer container_;
  std::mutex mutex_;
  std::vector<Drawn> drawn_;
};

TEST_F(CallScreenConcurrencyTest, FullAlertShowsRegionThenOfflineAnswerThenCachedAnswer) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  defineFullAlert();
  TweakConstructor();

  platform::Id controller = ringFullAlert(kBare, "mobile", kBare);
  settle();
  std::vector<Drawn> d = drawn();
  ASSERT_EQ(2u, d.size());
  EXPECT_EQ(kBare, d[0].text);
  EXPECT_EQ(kRegion, d[0].label);
  EXPECT_EQ(5, d[0].breakPoint);
  EXPECT_EQ(kAnswered, d[1].text);
  EXPECT_EQ(kRegion, d[1].label);
  expectAllOnMain();
  EXPECT_TRUE(logged().contains("found item in tessera."));
  EXPECT_EQ(1, cachedRows());

  // The next call from the number is answered from the cache.
  logged().clear();
  drawn_.clear();
  ringFullAlert(kBare, "mobile", kBare);
  settle();
  d = drawn();
  ASSERT_EQ(2u, d.size());
  EXPECT_EQ(kAnswered, d[1].text);
  EXPECT_TRUE(logged().contains("found item in database."));
  EXPECT_FALSE(logged().contains("start to search"));
  EXPECT_EQ(1, cachedRows());
}

// The dialer's Beijing files moved out of the documents folder, and a CITY
// row that leads there from "/" by "..\0x" components, each of which the
// kernel would read as "..": the alert shows the number with its region
// only, and nothing is cached.
TEST_F(CallScreenConcurrencyTest, CityRowHoldingNulDoesNotAnswerFromOutside) {
  using namespace std::string_literals;
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing, false);
  const std::string documents = container_.documents();
  const std::string moved = root() + "/moved";
  ASSERT_TRUE(sim::makeFolders(moved));
  ASSERT_EQ(0, std::rename((documents + "/cityData/beijing").c_str(),
                           (moved + "/beijing").c_str()));
  std::string row = "/";
  for (char c : documents) row += c == '/' ? "..\0x/"s : ""s;
  row += moved.substr(1) + "/beijing/";
  ASSERT_TRUE(sim::addCity(container_.database(), row, true));
  defineFullAlert();
  TweakConstructor();

  ringFullAlert(kBare, "mobile", kBare);
  settle();
  const std::vector<Drawn> d = drawn();
  ASSERT_EQ(1u, d.size()) << "the city outside answered: " << d.back().text;
  EXPECT_EQ(kBare, d[0].text);
  EXPECT_EQ(kRegion, d[0].label);
  EXPECT_TRUE(logged().contains("its path holds NUL"));
  EXPECT_EQ(0, cachedRows());
}

TEST_F(CallScreenConcurrencyTest, CallerTheOnlineLookupWithdrawsOnItsRetryIsNeitherShownNorCached) {
  // The online lookup's first answer names the caller and asks for a retry
  // at once; the retry's answer knows nothing of the number.
  tamarin::stand_in::StandInService service;
  service.script(tamarin::kYellowpageInfoApi,
                 tamarin::stand_in::answer(
                     200, R"({"error_code":1002,"res":[{"phone":"+8613800138006",)"
                          R"("classify_type":"fraud","mark_count":99,"shop_name":"STALE"}]})"));
  service.script(tamarin::kYellowpageInfoApi,
                 tamarin::stand_in::answer(200, R"({"error_code":0,"res":[]})"));
  ASSERT_TRUE(service.start());
  const OnlineLookup online;
  sim::Settings settings = defaultSettings(true);
  settings.push_back({kCloudServiceHostKey, std::string("127.0.0.1")});
  settings.push_back({kCloudServicePortKey, int64_t{service.port()}});
  settings.push_back({kCookieFileKey, std::string("sid=1")});
  container_ = installDevice(settings);
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  defineFullAlert();
  TweakConstructor();

  ringFullAlert("13800138006", "mobile", "13800138006");
  settle();
  EXPECT_EQ(2u, service.request_count());
  const std::vector<Drawn> d = drawn();
  for (const Drawn& change : d) {
    EXPECT_EQ(std::string::npos, change.text.find("STALE")) << change.text;
  }
  EXPECT_EQ(0, cachedRows());
  EXPECT_TRUE(logged().contains("the cloud service does not know the number"));
  // Only the number with its region: the offline data do not know it
  // either.
  ASSERT_EQ(1u, d.size());
  EXPECT_EQ("13800138006", d[0].text);
  EXPECT_EQ(kRegion, d[0].label);
}

TEST_F(CallScreenConcurrencyTest, ContactCallGetsTheRegionOnly) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  defineFullAlert();
  TweakConstructor();
  ringFullAlert("Alice", "mobile", kBare);
  settle();
  const std::vector<Drawn> d = drawn();
  ASSERT_EQ(1u, d.size());
  EXPECT_EQ("Alice", d[0].text);
  EXPECT_EQ(kRegion, d[0].label);
  EXPECT_FALSE(logged().contains("-[NumberInfoModel loadCallerId]"));
  EXPECT_EQ(0, cachedRows());
}

TEST_F(CallScreenConcurrencyTest, LabelThatHoldsTheRegionIsKept) {
  container_ = installDevice();
  defineFullAlert();
  TweakConstructor();
  ringFullAlert("Alice", std::string("mobile ").append(kRegion).c_str(), kBare);
  settle();
  EXPECT_TRUE(drawn().empty());
}

TEST_F(CallScreenConcurrencyTest, ControllerIsAskedOnlyWhatItAnswers) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  for (const char* without : {"callerName", "incomingCallerLabel", "incomingCallNumber",
                              "callerNameBreakPoint", kUpdate}) {
    SCOPED_TRACE(without);
    platform::resetRuntimeForTesting();
    drawn_.clear();
    logged().clear();
    defineFullAlert(without);
    TweakConstructor();
    ringFullAlert(kBare, "mobile", kBare);
    settle();
    // No message met a selector the controller lacks (the fixture checks
    // the rest at the end of the test).
    EXPECT_TRUE(platform::takeUnknownSelectors().empty());
    const std::vector<Drawn> d = drawn();
    if (std::string(without) == kUpdate) {
      EXPECT_TRUE(logged().contains("no selector"));
      EXPECT_TRUE(d.empty());
    } else if (std::string(without) == "callerNameBreakPoint") {
      EXPECT_TRUE(logged().contains("the hooked function is not supported"));
      EXPECT_TRUE(d.empty());
    } else {
      ASSERT_FALSE(d.empty());
      EXPECT_EQ(kRegion, d.back().label);
    }
  }
}

TEST_F(CallScreenConcurrencyTest, InCallViewChainEndsAfterTheAnswer) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  definePhone();
  TweakConstructor();

  platform::Id call = platform::lookUpClass("PhoneCall")->createInstance();
  platform::send(call, "initWithCall:", kBare);
  EXPECT_EQ(String(kBare), LMDialerZintra::currentCallNumber());
  platform::Id view = platform::lookUpClass("InCallLCDView")->createInstance();
  platform::send(view, "setText:", "138 0013 8000");
  settle();
  const std::vector<Drawn> d = drawn();
  // The phone's own text, the region, the answer; the re-entered updaters
  // compose the same texts and change nothing.
  ASSERT_EQ(3u, d.size());
  EXPECT_EQ(std::string("138 0013 8000").append(kRegion), d[1].text);
  EXPECT_EQ(std::string("house agent:138 0013 8000 房产中介小王 ").append(kRegion), d[2].text);
  EXPECT_TRUE(d[1].onMain && d[2].onMain);
  EXPECT_EQ(1u, logged().count("start to search"));
  EXPECT_EQ(3u, logged().count("-[LCDUpdator retrieveDataInBackground]"));
}

// A second call arrives (waiting) before the first call's screen had its
// first pass: the text applied on the first screen re-enters setText:
// while the current call is the second, yet each screen gets only the
// region and caller of the number it shows.
TEST_F(CallScreenConcurrencyTest, WaitingCallKeepsToItsOwnInCallScreen) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  writeCity(container_, "/cityData/shanghai/", tweak_test::kShanghaiListing);
  definePhone();
  TweakConstructor();

  platform::Id first = platform::lookUpClass("PhoneCall")->createInstance();
  platform::send(first, "initWithCall:", kBare);
  platform::Id firstView = platform::lookUpClass("InCallLCDView")->createInstance();
  platform::send(firstView, "setText:", "138 0013 8000");
  // The updaters apply nothing before the main loop runs (settle), so the
  // waiting call is current when the first screen's texts are applied.
  platform::Id waiting = platform::lookUpClass("PhoneCall")->createInstance();
  platform::send(waiting, "initWithCall:", "13900139000");
  platform::Id waitingView = platform::lookUpClass("InCallLCDView")->createInstance();
  platform::send(waitingView, "setText:", "139 0013 9000");
  settle();

  EXPECT_EQ((std::vector<std::string>{"138 0013 8000", "138 0013 8000(北京中国移动)",
                                      "house agent:138 0013 8000 房产中介小王 (北京中国移动)"}),
            textsOn(firstView));
  EXPECT_EQ((std::vector<std::string>{"139 0013 9000", "139 0013 9000(上海中国移动)",
                                      "crank:139 0013 9000 推销电话 (上海中国移动)"}),
            textsOn(waitingView));
  expectAllOnMain();
  // Each screen's chain: the host's text, then one re-entered updater per
  // applied text, which finds nothing to change and looks nothing up.
  EXPECT_EQ(6u, logged().count("-[LCDUpdator retrieveDataInBackground]"));
  EXPECT_EQ(2u, logged().count("-[NumberInfoModel loadCallerId]"));
  EXPECT_EQ(2, cachedRows());
}

TEST_F(CallScreenConcurrencyTest, InCallViewWithoutCallAndWithNameChangesNothing) {
  container_ = installDevice();
  definePhone();
  TweakConstructor();
  platform::Id view = platform::lookUpClass("InCallLCDView")->createInstance();
  platform::send(view, "setText:", "Alice");
  settle();
  EXPECT_EQ(1u, drawn().size());
  EXPECT_TRUE(logged().contains("No valid phone number"));
}

TEST_F(CallScreenConcurrencyTest, OldAlertChainsEnd) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  defineOldAlert();
  TweakConstructor();
  platform::Id display = platform::lookUpClass("SBCallAlertDisplay")->createInstance();
  platform::send(display, kUpdate, kBare, "mobile", 7);
  settle();
  const std::vector<Drawn> d = drawn();
  ASSERT_GE(d.size(), 3u);
  EXPECT_EQ(kBare, d[1].text);
  EXPECT_EQ(kRegion, d[1].label);
  EXPECT_EQ(kAnswered, d.back().text);
  EXPECT_EQ(kRegion, d.back().label);
  for (size_t i = 1; i < d.size(); ++i) {
    EXPECT_TRUE(d[i].onMain);
    EXPECT_EQ(7, d[i].breakPoint);
  }
  EXPECT_EQ(1, cachedRows());
}

TEST_F(CallScreenConcurrencyTest, VersionTestFailingLeavesScreensUntouched) {
  sim::Settings settings = defaultSettings();
  settings[0].second = int64_t{4579};
  container_ = installDevice(settings);
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  defineFullAlert();
  defineOldAlert();
  definePhone();
  TweakConstructor();

  LMDialerZintra::setCurrentCall(nullptr);
  const String before = LMDialerZintra::currentCallNumber();
  platform::Id call = platform::lookUpClass("PhoneCall")->createInstance();
  platform::send(call, "initWithCall:", "13800138001");
  EXPECT_EQ(before, LMDialerZintra::currentCallNumber());

  ringFullAlert(kBare, "mobile", kBare);
  platform::send(platform::lookUpClass("SBCallAlertDisplay")->createInstance(), kUpdate, kBare,
                 "mobile", 1);
  platform::send(platform::lookUpClass("InCallLCDView")->createInstance(), "setText:", kBare);
  settle();
  EXPECT_EQ(2u, drawn().size()) << "only the hosts' own drawing";
  EXPECT_EQ(4u, logged().count("the app version does not support callerid hook"));
  EXPECT_EQ(0u, platform::detachedThreadCount());
}

TEST_F(CallScreenConcurrencyTest, EmptyNumberIsNeverLookedUp) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  definePhone();
  TweakConstructor();
  LMDialerZintra::setCurrentCall(platform::lookUpClass("PhoneCall")->createInstance());
  platform::send(platform::lookUpClass("InCallLCDView")->createInstance(), "setText:", "");
  settle();
  EXPECT_EQ(1u, drawn().size());
  EXPECT_TRUE(logged().contains("no normalized number: nothing to look up"));
  EXPECT_FALSE(logged().contains("start to search"));
  EXPECT_EQ(0, cachedRows());
}

TEST_F(CallScreenConcurrencyTest, NumberWithoutAttributionImageIsNeverLookedUp) {
  const sim::Settings settings = defaultSettings();
  container_ = installDialer(&settings);
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  defineFullAlert();
  TweakConstructor();
  ringFullAlert(kBare, "mobile", kBare);
  settle();
  EXPECT_TRUE(drawn().empty());
  EXPECT_FALSE(logged().contains("start to search"));
  EXPECT_EQ(0, cachedRows());
}

// A FIFO in place of the settings file: every replacement's version check
// (the alerts' on the main thread) finds no setting at once and leaves the
// screens to the hosts.
TEST_F(CallScreenConcurrencyTest, SettingsFifoNeverHoldsTheMainThread) {
  container_ = installDevice();
  writeCity(container_, "/cityData/beijing/", tweak_test::kBeijingListing);
  ASSERT_TRUE(platform_test::makeSpecialFile(container_.settings(),
                                             platform_test::SpecialFile::kFifo));
  defineFullAlert();
  defineOldAlert();
  definePhone();
  TweakConstructor();

  platform_test::FifoWatchdog watchdog({container_.settings()});
  platform::Id call = platform::lookUpClass("PhoneCall")->createInstance();
  platform::send(call, "initWithCall:", "13800138001");
  ringFullAlert(kBare, "mobile", kBare);
  platform::send(platform::lookUpClass("SBCallAlertDisplay")->createInstance(), kUpdate, kBare,
                 "mobile", 1);
  platform::send(platform::lookUpClass("InCallLCDView")->createInstance(), "setText:", kBare);
  EXPECT_TRUE(watchdog.stop()) << "a replacement waited on the settings FIFO";
  settle();
  EXPECT_EQ(2u, drawn().size()) << "only the hosts' own drawing";
  EXPECT_EQ(4u, logged().count("the app version does not support callerid hook"));
  EXPECT_EQ(0, cachedRows());
}

}  // namespace
}  // namespace tweak
