/*
 * Checks the JSON text that JsonMarshaller and JsonMarshallerHelper write and read for each
 * catalogue class. The tests cover default and filled text, when each field is written, how each
 * JSON kind is read into each field kind, what a failed read leaves behind, and how classes
 * outside the catalogue or with a borrowed type name are refused. Most checks go through json(),
 * which marshals with a fresh JsonMarshaller and returns its text with the trailing line feed.
 * Reads go through JsonMarshaller::unmarshal on text. The helper is called directly only where its
 * own results are checked: text without a line feed, and output left unchanged on refusal.
 */
#include "marshaller/json_marshaller.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

#include "message/catalogue.h"
#include "message/catalogue_test_messages.h"
#include "message/test_messages.h"

namespace tamarin {
namespace {

using namespace std::string_literals;

// Marshals through a fresh JsonMarshaller and fails the calling test if marshal reports false. The
// returned text ends with the line feed the marshaller adds, which the helper's own output lacks.
std::string json(const MessageBase& message) {
  std::string out;
  EXPECT_TRUE(JsonMarshaller().marshal(message, out));
  return out;
}

// Each row is the exact text of a newly made message. String fields appear as "", lists as [] and
// numbers as 0, while other fields stay out until set. The Nullable classes write a bare value,
// and two list-rooted classes write a bare array.
TEST(JsonMarshaller, DefaultsOfEveryClass) {
  const struct {
    const char* type;
    const char* text;
  } cases[] = {
      {"NullableBooleanMessage", "false"},
      {"NullableNumberMessage", "0"},
      {"NullableDoubleMessage", "0"},
      {"SurveyMessage", "{}"},
      {"CallerInfoMessage", R"({"phone":""})"},
      {"CellInfoMessage", "{}"},
      {"LocationMessage", R"({"latitude":0,"longitude":0})"},
      {"ActivateRequestMessage", R"({"activate_type":"","app_name":"","app_version":""})"},
      {"ActivateResponseMessage", R"({"error_code":0})"},
      {"YellowpageInfoRequestMessage", R"({"phone":[],"survey":false})"},
      {"YellowpageInfoResponseMessage", R"({"error_code":0,"res":[]})"},
      {"TeleComAuthRequestMessage", R"({"app_id":"","app_secret":"","grant_type":""})"},
      {"TeleComAuthResponseMessage", R"({"access_token":"","expires_in":0})"},
      {"TeleComQueryRequestMessage", R"({"access_token":"","app_id":"","reqXml":""})"},
      {"ChinaTelecomMetaMessage", R"({"name":"","phones":[]})"},
      {"ChinaTelecomInfoMessage", R"({"keyword":"","metas":[],"query_region":""})"},
      {"TeleComQueryResponseMessage", "{}"},
      {"CreditMessage", R"({"credit":0})"},
      {"VoipInfoMessage", R"({"can_apply":false,"can_call":false})"},
      {"AccountInfoMessage", "{}"},
      {"VipInfoMessage", "{}"},
      {"AuthLoginRequestMessage", R"({"account_token":"","account_type":""})"},
      {"AuthLoginResponseMessage", R"({"error_code":0})"},
      {"AuthLogoutRequestMessage", "{}"},
      {"AuthLogoutResponseMessage", R"({"error_code":0})"},
      {"AuthInfoRequestMessage", "{}"},
      {"AuthInfoResponseMessage", R"({"error_code":0})"},
      {"VersionRequestMessage", R"({"app_id":"","app_version":""})"},
      {"VersionResponseMessage", "{}"},
      {"PackageInfoRequestMessage", R"({"app_name":"","app_version":"","locale":"","platform":""})"},
      {"PackageInfoMessage",
       R"({"city_id":"","city_name":"","main_size":0,"main_url":"","main_version":"",)"
       R"("update_size":0,"update_url":"","update_version":""})"},
      {"PackageInfoResponseMessage", "[]"},
      {"StatisticInfoRequestMessage", "{}"},
      {"StatisticInfoResponseMessage",
       R"({"error_code":0,"recently_caller_id":0,"recog_caller_id":0,"total_caller_id":0,)"
       R"("user_contribute":0})"},
      {"DataItemMessage", R"({"path":"","value":""})"},
      {"StatisticUsageRequestMessage", R"({"data":[]})"},
      {"StatisticUsageResponseMessage", R"({"error_code":0})"},
      {"SmsItemMessage", R"({"content":"","date":0,"other_phone":[],"type":""})"},
      {"SmsRequestMessage", R"({"data":[]})"},
      {"SmsResponseMessage", R"({"error_code":0})"},
      {"CallItemMessage", R"({"date":0,"duration":0,"other_phone":"","type":""})"},
      {"CallLogRequestMessage", "{}"},
      {"CallLogResponseMessage", R"({"error_code":0})"},
      {"CallHistoryRequestMessage", R"({"data":[]})"},
      {"CallHistoryResponseMessage", R"({"error_code":0})"},
      {"SurveyRequestMessage", R"({"is_survey":false,"phone":""})"},
      {"SurveyResponseMessage", R"({"error_code":0})"},
      {"CancelSurveyRequestMessage", R"({"phones":[]})"},
      {"CancelSurveyResponseMessage", R"({"error_code":0})"},
      {"BlackItemMessage", R"({"contact":false,"phone":""})"},
      {"BlackListRequestMessage", "[]"},
      {"BlackListResponseMessage", R"({"error_code":0})"},
      {"YellowpageInfo2RequestMessage", R"({"date":0,"duration":0,"other_phone":"","type":""})"},
      {"YellowpageInfo2ResponseMessage", R"({"error_code":0})"},
      {"YellowpageContributeRequestMessage", R"({"db_version":"","type":""})"},
      {"YellowpageContributeResponseMessage", R"({"error_code":0})"},
      {"YellowpageSortRequestMessage", R"({"shopid_list":[]})"},
      {"ShopInfoMessage", R"({"shopid":""})"},
      {"YellowpageSortResponseMessage", R"({"error_code":0,"shop_info_list":[]})"},
      {"YellowpageShopInfoRequestMessage", R"({"shopid":""})"},
      {"AddressInfoMessage", "{}"},
      {"YellowpageShopInfoResponseMessage", R"({"error_code":0})"},
      {"LocationRequestMessage", "{}"},
      {"LocationResponseMessage", R"({"country_code":"","error_code":0})"},
      {"ChinaTelecomRequestMessage", R"({"data":[]})"},
      {"ChinaTelecomResponseMessage", R"({"error_code":0})"},
  };
  // The row count must equal the catalogue's size, so a class added to the catalogue without a row
  // here stops the test before any text is compared.
  ASSERT_EQ(std::size(cases), message_types().size());
  for (const auto& c : cases) {
    // new_message makes a default instance from the type name, so each row's name must be one it
    // knows.
    auto message = new_message(c.type);
    ASSERT_NE(message, nullptr) << c.type;
    // Every expected text gains "\n" because json() returns the marshaller's text, which ends in a
    // line feed.
    EXPECT_EQ(json(*message), std::string(c.text) + "\n") << c.type;
  }
}

// Each sample must be written exactly as its stored text, then read into a fresh instance that
// must write the same text again, so writer and reader agree class by class.
TEST(JsonMarshaller, FilledMessagesAndTheirRoundTrips) {
  const JsonMarshaller marshaller;
  const auto samples = test_messages::catalogue_samples();
  ASSERT_EQ(samples.size(), message_types().size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const test_messages::Sample& sample = samples[i];
    // Together with the size check, matching types index by index means sample i stands for the
    // i-th catalogue class and each class has exactly one sample.
    ASSERT_EQ(sample.type, message_types()[i]);
    EXPECT_EQ(json(*sample.message), sample.json) << sample.type;
    auto back = new_message(sample.type);
    // The stored text still ends in the line feed json() produced, so the reader must accept
    // whitespace after the value.
    ASSERT_TRUE(marshaller.unmarshal(sample.json, *back)) << sample.type;
    EXPECT_EQ(json(*back), sample.json) << sample.type;
  }
}

// Every field of the activation request, each holding its own name.
TEST(JsonMarshaller, EveryActivationFieldIsWrittenWhenSet) {
  ActivateRequestMessage request;
  std::vector<std::string> names;
// TAMARIN_FIELDS_ActivateRequestMessage expands SET_FIELD once per field. Each expansion stores
// the field's own name as its value and records that name; only name is used, the other arguments
// are ignored.
#define SET_FIELD(kind, name, write, read, ...) \
  request.name = #name;                         \
  names.push_back(#name);
  TAMARIN_FIELDS_ActivateRequestMessage(SET_FIELD)
#undef SET_FIELD
  ASSERT_EQ(names.size(), 21u);
  // Sorting mirrors the writer, which emits members in ascending byte order of their keys.
  std::sort(names.begin(), names.end());
  std::string expected = "{";
  for (const std::string& name : names) {
    // Only the first member lacks a leading comma, because expected is then just "{" of size 1.
    // For names a and b the text becomes {"a":"a","b":"b"}.
    expected += (expected.size() > 1 ? ",\"" : "\"") + name + "\":\"" + name + "\"";
  }
  expected += "}\n";
  EXPECT_EQ(json(request), expected);
  ActivateRequestMessage back;
  // Reading the same text back must set every field; one field is spot-checked and the rest are
  // confirmed by writing the result again.
  ASSERT_TRUE(JsonMarshaller().unmarshal(expected, back));
  EXPECT_EQ(back.recommend_channel, "recommend_channel");
  EXPECT_EQ(json(back), expected);
}

TEST(JsonMarshaller, WriteConditions) {
  CallerInfoMessage info;
  info.phone = "1";
  // With mark_count at its default of 0, only phone is written.
  EXPECT_EQ(json(info), "{\"phone\":\"1\"}\n");
  info.mark_count = 7;
  // Once mark_count is set it appears before phone, following key order.
  EXPECT_EQ(json(info), "{\"mark_count\":7,\"phone\":\"1\"}\n");
  info.mark_count = -3;
  // A negative value is written the same way as a positive one.
  EXPECT_EQ(json(info), "{\"mark_count\":-3,\"phone\":\"1\"}\n");

  ActivateResponseMessage response;
  // Unlike mark_count, error_code is written even at 0.
  EXPECT_EQ(json(response), "{\"error_code\":0}\n");

  YellowpageInfoRequestMessage request;
  request.phone = {"10086"};
  // The one-element list is written in brackets, and the boolean survey is written while false.
  EXPECT_EQ(json(request), "{\"phone\":[\"10086\"],\"survey\":false}\n");

  CellInfoMessage cell;
  // create_lac makes the optional value present; a cell with nothing else set writes only that
  // member.
  cell.create_lac(test_messages::number(4660));
  EXPECT_EQ(json(cell), "{\"lac\":4660}\n");

  ChinaTelecomMetaMessage meta;
  meta.name = "A";
  meta.phones = {"1", "2"};
  // String lists keep their element order.
  EXPECT_EQ(json(meta), "{\"name\":\"A\",\"phones\":[\"1\",\"2\"]}\n");

  // int64 values go through a double.
  TeleComAuthResponseMessage token;
  // 2^53 + 1 = 9007199254740993 has no exact double, so the writer, which goes through a double,
  // gives 9007199254740992.
  token.expires_in = (int64_t{1} << 53) + 1;
  EXPECT_EQ(json(token), "{\"access_token\":\"\",\"expires_in\":9007199254740992}\n");
  // 10^16 is where the exponent form starts, and its 16 significant digits keep their trailing
  // zeros.
  token.expires_in = 10000000000000000;
  EXPECT_EQ(json(token), "{\"access_token\":\"\",\"expires_in\":1.000000000000000e+16}\n");

  // A whole coordinate is written without a fraction.
  EXPECT_EQ(json(test_messages::location(31.0, -0.5)), "{\"latitude\":31,\"longitude\":-0.5}\n");
}

TEST(JsonMarshaller, AbsentListElementIsAnEmptyObject) {
  YellowpageInfoResponseMessage response;
  response.insert_res(test_messages::caller_info("1", 0));
  // emplace_back adds an element holding no message; the writer gives it as {} instead of skipping
  // it or failing.
  response.res.emplace_back();
  EXPECT_EQ(json(response), "{\"error_code\":0,\"res\":[{\"phone\":\"1\"},{}]}\n");
}

TEST(JsonMarshaller, ClassesOutsideTheCatalogue) {
  std::string out = "keep";
  // The marshaller reports success for a bare MessageBase and appends "{}\n" after what out
  // already held.
  EXPECT_TRUE(JsonMarshaller().marshal(MessageBase(), out));
  EXPECT_EQ(out, "keep{}\n");
  EXPECT_EQ(json(LMResponseMessage()), "{}\n");

  std::string text;
  JsonMarshallerHelper helper;
  // The helper refuses LMResponseMessage and leaves text untouched, so the "{}" written for it
  // just above does not come from the helper.
  EXPECT_FALSE(helper.marshal_message(LMResponseMessage(), text));
  EXPECT_EQ(text, "");
  LMResponseMessage response;
  // The read fails and error_code stays 0, even though the text names that field.
  EXPECT_FALSE(JsonMarshaller().unmarshal("{\"error_code\":3}", response));
  EXPECT_EQ(response.error_code, 0);
  MessageBase base;
  EXPECT_FALSE(JsonMarshaller().unmarshal("{}", base));
}

// A class that claims another class's name is not converted as that class.
struct Impostor : MessageBase {
  // Answers CallerInfoMessage's name without being a CallerInfoMessage.
  std::string get_type() const override { return "CallerInfoMessage"; }
};

TEST(JsonMarshaller, ANameThatLiesIsRefused) {
  Impostor impostor;
  std::string out;
  // A matching name alone is not enough: the impostor is refused for writing and for reading, and
  // out stays empty.
  EXPECT_FALSE(JsonMarshallerHelper().marshal_message(impostor, out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(JsonMarshaller().unmarshal("{\"phone\":\"1\"}", impostor));
}

// A subclass that keeps its parent's name is converted as its parent.
struct Tagged : CallerInfoMessage {};

TEST(JsonMarshaller, SubclassesUseTheirParentsCodec) {
  Tagged tagged;
  // Tagged inherits both the name and the type of CallerInfoMessage, so reading and writing use
  // that class's codec.
  ASSERT_TRUE(JsonMarshaller().unmarshal("{\"phone\":\"5\"}", tagged));
  EXPECT_EQ(json(tagged), "{\"phone\":\"5\"}\n");
}

// Reading: the class, the text, whether the read succeeds, and the message
// written again afterwards.
struct ReadCase {
  // A catalogue name passed to new_message.
  const char* type;
  // A std::string rather than const char*, so texts with embedded NUL bytes keep their full
  // length.
  std::string text;
  // The result unmarshal must report.
  bool ok;
  // The text the message writes after the read, without json()'s line feed. On failure it shows
  // what the read left behind.
  std::string after;
};

// Names the case in test listings: the class and the start of the text,
// printable bytes only.
void PrintTo(const ReadCase& c, std::ostream* os) {
  std::string shown;
  // Only the first 40 bytes are shown. Every byte outside 0x20..0x7E becomes '?', and bytes of
  // 0x80 and above fail one of the two bounds whether char is signed or not.
  for (const char ch : c.text.substr(0, 40)) shown += ch >= 0x20 && ch < 0x7f ? ch : '?';
  *os << c.type << " " << shown;
}

class JsonRead : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonRead, ReadsAsTheRulesSay) {
  const ReadCase& c = GetParam();
  // Each case starts from a fresh default message, so after reflects only this read.
  auto message = new_message(c.type);
  ASSERT_NE(message, nullptr);
  // A read that fails keeps what came before the bad value. For example, latitude 1.5 followed by
  // longitude "2" leaves latitude 1.5 and longitude 0.
  EXPECT_EQ(JsonMarshaller().unmarshal(c.text, *message), c.ok);
  EXPECT_EQ(json(*message), c.after + "\n");
}

// Some traces: 9007199254740993 parses to the double 9007199254740992 before it is stored.
// 18446744073709551615 saturates at INT64_MAX, written as 9.223372036854776e+18 because it is not
// below 10^16. An array given for one value reads each element in turn, so [5,7.9] leaves 7. A
// sub-message appears only when its own read succeeds. A list field takes a lone object or string
// as one element and null as none. Text that does not parse leaves the message unchanged.
INSTANTIATE_TEST_SUITE_P(
    Rules, JsonRead,
    testing::Values(
        // Reals: a whole number passes, a boolean or a string does not.
        ReadCase{"LocationMessage", R"({"latitude":39.9042,"longitude":116.4074})", true,
                 R"({"latitude":39.9042,"longitude":116.4074})"},
        ReadCase{"LocationMessage", R"({"latitude":40,"longitude":116.4074})", true,
                 R"({"latitude":40,"longitude":116.4074})"},
        ReadCase{"LocationMessage", R"({"latitude":31.0,"longitude":121.5})", true,
                 R"({"latitude":31,"longitude":121.5})"},
        ReadCase{"LocationMessage", R"({"latitude":true,"longitude":1.5})", false,
                 R"({"latitude":0,"longitude":0})"},
        ReadCase{"LocationMessage", R"({"latitude":1.5,"longitude":"2"})", false,
                 R"({"latitude":1.5,"longitude":0})"},
        ReadCase{"NullableDoubleMessage", "31", true, "31"},
        ReadCase{"NullableDoubleMessage", "false", false, "0"},
        // Numbers: booleans count, reals truncate toward zero, out of range
        // saturates.
        ReadCase{"ActivateResponseMessage", R"({"error_code":true})", true, R"({"error_code":1})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":12.9})", true, R"({"error_code":12})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":-12.9})", true,
                 R"({"error_code":-12})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":"1001"})", false,
                 R"({"error_code":0})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":null})", true, R"({"error_code":0})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":9007199254740993})", true,
                 R"({"error_code":9007199254740992})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":18446744073709551615})", true,
                 R"({"error_code":9.223372036854776e+18})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":-1e300})", true,
                 R"({"error_code":-9.223372036854776e+18})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":1,"error_code":2})", true,
                 R"({"error_code":2})"},
        ReadCase{"NullableNumberMessage", "true", true, "1"},
        ReadCase{"NullableNumberMessage", "[5,7.9]", true, "7"},
        ReadCase{"NullableNumberMessage", R"("5")", false, "0"},
        // Booleans and strings.
        ReadCase{"NullableBooleanMessage", "true", true, "true"},
        ReadCase{"NullableBooleanMessage", R"({"value":true})", true, "false"},
        ReadCase{"NullableBooleanMessage", "1", false, "false"},
        ReadCase{"TeleComAuthResponseMessage",
                 R"({"access_token":"t","expires_in":60,"res_code":"0"})", true,
                 R"({"access_token":"t","expires_in":60,"res_code":"0"})"},
        ReadCase{"TeleComAuthResponseMessage", R"({"res_code":0})", false,
                 R"({"access_token":"","expires_in":0})"},
        // Sub-messages and lists.
        ReadCase{"CallerInfoMessage",
                 R"({"phone":"10086","shop_name":"X","mark_count":12,"survey":{"system_tag":"crank"}})",
                 true,
                 R"({"mark_count":12,"phone":"10086","shop_name":"X","survey":{"system_tag":"crank"}})"},
        ReadCase{"CallerInfoMessage", R"({"survey":"x"})", true, R"({"phone":"","survey":{}})"},
        ReadCase{"CallerInfoMessage", R"({"survey":{"system_tag":1}})", false, R"({"phone":""})"},
        ReadCase{"CallerInfoMessage", R"({"phone":["a","b"]})", true, R"({"phone":"b"})"},
        ReadCase{"CallerInfoMessage", R"({"area_code":"010","mark_count":"x","phone":"1"})", false,
                 R"({"area_code":"010","phone":""})"},
        ReadCase{"CellInfoMessage", R"({"lac":4660})", true, R"({"lac":4660})"},
        ReadCase{"CellInfoMessage", R"({"cid":null,"lac":[1,2]})", true, R"({"lac":2})"},
        ReadCase{"YellowpageInfoResponseMessage", R"({"error_code":0,"res":[]})", true,
                 R"({"error_code":0,"res":[]})"},
        ReadCase{"YellowpageInfoResponseMessage", R"({"error_code":1001})", true,
                 R"({"error_code":1001,"res":[]})"},
        ReadCase{"YellowpageInfoResponseMessage", R"({"res":{"phone":"1"}})", true,
                 R"({"error_code":0,"res":[{"phone":"1"}]})"},
        ReadCase{"YellowpageInfoResponseMessage", R"({"res":[{"phone":"1"},{"phone":"2"}]})", true,
                 R"({"error_code":0,"res":[{"phone":"1"},{"phone":"2"}]})"},
        ReadCase{"YellowpageInfoResponseMessage", R"({"res":null})", true,
                 R"({"error_code":0,"res":[]})"},
        ReadCase{"YellowpageInfoResponseMessage", R"({"res":[{"phone":"1"},{"phone":2}]})", false,
                 R"({"error_code":0,"res":[{"phone":"1"}]})"},
        ReadCase{"YellowpageInfoRequestMessage", R"({"phone":"123"})", true,
                 R"({"phone":["123"],"survey":false})"},
        ReadCase{"YellowpageInfoRequestMessage", R"({"phone":["1",2,"3"]})", false,
                 R"({"phone":["1"],"survey":false})"},
        ReadCase{"YellowpageInfoRequestMessage", R"({"guess":[true,false],"roaming":{"x":1}})",
                 true, R"({"guess":false,"phone":[],"roaming":false,"survey":false})"},
        ReadCase{"YellowpageInfoRequestMessage", R"({"loc":{"latitude":1}})", true,
                 R"({"loc":{"latitude":1,"longitude":0},"phone":[],"survey":false})"},
        ReadCase{"TeleComQueryResponseMessage", R"({"data":{"metas":[{"loc":{"latitude":1.5}}]}})",
                 true,
                 R"({"data":{"keyword":"","metas":[{"loc":{"latitude":1.5,"longitude":0},"name":"","phones":[]}],"query_region":""}})"},
        // Roots that are not objects, unknown keys, comments, trailing text.
        ReadCase{"CallerInfoMessage", "42", true, R"({"phone":""})"},
        ReadCase{"CallerInfoMessage", R"([{"phone":"1"}])", true, R"({"phone":""})"},
        ReadCase{"CallerInfoMessage", R"({"unknown":[1,2,3]})", true, R"({"phone":""})"},
        ReadCase{"CallerInfoMessage", "null", true, R"({"phone":""})"},
        ReadCase{"ActivateResponseMessage", R"(/* a */ {"error_code":2})", true,
                 R"({"error_code":2})"},
        ReadCase{"ActivateResponseMessage", "// line\n{\"error_code\":2}", true,
                 R"({"error_code":2})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":3} trailing words)", true,
                 R"({"error_code":3})"},
        // Text that does not parse leaves the message as it was.
        ReadCase{"ActivateResponseMessage", "", false, R"({"error_code":0})"},
        ReadCase{"ActivateResponseMessage", "{", false, R"({"error_code":0})"},
        ReadCase{"ActivateResponseMessage", R"({"error_code":3,})", false, R"({"error_code":0})"},
        ReadCase{"ActivateResponseMessage", R"({'error_code':3})", false, R"({"error_code":0})"},
        ReadCase{"CallerInfoMessage", R"({"phone":"\ud800"})", false, R"({"phone":""})"},
        // The text ends at its first NUL byte.
        ReadCase{"ActivateResponseMessage", "{\"error_code\":5}\0garbage"s, true,
                 R"({"error_code":5})"},
        ReadCase{"ActivateResponseMessage", "{\"error_code\":\0 5}"s, false,
                 R"({"error_code":0})"},
        // Strings keep their bytes; the writer cuts at NUL and at C0 80.
        ReadCase{"CallerInfoMessage", R"({"phone":"a\u0000b"})", true, R"({"phone":"a"})"},
        ReadCase{"CallerInfoMessage", "{\"phone\":\"A\xC0\x80" "B\"}", true, R"({"phone":"A"})"},
        ReadCase{"CallerInfoMessage", "{\"phone\":\"\xff\xfe\x80\"}", true,
                 "{\"phone\":\"\xff\xfe\x80\"}"},
        ReadCase{"CallerInfoMessage", R"({"phone":"\u4e2d\t\/"})", true,
                 "{\"phone\":\"中\\t/\"}"}));

TEST(JsonMarshaller, ReadingKeepsWhatIsThere) {
  YellowpageInfoResponseMessage response;
  response.insert_res(test_messages::caller_info("0", 0));
  // Reading appends to an existing list instead of replacing it, so the element present before
  // stays first.
  ASSERT_TRUE(JsonMarshaller().unmarshal(R"({"res":[{"phone":"1"}]})", response));
  ASSERT_EQ(response.res.size(), 2u);
  EXPECT_EQ(response.res[0]->phone, "0");
  EXPECT_EQ(response.res[1]->phone, "1");

  CallerInfoMessage info;
  info.shop_name = "kept";
  ASSERT_TRUE(JsonMarshaller().unmarshal(R"({"phone":"1"})", info));
  // Fields the text does not name keep their earlier values.
  EXPECT_EQ(info.shop_name, "kept");
}

TEST(JsonMarshaller, ReplacedSubMessageIsNotMixed) {
  CallerInfoMessage info;
  // Each array element given for a sub-message replaces it whole: system_name from the first
  // element is gone after the second, not merged in.
  ASSERT_TRUE(JsonMarshaller().unmarshal(
      R"({"survey":[{"system_tag":"a","system_name":"n"},{"system_tag":"b"}]})", info));
  ASSERT_TRUE(info.survey);
  EXPECT_EQ(info.survey->system_tag, "b");
  EXPECT_EQ(info.survey->system_name, "");
}

TEST(JsonMarshallerHelper, ReadsOneNamedValue) {
  JsonMarshallerHelper helper;
  CallerInfoMessage info;
  // The one-name reader sets only the named field.
  EXPECT_TRUE(helper.unmarshal_message(info, "phone", Json::Value("7")));
  EXPECT_EQ(info.phone, "7");
  // A name no field has is ignored and still counts as success.
  EXPECT_TRUE(helper.unmarshal_message(info, "other", Json::Value(1)));
  // A value that breaks the field's read rule fails the read.
  EXPECT_FALSE(helper.unmarshal_message(info, "mark_count", Json::Value("x")));
  // The class's own reader, called directly, behaves like the dispatching one.
  EXPECT_TRUE(helper.unmarshal_CallerInfoMessage(info, "mark_count", Json::Value(3)));
  EXPECT_EQ(info.mark_count, 3);
  MessageBase base;
  // MessageBase is outside the catalogue, so even a name its subclasses know is refused.
  EXPECT_FALSE(helper.unmarshal_message(base, "phone", Json::Value("7")));
  std::string out;
  EXPECT_TRUE(helper.marshal_CallerInfoMessage(info, out));
  // The helper's text has no trailing line feed, unlike json().
  EXPECT_EQ(out, R"({"mark_count":3,"phone":"7"})");
}

// Hostile text: deep nesting fails cleanly, long valid lists read whole.
TEST(JsonMarshaller, DeepNestingFailsWithoutHarm) {
  // 5000 levels lie beyond the parser's nesting limit, so every read below must fail rather than
  // descend that far.
  const int depth = 5000;
  const std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  std::string nest;
  // Each level opens an object whose survey member holds the next; the innermost is {}, followed
  // by 5000 closing braces.
  for (int i = 0; i < depth; ++i) nest += "{\"survey\":";
  nest += "{}" + std::string(depth, '}');
  const std::string objects = nest;
  for (const char* type : {"CallerInfoMessage", "YellowpageInfoResponseMessage",
                           "NullableBooleanMessage", "ChinaTelecomInfoMessage"}) {
    for (const std::string* text : {&arrays, &objects}) {
      auto message = new_message(type);
      // Both texts must fail for every listed class, whatever kind of root it takes.
      EXPECT_FALSE(JsonMarshaller().unmarshal(*text, *message)) << type;
    }
  }
  // Within the parser's limit the nesting is read, as deep as it goes.
  const std::string nested = std::string(900, '[') + "true" + std::string(900, ']');
  NullableBooleanMessage flag;
  // 900 levels parse, but the boolean class still fails because its value is an array.
  EXPECT_FALSE(JsonMarshaller().unmarshal(nested, flag));  // an array is not a boolean
  CallerInfoMessage info;
  // CallerInfoMessage succeeds, reading nothing from an array root.
  EXPECT_TRUE(JsonMarshaller().unmarshal(nested, info));
}

TEST(JsonMarshaller, ManyEntriesReadWhole) {
  // 20000 entries must survive writing and reading with none lost.
  const auto answer = test_messages::yellow_page_answer(20000);
  const std::string text = json(answer);
  YellowpageInfoResponseMessage back;
  ASSERT_TRUE(JsonMarshaller().unmarshal(text, back));
  ASSERT_EQ(back.res.size(), 20000u);
  EXPECT_EQ(back.res[19999]->shop_name, answer.res[19999]->shop_name);
  // The whole text must come back byte for byte after the round trip.
  EXPECT_EQ(json(back), text);
  // A small message after a large one (whose buffer was released).
  EXPECT_EQ(json(test_messages::caller_info("1", 2)), "{\"mark_count\":2,\"phone\":\"1\"}\n");
}

}  // namespace
}  // namespace tamarin
