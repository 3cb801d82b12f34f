/*
 * Checks the manager's contract: each type yields one marshaller of its class and out-of-range
 * values yield null, a destroyed marshaller is made anew and works, concurrent first requests
 * agree on one object, and one JSON marshaller serves several threads at once.
 */
#include "marshaller/marshaller_manager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "marshaller/json_marshaller.h"
#include "marshaller/url_marshaller.h"
#include "marshaller/xml_marshaller.h"

namespace tamarin {
namespace {

TEST(MarshallerManager, OneMarshallerOfEachType) {
  MarshallerManager manager;
  IMarshaller* json = manager.get_marshaller(MarshallerType::kJson);
  ASSERT_NE(json, nullptr);
  EXPECT_EQ(manager.get_marshaller(MarshallerType::kJson), json);
  EXPECT_NE(dynamic_cast<JsonMarshaller*>(json), nullptr);
  EXPECT_NE(dynamic_cast<UrlMarshaller*>(manager.get_marshaller(MarshallerType::kUrl)), nullptr);
  EXPECT_NE(dynamic_cast<XmlMarshaller*>(manager.get_marshaller(MarshallerType::kXml)), nullptr);
  // Both 3 and -1 lie outside slot_of's range of 0 to 2, so nothing is made.
  EXPECT_EQ(manager.get_marshaller(static_cast<MarshallerType>(3)), nullptr);
  EXPECT_EQ(manager.get_marshaller(static_cast<MarshallerType>(-1)), nullptr);
}

TEST(MarshallerManager, DestroyedMarshallerIsMadeAgain) {
  MarshallerManager manager;
  ASSERT_NE(manager.get_marshaller(MarshallerType::kUrl), nullptr);
  manager.destroy_marshaller(MarshallerType::kUrl);
  // Destroying an empty slot, and the out-of-range value 7 on the next line, both return without
  // effect.
  manager.destroy_marshaller(MarshallerType::kUrl);  // nothing left: harmless
  manager.destroy_marshaller(static_cast<MarshallerType>(7));
  IMarshaller* url = manager.get_marshaller(MarshallerType::kUrl);
  ASSERT_NE(dynamic_cast<UrlMarshaller*>(url), nullptr);
  std::string out;
  EXPECT_TRUE(url->marshal(YellowpageInfoRequestMessage(), out));
  EXPECT_EQ(out, "?survey=false");
}

TEST(MarshallerManager, ConcurrentFirstRequestsShareOneMarshaller) {
  // Twenty rounds, each with a fresh manager, repeat the race of first requests.
  for (int round = 0; round < 20; ++round) {
    MarshallerManager manager;
    std::vector<IMarshaller*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&manager, &seen, i] {
        // Odd i ask for kJson and even i for kXml, so seen[0] and seen[1] are the two types'
        // answers and every other index is checked against the one of its parity.
        seen[i] = manager.get_marshaller(i % 2 ? MarshallerType::kJson : MarshallerType::kXml);
      });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) {
      ASSERT_NE(seen[i], nullptr);
      EXPECT_EQ(seen[i], seen[i % 2]);
    }
    // Two different types must not share one marshaller.
    EXPECT_NE(seen[0], seen[1]);
  }
}

TEST(MarshallerManager, ConcurrentUseOfOneJsonMarshaller) {
  MarshallerManager manager;
  IMarshaller* json = manager.get_marshaller(MarshallerType::kJson);
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([json, &good, t] {
      for (int i = 0; i < 200; ++i) {
        CallerInfoMessage info;
        info.phone = std::to_string(t * 1000 + i);
        std::string text;
        json->marshal(info, text);
        CallerInfoMessage back;
        // A round trip counts only when the phone comes back unchanged; each thread writes only
        // its own slot of good, so no counter is shared.
        if (json->unmarshal(text, back) && back.phone == info.phone) ++good[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int g : good) EXPECT_EQ(g, 200);
}

}  // namespace
}  // namespace tamarin
