// Test data: one filled message of every catalogue class, with its JSON
// text: the route classes of test_messages.h, then the other groups. Each
// message sets every field it has, so each key appears; the texts read
// back to the same message. Used by the tests and the fuzz seed writer;
// not part of the library.

#ifndef TAMARIN_MESSAGE_CATALOGUE_TEST_MESSAGES_H_
#define TAMARIN_MESSAGE_CATALOGUE_TEST_MESSAGES_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "message/catalogue.h"
#include "message/test_messages.h"

namespace tamarin::test_messages {

// Builds a wrapper by default-constructing it and setting its public `value` member. The parameter
// type is taken from `Wrapper::value` through decltype, so `flag` and `real` below need no
// explicit argument type.
template <class Wrapper>
Wrapper nullable(decltype(Wrapper::value) value) {
  Wrapper wrapper;
  wrapper.value = value;
  return wrapper;
}
// Fills the optional boolean fields such as system_correct, roaming and shop_closed. Once set, the
// key is written even when the value is false, as in the survey sample's "system_correct":false.
inline NullableBooleanMessage flag(bool value) { return nullable<NullableBooleanMessage>(value); }
inline NullableDoubleMessage real(double value) { return nullable<NullableDoubleMessage>(value); }

// Sets both lac and cid so that both keys appear. The expected texts list them as
// {"cid":..,"lac":..}, because every JSON text in this file gives its keys in alphabetical order.
inline CellInfoMessage cell(int64_t lac, int64_t cid) {
  CellInfoMessage c;
  c.create_lac(number(lac));
  c.create_cid(number(cid));
  return c;
}

// A call with every field set.
inline CallItemMessage call_item(const std::string& other_phone) {
  // Only other_phone varies between calls, so the call-log and call-history requests hold items
  // that can be told apart. Any value changed here must also be changed in call_item_json, or the
  // round trip no longer matches.
  CallItemMessage m;
  m.this_phone = "13800138000";
  m.other_phone = other_phone;
  m.type = "in";
  m.network_mnc = "46000";
  m.sim_mnc = "46001";
  m.contact = true;
  m.roaming = true;
  m.date = 1388534400;
  m.duration = 65;
  m.ring_time = 4;
  m.ending_call = 1;
  m.create_loc(location(31.25, 121.5));
  m.create_cell(cell(4660, 17));
  return m;
}

// Adjacent raw literals join at compile time; the std::string `+` splices other_phone in as is.
// The argument must therefore need no JSON escaping, as with the digit strings passed below.
inline std::string call_item_json(const std::string& other_phone) {
  return R"({"cell":{"cid":17,"lac":4660},"contact":true,"date":1388534400,"duration":65,)"
         R"("ending_call":1,"loc":{"latitude":31.25,"longitude":121.5},"network_mnc":"46000",)"
         R"("other_phone":")" +
         other_phone +
         R"(","ring_time":4,"roaming":true,"sim_mnc":"46001","this_phone":"13800138000",)"
         R"("type":"in"})";
}

inline PackageInfoMessage package(const std::string& city_id) {
  PackageInfoMessage m;
  m.city_id = city_id;
  m.city_name = "上海";
  m.main_version = "20140101";
  m.main_url = "http://d.example/" + city_id + ".zip";
  m.update_version = "20140301";
  m.update_url = "http://d.example/" + city_id + "u.zip";
  m.main_size = 1048576;
  m.update_size = 2048;
  return m;
}

// Mirrors package() field for field in alphabetical key order, so main_size appears before
// main_url.
inline std::string package_json(const std::string& city_id) {
  return R"({"city_id":")" + city_id + R"(","city_name":"上海","main_size":1048576,)" +
         R"("main_url":"http://d.example/)" + city_id + R"(.zip","main_version":"20140101",)" +
         R"("update_size":2048,"update_url":"http://d.example/)" + city_id +
         R"(u.zip","update_version":"20140301"})";
}

inline BlackItemMessage black_item(const std::string& phone, bool contact) {
  BlackItemMessage m;
  m.phone = phone;
  m.contact = contact;
  return m;
}

// The classes of the account, package and usage groups, in catalogue order.
inline void add_account_and_usage_samples(std::vector<Sample>& out) {
  // Takes the message by value, so passing a named message copies it and leaves it usable for
  // later samples, as credit and voip are reused in account. In the braced list, get_type() is
  // evaluated before the move into make_unique, because list-initialization evaluates left to
  // right. Each stored text gets a trailing newline.
  auto add = [&out](auto message, std::string json) {
    using M = decltype(message);
    out.push_back({message.get_type(), std::make_unique<M>(std::move(message)), json + "\n"});
  };
  CreditMessage credit;
  // A negative credit checks that signed numbers round-trip.
  credit.credit = -5;
  add(credit, R"({"credit":-5})");
  VoipInfoMessage voip;
  voip.can_call = true;
  voip.remaining_time = 3600;
  // can_apply was never set, yet the text holds "can_apply":false, so that key is written even at
  // its default.
  add(voip, R"({"can_apply":false,"can_call":true,"remaining_time":3600})");
  AccountInfoMessage account;
  account.create_credit_info(credit);
  account.create_voip(voip);
  // Kept as a named string because AuthLoginResponseMessage embeds the same object text.
  const std::string account_json =
      R"({"credit_info":{"credit":-5},"voip":{"can_apply":false,"can_call":true,)"
      R"("remaining_time":3600}})";
  add(account, account_json);
  {
    VipInfoMessage m;
    m.url = "http://vip.example/a?b=c";
    // The C++ escapes put a literal quote in the value; the JSON text expects it written as \".
    m.description = "Bank \"A\"";
    m.logo = "a.png";
    add(std::move(m),
        R"({"description":"Bank \"A\"","logo":"a.png","url":"http://vip.example/a?b=c"})");
  }
  {
    AuthLoginRequestMessage m;
    m.account_token = "tok";
    m.account_type = "weibo";
    add(std::move(m), R"({"account_token":"tok","account_type":"weibo"})");
  }
  {
    AuthLoginResponseMessage m;
    m.error_code = 1002;
    m.create_account(account);
    add(std::move(m), R"({"account":)" + account_json + R"(,"error_code":1002})");
  }
  // A message with no fields serializes to the empty object.
  add(AuthLogoutRequestMessage(), "{}");
  {
    AuthLogoutResponseMessage m;
    m.error_code = 1000;
    add(std::move(m), R"({"error_code":1000})");
  }
  add(AuthInfoRequestMessage(), "{}");
  {
    AuthInfoResponseMessage m;
    // An empty nested account is still written as {}. error_code is never set here, yet the text
    // expects "error_code":0.
    m.create_account(AccountInfoMessage());
    add(std::move(m), R"({"account":{},"error_code":0})");
  }
  {
    VersionRequestMessage m;
    m.app_id = "dialer";
    m.app_version = "4.5.8";
    m.addon_id = "tweak";
    m.addon_version = "4580";
    add(std::move(m),
        R"({"addon_id":"tweak","addon_version":"4580","app_id":"dialer","app_version":"4.5.8"})");
  }
  {
    // Its service code is not read back, so the sample leaves it at 0.
    VersionResponseMessage m;
    m.url = "http://d.example/dialer";
    m.description_en_us = "Faster";
    m.description_zh_cn = "更快";
    m.description_zh_tw = "更快速";
    m.version = 4590;
    add(std::move(m),
        R"({"description_en_us":"Faster","description_zh_cn":"更快","description_zh_tw":"更快速",)"
        R"("url":"http://d.example/dialer","version":4590})");
  }
  {
    PackageInfoRequestMessage m;
    m.platform = "ios";
    m.app_name = "dialer";
    m.app_version = "4.5.8";
    m.locale = "zh_CN";
    add(std::move(m),
        R"({"app_name":"dialer","app_version":"4.5.8","locale":"zh_CN","platform":"ios"})");
  }
  add(package("021"), package_json("021"));
  {
    PackageInfoResponseMessage m;
    // This class has no named field, so its JSON is a bare top-level array in insertion order:
    // "021" first, then "010".
    m.insert_NONAME(package("021"));
    m.insert_NONAME(package("010"));
    add(std::move(m), "[" + package_json("021") + "," + package_json("010") + "]");
  }
  add(StatisticInfoRequestMessage(), "{}");
  {
    StatisticInfoResponseMessage m;
    m.error_code = 0;
    // 123456789012 is beyond the 32-bit range, so this checks that 64-bit counts are written in
    // full.
    m.total_caller_id = 123456789012;
    m.recently_caller_id = 12;
    m.recog_caller_id = 3;
    m.user_contribute = 1;
    add(std::move(m),
        R"({"error_code":0,"recently_caller_id":12,"recog_caller_id":3,)"
        R"("total_caller_id":123456789012,"user_contribute":1})");
  }
  DataItemMessage item;
  item.path = "/call/in";
  item.value = "7";
  add(item, R"({"path":"/call/in","value":"7"})");
  {
    StatisticUsageRequestMessage m;
    m.insert_data(item);
    // `second` sets only path, and the expected text still holds "value":"", so an empty string is
    // written for that field.
    DataItemMessage second;
    second.path = "/sms";
    m.insert_data(second);
    add(std::move(m), R"({"data":[{"path":"/call/in","value":"7"},{"path":"/sms","value":""}]})");
  }
  {
    StatisticUsageResponseMessage m;
    m.error_code = 1004;
    add(std::move(m), R"({"error_code":1004})");
  }
  SmsItemMessage sms;
  // Inside the raw literal, `\n` stays as backslash-n, which is the JSON escape for the real
  // newline in this content string.
  sms.content = "line 1\nline 2";
  sms.this_phone = "13800138000";
  // Here other_phone is a list of strings, unlike the single string in CallItemMessage.
  sms.other_phone = {"10086", "+8613900139000"};
  sms.date = 1388534400;
  sms.type = "out";
  sms.contact = true;
  sms.mode = "group";
  const std::string sms_json =
      R"({"contact":true,"content":"line 1\nline 2","date":1388534400,"mode":"group",)"
      R"("other_phone":["10086","+8613900139000"],"this_phone":"13800138000","type":"out"})";
  add(sms, sms_json);
  {
    SmsRequestMessage m;
    m.insert_data(sms);
    add(std::move(m), R"({"data":[)" + sms_json + "]}");
  }
  {
    SmsResponseMessage m;
    m.error_code = 1003;
    add(std::move(m), R"({"error_code":1003})");
  }
  add(call_item("10086"), call_item_json("10086"));
  {
    CallLogRequestMessage m;
    m.insert_data(call_item("1"));
    m.insert_data(call_item("2"));
    add(std::move(m), R"({"data":[)" + call_item_json("1") + "," + call_item_json("2") + "]}");
  }
  {
    CallLogResponseMessage m;
    // A negative error code checks signed output for the inherited field.
    m.error_code = -1;
    add(std::move(m), R"({"error_code":-1})");
  }
  {
    CallHistoryRequestMessage m;
    m.insert_data(call_item("3"));
    add(std::move(m), R"({"data":[)" + call_item_json("3") + "]}");
  }
  {
    CallHistoryResponseMessage m;
    m.error_code = 1001;
    add(std::move(m), R"({"error_code":1001})");
  }
}

// The classes of the survey, shop and location groups, in catalogue order.
inline void add_survey_and_shop_samples(std::vector<Sample>& out) {
  auto add = [&out](auto message, std::string json) {
    using M = decltype(message);
    out.push_back({message.get_type(), std::make_unique<M>(std::move(message)), json + "\n"});
  };
  {
    SurveyRequestMessage m;
    m.phone = "02112345678";
    m.is_survey = true;
    m.user_tag = "fraud";
    // system_correct is set to false and roaming to true, so both values of the optional boolean
    // wrapper appear across the survey samples.
    m.create_system_correct(flag(false));
    m.system_tag = "express";
    m.system_name = "Express";
    m.network_mnc = "46000";
    m.create_cell(cell(4660, 17));
    m.create_roaming(flag(true));
    m.create_loc(location(31.25, 121.5));
    add(std::move(m),
        R"({"cell":{"cid":17,"lac":4660},"is_survey":true,)"
        R"("loc":{"latitude":31.25,"longitude":121.5},"network_mnc":"46000",)"
        R"("phone":"02112345678","roaming":true,"system_correct":false,"system_name":"Express",)"
        R"("system_tag":"express","user_tag":"fraud"})");
  }
  {
    SurveyResponseMessage m;
    m.error_code = 7;
    add(std::move(m), R"({"error_code":7})");
  }
  {
    CancelSurveyRequestMessage m;
    // phones is written as a JSON array of strings in the given order.
    m.phones = {"1", "2"};
    m.network_mnc = "46000";
    m.create_cell(cell(4660, 17));
    m.create_roaming(flag(false));
    m.create_loc(location(31.25, 121.5));
    add(std::move(m),
        R"({"cell":{"cid":17,"lac":4660},"loc":{"latitude":31.25,"longitude":121.5},)"
        R"("network_mnc":"46000","phones":["1","2"],"roaming":false})");
  }
  {
    CancelSurveyResponseMessage m;
    m.error_code = 1;
    add(std::move(m), R"({"error_code":1})");
  }
  add(black_item("110", false), R"({"contact":false,"phone":"110"})");
  {
    BlackListRequestMessage m;
    m.insert_NONAME(black_item("110", false));
    // A phone with a plus sign and spaces checks that these characters pass through unescaped.
    m.insert_NONAME(black_item("+86 10 1234", true));
    add(std::move(m), R"([{"contact":false,"phone":"110"},{"contact":true,"phone":"+86 10 1234"}])");
  }
  {
    BlackListResponseMessage m;
    m.error_code = 2;
    add(std::move(m), R"({"error_code":2})");
  }
  {
    YellowpageInfo2RequestMessage m;
    m.network_mnc = "46000";
    m.create_cell(cell(4660, 17));
    m.create_roaming(flag(true));
    m.create_loc(location(31.25, 121.5));
    m.this_phone = "13800138000";
    m.other_phone = "02112345678";
    m.type = "missed";
    m.sim_mnc = "46001";
    m.contact = true;
    m.date = 1388534400;
    // A duration of 0 is still written, so this integer field is not dropped at zero.
    m.duration = 0;
    m.ring_time = 12;
    m.ending_call = 2;
    add(std::move(m),
        R"({"cell":{"cid":17,"lac":4660},"contact":true,"date":1388534400,"duration":0,)"
        R"("ending_call":2,"loc":{"latitude":31.25,"longitude":121.5},"network_mnc":"46000",)"
        R"("other_phone":"02112345678","ring_time":12,"roaming":true,"sim_mnc":"46001",)"
        R"("this_phone":"13800138000","type":"missed"})");
  }
  {
    YellowpageInfo2ResponseMessage m;
    m.error_code = 3;
    add(std::move(m), R"({"error_code":3})");
  }
  {
    YellowpageContributeRequestMessage m;
    m.db_version = "20140101";
    m.type = "closed";
    m.city = "021";
    // The ampersand needs no JSON escape and appears unchanged in the text.
    m.shop_name = "A & B";
    m.shop_phone = "02112345678";
    m.shop_address = "Road 1";
    m.create_shop_closed(flag(true));
    m.shopid = "s1";
    m.parent_shopid = "s0";
    m.user_phone = "13800138000";
    add(std::move(m),
        R"({"city":"021","db_version":"20140101","parent_shopid":"s0","shop_address":"Road 1",)"
        R"("shop_closed":true,"shop_name":"A & B","shop_phone":"02112345678","shopid":"s1",)"
        R"("type":"closed","user_phone":"13800138000"})");
  }
  {
    YellowpageContributeResponseMessage m;
    m.error_code = 4;
    add(std::move(m), R"({"error_code":4})");
  }
  {
    YellowpageSortRequestMessage m;
    // The trailing empty id stays in the list as "", so empty list elements are kept.
    m.shopid_list = {"s1", "s2", ""};
    m.create_loc(location(31.25, 121.5));
    add(std::move(m),
        R"({"loc":{"latitude":31.25,"longitude":121.5},"shopid_list":["s1","s2",""]})");
  }
  ShopInfoMessage shop;
  shop.shopid = "s1";
  shop.googlemap_url = "http://maps.example/?q=31.25,121.5";
  shop.create_shop_loc(location(31.25, 121.5));
  shop.create_distance(number(850));
  const std::string shop_json =
      R"({"distance":850,"googlemap_url":"http://maps.example/?q=31.25,121.5",)"
      R"("shop_loc":{"latitude":31.25,"longitude":121.5},"shopid":"s1"})";
  add(shop, shop_json);
  {
    YellowpageSortResponseMessage m;
    m.insert_shop_info_list(shop);
    // `bare` sets only shopid, and its text is just {"shopid":"s2"}, so the unset optional and
    // empty string fields of ShopInfoMessage are left out.
    ShopInfoMessage bare;
    bare.shopid = "s2";
    m.insert_shop_info_list(bare);
    // error_code was not set on the response, but "error_code":0 is still expected.
    add(std::move(m), R"({"error_code":0,"shop_info_list":[)" + shop_json +
                          R"(,{"shopid":"s2"}]})");
  }
  {
    YellowpageShopInfoRequestMessage m;
    m.shopid = "s1";
    m.create_latitude(real(31.25));
    // The negative longitude checks the sign of a double in the optional wrapper.
    m.create_longitude(real(-121.5));
    add(std::move(m), R"({"latitude":31.25,"longitude":-121.5,"shopid":"s1"})");
  }
  AddressInfoMessage address;
  address.address = "Road 1";
  // The distance is set to 0 and written as "distance":0; the key's presence depends on the
  // optional being set, not on its value.
  address.create_distance(number(0));
  add(address, R"({"address":"Road 1","distance":0})");
  {
    YellowpageShopInfoResponseMessage m;
    m.error_code = 5;
    m.create_address_info(address);
    m.googlemap_url = "http://maps.example/";
    // Coordinates with four decimals check that doubles are written without extra digits: 39.9042
    // stays 39.9042.
    m.create_shop_loc(location(39.9042, 116.4074));
    add(std::move(m),
        R"({"address_info":{"address":"Road 1","distance":0},"error_code":5,)"
        R"("googlemap_url":"http://maps.example/",)"
        R"("shop_loc":{"latitude":39.9042,"longitude":116.4074}})");
  }
  {
    LocationRequestMessage m;
    m.ip = "10.0.0.1";
    m.create_latitude(real(31.25));
    m.create_longitude(real(121.5));
    m.create_lac(number(4660));
    // A cid of -1 checks negative values in the optional number wrapper.
    m.create_cid(number(-1));
    m.create_base_id(number(9));
    add(std::move(m),
        R"({"base_id":9,"cid":-1,"ip":"10.0.0.1","lac":4660,"latitude":31.25,"longitude":121.5})");
  }
  {
    LocationResponseMessage m;
    m.country_code = "CN";
    m.region = "Shanghai";
    m.city = "Shanghai";
    m.district = "Pudong";
    m.address = "Road 1";
    m.create_loc(location(31.25, 121.5));
    m.area_code = "021";
    add(std::move(m),
        R"({"address":"Road 1","area_code":"021","city":"Shanghai","country_code":"CN",)"
        R"("district":"Pudong","error_code":0,"loc":{"latitude":31.25,"longitude":121.5},)"
        R"("region":"Shanghai"})");
  }
  {
    ChinaTelecomRequestMessage m;
    m.insert_data(telecom_info());
    // A default ChinaTelecomInfoMessage is expected as
    // {"keyword":"","metas":[],"query_region":""}, so its empty strings and empty list are all
    // written.
    m.insert_data(ChinaTelecomInfoMessage());
    add(std::move(m),
        R"({"data":[{"keyword":"k","metas":[{"address":"Road 1",)"
        R"("loc":{"latitude":40,"longitude":121.47},"name":"A","phones":["1","2"]}],)"
        R"("query_region":"sh"},{"keyword":"","metas":[],"query_region":""}]})");
  }
  {
    ChinaTelecomResponseMessage m;
    m.error_code = 6;
    add(std::move(m), R"({"error_code":6})");
  }
}

// A filled message of every catalogue class, in catalogue order.
inline std::vector<Sample> catalogue_samples() {
  // Starts from the route classes of filled_samples() and then appends the two groups in this
  // order. Together they follow catalogue order, so the order of these calls must not change. The
  // vector holds unique_ptr members and is therefore returned by move.
  std::vector<Sample> out = filled_samples();
  add_account_and_usage_samples(out);
  add_survey_and_shop_samples(out);
  return out;
}

}  // namespace tamarin::test_messages

#endif  // TAMARIN_MESSAGE_CATALOGUE_TEST_MESSAGES_H_
