// Destination and roaming tests of the option set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/numbers/number_test_support.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number.h"
#include "tessera/numbers/phone_number_factory.h"
#include "tessera/numbers/phone_rule.h"
#include "tessera/numbers/phone_rule_manager.h"

namespace tessera {
namespace {

using testing_support::AttrImage;
using testing_support::NumberTest;
using testing_support::operatorCode;

// The classes 0..8 (and 99) that number belongs to, as a string of digits
// ("x" for 99).
std::string classesOf(Option* option, IPhoneNumber* number,
                      const std::string& prefix = "") {
  // Value 99 lies outside the enum and falls into the default case of every class test.
  std::string classes;
  for (int d : {0, 1, 2, 3, 4, 5, 6, 7, 8, 99}) {
    if (option->matchDestination(static_cast<Destination>(d), number,
                                 prefix)) {
      // An empty prefix begins every "+" text, so class 8 holds for every "+" number unless a
      // prefix is given.
      classes += d == 99 ? "x" : std::to_string(d);
    }
  }
  return classes;
}

class DestinationTest : public NumberTest {
 protected:
  void SetUp() override {
    NumberTest::SetUp();
    // Each test starts with one operator code for both SIM and network, so no case is roaming or
    // abroad until a test changes that.
    useOperators("46000", "46000", "010");
  }
  std::string classes(const std::string& raw, const std::string& prefix = "") {
    return classesOf(option_, PhoneNumberFactory::Create(raw, false), prefix);
  }
};

// A home-area number is in 0, 2, 5 and 8 but not 7. A foreign number is in 4, 5, 6 and 8.
TEST_F(DestinationTest, ClassesOfNumbersSeenFromTheHomeArea) {
  struct {
    const char* raw;
    const char* classes;
  } cases[] = {
      {"01012345678", "0258"},     // the home area
      {"02112345678", "2578"},     // the SIM's country, another area
      {"+12125551234", "4568"},    // foreign
      {"13800138000", "2578"},     // mobile: no area code, no image
      {"95555", "5"},              // no "+" form: only "any number"
      {"112", "5"},
      {"", "5"},
  };
  for (const auto& c : cases) EXPECT_EQ(classes(c.raw), c.classes) << c.raw;
  // A null number matches no class, not even DESTINATION_ANY.
  EXPECT_FALSE(option_->matchDestination(DESTINATION_ANY, nullptr, ""));
  EXPECT_FALSE(option_->matchDestination(DESTINATION_ANY, nullptr,
                                         SIM_SLOT_1, ""));
}

TEST_F(DestinationTest, PrefixClassComparesTheNormalisedNumber) {
  EXPECT_EQ(classes("01012345678", "+8610"), "0258");
  // The mobile number's "+" text does not begin with "+8610", so class 8 drops out.
  EXPECT_EQ(classes("13800138000", "+8610"), "257");
  EXPECT_EQ(classes("+12125551234", "+1212"), "4568");
  EXPECT_EQ(classes("+12125551234", "1212"), "456");
}

TEST_F(DestinationTest, RoamingAndAbroadWidenTheClasses) {
  option_->setRoaming(true, SIM_SLOT_1);
  // With the flag set, the roaming check alone places the home-area number in class 7.
  EXPECT_EQ(classes("01012345678"), "02578");  // roaming: away from home
  option_->setRoaming(false, SIM_SLOT_1);
  // Network "310260" is in another country, so class 6 now holds for a domestic number. Class 7
  // does not, because the flag is clear and the number is in the home area.
  useOperators("46000", "310260", "010");
  EXPECT_EQ(classes("01012345678"), "02568");  // abroad
}

TEST_F(DestinationTest, AttributedAreaCodeMakesAMobileNumberLocal) {
  // applyEntry splits each entry at "#" and ";" into name:value pairs. The first number's "ac"
  // value equals "86" followed by the home area "10"; the second's does not.
  AttrImage image({"+86#c:中国", "+861380013#a1:北京;ac:8610",
                   "+861390013#a1:上海;ac:8621"});
  EXPECT_EQ(classes("13800138000"), "0258");
  EXPECT_EQ(classes("13900138000"), "2578");
  IPhoneRule* cn = PhoneRuleManager::getInst()->getCN();
  IPhoneNumber* beijing = PhoneNumberFactory::Create("13800138000", false);
  EXPECT_TRUE(option_->matchHomeAreaByAttr(cn, beijing));
  EXPECT_TRUE(option_->matchHomeAreaByAttr(cn, beijing, SIM_SLOT_1));
  // Slot 2 has no home area: "86" is not "8610".
  EXPECT_FALSE(option_->matchHomeAreaByAttr(cn, beijing, SIM_SLOT_2));
  // Where land and mobile numbers share ranges the test never holds.
  EXPECT_FALSE(option_->matchHomeAreaByAttr(
      PhoneRuleManager::getInst()->getUS(), beijing));
}

TEST_F(DestinationTest, EmptyHomeAreaKeyMatchesNothing) {
  // A rule without calling code and a SIM without area give an empty key,
  // which must not equal a number's missing attributed area code.
  useOperators("46000", "46000");
  PhoneRule bare;
  IPhoneNumber* number = PhoneNumberFactory::Create("13800138000", false);
  ASSERT_EQ(number->getAttrMappedAreaCode(), "");
  EXPECT_FALSE(option_->matchHomeAreaByAttr(&bare, number));
  EXPECT_FALSE(option_->matchHomeAreaByAttr(&bare, nullptr));
  EXPECT_FALSE(option_->matchHomeAreaByAttr(nullptr, number));
}

TEST_F(DestinationTest, FormsWithoutSlotUseTheCurrentSlot) {
  // Only slot 2 holds the US operators, so the result depends on which slot is current.
  option_->setSIM(operatorCode("310260"), SIM_SLOT_2);
  option_->setNetwork(operatorCode("310260"), SIM_SLOT_2);
  IPhoneNumber* us = PhoneNumberFactory::Create("+12125551234", false);
  EXPECT_FALSE(option_->matchDestination(DESTINATION_DOMESTIC, us, ""));
  option_->setSIMMode(SIM_SLOT_2);
  EXPECT_TRUE(option_->matchDestination(DESTINATION_DOMESTIC, us, ""));
  EXPECT_TRUE(option_->matchDestination(DESTINATION_FOREIGN, us,
                                        SIM_SLOT_1, ""));
  // Mode 7 falls back to slot 1, whose SIM country is not the number's.
  option_->setSIMMode(static_cast<SIM_SLOT>(7));
  EXPECT_FALSE(option_->matchDestination(DESTINATION_DOMESTIC, us, ""));
}

// ---- roaming

struct RoamingCase {
  std::string sim;
  std::string network;
  bool flag;
  Roaming type;
  std::string classes;  // r in 0..9 for which matchRoaming holds
};

void PrintTo(const RoamingCase& c, std::ostream* os) {
  *os << "SIM " << c.sim << " network " << c.network
      << (c.flag ? " flagged" : "");
}

class RoamingTest : public NumberTest,
                    public testing::WithParamInterface<RoamingCase> {};

// matchRoaming without a slot reads the current slot, so the expected classes assume slot 1 is
// current.
TEST_P(RoamingTest, TypeAndClasses) {
  const RoamingCase& c = GetParam();
  useOperators(c.sim, c.network);
  option_->setRoaming(c.flag, SIM_SLOT_1);
  EXPECT_EQ(option_->getRoamingType(SIM_SLOT_1), c.type);
  std::string classes;
  // r = 9 tests a value above 8, which holds only for the home type.
  for (int r = 0; r <= 9; ++r) {
    if (option_->matchRoaming(static_cast<Roaming>(r))) {
      classes += std::to_string(r);
    }
  }
  EXPECT_EQ(classes, c.classes);
}

// Class strings trace matchRoaming. Home matches 4, 5 to 7, 8 and 9. The flagged type matches 3, 7
// and 8. The national type matches 1, 5 and 8.
INSTANTIATE_TEST_SUITE_P(
    Registrations, RoamingTest,
    testing::Values(
        RoamingCase{"46000", "46000", false, ROAMING_HOME, "456789"},
        // Networks of one operator count as that operator.
        RoamingCase{"46000", "46002", false, ROAMING_HOME, "456789"},
        RoamingCase{"46000", "46000", true, ROAMING_FLAGGED, "378"},
        RoamingCase{"46000", "46001", false, ROAMING_NATIONAL, "158"},
        RoamingCase{"46000", "310260", false, ROAMING_FOREIGN_NETWORK, "08"},
        RoamingCase{"46000", "310260", true, ROAMING_FOREIGN_NETWORK, "08"}));

TEST_F(NumberTest, AnyRegistrationMatchesWithoutOperators) {
  useOperators("", "");
  // ROAMING_ANY returns before any operator or slot is read, so empty operators and slot 9 still
  // match.
  EXPECT_TRUE(option_->matchRoaming(ROAMING_ANY, SIM_SLOT_1));
  EXPECT_TRUE(option_->matchRoaming(ROAMING_ANY, static_cast<SIM_SLOT>(9)));
}

}  // namespace
}  // namespace tessera
