/*
 * Tests the text conversions the URL forms use, the query string of each request class that has a
 * form, the classes without one, and the helper's key listing and per-key writers. Query cases are
 * tables of a label, a function that fills a default request and the expected string, run by
 * ExpectQueries. The key-writer cases check both the returned flag and the appended piece.
 */
#include "marshaller/url_marshaller.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "marshaller/value_conversion.h"
#include "message/catalogue.h"
#include "message/test_messages.h"

namespace tamarin {
namespace {

using test_messages::number;

TEST(ValueConversion, ToText) {
  EXPECT_EQ(numeric_to_string(-42), "-42");
  // The most negative value is printed in full, with no overflow from negating it.
  EXPECT_EQ(numeric_to_string(INT64_MIN), "-9223372036854775808");
  // -1 cast to unsigned is 2^64 - 1, the value as_unsigned writes for a cell identifier of -1.
  EXPECT_EQ(ulonglong_to_string(static_cast<uint64_t>(int64_t{-1})), "18446744073709551615");
  EXPECT_EQ(ulonglong_to_string(4660), "4660");
  // Reals come out with six fractional digits and no exponent, even for 1e20 below.
  EXPECT_EQ(double_to_string(31.25), "31.250000");
  // The sign of negative zero is kept.
  EXPECT_EQ(double_to_string(-0.0), "-0.000000");
  EXPECT_EQ(double_to_string(1e20), "100000000000000000000.000000");
  // DBL_MAX has 309 integer digits, so with the sign, the point and six decimals the text is 1 +
  // 309 + 1 + 6 = 317 characters.
  EXPECT_EQ(double_to_string(-DBL_MAX).size(), 317u);
  EXPECT_EQ(boolean_to_string(true), "true");
  EXPECT_EQ(boolean_to_string(false), "false");
}

TEST(ValueConversion, UrlEncode) {
  EXPECT_EQ(url_encode(""), "");
  EXPECT_EQ(url_encode("azAZ09"), "azAZ09");
  // Only letters and digits pass through: '-', '_', '.' and '~' are escaped too, and space becomes
  // %20 rather than '+'.
  EXPECT_EQ(url_encode("-_.~ +&="), "%2D%5F%2E%7E%20%2B%26%3D");
  // Each byte of the UTF-8 sequence is escaped on its own, in upper-case hex.
  EXPECT_EQ(url_encode("中"), "%E4%B8%AD");
  // The three-character string keeps its NUL, which is escaped as %00 instead of ending the text.
  EXPECT_EQ(url_encode(std::string("a\0b", 3)), "a%00b");
}

// Parsing takes the longest leading number and ignores the rest: "12abc" gives 12, text with no
// number gives 0, leading spaces and '+' are accepted, "1e3" is 1 as an integer but 1000 as a
// real, and twenty digits saturate at INT64_MAX or INT64_MIN.
TEST(ValueConversion, FromText) {
  const struct {
    const char* text;
    int64_t numeric;
    double real;
  } cases[] = {
      {"12abc", 12, 12},     {"abc", 0, 0},       {"", 0, 0},
      {"  -7", -7, -7},      {"31.23", 31, 31.23}, {"1e3", 1, 1000},
      {"+5", 5, 5},          {"99999999999999999999", INT64_MAX, 1e20},
      {"-99999999999999999999", INT64_MIN, -1e20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_to_numeric(c.text), c.numeric) << c.text;
    EXPECT_DOUBLE_EQ(string_to_double(c.text), c.real) << c.text;
  }
  // A negative text wraps to the unsigned maximum, matching the cast used when writing.
  EXPECT_EQ(string_to_ulonglong("-1"), UINT64_MAX);
  EXPECT_EQ(string_to_ulonglong("42x"), 42u);
  EXPECT_EQ(string_to_ulonglong("x"), 0u);
}

// One query case: a label for failure messages, a function that fills a default request, and the
// whole expected output.
template <class M>
struct UrlCase {
  const char* what;
  std::function<void(M&)> fill;
  const char* query;
};

// Each case gets a fresh default request and an empty output, so query must be the entire appended
// string; a false return or a mismatch is reported with the case's label.
template <class M, size_t N>
void ExpectQueries(const UrlCase<M> (&cases)[N]) {
  for (const UrlCase<M>& c : cases) {
    M request;
    c.fill(request);
    std::string out;
    EXPECT_TRUE(UrlMarshaller().marshal(request, out)) << c.what;
    EXPECT_EQ(out, c.query) << c.what;
  }
}

TEST(UrlMarshaller, LookupRequests) {
  // survey has no condition, so even the default request writes "survey=false"; every other key of
  // this form is conditional.
  const UrlCase<YellowpageInfoRequestMessage> cases[] = {
      {"defaults", [](auto&) {}, "?survey=false"},
      {"one number", [](auto& m) { m.phone = {"110"}; }, "?survey=false&phone=110"},
      {"empty numbers skipped", [](auto& m) { m.phone = {"+110", ""}; },
       "?survey=false&phone=%2B110"},
      {"numbers joined", [](auto& m) { m.phone = {"1", "", "2"}; },
       "?survey=false&phone=1&phone=2"},
      {"only the cell id",
       [](auto& m) {
         // Only cid is set, so put_cell_id writes cid and skips lac and base_id.
         CellInfoMessage cell;
         cell.create_cid(number(4660));
         m.create_cell(cell);
         m.phone = {"1"};
       },
       "?survey=false&cid=4660&phone=1"},
      {"an empty cell", [](auto& m) { m.create_cell(CellInfoMessage()); }, "?survey=false"},
      {"location", [](auto& m) { m.create_loc(test_messages::location(31.25, 121.5)); },
       "?survey=false&latitude=31.250000&longitude=121.500000"},
      {"everything",
       [](auto& m) {
         // Every key set: a created default guess writes "guess=false", cid -1 goes out unsigned
         // as 18446744073709551615, and a number holding '&' and '=' is escaped so it cannot split
         // the query.
         m.survey = true;
         m.create_guess(NullableBooleanMessage());
         m.network_mnc = "460-00";
         CellInfoMessage cell;
         cell.create_lac(number(1));
         cell.create_cid(number(-1));
         cell.create_base_id(number(3));
         m.create_cell(cell);
         NullableBooleanMessage yes;
         yes.value = true;
         m.create_roaming(yes);
         m.create_loc(test_messages::location(-1.5, 2));
         m.phone = {"021 555", "a&b=c"};
       },
       "?survey=true&guess=false&network_mnc=460%2D00&lac=1&cid=18446744073709551615&base_id=3"
       "&roaming=true&latitude=-1.500000&longitude=2.000000&phone=021%20555&phone=a%26b%3Dc"},
  };
  ExpectQueries(cases);
}

TEST(UrlMarshaller, TelecomRequests) {
  // No key here has a condition, so the empty app_id and access_token still give "app_id=" and
  // "access_token=".
  TeleComQueryRequestMessage query;
  query.reqXml = "a b";
  std::string out;
  ASSERT_TRUE(UrlMarshaller().marshal(query, out));
  EXPECT_EQ(out, "?app_id=&access_token=&reqXml=a%20b");

  TeleComAuthRequestMessage auth;
  auth.app_id = "id 1";
  auth.app_secret = "s&t";
  // grant_type is not encoded, so its space stays in the expected output.
  auth.grant_type = "a b";
  // A prefix already in out is kept, with the query appended after it.
  out = "/path";
  ASSERT_TRUE(UrlMarshaller().marshal(auth, out));
  EXPECT_EQ(out, "/path?app_id=id%201&app_secret=s%26t&grant_type=a b");
}

TEST(UrlMarshaller, CatalogueRequests) {
  // Defaults still write the seven unconditional keys, with the four times at 0.
  const UrlCase<YellowpageInfo2RequestMessage> calls[] = {
      {"defaults", [](auto&) {},
       "?other_phone=&type=&contact=false&date=0&duration=0&ring_time=0&ending_call=0"},
      {"everything, numbers and texts as they are",
       [](auto& m) {
         // other_phone keeps its '+' and this_phone its space because they are written as they
         // are, while network_mnc is still encoded; lac -1 goes out unsigned and a default roaming
         // wrapper as false.
         m.network_mnc = "460-00";
         CellInfoMessage cell;
         cell.create_lac(number(-1));
         cell.create_base_id(number(3));
         m.create_cell(cell);
         m.create_roaming(NullableBooleanMessage());
         m.create_loc(test_messages::location(31.25, -121.5));
         m.this_phone = "+86 138";
         m.other_phone = "+8610086";
         m.type = "in";
         m.sim_mnc = "46001";
         m.contact = true;
         m.date = -5;
         m.duration = 65;
         m.ring_time = 4;
         m.ending_call = 1;
       },
       "?network_mnc=460%2D00&lac=18446744073709551615&base_id=3&roaming=false"
       "&latitude=31.250000&longitude=-121.500000&other_phone=+8610086&this_phone=+86 138"
       "&type=in&sim_mnc=46001&contact=true&date=-5&duration=65&ring_time=4&ending_call=1"},
      {"a cell with only its cid, a position at zero",
       [](auto& m) {
         // A position at 0,0 is still written, since only loc being set is checked.
         CellInfoMessage cell;
         cell.create_cid(number(4660));
         m.create_cell(cell);
         m.create_loc(test_messages::location(0, 0));
         m.other_phone = "110";
       },
       "?cid=4660&latitude=0.000000&longitude=0.000000&other_phone=110&type=&contact=false"
       "&date=0&duration=0&ring_time=0&ending_call=0"},
      {"a cell without identifiers writes none", [](auto& m) { m.create_cell(CellInfoMessage()); },
       "?other_phone=&type=&contact=false&date=0&duration=0&ring_time=0&ending_call=0"},
      {"the widest times",
       [](auto& m) {
         // The extremes of int64 are written in full and signed.
         m.date = INT64_MAX;
         m.duration = INT64_MIN;
       },
       "?other_phone=&type=&contact=false&date=9223372036854775807"
       "&duration=-9223372036854775808&ring_time=0&ending_call=0"},
  };
  ExpectQueries(calls);

  // Captured by reference in the shop and location cases below.
  NullableDoubleMessage latitude;
  latitude.value = 31.25;
  const UrlCase<YellowpageShopInfoRequestMessage> shops[] = {
      {"defaults", [](auto&) {}, "?shopid="},
      {"a shop from where the user stands",
       [&](auto& m) {
         // The shop id is encoded, so its space becomes %20, and only the created coordinate is
         // written.
         m.shopid = "s 1";
         m.create_latitude(latitude);
       },
       "?shopid=s%201&latitude=31.250000"},
      {"a longitude alone, a shop id to encode",
       [](auto& m) {
         m.shopid = "a&b=c";
         NullableDoubleMessage longitude;
         longitude.value = -0.5;
         m.create_longitude(longitude);
       },
       "?shopid=a%26b%3Dc&longitude=-0.500000"},
  };
  ExpectQueries(shops);

  // The location query writes its cell identifiers signed.
  const UrlCase<LocationRequestMessage> locations[] = {
      {"defaults", [](auto&) {}, ""},
      {"everything",
       [&](auto& m) {
         // Identifiers here are signed: cid -1 stays -1, base_id 0 is written, and a created
         // default longitude gives 0.000000.
         m.ip = "10.0.0.1";
         m.create_latitude(latitude);
         m.create_longitude(NullableDoubleMessage());
         m.create_lac(number(4660));
         m.create_cid(number(-1));
         m.create_base_id(number(0));
       },
       "?ip=10%2E0%2E0%2E1&latitude=31.250000&longitude=0.000000&lac=4660&cid=-1&base_id=0"},
      {"a cell id alone", [](auto& m) { m.create_cid(number(INT64_MIN)); },
       "?cid=-9223372036854775808"},
      {"an address alone", [](auto& m) { m.ip = "::1"; }, "?ip=%3A%3A1"},
  };
  ExpectQueries(locations);

  // The statistics query has a form with no keys: an empty query string.
  std::string out = "/path";
  EXPECT_TRUE(UrlMarshaller().marshal(StatisticInfoRequestMessage(), out));
  EXPECT_EQ(out, "/path");
}

TEST(UrlMarshaller, ClassesWithoutAForm) {
  std::string out;
  // Neither class has a Dispatch entry, so find returns nullptr and marshal fails.
  EXPECT_FALSE(UrlMarshaller().marshal(CallerInfoMessage(), out));
  EXPECT_FALSE(UrlMarshaller().marshal(MessageBase(), out));
  for (std::string_view type :
       {"CallItemMessage", "VersionRequestMessage", "AuthInfoRequestMessage",
        "YellowpageInfo2ResponseMessage", "SurveyRequestMessage", "PackageInfoResponseMessage"}) {
    EXPECT_FALSE(UrlMarshaller().marshal(*new_message(type), out)) << type;
  }
  // Every failed marshal above appended nothing.
  EXPECT_EQ(out, "");
  YellowpageInfoRequestMessage request;
  // unmarshal neither parses nor touches the request, so survey keeps its default false.
  EXPECT_FALSE(UrlMarshaller().unmarshal("?survey=true", request));
  EXPECT_FALSE(request.survey);
}

TEST(UrlMarshallerHelper, KeysAndPieces) {
  UrlMarshallerHelper helper;
  std::vector<std::string> keys;
  // Names come back in table order.
  ASSERT_TRUE(helper.get_message_keys(YellowpageInfoRequestMessage(), keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"survey", "guess", "network_mnc", "lac", "cid",
                                            "base_id", "roaming", "latitude", "longitude",
                                            "phone"}));
  keys.clear();
  ASSERT_TRUE(helper.get_message_keys(TeleComAuthRequestMessage(), keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"app_id", "app_secret", "grant_type"}));
  keys.clear();
  ASSERT_TRUE(helper.get_message_keys(YellowpageInfo2RequestMessage(), keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"network_mnc", "lac", "cid", "base_id", "roaming",
                                            "latitude", "longitude", "other_phone", "this_phone",
                                            "type", "sim_mnc", "contact", "date", "duration",
                                            "ring_time", "ending_call"}));
  keys.clear();
  ASSERT_TRUE(helper.get_message_keys(LocationRequestMessage(), keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"ip", "latitude", "longitude", "lac", "cid",
                                            "base_id"}));
  keys.clear();
  ASSERT_TRUE(helper.get_message_keys(YellowpageShopInfoRequestMessage(), keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"shopid", "latitude", "longitude"}));
  keys.clear();
  // A form with no keys still counts as a form: true with nothing appended, while any key lookup
  // on it fails.
  EXPECT_TRUE(helper.get_message_keys(StatisticInfoRequestMessage(), keys));
  EXPECT_TRUE(keys.empty());
  std::string none;
  EXPECT_FALSE(helper.marshal_StatisticInfoRequestMessage_key(StatisticInfoRequestMessage(),
                                                             "any", none));
  EXPECT_EQ(none, "");
  // Failures append nothing, so keys is still empty afterwards.
  EXPECT_FALSE(helper.get_message_keys(CallerInfoMessage(), keys));
  EXPECT_FALSE(helper.get_message_keys(MessageBase(), keys));
  EXPECT_TRUE(keys.empty());

  YellowpageInfoRequestMessage request;
  std::string piece;
  // guess belongs to the form but is unset: true with no text, unlike an unknown key.
  EXPECT_TRUE(helper.marshal_message_key(request, "guess", piece));
  EXPECT_EQ(piece, "");
  // piece was still empty after guess, so it now holds the survey piece alone.
  EXPECT_TRUE(helper.marshal_message_key(request, "survey", piece));
  EXPECT_EQ(piece, "survey=false");
  // An unknown key returns false and leaves piece as it was, hence the clear below.
  EXPECT_FALSE(helper.marshal_message_key(request, "nothing", piece));
  piece.clear();
  TeleComQueryRequestMessage query;
  query.app_id = "x";
  // The per-class member writes the same piece that dispatch by class would.
  EXPECT_TRUE(helper.marshal_TeleComQueryRequestMessage_key(query, "app_id", piece));
  EXPECT_EQ(piece, "app_id=x");
  // A key that another form has does not help a class without a form.
  EXPECT_FALSE(helper.marshal_message_key(CallerInfoMessage(), "phone", piece));
}

// The key writers of the catalogue's forms: one piece per key of their own
// table, nothing for a key whose condition does not hold, false for a key
// of another form.
TEST(UrlMarshallerHelper, CatalogueKeyWriters) {
  // Each case runs one writer into an empty string and checks both the flag (the key is in this
  // form) and the text (the key's condition held).
  const UrlMarshallerHelper helper;
  const struct {
    const char* what;
    std::function<bool(std::string&)> write;
    bool ok;
    const char* piece;
  } cases[] = {
      {"a time at zero is written",
       [&](std::string& p) {
         // A time has no condition, so 0 is still written.
         return helper.marshal_YellowpageInfo2RequestMessage_key(YellowpageInfo2RequestMessage(),
                                                                 "ring_time", p);
       },
       true, "ring_time=0"},
      {"an empty own number is not",
       [&](std::string& p) {
         // An empty this_phone is skipped, but the key exists, so the call returns true.
         return helper.marshal_YellowpageInfo2RequestMessage_key(YellowpageInfo2RequestMessage(),
                                                                 "this_phone", p);
       },
       true, ""},
      {"the other lookup's key",
       [&](std::string& p) {
         // phone belongs to the first lookup's form, not this one.
         return helper.marshal_YellowpageInfo2RequestMessage_key(YellowpageInfo2RequestMessage(),
                                                                 "phone", p);
       },
       false, ""},
      {"a shop id is written when empty",
       [&](std::string& p) {
         return helper.marshal_YellowpageShopInfoRequestMessage_key(
             YellowpageShopInfoRequestMessage(), "shopid", p);
       },
       true, "shopid="},
      {"a shop query has no ip",
       [&](std::string& p) {
         return helper.marshal_YellowpageShopInfoRequestMessage_key(
             YellowpageShopInfoRequestMessage(), "ip", p);
       },
       false, ""},
      {"an absent cell identifier",
       [&](std::string& p) {
         // The key is in the form but the identifier is absent: true with an empty piece.
         return helper.marshal_LocationRequestMessage_key(LocationRequestMessage(), "lac", p);
       },
       true, ""},
      {"a location query has no shop id",
       [&](std::string& p) {
         return helper.marshal_LocationRequestMessage_key(LocationRequestMessage(), "shopid", p);
       },
       false, ""},
      {"dispatch by class: a signed cell identifier",
       [&](std::string& p) {
         LocationRequestMessage m;
         m.create_base_id(number(-2));
         // Through marshal_message_key, the location form writes -2 signed.
         return helper.marshal_message_key(m, "base_id", p);
       },
       true, "base_id=-2"},
      {"dispatch by class: an unsigned one",
       [&](std::string& p) {
         YellowpageInfo2RequestMessage m;
         CellInfoMessage cell;
         cell.create_base_id(number(-2));
         m.create_cell(cell);
         // The same -2 inside a cell goes through as_unsigned: 2^64 - 2 = 18446744073709551614.
         return helper.marshal_message_key(m, "base_id", p);
       },
       true, "base_id=18446744073709551614"},
      {"dispatch by class: the statistics query has no key",
       [&](std::string& p) {
         return helper.marshal_message_key(StatisticInfoRequestMessage(), "survey", p);
       },
       false, ""},
  };
  // A fresh piece for each case, so text from an earlier case cannot leak into the next.
  for (const auto& c : cases) {
    std::string piece;
    EXPECT_EQ(c.write(piece), c.ok) << c.what;
    EXPECT_EQ(piece, c.piece) << c.what;
  }
}

}  // namespace
}  // namespace tamarin
