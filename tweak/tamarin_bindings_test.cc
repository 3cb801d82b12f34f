// The cloud client's settings store in the dialer's settings file, the
// event handler's answers that send nothing, and where the service address
// comes from.

#include "tweak/tamarin_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "feature/lm_http_envelope.h"
#include "feature/service_address.h"
#include "features/telecom_auth_feature.h"
#include "platform/files.h"
#include "platform/plist.h"
#include "platform/testing/plist_texts.h"
#include "tweak/call_screen_test_support.h"
#include "tweak/tamarin_engine.h"
#include "tweak/zintra_setting_utility.h"

namespace tweak {
namespace {

using tamarin::RequiredFeatureType;

// Tests TamarinSetting and TamarinEventHandler on a simulated device installed by the
// CallScreenTest fixture, and reads the dialer's settings plist directly to see what was stored.
// It also tests TamarinEngine::serviceAddress against settings with various host and port values.
// TearDown resets TamarinEngine so that its one-time start and its last activation time do not
// carry over into the next test.
constexpr char kCookieFileKey[] = "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv";

class TamarinBindingsTest : public tweak_test::CallScreenTest {
 protected:
  void TearDown() override {
    CallScreenTest::TearDown();
    TamarinEngine::resetForTesting();
  }
  // Reads the raw plist value, so a test can tell whether text or a number was stored.
  static platform::Value stored(const sim::DialerContainer& container, std::string_view key) {
    return platform::readPlistValue(container.settings(), key);
  }
};

TEST_F(TamarinBindingsTest, ValuesLandInTheSettingsFileUnderBothPrefixes) {
  const sim::DialerContainer container = installDevice();
  TamarinSetting setting;
  // Before anything is stored, the key reads as empty text.
  EXPECT_EQ(setting.getString(tamarin::kServiceCookieKey), "");

  setting.setString(tamarin::kServiceCookieKey, "sid=4f2a");
  setting.setString("tamarin_telecom_token_expire_time", "1767225600");
  EXPECT_EQ(stored(container, kCookieFileKey), platform::Value("sid=4f2a"));
  EXPECT_EQ(stored(container,
                   "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_tamarin_telecom_token_expire_time"),
            platform::Value("1767225600"));
  // Every other setting of the dialer is kept.
  EXPECT_EQ(stored(container, kLatestTweakVersionKey), platform::Value(int64_t{4580}));
  // A second store (another process) reads the file afresh.
  EXPECT_EQ(TamarinSetting().getString(tamarin::kServiceCookieKey), "sid=4f2a");
  // A second store under the same key replaces the first value.
  setting.setString(tamarin::kServiceCookieKey, "sid=5b3c");
  EXPECT_EQ(setting.getString(tamarin::kServiceCookieKey), "sid=5b3c");
  // A value the dialer stored as a number reads as its decimal text.
  ASSERT_TRUE(platform::updatePlistValue(
      container.settings(), "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_tamarin_telecom_token",
      platform::Value(int64_t{42})));
  // The stored integer 42 reaches getString through decimalText and comes back as the text "42".
  EXPECT_EQ(setting.getString("tamarin_telecom_token"), "42");
  // The store logs no value.
  for (const std::string& line : logged().lines()) {
    // Both stored texts are searched for in every log line, so neither the cookie nor the expiry
    // time may appear in the log.
    EXPECT_EQ(line.find("sid="), std::string::npos) << line;
    EXPECT_EQ(line.find("1767225600"), std::string::npos) << line;
  }
}

// The store takes texts from service answers (the telecom token): one that
// is not UTF-8 or holds NUL is refused whole, never stored cut nor taken
// for a removal. The token stored before stays, the settings file is
// unchanged, and the log names the key, never the text. Texts at the edges
// of UTF-8 are stored as they are.
TEST_F(TamarinBindingsTest, TextThatIsNotUtf8OrHoldsNulKeepsTheEarlierValue) {
  const sim::DialerContainer container = installDevice();
  TamarinSetting setting;
  setting.setString(tamarin::kTelecomTokenKey, "tok-1");
  setting.setString(tamarin::kTelecomTokenExpireTimeKey, "1767225600");
  // The whole settings file (read up to 1 MiB) is kept as bytes, so any rewrite of the file shows
  // up, not only a change to the token.
  const std::optional<std::string> before = platform::readFileBytes(container.settings(), 1 << 20);
  ASSERT_TRUE(before.has_value());
  for (const platform_test::PlistTextCase& c : platform_test::notPlistTexts()) {
    SCOPED_TRACE(c.name);
    logged().clear();
    setting.setString(tamarin::kTelecomTokenKey, c.bytes);
    // The token from before the refused write still reads back.
    EXPECT_EQ(setting.getString(tamarin::kTelecomTokenKey), "tok-1");
    EXPECT_EQ(platform::readFileBytes(container.settings(), 1 << 20), before);
    EXPECT_TRUE(logged().contains(
        "the setting ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_tamarin_telecom_token is not "
        "stored"));
    // Nor any piece of it between NULs.
    for (const std::string& line : logged().lines()) {
      // Splits the refused bytes at each NUL and checks every piece of three or more bytes. For
      // "ab\0cdef" the pieces are "ab", which is skipped as too short, and "cdef". Setting from to
      // nul + 1 moves past the size after the last piece, which ends the loop.
      size_t from = 0;
      while (from <= c.bytes.size()) {
        const size_t nul = std::min(c.bytes.find('\0', from), c.bytes.size());
        const std::string piece = c.bytes.substr(from, nul - from);
        if (piece.size() >= 3) {
          EXPECT_EQ(line.find(piece), std::string::npos) << line;
        }
        from = nul + 1;
      }
      // The whole text is also searched for, in case it holds no NUL.
      EXPECT_EQ(line.find(c.bytes), std::string::npos) << line;
    }
  }
  for (const platform_test::PlistTextCase& c : platform_test::plistTextEdges()) {
    SCOPED_TRACE(c.name);
    setting.setString(tamarin::kTelecomTokenKey, c.bytes);
    // A fresh store reads each edge text back exactly, which shows it was stored as it was given.
    EXPECT_EQ(TamarinSetting().getString(tamarin::kTelecomTokenKey), c.bytes);
  }
  // The expiry stored at the start has survived every write above, so a refused write changes
  // nothing beyond its own key.
  EXPECT_EQ(setting.getString(tamarin::kTelecomTokenExpireTimeKey), "1767225600");
}

TEST_F(TamarinBindingsTest, WithoutTheSettingsFileNothingIsStored) {
  // The dialer is installed without a settings file; the store then writes nothing and does not
  // create the file.
  const sim::DialerContainer container = installDialer(nullptr);
  TamarinSetting setting;
  setting.setString(tamarin::kServiceCookieKey, "sid=4f2a");
  EXPECT_EQ(setting.getString(tamarin::kServiceCookieKey), "");
  EXPECT_FALSE(platform::fileExists(container.settings()));
}

TEST_F(TamarinBindingsTest, HandlerAcknowledgesWithoutSendingAndRefusesUnknownTypes) {
  installDevice(defaultSettings(true));
  TamarinEventHandler handler;
  const struct {
    int32_t type;
    bool answer;
  } cases[] = {{2, true}, {3, true}, {4, false}, {-1, false}, {1000, false}};
  for (const auto& c : cases) {
    logged().clear();
    EXPECT_EQ(handler.execute_feature(static_cast<RequiredFeatureType>(c.type)), c.answer)
        << c.type;
    const std::vector<std::string> lines = logged().lines();
    ASSERT_FALSE(lines.empty());
    // The first log line shows the type in decimal, including the out-of-range values -1 and 1000.
    EXPECT_EQ(lines.front(), "handle error requried feature type = " + std::to_string(c.type));
    // Only type 2 reaches uploadCallHistory, and no case reaches activateWithType, so nothing goes
    // to the service.
    EXPECT_EQ(logged().contains("+[TamarinEngine uploadCallHistory]"), c.type == 2) << c.type;
    EXPECT_FALSE(logged().contains("activateWithType")) << c.type;
  }
}

TEST_F(TamarinBindingsTest, ServiceAddressComesFromTheDialerSettings) {
  const struct {
    const char* name;
    sim::Settings extra;
    std::string host;
    int64_t port;
  } cases[] = {
      {"nothing set", {}, tamarin::kDefaultServiceHost, tamarin::kDefaultServicePort},
      {"host and port as a number",
       {{kCloudServiceHostKey, std::string("127.0.0.1")}, {kCloudServicePortKey, int64_t{8080}}},
       "127.0.0.1",
       8080},
      {"port as text",
       {{kCloudServiceHostKey, std::string("cloud.example.test")},
        {kCloudServicePortKey, std::string("65535")}},
       "cloud.example.test",
       65535},
      {"port out of range", {{kCloudServicePortKey, int64_t{65536}}}, tamarin::kDefaultServiceHost,
       tamarin::kDefaultServicePort},
      {"port zero", {{kCloudServicePortKey, int64_t{0}}}, tamarin::kDefaultServiceHost,
       tamarin::kDefaultServicePort},
      {"port with trailing text", {{kCloudServicePortKey, std::string("80a")}},
       tamarin::kDefaultServiceHost, tamarin::kDefaultServicePort},
      {"host that would change the URL",
       {{kCloudServiceHostKey, std::string("evil.test/x?y@127.0.0.1")}},
       tamarin::kDefaultServiceHost, tamarin::kDefaultServicePort},
      {"empty host", {{kCloudServiceHostKey, std::string("")}}, tamarin::kDefaultServiceHost,
       tamarin::kDefaultServicePort},
  };
  // Each case reinstalls the device from the defaults plus its own extras, so no case inherits an
  // earlier case's host or port.
  for (const auto& c : cases) {
    sim::Settings settings = defaultSettings(true);
    settings.insert(settings.end(), c.extra.begin(), c.extra.end());
    installDevice(settings);
    const tamarin::ServiceAddress address = TamarinEngine::serviceAddress();
    EXPECT_EQ(address.host, c.host) << c.name;
    EXPECT_EQ(address.port, c.port) << c.name;
  }
}

}  // namespace
}  // namespace tweak
