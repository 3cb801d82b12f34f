// City groups over a builder-made attribution image: the group of a number,
// the order of the groups, and how the groups follow added and removed
// numbers before and after they are first computed.

#include "tessera/contacts/city_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tessera/numbers/number_test_support.h"

namespace tessera {
namespace {

using testing_support::AttrImage;
using testing_support::NumberTest;

const std::vector<std::string> kAttribution = {
    "+86#c:中国",
    "+86138#tc:中国移动",
    "+861380013#a1:广东;a2:深圳",
    "+86571#a1:浙江;a2:杭州",
    "+8610#a1:北京",
    "+1#c:美国",
    "+1212#a1:New York;a2:Manhattan",
    "87654321#yp:街口小店",
};

const char kChinaMobile[] = "46000";
const char kUsCarrier[] = "310260";

// A group as the caller reads it.
struct Group {
  std::string name;
  std::vector<int32_t> ids;
  bool operator==(const Group&) const = default;
};

void PrintTo(const Group& g, std::ostream* os) {
  *os << g.name << "{";
  for (int32_t id : g.ids) *os << " " << id;
  *os << " }";
}

// Owns what getCityGroups appends, as the caller does.
struct GroupList {
  ~GroupList() {
    for (ICityGroup* group : groups) delete group;
  }
  std::vector<Group> read() const {
    std::vector<Group> out;
    for (ICityGroup* group : groups) {
      out.push_back({UTF8_STRING(group->getCityName()), group->getContactIDs()});
    }
    return out;
  }
  std::vector<ICityGroup*> groups;
};

class CityGroupsTest : public NumberTest {
 protected:
  void SetUp() override {
    NumberTest::SetUp();
    useOperators(kChinaMobile, kChinaMobile);
  }
  // The groups of one getCityGroups call; answer receives its answer.
  std::vector<Group> groups(int* answer = nullptr) {
    GroupList list;
    const int a = mgr.getCityGroups(list.groups, 0);
    if (answer != nullptr) *answer = a;
    return list.read();
  }
  void add(int32_t id, const UString& number) {
    EXPECT_EQ(mgr.addPhoneNumberWithID(id, number), 1);
  }

  CityGroupMgr mgr;
};

struct NameCase {
  const char* sim;
  const char* simArea;
  const char* number;
  const char* group;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << "'" << c.number << "' SIM " << c.sim << " area '" << c.simArea << "'";
}

class CityNameTest : public NumberTest, public testing::WithParamInterface<NameCase> {};

TEST_P(CityNameTest, NamesTheGroupOfANumber) {
  const NameCase& c = GetParam();
  useOperators(c.sim, c.sim, c.simArea);
  AttrImage image(kAttribution);
  ASSERT_TRUE(image.opened());
  EXPECT_EQ(CityGroupMgr::getCityNameForPhoneNumber(c.number), c.group);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CityNameTest,
    testing::Values(
        // A region of the SIM's country: level 2, else level 1.
        NameCase{kChinaMobile, "", "13800130001", "深圳"},
        NameCase{kChinaMobile, "", "+86 138 0013 0002", "深圳"},
        NameCase{kChinaMobile, "", "01012345678", "北京"},
        NameCase{kChinaMobile, "", "+8657112345678", "杭州"},
        // Placed in the country but in no region.
        NameCase{kChinaMobile, "", "+862012345678", "Others"},
        // Another country's number, known or only placed by its country.
        NameCase{kChinaMobile, "", "+12125551234", "Foreigners"},
        NameCase{kChinaMobile, "", "+13105551234", "Foreigners"},
        // Not in the image at all.
        NameCase{kChinaMobile, "", "+442071234567", "Others"},
        // Shorter than 7 bytes, even when the image knows the prefix.
        NameCase{kChinaMobile, "", "10086", "Others"},
        NameCase{kChinaMobile, "", "+86138", "Others"},
        // A local number without its area code is looked up as written,
        // and a key without "+" places nothing.
        NameCase{kChinaMobile, "010", "87654321", "Others"},
        // Seen from a SIM of the other country.
        NameCase{kUsCarrier, "", "+12125551234", "Manhattan"},
        NameCase{kUsCarrier, "", "+8613800130001", "Foreigners"}));

TEST_F(CityGroupsTest, CountryCodeOfAnIsoName) {
  EXPECT_EQ(CityGroupMgr::getCountryCodeFromCountryName("CN"), "86");
  EXPECT_EQ(CityGroupMgr::getCountryCodeFromCountryName("US"), "1");
  EXPECT_EQ(CityGroupMgr::getCountryCodeFromCountryName(""), "999");
  EXPECT_EQ(CityGroupMgr::getCountryCodeFromCountryName("QQ"), "999");
}

TEST_F(CityGroupsTest, NoNumberAnswersMinusOneAndAppendsNothing) {
  AttrImage image(kAttribution);
  GroupList list;
  list.groups.push_back(new CityGroup(u"kept", {9}));
  EXPECT_EQ(mgr.getCityGroups(list.groups, 0), -1);
  EXPECT_EQ(list.read(), (std::vector<Group>{{"kept", {9}}}));
  EXPECT_TRUE(mgr.isBuilt());
  // Built: a number added now joins its group at once.
  add(1, u"13800130001");
  EXPECT_EQ(mgr.membersOfGroups().at("深圳"), (std::set<int32_t>{1}));
}

TEST_F(CityGroupsTest, LargerGroupsFirstThenForeignersThenOthers) {
  AttrImage image(kAttribution);
  // 北京 3, 深圳 1, 杭州 2 contacts; 5 in "Others", 1 in "Foreigners".
  add(20, u"01012345678");
  add(21, u"+861087654321");
  add(22, u"010 5555 0000");
  add(30, u"13800130001");
  add(40, u"+8657112345678");
  add(41, u"057187654321");
  add(50, u"10086");
  add(51, u"+862012345678");
  add(52, u"+442071234567");
  add(53, u"");
  add(54, u"12345");
  add(60, u"+12125551234");
  add(21, u"+861012345678");  // a second number in the same group

  GroupList list;
  list.groups.push_back(new CityGroup(u"kept", {}));
  ASSERT_EQ(mgr.getCityGroups(list.groups, 0), 1);
  const std::vector<Group> expected = {
      {"kept", {}},
      {"北京", {20, 21, 22}},
      {"杭州", {40, 41}},
      {"深圳", {30}},
      {"Foreigners", {60}},
      {"Others", {50, 51, 52, 53, 54}},
  };
  EXPECT_EQ(list.read(), expected);

  // Asked again without a change: equal groups in new objects.
  GroupList again;
  ASSERT_EQ(mgr.getCityGroups(again.groups, 7), 1);
  EXPECT_EQ(again.read(), std::vector<Group>(expected.begin() + 1, expected.end()));
  for (size_t i = 0; i < again.groups.size(); ++i) {
    EXPECT_NE(again.groups[i], list.groups[i + 1]);
  }
}

TEST_F(CityGroupsTest, EqualSizesComeInByteOrderOfName) {
  AttrImage image(kAttribution);
  add(1, u"+8657112345678");  // 杭州 E6 9D ...
  add(2, u"13800130001");     // 深圳 E6 B7 ...
  add(3, u"01012345678");     // 北京 E5 8C ...
  EXPECT_EQ(groups(), (std::vector<Group>{{"北京", {3}}, {"杭州", {1}}, {"深圳", {2}}}));
}

TEST_F(CityGroupsTest, BeforeTheFirstComputationOnlyNumbersAreRecorded) {
  AttrImage image(kAttribution);
  add(1, u"13800130001");
  add(1, u"01012345678");
  add(2, u"01012345678");
  EXPECT_EQ(mgr.deletePhoneNumber(1, u"01012345678"), 1);
  EXPECT_EQ(mgr.deleteContact(2), 1);
  EXPECT_FALSE(mgr.isBuilt());
  EXPECT_TRUE(mgr.membersOfGroups().empty());
  EXPECT_TRUE(mgr.groupsOfContacts().empty());
  EXPECT_EQ(mgr.recordedNumbers(),
            (std::vector<std::pair<int32_t, std::string>>{{1, "13800130001"}}));
  EXPECT_EQ(groups(), (std::vector<Group>{{"深圳", {1}}}));
}

TEST_F(CityGroupsTest, BuiltGroupsFollowAddedAndRemovedNumbers) {
  AttrImage image(kAttribution);
  add(1, u"13800130001");
  add(1, u"01012345678");  // contact 1 in two regions
  add(2, u"01087654321");
  int answer = 0;
  EXPECT_EQ(groups(&answer), (std::vector<Group>{{"北京", {1, 2}}, {"深圳", {1}}}));
  EXPECT_EQ(answer, 1);

  add(3, u"13800130009");
  EXPECT_EQ(groups(), (std::vector<Group>{{"北京", {1, 2}}, {"深圳", {1, 3}}}));

  // Another contact's number, or a number never stored: nothing changes.
  EXPECT_EQ(mgr.deletePhoneNumber(3, u"01012345678"), 1);
  EXPECT_EQ(mgr.deletePhoneNumber(1, u"13800130009"), 1);
  EXPECT_EQ(mgr.deletePhoneNumber(9, u"+12125551234"), 1);
  EXPECT_EQ(mgr.recordedNumbers().size(), 4u);
  EXPECT_EQ(groups(), (std::vector<Group>{{"北京", {1, 2}}, {"深圳", {1, 3}}}));

  // One of contact 1's regions goes; the other stays.
  EXPECT_EQ(mgr.deletePhoneNumber(1, u"01012345678"), 1);
  EXPECT_EQ(groups(), (std::vector<Group>{{"深圳", {1, 3}}, {"北京", {2}}}));
  EXPECT_EQ(mgr.groupsOfContacts().at(1), (std::set<std::string>{"深圳"}));

  // The last member leaves: the group and the contact's entry go.
  EXPECT_EQ(mgr.deletePhoneNumber(2, u"01087654321"), 1);
  EXPECT_EQ(groups(), (std::vector<Group>{{"深圳", {1, 3}}}));
  EXPECT_EQ(mgr.groupsOfContacts().count(2), 0u);

  EXPECT_EQ(mgr.deleteContact(1), 1);
  EXPECT_EQ(mgr.deleteContact(1), 1);  // again: nothing left to do
  EXPECT_EQ(groups(), (std::vector<Group>{{"深圳", {3}}}));
  EXPECT_EQ(mgr.recordedNumbers(),
            (std::vector<std::pair<int32_t, std::string>>{{3, "13800130009"}}));

  EXPECT_EQ(mgr.deleteContact(3), 1);
  EXPECT_EQ(groups(&answer), std::vector<Group>{});
  EXPECT_EQ(answer, -1);
  EXPECT_TRUE(mgr.groupsOfContacts().empty());
}

TEST_F(CityGroupsTest, TwoNumbersInOneGroupUntilTheGroupsAreComputedAfresh) {
  AttrImage image(kAttribution);
  add(1, u"01012345678");
  add(1, u"01087654321");
  add(2, u"13800130001");
  EXPECT_EQ(groups(), (std::vector<Group>{{"北京", {1}}, {"深圳", {2}}}));
  // One of the two numbers goes, and with it the contact's membership.
  EXPECT_EQ(mgr.deletePhoneNumber(1, u"01012345678"), 1);
  EXPECT_EQ(groups(), (std::vector<Group>{{"深圳", {2}}}));
  mgr.clearCityGroups();
  EXPECT_TRUE(mgr.isStale());
  EXPECT_EQ(groups(), (std::vector<Group>{{"北京", {1}}, {"深圳", {2}}}));
  EXPECT_FALSE(mgr.isStale());
}

TEST_F(CityGroupsTest, ComputedAfreshAfterTheAttributionChanges) {
  add(1, u"13800130001");
  add(2, u"+12125551234");
  // Without an image nothing is placed, and nothing breaks.
  EXPECT_EQ(groups(), (std::vector<Group>{{"Others", {1, 2}}}));
  EXPECT_EQ(mgr.deletePhoneNumber(1, u"13800130001"), 1);
  add(1, u"13800130001");
  EXPECT_EQ(groups(), (std::vector<Group>{{"Others", {1, 2}}}));

  AttrImage image(kAttribution);
  // Built groups are not recomputed on their own...
  EXPECT_EQ(groups(), (std::vector<Group>{{"Others", {1, 2}}}));
  // ...until they are cleared.
  mgr.clearCityGroups();
  EXPECT_EQ(groups(), (std::vector<Group>{{"深圳", {1}}, {"Foreigners", {2}}}));
}

TEST_F(CityGroupsTest, UpdateContactRenumbersTheFirstRecordOnly) {
  AttrImage image(kAttribution);
  add(1, u"13800130001");
  add(1, u"+8657112345678");
  EXPECT_EQ(groups(), (std::vector<Group>{{"杭州", {1}}, {"深圳", {1}}}));
  EXPECT_EQ(mgr.updateContact(1, u"01012345678"), 1);
  EXPECT_EQ(mgr.updateContact(2, u"01012345678"), 0);
  EXPECT_EQ(mgr.recordedNumbers(), (std::vector<std::pair<int32_t, std::string>>{
                                        {1, "01012345678"}, {1, "+8657112345678"}}));
  // The groups stay until they are computed afresh.
  EXPECT_EQ(groups(), (std::vector<Group>{{"杭州", {1}}, {"深圳", {1}}}));
  mgr.clearCityGroups();
  EXPECT_EQ(groups(), (std::vector<Group>{{"北京", {1}}, {"杭州", {1}}}));
}

TEST_F(CityGroupsTest, ManyContactsInOneGroupKeepAscendingIds) {
  AttrImage image(kAttribution);
  constexpr int32_t kContacts = 2000;
  for (int32_t id = kContacts; id >= 1; --id) {
    const std::string number = "1380013" + std::to_string(1000 + id);
    add(id, UTF16_STRING(number.c_str()));
  }
  add(INT32_MIN, u"01012345678");
  add(INT32_MAX, u"01012345678");
  const std::vector<Group> got = groups();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "深圳");
  ASSERT_EQ(got[0].ids.size(), static_cast<size_t>(kContacts));
  for (int32_t i = 0; i < kContacts; ++i) EXPECT_EQ(got[0].ids[i], i + 1);
  EXPECT_EQ(got[1], (Group{"北京", {INT32_MIN, INT32_MAX}}));
}

}  // namespace
}  // namespace tessera
