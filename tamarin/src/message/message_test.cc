/*
 * Checks the message model that the field tables, Owned and the base classes build: defaults, the
 * names get_type() answers, deep copying, take_fields() refusals, the create_/insert_/remove_
 * accessors and what destruction frees. CountedCallerInfo counts live objects in one static shared
 * by every test, so a test that makes them must destroy them all before
 * DestructionDeletesEveryElement checks that the count is zero. The tests look at the pointers
 * Owned holds to tell a new copy from the same object.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "message/catalogue.h"

namespace tamarin {
namespace {

// A caller-information entry that counts the live objects of its kind, to
// see what a message deletes.
struct CountedCallerInfo : CallerInfoMessage {
  // Shared by all tests; it reads zero only when every counted object made so far has been
  // destroyed.
  static inline int live = 0;
  CountedCallerInfo() { ++live; }
  // A CountedCallerInfo stored in an Owned<CallerInfoMessage> is deleted through the base class;
  // the virtual destructor from MessageBase makes this decrement run.
  ~CountedCallerInfo() override { --live; }
};

TEST(MessageModel, DefaultsAreEmpty) {
  CallerInfoMessage info;
  EXPECT_EQ(info.phone, "");
  EXPECT_EQ(info.area_code, "");
  EXPECT_EQ(info.verify_type, "");
  EXPECT_EQ(info.classify_type, "");
  EXPECT_EQ(info.shop_name, "");
  EXPECT_EQ(info.mark_count, 0);
  // An absent optional sub-message tests false through Owned's operator bool.
  EXPECT_FALSE(info.survey);

  YellowpageInfoRequestMessage request;
  EXPECT_FALSE(request.survey);
  EXPECT_TRUE(request.phone.empty());
  EXPECT_EQ(request.network_mnc, "");
  EXPECT_FALSE(request.guess);
  EXPECT_FALSE(request.cell);
  EXPECT_FALSE(request.roaming);
  EXPECT_FALSE(request.loc);

  NullableDoubleMessage d;
  EXPECT_EQ(d.value, 0.0);
  TeleComQueryResponseMessage answer;
  EXPECT_EQ(answer.error, 0);
  EXPECT_FALSE(answer.data);
}

TEST(MessageModel, GetTypeNamesTheClass) {
  EXPECT_EQ(MessageBase().get_type(), "MessageBase");
  // LMResponseMessage does not override get_type(), so it answers the base's name.
  EXPECT_EQ(LMResponseMessage().get_type(), "MessageBase");
  EXPECT_EQ(ActivateResponseMessage().get_type(), "ActivateResponseMessage");
  EXPECT_EQ(NullableBooleanMessage().get_type(), "NullableBooleanMessage");
  EXPECT_EQ(TeleComQueryResponseMessage().get_type(), "TeleComQueryResponseMessage");
  // The test requires 66 names from message_types(), each of which new_message() turns into a
  // message reporting that name; names outside the list, the base's included, yield null.
  ASSERT_EQ(message_types().size(), 66u);
  for (std::string_view type : message_types()) {
    std::unique_ptr<MessageBase> m = new_message(type);
    ASSERT_NE(m, nullptr) << type;
    EXPECT_EQ(m->get_type(), type);
  }
  EXPECT_EQ(new_message("MessageBase"), nullptr);
  EXPECT_EQ(new_message("CallerInfo"), nullptr);
}

TEST(MessageModel, ResponsesCarryTheServiceCode) {
  // These follow the bases in TAMARIN_ROUTE_MESSAGES: the two telecom answers derive from
  // MessageBase and carry no error_code.
  static_assert(std::is_base_of_v<LMResponseMessage, ActivateResponseMessage>);
  static_assert(std::is_base_of_v<LMResponseMessage, YellowpageInfoResponseMessage>);
  static_assert(!std::is_base_of_v<LMResponseMessage, TeleComQueryResponseMessage>);
  static_assert(!std::is_base_of_v<LMResponseMessage, TeleComAuthResponseMessage>);
  YellowpageInfoResponseMessage a;
  a.error_code = 1001;
  YellowpageInfoResponseMessage b(a);
  EXPECT_EQ(b.error_code, 1001);
  YellowpageInfoResponseMessage c;
  c = a;
  EXPECT_EQ(c.error_code, 1001);
}

TEST(MessageModel, CopyIsDeepAndIndependent) {
  YellowpageInfoResponseMessage source;
  CallerInfoMessage entry;
  entry.phone = "10086";
  SurveyMessage survey;
  survey.system_tag = "crank";
  entry.create_survey(survey);
  source.insert_res(entry);
  source.insert_res(entry);

  YellowpageInfoResponseMessage target;
  // The assignment copies source's vector element by element, so this element is freed.
  target.insert_res(CallerInfoMessage());  // replaced by the assignment
  target = source;
  ASSERT_EQ(target.res.size(), 2u);
  // Each level is a new object: the element and its survey both sit at new addresses.
  EXPECT_NE(target.res[0].get(), source.res[0].get());
  EXPECT_NE(target.res[0]->survey.get(), source.res[0]->survey.get());
  source.res[0]->survey->system_tag = "fraud";
  source.res[1]->phone = "110";
  EXPECT_EQ(target.res[0]->survey->system_tag, "crank");
  EXPECT_EQ(target.res[1]->phone, "10086");

  // Made after the source was changed, so it copies "fraud".
  YellowpageInfoResponseMessage constructed(source);
  EXPECT_EQ(constructed.res[0]->survey->system_tag, "fraud");
  EXPECT_NE(constructed.res[1].get(), source.res[1].get());

  // An assignment from a message without the sub-message leaves it absent.
  CallerInfoMessage plain;
  *target.res[0] = plain;
  EXPECT_FALSE(target.res[0]->survey);
}

TEST(MessageModel, SelfAssignmentKeepsTheSameObjects) {
  ChinaTelecomInfoMessage info;
  info.keyword = "k";
  ChinaTelecomMetaMessage meta;
  meta.name = "A";
  meta.phones = {"1", "2"};
  meta.create_loc(LocationMessage());
  info.insert_metas(meta);
  const ChinaTelecomMetaMessage* element = info.metas[0].get();
  const LocationMessage* loc = element->loc.get();

  ChinaTelecomInfoMessage& alias = info;
  // Owned's copy assignment skips the copy when source and target are the same object, so the
  // element and its location keep their addresses.
  info = alias;
  ASSERT_EQ(info.metas.size(), 1u);
  EXPECT_EQ(info.metas[0].get(), element);
  EXPECT_EQ(info.metas[0]->loc.get(), loc);
  EXPECT_EQ(info.keyword, "k");
  EXPECT_EQ(info.metas[0]->phones.size(), 2u);
}

TEST(MessageModel, FieldsAreTakenOnlyFromAMessageOfTheSameClass) {
  YellowpageInfoResponseMessage answer;
  answer.error_code = 1002;
  answer.insert_res(CallerInfoMessage());
  // The generated take_fields skips the move when source is this, so no field is left moved-from.
  EXPECT_TRUE(answer.take_fields(std::move(answer)));  // itself: nothing changes
  EXPECT_EQ(answer.error_code, 1002);
  EXPECT_EQ(answer.res.size(), 1u);
  std::unique_ptr<MessageBase> fresh = answer.new_default();
  EXPECT_EQ(fresh->get_type(), "YellowpageInfoResponseMessage");
  // Moving a fresh default in resets every field: error_code to 0 and res to empty.
  EXPECT_TRUE(answer.take_fields(std::move(*fresh)));
  EXPECT_EQ(answer.error_code, 0);
  EXPECT_TRUE(answer.res.empty());

  // Another class, or a class derived from a message class that does not
  // make its own fresh messages, is refused and nothing changes.
  CallerInfoMessage info;
  info.phone = "1";
  CountedCallerInfo counted;
  counted.phone = "2";
  ActivateResponseMessage other;
  other.error_code = 7;
  EXPECT_FALSE(info.take_fields(std::move(other)));
  // counted's dynamic class is CountedCallerInfo, so the inherited CallerInfoMessage::take_fields
  // finds a class other than its own.
  EXPECT_FALSE(info.take_fields(std::move(counted)));
  EXPECT_FALSE(counted.take_fields(std::move(info)));
  // new_default() is inherited as well and makes a plain CallerInfoMessage, and the receiver is
  // still a CountedCallerInfo.
  EXPECT_FALSE(counted.take_fields(std::move(*counted.new_default())));
  // std::move is only a cast; a refused call moves nothing, so each argument keeps its value.
  EXPECT_EQ(info.phone, "1");
  EXPECT_EQ(counted.phone, "2");
  EXPECT_EQ(other.error_code, 7);

  LMResponseMessage code;
  code.error_code = 3;
  const std::unique_ptr<MessageBase> fresh_code = code.new_default();
  EXPECT_EQ(typeid(*fresh_code), typeid(LMResponseMessage));
  // LMResponseMessage's own take_fields copies error_code from an exact LMResponseMessage.
  EXPECT_TRUE(code.take_fields(LMResponseMessage()));
  EXPECT_EQ(code.error_code, 0);
  // The source's dynamic class is ActivateResponseMessage, not LMResponseMessage, so it is
  // refused.
  EXPECT_FALSE(code.take_fields(ActivateResponseMessage()));
}

TEST(MessageModel, CreateWithTheOwnSubMessage) {
  YellowpageInfoRequestMessage request;
  LocationMessage loc;
  loc.latitude = 31.25;
  loc.longitude = 121.5;
  request.create_loc(loc);
  const LocationMessage* old = request.loc.get();
  request.create_loc(*request.loc);  // copied before the old one is freed
  ASSERT_TRUE(request.loc);
  EXPECT_NE(request.loc.get(), old);
  EXPECT_EQ(request.loc->latitude, 31.25);
  EXPECT_EQ(request.loc->longitude, 121.5);

  // insert_ with an element of the same list, as the list grows.
  YellowpageInfoResponseMessage response;
  CallerInfoMessage entry;
  entry.phone = "1";
  response.insert_res(entry);
  // insert_ copies the pointee into a new object before emplace_back can reallocate; the reference
  // points at an object the Owned holds on the heap, not into the vector's storage, so it stays
  // valid as the vector grows.
  for (int i = 0; i < 20; ++i) response.insert_res(*response.res[0]);
  ASSERT_EQ(response.res.size(), 21u);
  EXPECT_EQ(response.res[20]->phone, "1");
}

TEST(MessageModel, RemoveOnAnAbsentFieldDoesNothing) {
  CallerInfoMessage info;
  // reset() on an empty Owned deletes nothing, so a second remove changes nothing.
  info.remove_survey();
  info.remove_survey();
  EXPECT_FALSE(info.survey);
  info.create_survey(SurveyMessage());
  EXPECT_TRUE(info.survey);
  info.remove_survey();
  info.remove_survey();
  EXPECT_FALSE(info.survey);

  CellInfoMessage cell;
  NullableNumberMessage lac;
  lac.value = 4660;
  cell.create_lac(lac);
  // Removing the other, absent fields leaves lac as it was.
  cell.remove_cid();
  cell.remove_base_id();
  ASSERT_TRUE(cell.lac);
  EXPECT_EQ(cell.lac->value, 4660);
}

TEST(MessageModel, DestructionDeletesEveryElement) {
  ASSERT_EQ(CountedCallerInfo::live, 0);
  {
    YellowpageInfoResponseMessage response;
    // The Owned<CallerInfoMessage> takes ownership of the raw pointer.
    for (int i = 0; i < 3; ++i) response.res.emplace_back(new CountedCallerInfo);
    EXPECT_EQ(CountedCallerInfo::live, 3);
  }
  EXPECT_EQ(CountedCallerInfo::live, 0);
  {
    // A message deleted through its base deletes its elements too.
    auto* response = new YellowpageInfoResponseMessage;
    response->res.emplace_back(new CountedCallerInfo);
    // The unique_ptr deletes through MessageBase; the virtual destructor reaches the response's
    // res vector, which deletes each element.
    std::unique_ptr<MessageBase> owner(response);
  }
  EXPECT_EQ(CountedCallerInfo::live, 0);
  {
    // Assignment deletes the target's own elements.
    YellowpageInfoResponseMessage target;
    target.res.emplace_back(new CountedCallerInfo);
    target.res.emplace_back(new CountedCallerInfo);
    // The move assignment replaces the vector, destroying both old elements before the check.
    target = YellowpageInfoResponseMessage();
    EXPECT_EQ(CountedCallerInfo::live, 0);
    EXPECT_TRUE(target.res.empty());
  }
}

TEST(MessageModel, AbsentListElementsSurviveCopyAndDestruction) {
  YellowpageInfoResponseMessage source;
  CallerInfoMessage entry;
  entry.phone = "1";
  source.insert_res(entry);
  // A default Owned holds null; copy construction and copy assignment both leave the copy null,
  // and destruction passes over it.
  source.res.emplace_back();  // absent
  source.insert_res(entry);

  YellowpageInfoResponseMessage copy(source);
  ASSERT_EQ(copy.res.size(), 3u);
  EXPECT_TRUE(copy.res[0]);
  EXPECT_FALSE(copy.res[1]);
  EXPECT_TRUE(copy.res[2]);

  YellowpageInfoResponseMessage assigned;
  assigned = source;
  ASSERT_EQ(assigned.res.size(), 3u);
  EXPECT_FALSE(assigned.res[1]);
  EXPECT_EQ(assigned.res[2]->phone, "1");
}

}  // namespace
}  // namespace tamarin
