/*
 * Tests NumberUtil with the call-screen fixture, which installs a simulated dialer with its
 * settings and attribution image. The cases cover the two text tests, normalisation under the
 * network and SIM operators, and operator codes stored as text or as numbers. They also cover
 * attribution trimming and localization, and the answers without an image. They check that the
 * first operation of any kind fixes the operators for the process. Several cases call
 * resetForTesting and rewrite the settings file to show that later changes are not picked up.
 */
#include "tweak/number_util.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/localized.h"
#include "platform/testing/special_files.h"
#include "tessera/numbers/option.h"
#include "tweak/call_screen_test_support.h"

namespace tweak {
namespace {

using platform::String;

class NumberUtilTest : public tweak_test::CallScreenTest {};

TEST_F(NumberUtilTest, RemovesFormatCharacters) {
  EXPECT_EQ(String("01065112418"), NumberUtil::removeFormatChars("(010) 6511-2418"));
  EXPECT_EQ(String("13800138000"), NumberUtil::removeFormatChars("1 3 8 0 0 1 3 8 0 0 0"));
  // Only the four format characters are removed; letters and "+" stay.
  EXPECT_EQ(String("+86abc"), NumberUtil::removeFormatChars("+86 a-b(c)"));
  EXPECT_TRUE(NumberUtil::removeFormatChars(String()).isMissing());
}

TEST_F(NumberUtilTest, PhoneNumberCharacters) {
  // An empty text and "+" in any position pass, because only the character set is tested.
  for (const char* yes : {"+8613800138000", "13800138000", "", "1+2+", "++"}) {
    EXPECT_TRUE(NumberUtil::isPhoneNumber(yes)) << yes;
  }
  // A space, a letter, a colon or full-width digits each make the test fail.
  for (const char* no : {"138 0013", "1380a", "Alice", "crank:138", "１３８"}) {
    EXPECT_FALSE(NumberUtil::isPhoneNumber(no)) << no;
  }
}

TEST_F(NumberUtilTest, NormalisesUnderTheNetworkOperatorsCountry) {
  // The installed device supplies the image; the no-image case below shows these calls answering
  // "" without it.
  installDevice();
  EXPECT_EQ(String("+8613800138000"),
            NumberUtil::getNormalizedNumberAccordingNetwork("138 0013-8000"));
  EXPECT_EQ(String("+8613800138000"), NumberUtil::getNormalizedNumber("13800138000"));
  EXPECT_EQ(String(""), NumberUtil::getNormalizedNumberAccordingNetwork(""));
  EXPECT_EQ(String(""), NumberUtil::getNormalizedNumberAccordingNetwork(String()));
  // The network operator's country is read back from the engine after the first normalisation.
  EXPECT_EQ("CN", tessera::OptionManager::getInst()->getOption()->getNetwork().countryName);
}

TEST_F(NumberUtilTest, OperatorCodesStoredAsNumbersAreRead) {
  sim::Settings settings = defaultSettings();
  // Entries 1 and 2 of the default settings hold the SIM and network operator codes. Here they are
  // set as integers, so reading them goes through decimalText.
  settings[1].second = int64_t{46000};  // SIM operator
  settings[2].second = int64_t{310260};  // network operator (United States)
  installDevice(settings);
  // Called directly, because no operation runs before the option is read.
  NumberUtil::initialize();
  const tessera::Option* option = tessera::OptionManager::getInst()->getOption();
  EXPECT_EQ("46000", option->getSIM().operatorCode);
  EXPECT_EQ("CN", option->getSIM().countryName);
  EXPECT_EQ("310260", option->getNetwork().operatorCode);
  EXPECT_EQ("US", option->getNetwork().countryName);
}

TEST_F(NumberUtilTest, AttributionIsTrimmedAndLocalServiceLocalized) {
  installDevice();
  // Type 3 with no translation gives the engine's word unchanged. Once the bundle is set, type 1
  // gives the translated text.
  EXPECT_EQ(String("Local service"), NumberUtil::getNumberAttr("95555", 3));
  ASSERT_TRUE(writeFile("/bundle/LMDialerZintra.strings", "\"Local service\" = \"本地服务\";\n"));
  platform::setMainBundlePath(devicePath("/bundle"));
  EXPECT_EQ(String("本地服务"), NumberUtil::getNumberAttr("95555", 1));
  // A foreign number: the country, then the areas.
  EXPECT_EQ(String("美国 New York/Manhattan"), NumberUtil::getNumberAttr("+12125551234", 3));
  EXPECT_EQ(String(""), NumberUtil::getNumberAttr("", 1));
  EXPECT_EQ(String(""), NumberUtil::getNumberAttr(String(), 1));
}

TEST_F(NumberUtilTest, WithoutAttributionImageEverythingIsEmpty) {
  // With no image, initAttr logs once, and each of the three calls logs the not-initialized error.
  installDialer(nullptr);  // no settings, no image
  EXPECT_EQ(String(""), NumberUtil::getNormalizedNumberAccordingNetwork("13800138000"));
  EXPECT_EQ(String(""), NumberUtil::getNumberAttr("13800138000", 1));
  EXPECT_EQ(String(""), NumberUtil::getOriginalNumber("13800138000"));
  EXPECT_EQ(1u, logged().count("there is no attr image available."));
  EXPECT_EQ(3u, logged().count("Error: the number attr is not initialized."));
}

TEST_F(NumberUtilTest, InitialisesOnceAndKeepsTheFirstOperators) {
  const sim::DialerContainer c = installDevice();
  // This first call runs the initialisation with SIM operator 46000.
  EXPECT_EQ(String("+8613800138000"), NumberUtil::getNormalizedNumber("13800138000"));
  sim::Settings changed = defaultSettings();
  // The SIM operator is rewritten and initialize is called directly, yet the engine keeps 46000
  // and initialize logs only once.
  changed[1].second = std::string("310260");
  ASSERT_TRUE(sim::writeFile(c.settings(), sim::dictionaryPlistXml(changed)));
  NumberUtil::initialize();
  EXPECT_EQ("46000", tessera::OptionManager::getInst()->getOption()->getSIM().operatorCode);
  EXPECT_EQ(1u, logged().count("+[NumberUtil initialize]"));
}

TEST_F(NumberUtilTest, FirstUseOfAnyOperationFixesTheOperators) {
  // A first call whose screen shows a name: only the text tests run.
  const struct {
    const char* name;
    void (*firstUse)();
  } cases[] = {
      {"isPhoneNumber", [] { EXPECT_FALSE(NumberUtil::isPhoneNumber("Alice")); }},
      {"removeFormatChars",
       [] { EXPECT_EQ(String("Alice"), NumberUtil::removeFormatChars("Alice")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset bridge and a fresh device, so the text test is the very first
    // operation.
    NumberUtil::resetForTesting();
    const sim::DialerContainer container = installDevice();
    logged().clear();
    // Even these operations, which never reach the engine, run the initialisation.
    c.firstUse();
    EXPECT_EQ(1u, logged().count("+[NumberUtil initialize]"));
    // The network operator changes (to the United States) before the next call.
    sim::Settings changed = defaultSettings();
    changed[2].second = std::string("310260");
    ASSERT_TRUE(sim::writeFile(container.settings(), sim::dictionaryPlistXml(changed)));
    // The number still normalises under the first network operator, and the engine still holds
    // 46000, not the code written afterwards.
    EXPECT_EQ(String("+8613800138000"),
              NumberUtil::getNormalizedNumberAccordingNetwork("13800138000"));
    EXPECT_EQ("46000", tessera::OptionManager::getInst()->getOption()->getNetwork().operatorCode);
    EXPECT_EQ(1u, logged().count("+[NumberUtil initialize]"));
  }
}

TEST_F(NumberUtilTest, ValidNormalizedNumbers) {
  for (const char* yes : {"+86138001380", "+8613800138000", "4001234567", "8009876543", "1234567",
                          "12345678"}) {
    EXPECT_TRUE(CommonUtil::isValidNormalizedPhoneNumber(yes)) << yes;
  }
  for (const char* no : {"+8612345678", "+86138001380000", "400123456", "123456", "123456789",
                         "+1212555123", "", "1234567a"}) {
    EXPECT_FALSE(CommonUtil::isValidNormalizedPhoneNumber(no)) << no;
  }
}

// An attribution image that is no regular file counts as no image: the
// one-time start ends at once (nothing waits on its lock for good).
TEST_F(NumberUtilTest, SpecialFileAsAttributionImageIsNoImage) {
  const sim::DialerContainer c = installDevice();
  const std::string image = c.appFolder() + "/numberAttr.img";
  // Each kind of special file is placed where the image is expected, after a reset, so every kind
  // goes through a fresh initialisation.
  for (platform_test::SpecialFile kind : platform_test::kEverySpecialFile) {
    SCOPED_TRACE(platform_test::specialFileName(kind));
    NumberUtil::resetForTesting();
    logged().clear();
    ASSERT_TRUE(platform_test::makeSpecialFile(image, kind));
    platform_test::FifoWatchdog watchdog({image});
    // Both calls must answer "", and initAttr must log the missing image exactly once for each
    // kind.
    EXPECT_EQ(String(""), NumberUtil::getNormalizedNumberAccordingNetwork("13800138000"));
    EXPECT_EQ(String(""), NumberUtil::getNumberAttr("13800138000", 1));
    EXPECT_TRUE(watchdog.stop()) << "the start waited on the image";
    EXPECT_EQ(1u, logged().count("there is no attr image available."));
  }
}

}  // namespace
}  // namespace tweak
