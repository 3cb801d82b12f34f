/*
 * Tests Option on fresh local objects: how it stores values, picks a slot and keeps roaming flags.
 * Also tests the process-wide OptionManager, and catalogue rules that read its option set. The
 * store cases run one operator code through setSIM on the current slot and setNetwork on slot 2,
 * then compare the derived country and the stripped area. UserOperatorTest writes slot 1 of the
 * shared option before each check, because that state outlives each test.
 */
#include "tessera/numbers/option.h"

#include <gtest/gtest.h>

#include <string>

#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/rule_test_support.h"

namespace tessera {
namespace {

// countryName is left empty; store derives the country itself and never reads the given one.
OperatorInfo operatorOf(std::string code, std::string area = "",
                        std::string extra = "") {
  OperatorInfo info;
  info.operatorCode = std::move(code);
  info.areaCode = std::move(area);
  info.extra = std::move(extra);
  return info;
}

void expectEmpty(const OperatorInfo& info) {
  EXPECT_EQ(info.countryName, "");
  EXPECT_EQ(info.areaCode, "");
  EXPECT_EQ(info.operatorCode, "");
  EXPECT_EQ(info.extra, "");
}

TEST(OptionTest, NewOptionIsEmpty) {
  Option option;
  for (SIM_SLOT slot : {SIM_SLOT_1, SIM_SLOT_2}) {
    expectEmpty(option.getSIM(slot));
    expectEmpty(option.getNetwork(slot));
    EXPECT_FALSE(option.isRoaming(slot));
  }
  EXPECT_FALSE(option.isRoaming());
  EXPECT_EQ(option.getSIMMode(), SIM_SLOT_1);
}

struct StoreCase {
  std::string operatorCode;
  std::string area;
  std::string country;
  std::string storedArea;
};

void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << "'" << c.operatorCode << "' area '" << c.area << "' -> "
      << c.country << " '" << c.storedArea << "'";
}

class OptionStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(OptionStoreTest, StoresCountryAndStrippedArea) {
  const StoreCase& c = GetParam();
  Option option;
  option.setSIM(operatorOf(c.operatorCode, c.area, "kept"));
  // The network entry goes only to slot 2, so slot 1's network entry must stay empty. extra is
  // given only to the SIM entry.
  option.setNetwork(operatorOf(c.operatorCode, c.area), SIM_SLOT_2);
  for (const OperatorInfo& stored :
       {option.getSIM(), option.getNetwork(SIM_SLOT_2)}) {
    EXPECT_EQ(stored.countryName, c.country);
    EXPECT_EQ(stored.areaCode, c.storedArea);
    EXPECT_EQ(stored.operatorCode, c.operatorCode);
  }
  EXPECT_EQ(option.getSIM().extra, "kept");
  expectEmpty(option.getNetwork(SIM_SLOT_1));
}

// "1212" stored as "212" shows the US rule's trunk text at the start of the area. "021" unchanged
// under PT shows an area that its trunk text does not begin.
INSTANTIATE_TEST_SUITE_P(
    OperatorCodes, OptionStoreTest,
    testing::Values(StoreCase{"46000", "010", "CN", "10"},
                    StoreCase{"46000", "10", "CN", "10"},
                    StoreCase{"46002", "", "CN", ""},
                    StoreCase{"310", "1212", "US", "212"},
                    StoreCase{"268", "021", "PT", "021"},
                    StoreCase{"23410", "020", "GB", "20"},
                    // Unknown codes store the fallback name and strip with
                    // the fallback rule's trunk prefix "0".
                    StoreCase{"258", "021", "##", "21"},
                    StoreCase{"46", "010", "##", "10"},
                    StoreCase{"", "", "##", ""},
                    // The whole trunk-prefix text must begin the area.
                    StoreCase{"45005", "0 0821", "KR", "1"},
                    StoreCase{"45005", "0821", "KR", "0821"},
                    StoreCase{"25001", "8495", "RU", "8495"}));

TEST(OptionTest, OtherSlotsStoreNothingAndReadSlotOne) {
  Option option;
  option.setSIM(operatorOf("46000"), SIM_SLOT_1);
  // Setters ignore slots 3 and 0, but getSIM(3) reads slot 1 and so sees "CN".
  option.setSIM(operatorOf("310"), static_cast<SIM_SLOT>(3));
  option.setNetwork(operatorOf("310"), static_cast<SIM_SLOT>(0));
  EXPECT_EQ(option.getSIM(SIM_SLOT_1).countryName, "CN");
  EXPECT_EQ(option.getSIM(static_cast<SIM_SLOT>(3)).countryName, "CN");
  expectEmpty(option.getSIM(SIM_SLOT_2));
  expectEmpty(option.getNetwork(SIM_SLOT_1));
  expectEmpty(option.getNetwork(SIM_SLOT_2));
}

TEST(OptionTest, SimModeSelectsTheCurrentSlot) {
  Option option;
  option.setSIMMode(SIM_SLOT_2);
  // In mode 2 the forms without a slot write and read slot 2.
  option.setNetwork(operatorOf("46000"));
  option.setRoaming(true);
  EXPECT_EQ(option.getNetwork(SIM_SLOT_2).countryName, "CN");
  EXPECT_EQ(option.getNetwork().countryName, "CN");
  expectEmpty(option.getNetwork(SIM_SLOT_1));
  EXPECT_TRUE(option.isRoaming(SIM_SLOT_2));
  EXPECT_FALSE(option.isRoaming(SIM_SLOT_1));
  // Mode 7 is stored as is, but reads fall back to the empty, unflagged slot 1.
  option.setSIMMode(static_cast<SIM_SLOT>(7));
  EXPECT_EQ(option.getSIMMode(), 7);
  expectEmpty(option.getNetwork());
  EXPECT_FALSE(option.isRoaming());
}

TEST(OptionTest, RoamingFlagsPerSlot) {
  Option option;
  option.setRoaming(true, SIM_SLOT_2);
  // setRoaming with 5 changes nothing, and isRoaming(5) reads slot 1.
  option.setRoaming(true, static_cast<SIM_SLOT>(5));
  EXPECT_TRUE(option.isRoaming(SIM_SLOT_2));
  EXPECT_FALSE(option.isRoaming(SIM_SLOT_1));
  EXPECT_FALSE(option.isRoaming(static_cast<SIM_SLOT>(5)));
}

TEST(OptionTest, IgnoredSettingsChangeNothing) {
  Option option;
  option.setSIM(operatorOf("46000", "021"));
  option.setIPPrefixList({"17951", "12593"});
  option.setCurrentProfile("work");
  // The area stays "21", as stored by setSIM; the ignored settings leave the network empty and the
  // mode at 1.
  EXPECT_EQ(option.getSIM().areaCode, "21");
  expectEmpty(option.getNetwork());
  EXPECT_EQ(option.getSIMMode(), SIM_SLOT_1);
}

TEST(OptionManagerTest, OneManagerWithOneOption) {
  OptionManager* manager = OptionManager::getInst();
  ASSERT_NE(manager, nullptr);
  // Every call returns the same manager and the same Option.
  EXPECT_EQ(OptionManager::getInst(), manager);
  ASSERT_NE(manager->getOption(), nullptr);
  EXPECT_EQ(manager->getOption(), OptionManager::getInst()->getOption());
}

// The rules' area-code operation and the default rule read the engine's
// option set. Each case stores its operators first, so the order of tests
// does not matter.
class UserOperatorTest : public testing::Test {
 protected:
  void SetUp() override {
    option_ = OptionManager::getInst()->getOption();
    // The mode is reset because earlier tests may have left the shared option in slot 2.
    option_->setSIMMode(SIM_SLOT_1);
  }
  void useOperators(const OperatorInfo& sim, const OperatorInfo& network) {
    option_->setSIM(sim, SIM_SLOT_1);
    option_->setNetwork(network, SIM_SLOT_1);
  }
  Option* option_ = nullptr;
};

TEST_F(UserOperatorTest, OpenPlanTakesTheAreaOfTheOperatorInTheCountry) {
  using testing_support::rule;
  useOperators(operatorOf("46000", "021"), operatorOf("310", "212"));
  IPhoneRule* cn = rule("CN");
  // getAreaCode(false) reads the SIM entry and true reads the network entry. Each gives an area
  // only when that operator's country is the rule's own.
  EXPECT_EQ(cn->getAreaCode(false), "21");
  EXPECT_EQ(cn->getAreaCode(true), "");  // the network is in the US
  // The SIM's area "21" is put in front of the local number, along with the calling code.
  EXPECT_EQ(cn->normalizedFromGeoCodesNumber("12345678", false),
            "+862112345678");
  EXPECT_EQ(cn->normalizedFromGeoCodesNumber("12345678", true), "12345678");
  EXPECT_EQ(cn->normalizedFromDefaultRule("96123", false), "+862196123");
  EXPECT_EQ(cn->normalizedFromDefaultRule("12345", false), "12345");
  EXPECT_EQ(rule("US")->getAreaCode(true), "212");
  EXPECT_EQ(rule("US")->getAreaCode(false), "");
  EXPECT_EQ(rule("US")->normalizedFromGeoCodesNumber("5551234", true),
            "+12125551234");
  // Closed plans never take an area code.
  EXPECT_EQ(rule("HK")->getAreaCode(false), "");

  // A SIM without an area code gives no area, and the network's "0755" is stored as "755".
  useOperators(operatorOf("46000"), operatorOf("46000", "0755"));
  EXPECT_EQ(cn->getAreaCode(false), "");
  EXPECT_EQ(cn->getAreaCode(true), "755");
  EXPECT_EQ(cn->normalizedFromGeoCodesNumber("12345678", false), "12345678");
}

TEST_F(UserOperatorTest, DefaultRuleFollowsTheOperators) {
  PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
  useOperators(operatorOf("46000"), operatorOf("23410"));
  // getDefaultRule(false) follows the SIM country and true follows the network country.
  EXPECT_EQ(catalogue->getDefaultRule(false), catalogue->getCN());
  EXPECT_EQ(catalogue->getDefaultRule(true), catalogue->getPhoneRule("GB"));
  option_->setRoaming(true, SIM_SLOT_1);
  // The form without an argument follows the roaming flag: the network's rule while roaming, the
  // SIM's otherwise.
  EXPECT_EQ(catalogue->getDefaultRule(), catalogue->getPhoneRule("GB"));
  option_->setRoaming(false, SIM_SLOT_1);
  EXPECT_EQ(catalogue->getDefaultRule(), catalogue->getCN());
  // An unknown code gives the fallback rule "##".
  useOperators(operatorOf("999"), operatorOf("46000"));
  EXPECT_EQ(catalogue->getDefaultRule(false), catalogue->getPhoneRule("##"));
}

}  // namespace
}  // namespace tessera
