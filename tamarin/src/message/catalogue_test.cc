// The catalogue beyond the route messages: class structure and accessors,
// and the JSON points where a class departs from the common rules (bare
// arrays, a code written only when set and never read, lists left out when
// empty, classes without fields, the code-only answers).

#include "message/catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marshaller/json_marshaller.h"
#include "message/catalogue_test_messages.h"

namespace tamarin {
namespace {

// Every marshal in these tests is expected to succeed. The text keeps JsonMarshaller's trailing
// line feed.
std::string json(const MessageBase& message) {
  std::string out;
  EXPECT_TRUE(JsonMarshaller().marshal(message, out));
  return out;
}

bool read(const std::string& text, MessageBase& message) {
  return JsonMarshaller().unmarshal(text, message);
}

// Each catalogue class is created by name and checked: it derives from LMResponseMessage exactly
// when its name ends in "ResponseMessage" and does not start with "TeleCom".
TEST(MessageCatalogue, TheServiceAnswersCarryItsCode) {
  int responses = 0;
  for (std::string_view type : message_types()) {
    const auto message = new_message(type);
    const bool is_response = dynamic_cast<LMResponseMessage*>(message.get()) != nullptr;
    // The "TeleCom" answers are named like responses but are expected not to derive from
    // LMResponseMessage.
    const bool named_so = type.ends_with("ResponseMessage") && !type.starts_with("TeleCom");
    EXPECT_EQ(is_response, named_so) << type;
    responses += is_response;
  }
  // Pins the count, so adding or removing a response class in the catalogue must update this test
  // too.
  EXPECT_EQ(responses, 21);
}

// Checks one optional sub-message field through its generated create and remove accessors. These
// must be called with the class's own field and accessors.
template <class M, class X>
void ExpectOptional(Owned<X> M::*field, void (M::*create)(const X&), void (M::*remove)()) {
  M m;
  // A default message has the field absent.
  EXPECT_FALSE(m.*field) << m.get_type();
  (m.*create)(X());
  ASSERT_TRUE(m.*field) << m.get_type();
  (m.*create)(*(m.*field));  // the field's own sub-message
  EXPECT_TRUE(m.*field) << m.get_type();
  const M copy(m);
  // Different pointers show the copy constructor cloned the sub-message rather than sharing it.
  EXPECT_NE((copy.*field).get(), (m.*field).get()) << m.get_type();
  (m.*remove)();
  EXPECT_FALSE(m.*field) << m.get_type();
  (m.*remove)();
  EXPECT_TRUE(copy.*field) << m.get_type();
}

// Checks one list field: inserting an element taken from the list itself, then copy assignment.
template <class M, class X>
void ExpectList(std::vector<Owned<X>> M::*field, void (M::*insert)(const X&)) {
  M m;
  (m.*insert)(X());
  (m.*insert)(*(m.*field)[0]);
  ASSERT_EQ((m.*field).size(), 2u) << m.get_type();
  M copy;
  copy = m;
  ASSERT_EQ((copy.*field).size(), 2u) << m.get_type();
  // Assignment gives each element its own storage, checked on the second element.
  EXPECT_NE((copy.*field)[1].get(), (m.*field)[1].get()) << m.get_type();
}

// Builds the accessor names create_f, remove_f and insert_f from the field name. A field without
// such accessors fails to compile.
#define EXPECT_OPTIONAL(M, f) ExpectOptional(&M::f, &M::create_##f, &M::remove_##f)
#define EXPECT_LIST(M, f) ExpectList(&M::f, &M::insert_##f)

// One line per optional or list field of the catalogue beyond the route messages. NONAME is the
// list held by classes that are written as a bare array.
TEST(MessageCatalogue, Accessors) {
  EXPECT_OPTIONAL(AuthLoginResponseMessage, account);
  EXPECT_OPTIONAL(AuthInfoResponseMessage, account);
  EXPECT_OPTIONAL(AccountInfoMessage, credit_info);
  EXPECT_OPTIONAL(AccountInfoMessage, voip);
  EXPECT_LIST(PackageInfoResponseMessage, NONAME);
  EXPECT_LIST(StatisticUsageRequestMessage, data);
  EXPECT_LIST(SmsRequestMessage, data);
  EXPECT_LIST(CallLogRequestMessage, data);
  EXPECT_LIST(CallHistoryRequestMessage, data);
  EXPECT_OPTIONAL(CallItemMessage, loc);
  EXPECT_OPTIONAL(CallItemMessage, cell);

  EXPECT_OPTIONAL(SurveyRequestMessage, system_correct);
  EXPECT_OPTIONAL(SurveyRequestMessage, cell);
  EXPECT_OPTIONAL(SurveyRequestMessage, roaming);
  EXPECT_OPTIONAL(SurveyRequestMessage, loc);
  EXPECT_OPTIONAL(CancelSurveyRequestMessage, cell);
  EXPECT_OPTIONAL(CancelSurveyRequestMessage, roaming);
  EXPECT_OPTIONAL(CancelSurveyRequestMessage, loc);
  EXPECT_LIST(BlackListRequestMessage, NONAME);
  EXPECT_OPTIONAL(YellowpageInfo2RequestMessage, cell);
  EXPECT_OPTIONAL(YellowpageInfo2RequestMessage, roaming);
  EXPECT_OPTIONAL(YellowpageInfo2RequestMessage, loc);
  EXPECT_OPTIONAL(YellowpageContributeRequestMessage, shop_closed);
  EXPECT_OPTIONAL(YellowpageSortRequestMessage, loc);
  EXPECT_LIST(YellowpageSortResponseMessage, shop_info_list);
  EXPECT_OPTIONAL(ShopInfoMessage, shop_loc);
  EXPECT_OPTIONAL(ShopInfoMessage, distance);
  EXPECT_OPTIONAL(YellowpageShopInfoRequestMessage, latitude);
  EXPECT_OPTIONAL(YellowpageShopInfoRequestMessage, longitude);
  EXPECT_OPTIONAL(YellowpageShopInfoResponseMessage, address_info);
  EXPECT_OPTIONAL(YellowpageShopInfoResponseMessage, shop_loc);
  EXPECT_OPTIONAL(AddressInfoMessage, distance);
  EXPECT_OPTIONAL(LocationRequestMessage, latitude);
  EXPECT_OPTIONAL(LocationRequestMessage, longitude);
  EXPECT_OPTIONAL(LocationRequestMessage, lac);
  EXPECT_OPTIONAL(LocationRequestMessage, cid);
  EXPECT_OPTIONAL(LocationRequestMessage, base_id);
  EXPECT_OPTIONAL(LocationResponseMessage, loc);
  EXPECT_LIST(ChinaTelecomRequestMessage, data);
}

#undef EXPECT_OPTIONAL
#undef EXPECT_LIST

// Copies are deep, and every answer copies its service code: also the two
// whose text never carries it back.
TEST(MessageCatalogue, CopiesAreDeepAndKeepTheCode) {
  AuthLoginResponseMessage login;
  login.error_code = 1002;
  AccountInfoMessage account;
  CreditMessage credit;
  credit.credit = 5;
  account.create_credit_info(credit);
  login.create_account(account);
  AuthLoginResponseMessage copy(login);
  // Changing the original after copying shows the copy's nested credit is its own: it stays 5.
  login.account->credit_info->credit = 6;
  EXPECT_EQ(copy.error_code, 1002);
  EXPECT_EQ(copy.account->credit_info->credit, 5);

  // The version answer's code is never read back (see ReadRules), yet copying and assignment still
  // keep it.
  VersionResponseMessage version;
  version.error_code = 7;
  version.version = 4590;
  VersionResponseMessage version_copy(version);
  EXPECT_EQ(version_copy.error_code, 7);
  VersionResponseMessage version_assigned;
  version_assigned = version;
  EXPECT_EQ(version_assigned.error_code, 7);
  EXPECT_EQ(version_assigned.version, 4590);

  PackageInfoResponseMessage packages;
  packages.error_code = 3;
  packages.insert_NONAME(test_messages::package("021"));
  PackageInfoResponseMessage packages_assigned;
  // The target starts with one default package. After assignment it holds just the source's one
  // package, not two.
  packages_assigned.insert_NONAME(PackageInfoMessage());
  packages_assigned = packages;
  EXPECT_EQ(packages_assigned.error_code, 3);
  ASSERT_EQ(packages_assigned.NONAME.size(), 1u);
  EXPECT_EQ(packages_assigned.NONAME[0]->city_id, "021");
}

// Writing: what each message gives, line feed left out.
struct WriteCase {
  const char* what;
  std::function<std::unique_ptr<MessageBase>()> make;
  // The expected JSON without its line feed, which the loop below adds.
  std::string text;
};

// Wraps a filler so each case gets a fresh message of class M behind a MessageBase pointer, made
// only when the case runs.
template <class M, class Fill>
std::function<std::unique_ptr<MessageBase>()> with(Fill fill) {
  return [fill] {
    auto m = std::make_unique<M>();
    fill(*m);
    return std::unique_ptr<MessageBase>(std::move(m));
  };
}

CallItemMessage call_to(const std::string& other_phone) {
  CallItemMessage item;
  item.other_phone = other_phone;
  return item;
}

const std::string kDefaultPackage =
    R"({"city_id":"","city_name":"","main_size":0,"main_url":"","main_version":"",)"
    R"("update_size":0,"update_url":"","update_version":""})";

TEST(MessageCatalogue, WriteConditions) {
  const std::string two_calls =
      R"({"data":[{"date":0,"duration":0,"other_phone":"1","type":""},)"
      R"({"date":0,"duration":0,"other_phone":"2","type":""}]})";
  const WriteCase cases[] = {
      {"a call with contact and roaming",
       with<CallItemMessage>([](auto& m) { m.contact = m.roaming = true; }),
       R"({"contact":true,"date":0,"duration":0,"other_phone":"","roaming":true,"type":""})"},
      {"a call that ended without ringing",
       with<CallItemMessage>([](auto& m) { m.ending_call = 5; }),
       R"({"date":0,"duration":0,"ending_call":5,"other_phone":"","type":""})"},
      {"a call log of two calls",
       with<CallLogRequestMessage>([](auto& m) {
         // call_to sets only other_phone, so every other call field shows its default in the
         // expected text.
         m.insert_data(call_to("1"));
         m.insert_data(call_to("2"));
       }),
       two_calls},
      {"a call history of two calls",
       with<CallHistoryRequestMessage>([](auto& m) {
         m.insert_data(call_to("1"));
         m.insert_data(call_to("2"));
       }),
       two_calls},
      {"a package list never writes its code",
       with<PackageInfoResponseMessage>([](auto& m) {
         // Code 7 is set, but the list is written as a bare array, which has no place for it.
         m.error_code = 7;
         m.insert_NONAME(PackageInfoMessage());
         m.insert_NONAME(test_messages::package("021"));
       }),
       "[" + kDefaultPackage + "," + test_messages::package_json("021") + "]"},
      {"an absent package", with<PackageInfoResponseMessage>([](auto& m) { m.NONAME.emplace_back(); }),
       "[{}]"},
      {"the version answer writes a code that is set",
       with<VersionResponseMessage>([](auto& m) { m.error_code = 1003; }),
       R"({"error_code":1003})"},
      {"the version answer, negative code",
       with<VersionResponseMessage>([](auto& m) { m.error_code = -1; }), R"({"error_code":-1})"},
      {"calling allowance", with<VoipInfoMessage>([](auto& m) { m.remaining_time = -1; }),
       R"({"can_apply":false,"can_call":false,"remaining_time":-1})"},
      {"a text message to nobody yet", with<SmsItemMessage>([](auto& m) { m.contact = true; }),
       R"({"contact":true,"content":"","date":0,"other_phone":[],"type":""})"},
      {"a black list of two",
       with<BlackListRequestMessage>([](auto& m) {
         // A black item that is not a contact still writes "contact":false. The package case
         // likewise writes every default field.
         m.insert_NONAME(test_messages::black_item("1", true));
         m.insert_NONAME(BlackItemMessage());
       }),
       R"([{"contact":true,"phone":"1"},{"contact":false,"phone":""}])"},
      {"the call lookup writes contact when true",
       with<YellowpageInfo2RequestMessage>([](auto& m) { m.contact = true; }),
       R"({"contact":true,"date":0,"duration":0,"other_phone":"","type":""})"},
      {"an empty shop id is left out of a contribution",
       with<YellowpageContributeRequestMessage>([](auto& m) { m.user_phone = "1"; }),
       R"({"db_version":"","type":"","user_phone":"1"})"},
      {"optional scalars are bare values",
       with<LocationRequestMessage>([](auto& m) {
         // Optional scalars wrap a value and are written bare: 31.0 as 31.
         m.create_latitude(test_messages::real(31.0));
         // base_id is written because it is set, even though its value is 0.
         m.create_base_id(test_messages::number(0));
       }),
       R"({"base_id":0,"latitude":31})"},
  };
  for (const WriteCase& c : cases) {
    // Each case builds its own message, so no state carries over between cases.
    EXPECT_EQ(json(*c.make()), c.text + "\n") << c.what;
  }
}

// Reading: the class, the text, whether the read succeeds, and the message
// written again afterwards.
struct ReadCase {
  const char* type;
  std::string text;
  bool ok;
  std::string after;
};

// Creates the class by name, so a misspelt type fails at the ASSERT. The message is written again
// even after a failed read, showing what the failure left behind.
void ExpectReads(const ReadCase& c) {
  SCOPED_TRACE(std::string(c.type) + " " + c.text);
  auto message = new_message(c.type);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(read(c.text, *message), c.ok);
  EXPECT_EQ(json(*message), c.after + "\n");
}

TEST(MessageCatalogue, ReadRules) {
  const std::string p = kDefaultPackage;
  // Worked cases: a version of 3.7 reads as 3, and "3" as text fails. A package list given an
  // object reads as empty. Non-object elements become default packages. {"city_id":21} fails after
  // the first package is kept. A black list given "5" gets one default item. "other_phone":"123"
  // reads as ["123"], while ["1",2] fails keeping "1". "account":"x" gives an empty account and
  // null gives none. A failure inside account leaves neither the account nor code 4.
  const ReadCase cases[] = {
      // The version answer passes over its code, whatever it holds.
      {"VersionResponseMessage", R"({"error_code":5,"url":"u","version":3.7})", true,
       R"({"url":"u","version":3})"},
      {"VersionResponseMessage", R"({"error_code":"x"})", true, "{}"},
      {"VersionResponseMessage", R"({"version":"3"})", false, "{}"},
      // A package list reads a root array, one package per element.
      {"PackageInfoResponseMessage", R"({"error_code":3})", true, "[]"},
      {"PackageInfoResponseMessage", "[]", true, "[]"},
      {"PackageInfoResponseMessage", R"(["x",1,null])", true, "[" + p + "," + p + "," + p + "]"},
      {"PackageInfoResponseMessage", R"([[{"city_id":"1"}]])", true, "[" + p + "]"},
      {"PackageInfoResponseMessage", R"("x")", true, "[" + p + "]"},
      {"PackageInfoResponseMessage", R"([{"city_id":"021","main_size":1.5e3,"x":[1]}])", true,
       R"([{"city_id":"021","city_name":"","main_size":1500,"main_url":"","main_version":"",)"
       R"("update_size":0,"update_url":"","update_version":""}])"},
      {"PackageInfoResponseMessage", R"([{"city_id":"1"},{"city_id":21}])", false,
       R"([{"city_id":"1","city_name":"","main_size":0,"main_url":"","main_version":"",)"
       R"("update_size":0,"update_url":"","update_version":""}])"},
      // A black list likewise.
      {"BlackListRequestMessage", R"([{"phone":"1","contact":true},{"phone":"2"}])", true,
       R"([{"contact":true,"phone":"1"},{"contact":false,"phone":"2"}])"},
      {"BlackListRequestMessage", R"(["x",1,null,[1]])", true,
       R"([{"contact":false,"phone":""},{"contact":false,"phone":""},)"
       R"({"contact":false,"phone":""},{"contact":false,"phone":""}])"},
      {"BlackListRequestMessage", R"([{"phone":"1","contact":"yes"}])", false, "[]"},
      {"BlackListRequestMessage", R"({"error_code":0,"phone":"1"})", true, "[]"},
      {"BlackListRequestMessage", R"({"NONAME":{"phone":"1"}})", true,
       R"([{"contact":false,"phone":"1"}])"},
      {"BlackListRequestMessage", R"("x")", true, R"([{"contact":false,"phone":""}])"},
      {"BlackListRequestMessage", "5", true, R"([{"contact":false,"phone":""}])"},
      {"BlackListRequestMessage", "true", true, R"([{"contact":false,"phone":""}])"},
      {"BlackListRequestMessage", "[", false, "[]"},
      // Lists of strings take one string for an array.
      {"SmsItemMessage", R"({"other_phone":"123"})", true,
       R"({"content":"","date":0,"other_phone":["123"],"type":""})"},
      {"SmsItemMessage", R"({"other_phone":["1",2]})", false,
       R"({"content":"","date":0,"other_phone":["1"],"type":""})"},
      {"SmsItemMessage", R"({"contact":1})", false,
       R"({"content":"","date":0,"other_phone":[],"type":""})"},
      {"CancelSurveyRequestMessage", R"({"phones":"1"})", true, R"({"phones":["1"]})"},
      {"CancelSurveyRequestMessage", R"({"phones":["1",{}]})", false, R"({"phones":["1"]})"},
      {"YellowpageSortRequestMessage", R"({"shopid_list":["a",null,"b"]})", false,
       R"({"shopid_list":["a"]})"},
      // Sub-messages.
      {"AuthLoginResponseMessage",
       R"({"account":{"credit_info":{"credit":5},"voip":{"can_call":true}}})", true,
       R"({"account":{"credit_info":{"credit":5},"voip":{"can_apply":false,"can_call":true}},)"
       R"("error_code":0})"},
      {"AuthLoginResponseMessage", R"({"account":"x"})", true, R"({"account":{},"error_code":0})"},
      {"AuthLoginResponseMessage", R"({"account":null})", true, R"({"error_code":0})"},
      {"AuthInfoResponseMessage", R"({"account":{"voip":{"can_call":"yes"}},"error_code":4})",
       false, R"({"error_code":0})"},
      {"SurveyRequestMessage",
       R"({"cell":{"lac":1},"roaming":[true,false],"system_correct":true,"is_survey":true})", true,
       R"({"cell":{"lac":1},"is_survey":true,"phone":"","roaming":false,"system_correct":true})"},
      {"SurveyRequestMessage", R"({"system_correct":1})", false, R"({"is_survey":false,"phone":""})"},
      {"ShopInfoMessage", R"({"distance":12.7,"shop_loc":{"latitude":1.5,"longitude":2}})", true,
       R"({"distance":12,"shop_loc":{"latitude":1.5,"longitude":2},"shopid":""})"},
      {"YellowpageShopInfoRequestMessage", R"({"latitude":31,"longitude":"x"})", false,
       R"({"latitude":31,"shopid":""})"},
      {"YellowpageShopInfoRequestMessage", R"({"latitude":true})", false, R"({"shopid":""})"},
      {"LocationRequestMessage", R"({"lac":true,"cid":-3.9,"ip":"::1"})", true,
       R"({"cid":-3,"ip":"::1","lac":1})"},
      {"YellowpageSortResponseMessage", R"({"shop_info_list":{"shopid":"s"}})", true,
       R"({"error_code":0,"shop_info_list":[{"shopid":"s"}]})"},
      {"YellowpageShopInfoResponseMessage",
       R"({"address_info":{"distance":3},"error_code":2,"shop_loc":null})", true,
       R"({"address_info":{"distance":3},"error_code":2})"},
      {"ChinaTelecomRequestMessage", R"({"data":[{"keyword":"k","metas":[{"name":"A"}]}]})", true,
       R"({"data":[{"keyword":"k","metas":[{"name":"A","phones":[]}],"query_region":""}]})"},
      {"LocationResponseMessage", R"({"country_code":"CN","loc":{"latitude":"1"}})", false,
       R"({"country_code":"CN","error_code":0})"},
  };
  // Each case reads into its own fresh message.
  for (const ReadCase& c : cases) ExpectReads(c);
}

TEST(MessageCatalogue, PackageListReadsBackWithoutItsCode) {
  PackageInfoResponseMessage packages;
  packages.error_code = 7;
  packages.insert_NONAME(test_messages::package("021"));
  packages.insert_NONAME(test_messages::package("010"));
  const std::string text = json(packages);
  PackageInfoResponseMessage back;
  ASSERT_TRUE(read(text, back));
  // Code 7 was never written, so the read-back message keeps its default 0.
  EXPECT_EQ(back.error_code, 0);
  ASSERT_EQ(back.NONAME.size(), 2u);
  EXPECT_EQ(back.NONAME[0]->city_id, "021");
  EXPECT_EQ(back.NONAME[1]->city_id, "010");
  // Nested values survive the round trip: 2048 comes from test_messages::package("010").
  EXPECT_EQ(back.NONAME[1]->update_size, 2048);

  // A root object, code and all, is an empty list; reading never empties.
  ASSERT_TRUE(read(R"({"error_code":3})", back));
  // A root object reads as no packages and leaves the code at 0, because the list reader takes
  // only arrays.
  EXPECT_EQ(back.error_code, 0);
  // The two packages read earlier stay, so reading never empties the list.
  EXPECT_EQ(back.NONAME.size(), 2u);
}

// The answers that carry only the service code, and the code of the
// others: read by the number rule, other keys passed over.
TEST(MessageCatalogue, ServiceCodes) {
  // Eleven answer classes whose only field is the service code.
  const char* const code_only[] = {
      "AuthLogoutResponseMessage",     "StatisticUsageResponseMessage",
      "SmsResponseMessage",            "CallLogResponseMessage",
      "CallHistoryResponseMessage",    "SurveyResponseMessage",
      "CancelSurveyResponseMessage",   "BlackListResponseMessage",
      "YellowpageInfo2ResponseMessage", "YellowpageContributeResponseMessage",
      "ChinaTelecomResponseMessage",
  };
  // Worked codes: 12.9 truncates to 12 and -12.9 to -12, true reads as 1, and the text "12" fails
  // leaving 0. Other keys are passed over. A root array is read as nothing and succeeds.
  const struct {
    const char* text;
    bool ok;
    const char* after;
  } reads[] = {
      {R"({"error_code":12.9})", true, R"({"error_code":12})"},
      {R"({"error_code":-12.9})", true, R"({"error_code":-12})"},
      {R"({"error_code":true})", true, R"({"error_code":1})"},
      {R"({"error_code":"12"})", false, R"({"error_code":0})"},
      {R"({"error_code":null})", true, R"({"error_code":0})"},
      {R"({"error_code":1001,"res":"x","account":{"credit_info":1}})", true,
       R"({"error_code":1001})"},
      {"[1001]", true, R"({"error_code":0})"},
  };
  for (const char* type : code_only) {
    // Each read runs on a fresh message of the class, through ExpectReads.
    for (const auto& r : reads) ExpectReads({type, r.text, r.ok, r.after});
    // null leaves what is there.
    auto message = new_message(type);
    ASSERT_TRUE(read(R"({"error_code":5})", *message));
    // A null code leaves the earlier 5 in place instead of clearing it.
    ASSERT_TRUE(read(R"({"error_code":null})", *message));
    EXPECT_EQ(json(*message), "{\"error_code\":5}\n") << type;
  }
  // The other answers read their code the same way.
  for (const char* type : {"AuthLoginResponseMessage", "AuthInfoResponseMessage",
                           "StatisticInfoResponseMessage", "YellowpageSortResponseMessage",
                           "YellowpageShopInfoResponseMessage", "LocationResponseMessage"}) {
    auto message = new_message(type);
    ASSERT_TRUE(read(R"({"error_code":-12.9})", *message)) << type;
    // The code read by a class with other fields truncates toward zero the same way.
    EXPECT_EQ(dynamic_cast<LMResponseMessage&>(*message).error_code, -12) << type;
    // Text is refused as a code by these classes too.
    EXPECT_FALSE(read(R"({"error_code":"12"})", *message)) << type;
  }
}

// The requests without fields write {} and read any well-formed document.
TEST(MessageCatalogue, RequestsWithoutFields) {
  for (const char* type :
       {"AuthLogoutRequestMessage", "AuthInfoRequestMessage", "StatisticInfoRequestMessage"}) {
    for (const char* text : {R"({"a":[1,{"b":null}]})", "[1,2]", "42", R"("s")", "null", "true",
                             "/* c */ {}"}) {
      // Any well-formed JSON root, comments included, is accepted and writes back as {}.
      ExpectReads({type, text, true, "{}"});
    }
    // Malformed or empty text still fails, though no field is read.
    for (const char* text : {"", "{", "[1,]", "nul"}) ExpectReads({type, text, false, "{}"});
    std::string out;
    auto message = new_message(type);
    // The helper writes "{}" with no line feed, unlike JsonMarshaller.
    EXPECT_TRUE(JsonMarshallerHelper().marshal_message(*message, out)) << type;
    EXPECT_EQ(out, "{}");
  }
  JsonMarshallerHelper helper;
  StatisticInfoRequestMessage request;
  // The class reader accepts any key and value, since the class has no fields to check.
  EXPECT_TRUE(helper.unmarshal_StatisticInfoRequestMessage(request, "any", Json::Value(1)));
  // Dispatch by class reaches that same reader, so the key "NONAME" with a string value succeeds
  // too.
  EXPECT_TRUE(helper.unmarshal_message(request, "NONAME", Json::Value("x")));
}

// A list of the longest kind reads whole: a call log of many calls.
TEST(MessageCatalogue, ManyCallsReadWhole) {
  CallLogRequestMessage log;
  // call_item sets cell data for each call; the cid of 17 checked below comes from it.
  for (int i = 0; i < 5000; ++i) log.insert_data(test_messages::call_item(std::to_string(i)));
  const std::string text = json(log);
  CallLogRequestMessage back;
  ASSERT_TRUE(read(text, back));
  ASSERT_EQ(back.data.size(), 5000u);
  EXPECT_EQ(back.data[4999]->other_phone, "4999");
  EXPECT_EQ(back.data[4999]->cell->cid->value, 17);
  // The re-written text matches exactly, so nothing in the 5000 calls is lost or reordered.
  EXPECT_EQ(json(back), text);
}

}  // namespace
}  // namespace tamarin
