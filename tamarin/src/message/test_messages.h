// Test data: one filled message of every route class, with its JSON text.
// Used by the tests, the fuzz seed writer and the benchmark; not part of
// the library.

#ifndef TAMARIN_MESSAGE_TEST_MESSAGES_H_
#define TAMARIN_MESSAGE_TEST_MESSAGES_H_

#include <memory>
#include <string>
#include <vector>

#include "message/route_messages.h"

namespace tamarin::test_messages {

struct Sample {
  std::string type;
  std::unique_ptr<MessageBase> message;
  std::string json;  // what the JSON marshaller writes, line feed included
};

inline NullableNumberMessage number(int64_t value) {
  NullableNumberMessage n;
  n.value = value;
  return n;
}

inline LocationMessage location(double latitude, double longitude) {
  LocationMessage loc;
  loc.latitude = latitude;
  loc.longitude = longitude;
  return loc;
}

inline CallerInfoMessage caller_info(const std::string& phone, int64_t marks) {
  CallerInfoMessage info;
  info.phone = phone;
  info.mark_count = marks;
  return info;
}

inline ChinaTelecomMetaMessage telecom_meta() {
  ChinaTelecomMetaMessage meta;
  meta.name = "A";
  meta.phones = {"1", "2"};
  meta.address = "Road 1";
  meta.create_loc(location(40, 121.47));  // a whole coordinate reads back
  return meta;
}

inline ChinaTelecomInfoMessage telecom_info() {
  ChinaTelecomInfoMessage info;
  info.keyword = "k";
  info.query_region = "sh";
  info.insert_metas(telecom_meta());
  return info;
}

// A filled message of each of the 17 route classes, in catalogue order.
inline std::vector<Sample> filled_samples() {
  std::vector<Sample> out;
  auto add = [&out](auto message, std::string json) {
    using M = decltype(message);
    out.push_back({message.get_type(), std::make_unique<M>(std::move(message)), json + "\n"});
  };
  {
    NullableBooleanMessage m;
    m.value = true;
    add(std::move(m), "true");
  }
  add(number(-42), "-42");
  {
    NullableDoubleMessage m;
    m.value = 31.25;
    add(std::move(m), "31.25");
  }
  SurveyMessage survey;
  survey.system_tag = "crank";
  survey.system_name = "Crank calls";
  add(survey, R"({"system_name":"Crank calls","system_tag":"crank"})");
  {
    CallerInfoMessage m = caller_info("10086", 12);
    m.area_code = "010";
    m.verify_type = "v";
    m.classify_type = "fraud";
    m.shop_name = "中国移动";
    SurveyMessage tag;
    tag.system_tag = "crank";
    m.create_survey(tag);
    add(std::move(m),
        R"({"area_code":"010","classify_type":"fraud","mark_count":12,"phone":"10086",)"
        R"("shop_name":"中国移动","survey":{"system_tag":"crank"},"verify_type":"v"})");
  }
  {
    CellInfoMessage m;
    m.create_lac(number(4660));
    m.create_cid(number(17));
    m.create_base_id(number(0));
    add(std::move(m), R"({"base_id":0,"cid":17,"lac":4660})");
  }
  add(location(39.9042, 116.4074), R"({"latitude":39.9042,"longitude":116.4074})");
  {
    ActivateRequestMessage m;
    m.app_name = "Dialer";
    m.app_version = "4.5.8";
    m.activate_type = "0";
    m.os_name = "iOS";
    m.dpi = "326";
    m.identifier = "id-1";
    add(std::move(m),
        R"({"activate_type":"0","app_name":"Dialer","app_version":"4.5.8","dpi":"326",)"
        R"("identifier":"id-1","os_name":"iOS"})");
  }
  {
    ActivateResponseMessage m;
    m.error_code = 1001;
    add(std::move(m), R"({"error_code":1001})");
  }
  {
    YellowpageInfoRequestMessage m;
    m.survey = true;
    NullableBooleanMessage yes;
    yes.value = true;
    m.create_guess(yes);
    m.phone = {"+8610086", "110"};
    m.network_mnc = "46000";
    CellInfoMessage cell;
    cell.create_lac(number(4660));
    m.create_cell(cell);
    m.create_roaming(NullableBooleanMessage());
    m.create_loc(location(31.25, 121.5));
    add(std::move(m),
        R"({"cell":{"lac":4660},"guess":true,"loc":{"latitude":31.25,"longitude":121.5},)"
        R"("network_mnc":"46000","phone":["+8610086","110"],"roaming":false,"survey":true})");
  }
  {
    YellowpageInfoResponseMessage m;
    m.insert_res(caller_info("1", 0));
    m.insert_res(caller_info("2", 3));
    add(std::move(m), R"({"error_code":0,"res":[{"phone":"1"},{"mark_count":3,"phone":"2"}]})");
  }
  {
    TeleComAuthRequestMessage m;
    m.app_id = "a";
    m.app_secret = "s";
    m.grant_type = "client_credentials";
    add(std::move(m), R"({"app_id":"a","app_secret":"s","grant_type":"client_credentials"})");
  }
  {
    TeleComAuthResponseMessage m;
    m.access_token = "t";
    m.expires_in = 2592000;
    m.res_code = "0";
    m.res_message = "ok";
    add(std::move(m),
        R"({"access_token":"t","expires_in":2592000,"res_code":"0","res_message":"ok"})");
  }
  {
    TeleComQueryRequestMessage m;
    m.app_id = "a";
    m.access_token = "t";
    m.reqXml = "<q a=\"1\"/>";
    add(std::move(m), R"({"access_token":"t","app_id":"a","reqXml":"<q a=\"1\"/>"})");
  }
  const std::string meta_json =
      R"({"address":"Road 1","loc":{"latitude":40,"longitude":121.47},"name":"A",)"
      R"("phones":["1","2"]})";
  add(telecom_meta(), meta_json);
  const std::string info_json =
      R"({"keyword":"k","metas":[)" + meta_json + R"(],"query_region":"sh"})";
  add(telecom_info(), info_json);
  {
    TeleComQueryResponseMessage m;
    m.error = 4702;
    m.create_data(telecom_info());
    add(std::move(m), R"({"data":)" + info_json + R"(,"error":4702})");
  }
  return out;
}

// A lookup answer with n entries, each filled in every field.
inline YellowpageInfoResponseMessage yellow_page_answer(int n) {
  YellowpageInfoResponseMessage answer;
  for (int i = 0; i < n; ++i) {
    CallerInfoMessage info = caller_info("0215" + std::to_string(5550000 + i), i % 50);
    info.area_code = "021";
    info.verify_type = i % 3 ? "verified" : "";
    info.classify_type = i % 2 ? "express" : "crank";
    info.shop_name = "上海快递服务 " + std::to_string(i);
    SurveyMessage survey;
    survey.system_tag = "express";
    survey.system_name = "Express delivery";
    info.create_survey(survey);
    answer.insert_res(info);
  }
  return answer;
}

}  // namespace tamarin::test_messages

#endif  // TAMARIN_MESSAGE_TEST_MESSAGES_H_
