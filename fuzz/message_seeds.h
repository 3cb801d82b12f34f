// Seeds of the message fuzz targets: the JSON text of a filled message of
// every catalogue class, behind the byte that picks its class, a few odd
// documents, and a few telecom query answers in XML. Included by the seed
// corpus writer.

#ifndef FUZZ_MESSAGE_SEEDS_H_
#define FUZZ_MESSAGE_SEEDS_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message/catalogue.h"
#include "message/catalogue_test_messages.h"

namespace message_seeds {

inline bool WriteSeed(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Writes the seeds of json_message_fuzz into folder; answers their number,
// or -1 on a write failure.
inline int WriteJsonSeeds(const std::string& folder) {
  const auto& types = tamarin::message_types();
  int written = 0;
  auto write = [&](std::string_view type, const std::string& text) {
    size_t index = 0;
    while (index < types.size() && types[index] != type) ++index;
    const std::string seed = std::string(1, static_cast<char>(index)) + text;
    return WriteSeed(folder + "/seed_" + std::to_string(written++), seed);
  };
  for (const auto& sample : tamarin::test_messages::catalogue_samples()) {
    if (!write(sample.type, sample.json)) return -1;
  }
  const std::pair<std::string_view, std::string> extra[] = {
      {"YellowpageInfoResponseMessage",
       "/* c */ {\"res\":[{\"phone\":\"1\",\"survey\":{\"system_tag\":\"x\"}},{}],\"error_code\":1e3}"},
      {"NullableNumberMessage", "[1,true,-2.5,\"x\",null,{\"a\":[]}]"},
      // Bare-array messages given other roots and elements.
      {"PackageInfoResponseMessage", "[\"x\",1,null,[{\"city_id\":\"1\"}],{\"main_size\":true}]"},
      {"BlackListRequestMessage", "{\"NONAME\":{\"phone\":\"1\"},\"error_code\":3}"},
      {"BlackListRequestMessage", "\"x\""},
      // A code the version answer writes but does not read.
      {"VersionResponseMessage", "{\"error_code\":1003,\"version\":4.5e3,\"url\":null}"},
      {"AuthInfoRequestMessage", "[{\"a\":1},2]"},
      {"CallLogRequestMessage", "{\"data\":{\"loc\":{\"latitude\":1.5},\"cell\":{\"lac\":[1,2]}}}"},
  };
  for (const auto& [type, text] : extra) {
    if (!write(type, text)) return -1;
  }
  return written;
}

inline std::string TelecomTag(const std::string& name, const std::string& value) {
  return "<ContentTag><propertyName>" + name + "</propertyName><propertyValue>" + value +
         "</propertyValue></ContentTag>";
}

// Writes the seeds of xml_message_fuzz into folder; answers their number,
// or -1 on a write failure.
inline int WriteXmlSeeds(const std::string& folder) {
  const std::vector<std::string> seeds = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><ResultContent><SingleResult>" +
          TelecomTag("公司名称", "A &amp; B") + TelecomTag("首查电话", "02112345678") +
          TelecomTag("地址", " Road 1") + TelecomTag("gpsx", "121.47") +
          TelecomTag("gpsy", "31.23") + "</SingleResult><SingleResult>" +
          TelecomTag("首查电话", "1") + TelecomTag("gpsy", "200") +
          "</SingleResult></ResultContent></Response>",
      "<r><errorCode>4702</errorCode></r>",
      "<r><ResultContent><SingleResult><ContentTag><propertyName>gpsx</propertyName>"
      "</ContentTag></SingleResult></ResultContent></r>",
  };
  int written = 0;
  for (const std::string& seed : seeds) {
    if (!WriteSeed(folder + "/seed_" + std::to_string(written++), seed)) return -1;
  }
  return written;
}

}  // namespace message_seeds

#endif  // FUZZ_MESSAGE_SEEDS_H_
