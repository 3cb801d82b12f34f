/*
 * Drives ContactEngine through the host's registration path and the yellow-page path, using cities
 * built by the test support. Each test registers City descriptions, asks for caller-ID or shop
 * data, deletes registrations, and checks the ids and codes that come back. Accepted ids count up
 * from 1 and freed ids are not reused. Refused registrations return negative codes and take no id,
 * and DeleteFile returns 1 only for a live id. The first accepted registration decides whether
 * CreatFile or CreatFileForCaller is accepted later, even after every city is deleted.
 */
#include "tessera/contacts/contact_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tessera/yellowpage/city_test_support.h"

namespace tessera {
namespace {

using city_tools::DataUpdate;
using city_tools::VipRecord;
using tessera_test::City;
using tessera_test::CityListing;
using tessera_test::MakeNumber;
using tessera_test::MakeShop;

// Builds a listing that holds one number with the given name, mark and subclass. Its number_time
// is what GetDataTime reports for a hit.
CityListing Knows(const std::string& number, const std::string& name,
                  const std::string& mark = "", const std::string& subclass = "") {
  CityListing c;
  c.number_time = 20240101;
  c.numbers = {MakeNumber(number, name, mark, subclass)};
  return c;
}

// A city as the host hands it over: database type 0, no VIP file.
FileDescription HostDescription(const City& city) {
  // Database type 0 and a null vip pointer match what the host passes. The yellow-page test uses
  // Description(1) with a VIP file instead.
  FileDescription d = city.Description(0);
  d.vip = nullptr;
  return d;
}

TEST(ContactEngine, FreshEngineKnowsNoNumberAndNoId) {
  ContactEngine engine;
  SearchResult_CallerID answer;
  EXPECT_EQ(engine.GetCallerIDInfo(&answer, u"+8613800000001"), 0);
  EXPECT_TRUE(answer.getName().empty());
  EXPECT_TRUE(answer.getClassifyType().empty());
  EXPECT_TRUE(answer.markType.empty());
  EXPECT_EQ(answer.detail, nullptr);
  EXPECT_FALSE(answer.hasVip);
  EXPECT_EQ(answer.GetDataTime(), 0u);
  // Ids that were never handed out, including 0 and negatives, delete nothing and report 0.
  for (int id : {-1, 0, 1}) EXPECT_EQ(engine.DeleteFile(id), 0) << id;
}

TEST(ContactEngine, IdsKeepCountingAfterDeleteFile) {
  City city(Knows("+8613800000001", "Caller"));
  ASSERT_TRUE(city.ok()) << city.error();
  ContactEngine engine;
  EXPECT_EQ(engine.CreatFileForCaller(HostDescription(city)), 1);
  EXPECT_EQ(engine.DeleteFile(1), 1);
  // The freed id 1 is not reused, so the next registration gets 2.
  EXPECT_EQ(engine.CreatFileForCaller(HostDescription(city)), 2);
  for (int id : {-1, 0, 1}) EXPECT_EQ(engine.DeleteFile(id), 0) << id;
  // The deleted id changed nothing: the live city still answers.
  SearchResult_CallerID answer;
  EXPECT_EQ(engine.GetCallerIDInfo(&answer, u"+8613800000001"), 1);
  EXPECT_EQ(engine.DeleteFile(2), 1);
}

TEST(ContactEngine, FirstRegistrationLocksTheMode) {
  City city(Knows("+8613800000001", "Caller"));
  ASSERT_TRUE(city.ok()) << city.error();
  {
    ContactEngine engine;
    EXPECT_EQ(engine.CreatFileForCaller(HostDescription(city)), 1);
    EXPECT_EQ(engine.DeleteFile(1), 1);
    // Once the caller mode is taken, CreatFile is refused with -4, and deleting the last city does
    // not release the mode.
    EXPECT_EQ(engine.CreatFile(HostDescription(city)), -4);  // also with no city left
    unsigned int id = 1;
    // Id 1 was deleted, so setSearchScope returns 0 here, against 1 for the live id in the
    // yellow-page test.
    EXPECT_EQ(engine.setSearchScope(1, &id), 0);
    EXPECT_EQ(engine.CreatFileForCaller(HostDescription(city)), 2);
  }
  {
    ContactEngine engine;
    EXPECT_EQ(engine.CreatFile(HostDescription(city)), 1);
    EXPECT_EQ(engine.CreatFileForCaller(HostDescription(city)), -4);
    // The refusal code is not an id, so deleting it removes nothing.
    EXPECT_EQ(engine.DeleteFile(-4), 0);
    // The refused call took no id, so the second accepted registration is 2.
    EXPECT_EQ(engine.CreatFile(HostDescription(city)), 2);
  }
}

// The host's lookup: register every city, ask once, remove every answer.
struct Lookup {
  int found = 0;
  std::vector<int> ids;
  std::vector<int> deleted;
};

// Mirrors one host lookup. ids keeps each registration result, negative refusals included, and
// deleted keeps what DeleteFile returned for each.
Lookup HostLookup(ContactEngine& engine, const std::vector<const City*>& cities,
                  const UString& number, SearchResult_CallerID* answer) {
  Lookup l;
  for (const City* city : cities) {
    l.ids.push_back(engine.CreatFileForCaller(HostDescription(*city)));
  }
  l.found = engine.GetCallerIDInfo(answer, number);
  for (int id : l.ids) l.deleted.push_back(engine.DeleteFile(id));
  return l;
}

TEST(ContactEngine, HostRoadRegistersFindsAndRemovesCities) {
  City beijing(Knows("+861065112418", "全聚德", "crank", "others"));
  City shanghai(Knows("+8613800000002", "Courier", "", "express"));
  CityListing refusedListing = Knows("+8613800000003", "Refused");
  // A data update whose base_version does not match makes CreatFileForCaller refuse this city with
  // -2.
  refusedListing.data_update = DataUpdate();
  refusedListing.data_update->base_version = 2;  // update of another base
  City refused(refusedListing);
  ASSERT_TRUE(beijing.ok() && shanghai.ok() && refused.ok());
  const std::vector<const City*> cities = {&beijing, &refused, &shanghai};
  ContactEngine engine;

  SearchResult_CallerID first;
  Lookup l = HostLookup(engine, cities, u"+861065112418", &first);
  // The refused city sits between the two accepted ones and takes no id, so shanghai gets 2.
  EXPECT_EQ(l.ids, (std::vector<int>{1, -2, 2}));
  EXPECT_EQ(l.found, 1);
  EXPECT_EQ(l.deleted, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(first.getName(), u"全聚德");
  // The classify type comes back as the number's mark, not its subclass.
  EXPECT_EQ(first.getClassifyType(), u"crank");
  EXPECT_EQ(first.GetCrankCount(), 0);
  EXPECT_EQ(first.GetDataTime(), 20240101u);

  // Removed cities answer no more.
  SearchResult_CallerID gone;
  EXPECT_EQ(engine.GetCallerIDInfo(&gone, u"+861065112418"), 0);
  EXPECT_TRUE(gone.getName().empty());

  // The next lookup registers the cities afresh under new ids.
  SearchResult_CallerID second;
  l = HostLookup(engine, cities, u"+8613800000002", &second);
  // Ids continue from 3 after the first round's deletions.
  EXPECT_EQ(l.ids, (std::vector<int>{3, -2, 4}));
  EXPECT_EQ(l.found, 1);
  EXPECT_EQ(l.deleted, (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(second.getName(), u"Courier");
  EXPECT_EQ(second.getClassifyType(), u"express");

  SearchResult_CallerID unknown;
  l = HostLookup(engine, cities, u"+8613999999999", &unknown);
  EXPECT_EQ(l.found, 0);
  EXPECT_TRUE(unknown.getName().empty());
}

TEST(ContactEngine, YellowPageOperationsReachTheCities) {
  CityListing listing;
  listing.shops = {MakeShop(1, "Bank", "BOC", {"+861011111111"})};
  listing.write_vip = true;
  listing.vips = {VipRecord{7, "first", "second"}};
  City city(listing);
  ASSERT_TRUE(city.ok()) << city.error();
  ContactEngine engine;
  ASSERT_EQ(engine.CreatFile(city.Description(1)), 1);
  unsigned int id = 1;
  // Setting the scope to the one live id returns 1, after which the country database and detail
  // calls see this city.
  EXPECT_EQ(engine.setSearchScope(1, &id), 1);
  EXPECT_TRUE(engine.PhoneInCountryDB(u"+861011111111"));
  EXPECT_FALSE(engine.PhoneInCountryDB(u"+861022222222"));
  std::unique_ptr<SearchResult_YellowPage> shop(
      engine.GetDetailInfoByPhoneNumber(u"+861011111111"));
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(shop->getName(), u"Bank");
  // A shop from GetDetailInfoByPhoneNumber already carries its details, so GetDetailInfo returns 0
  // for it, just as it does for null.
  EXPECT_EQ(engine.GetDetailInfo(shop.get()), 0);  // details already filled
  EXPECT_EQ(engine.GetDetailInfo(nullptr), 0);
  EXPECT_EQ(engine.GetDetailInfoByPhoneNumber(u"+861022222222"), nullptr);
  EXPECT_EQ(engine.GetTheVipInfo(7).firstText, u"second");
  // An unknown VIP id gives a record with vipId 0.
  EXPECT_EQ(engine.GetTheVipInfo(8).vipId, 0);
}

}  // namespace
}  // namespace tessera
