/*
 * Tests XmlMarshaller end to end. Small builders put answer documents together from tags and
 * results. Each table case is unmarshalled into a fresh TeleComQueryResponseMessage and checked
 * through that message's JSON text, which shows error and data together. Separate tests check that
 * a failed read keeps the message, that other classes are refused, that non-finite coordinates
 * reach the JSON cache readably, and that a large answer is read whole.
 */
#include "marshaller/xml_marshaller.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "marshaller/json_marshaller.h"
#include "message/route_messages.h"

namespace tamarin {
namespace {

using namespace std::string_literals;

// One "ContentTag" of a property.
std::string tag(const std::string& name, const std::string& value) {
  // Values are pasted in raw, so a case can put markup, entities or bad bytes inside a
  // propertyValue.
  return "<ContentTag><propertyName>" + name + "</propertyName><propertyValue>" + value +
         "</propertyValue></ContentTag>";
}

std::string result(const std::string& tags) { return "<SingleResult>" + tags + "</SingleResult>"; }

std::string answer(const std::string& results) {
  // The XML declaration comes before Response, and Response is still the document's first element,
  // which is what unmarshal reads.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><ResultContent>" + results +
         "</ResultContent></Response>";
}

// The answer message as JSON, which shows error and data at once.
std::string json(const MessageBase& message) {
  std::string out;
  // marshal's answer is ignored here. A default message with nothing set writes "{}".
  JsonMarshaller().marshal(message, out);
  // Removes the line feed that JsonMarshaller ends its text with; the catalogue tests append "\n"
  // instead.
  out.pop_back();
  return out;
}

struct XmlCase {
  const char* what;
  std::string xml;
  bool ok;
  // For a failed read this is "{}", the text of a message nothing was written into.
  std::string after;  // the message as JSON afterwards
};

// The result of an answer whose results were all dropped: data is set but has no metas. error is 0
// there and does not appear in the text.
const std::string kEmptyData = R"({"data":{"keyword":"","metas":[],"query_region":""}})";

// error is the expected JSON number text, left out when empty. For example, errorCode 0 is
// expected as with_metas("", "-1").
std::string with_metas(const std::string& metas, const std::string& error = "") {
  return R"({"data":{"keyword":"","metas":[)" + metas + R"(],"query_region":""})" +
         (error.empty() ? "" : ",\"error\":" + error) + "}";
}

// Lets gtest name a failing case by its description rather than dumping the struct's bytes.
void PrintTo(const XmlCase& c, std::ostream* os) { *os << c.what; }

class XmlRead : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlRead, ReadsTheAnswer) {
  const XmlCase& c = GetParam();
  TeleComQueryResponseMessage message;
  // A fresh default message per case means the "{}" expected after a failure proves nothing was
  // written.
  EXPECT_EQ(XmlMarshaller().unmarshal(c.xml, message), c.ok) << c.what;
  EXPECT_EQ(json(message), c.after) << c.what;
}

// Worked cases: a "gpsy" of "200" with only a phone is the missing coordinate, so the result is
// dropped and kEmptyData follows. A "gpsx" of "abc" reads as 0, so the result is located at
// longitude 0. A ResultContent beside an errorCode of 5 wins, giving error 0. Both element names
// must match case exactly and sit directly under the root. The text "\xff\xfe\xc0\x80x" keeps only
// "\xff\xfe", the bytes before the NUL that "\xc0\x80" produces.
INSTANTIATE_TEST_SUITE_P(
    Answers, XmlRead,
    testing::Values(
        XmlCase{"a full result and one with only an address",
                answer(result(tag("公司名称", "N") + tag("首查电话", "021") + tag("gpsx", "121.47") +
                              tag("gpsy", "31.23")) +
                       result(tag("地址", "Road 1"))),
                true,
                with_metas(R"({"loc":{"latitude":31.23,"longitude":121.47},"name":"N","phones":["021"]})")},
        XmlCase{"phone, address and one coordinate: no location",
                answer(result(tag("首查电话", "1") + tag("地址", "A") + tag("gpsx", "121.47"))), true,
                with_metas(R"({"address":"A","name":"","phones":["1"]})")},
        XmlCase{"phone and a coordinate of 200 only: dropped",
                answer(result(tag("首查电话", "1") + tag("gpsy", "200"))), true, kEmptyData},
        XmlCase{"phone and a name only",
                answer(result(tag("首查电话", "1") + tag("公司名称", "N"))), true,
                with_metas(R"({"name":"N","phones":["1"]})")},
        XmlCase{"no phone: dropped", answer(result(tag("公司名称", "N") + tag("地址", "A"))), true,
                kEmptyData},
        XmlCase{"text that holds no number is coordinate 0",
                answer(result(tag("首查电话", "1") + tag("gpsx", "abc") + tag("gpsy", "1"))), true,
                with_metas(R"({"loc":{"latitude":1,"longitude":0},"name":"","phones":["1"]})")},
        XmlCase{"a tag without a value is skipped, the next one read",
                answer(result("<ContentTag><propertyName>公司名称</propertyName></ContentTag>" +
                              tag("首查电话", "1") + tag("公司名称", "B"))),
                true, with_metas(R"({"name":"B","phones":["1"]})")},
        XmlCase{"white space and entities are kept and decoded",
                answer(result(tag("首查电话", " 1") + tag("公司名称", "A &amp; B\n"))), true,
                with_metas(R"({"name":"A & B\n","phones":[" 1"]})")},
        XmlCase{"a later property replaces an earlier one",
                answer(result(tag("首查电话", "1") + tag("首查电话", "2") + tag("地址", "x"))), true,
                with_metas(R"({"address":"x","name":"","phones":["2"]})")},
        XmlCase{"other elements and names are passed over",
                "<Any><Other/><ResultContent><Other/>" +
                    result("<x/>" + tag("unknown", "u") + tag("首查电话", "1") + tag("地址", "a")) +
                    "</ResultContent></Any>",
                true, with_metas(R"({"address":"a","name":"","phones":["1"]})")},
        XmlCase{"an element inside a value reads as empty text",
                answer(result(tag("首查电话", "<b>1</b>") + tag("地址", "a"))), true, kEmptyData},
        XmlCase{"an error code", "<r><errorCode>4702</errorCode></r>", true,
                with_metas("", "4702")},
        XmlCase{"an error code of 0", "<r><errorCode>0</errorCode></r>", true, with_metas("", "-1")},
        XmlCase{"an error code that is no number", "<r><errorCode>x</errorCode></r>", true,
                with_metas("", "-1")},
        XmlCase{"an empty error code", "<r><errorCode/></r>", true, with_metas("", "-1")},
        XmlCase{"results win over an error code",
                "<r><errorCode>5</errorCode><ResultContent/></r>", true, kEmptyData},
        XmlCase{"empty results", "<r><ResultContent/></r>", true, kEmptyData},
        XmlCase{"an error code among other elements",
                "<html><head/><errorCode>3</errorCode><body/></html>", true, with_metas("", "3")},
        XmlCase{"invalid UTF-8 in a value is kept as it is",
                answer(result(tag("首查电话", "1") + tag("公司名称", "\xff\xfe\xc0\x80x"))), true,
                with_metas("{\"name\":\"\xff\xfe\",\"phones\":[\"1\"]}")},
        XmlCase{"the text ends at its first NUL",
                "<r><errorCode>7</errorCode></r>\0<broken"s, true, with_metas("", "7")},
        // Failures leave the message as it was.
        XmlCase{"a web page",
                "<!DOCTYPE html><html><head><title>Sign in</title></head><body><form "
                "action=\"/login\"><input name=\"user\"/></form></body></html>",
                false, "{}"},
        XmlCase{"an empty root", "<r/>", false, "{}"},
        XmlCase{"a root of unknown elements only", "<r><other/><Result/></r>", false, "{}"},
        XmlCase{"a root of text only", "<r>Sign in</r>", false, "{}"},
        XmlCase{"the names in another case", "<r><resultcontent/><ErrorCode>1</ErrorCode></r>",
                false, "{}"},
        XmlCase{"results below the root's children",
                "<html><body><ResultContent>" +
                    result(tag("首查电话", "1") + tag("地址", "a")) +
                    "</ResultContent><errorCode>2</errorCode></body></html>",
                false, "{}"},
        XmlCase{"empty text", "", false, "{}"},
        XmlCase{"not XML", "not xml", false, "{}"},
        XmlCase{"unclosed", "<r><errorCode>7</errorCode>", false, "{}"},
        XmlCase{"no element", "<?xml version=\"1.0\"?><!-- only a comment -->", false, "{}"},
        XmlCase{"cut by a NUL", "<r>\0</r>"s, false, "{}"},
        XmlCase{"nesting 5000 deep",
                [] {
                  std::string xml;
                  // Nesting 5000 deep goes past tinyxml2's element depth limit, so the read fails
                  // and the message stays "{}".
                  for (int i = 0; i < 5000; ++i) xml += "<a>";
                  for (int i = 0; i < 5000; ++i) xml += "</a>";
                  return xml;
                }(),
                false, "{}"}));

TEST(XmlMarshaller, AnAnswerReplacesTheDataAndNoAnswerChangesNothing) {
  TeleComQueryResponseMessage message;
  // The message starts with a code and data, so a failed read can be seen to keep both.
  message.error = 7;
  ChinaTelecomInfoMessage old;
  old.keyword = "old";
  message.create_data(old);
  // This parses, but its root holds neither ResultContent nor errorCode, so unmarshal answers
  // false with error 7 and keyword "old" intact.
  EXPECT_FALSE(XmlMarshaller().unmarshal("<html><body>Sign in</body></html>", message));
  EXPECT_EQ(message.error, 7);
  ASSERT_TRUE(message.data);
  EXPECT_EQ(message.data->keyword, "old");
  // An errorCode answer replaces data with an empty info, so keyword "old" disappears along with
  // the change of error.
  ASSERT_TRUE(XmlMarshaller().unmarshal("<r><errorCode>5</errorCode></r>", message));
  EXPECT_EQ(message.error, 5);
  ASSERT_TRUE(message.data);
  EXPECT_EQ(message.data->keyword, "");
}

TEST(XmlMarshaller, OnlyTheQueryAnswerIsRead) {
  CallerInfoMessage info;
  // The text is a valid answer, but unmarshal_message refuses any class other than
  // TeleComQueryResponseMessage, so info keeps its empty phone.
  EXPECT_FALSE(XmlMarshaller().unmarshal("<r><errorCode>1</errorCode></r>", info));
  EXPECT_EQ(info.phone, "");
  std::string out;
  // marshal answers false and leaves out untouched.
  EXPECT_FALSE(XmlMarshaller().marshal(TeleComQueryResponseMessage(), out));
  EXPECT_EQ(out, "");
}

// "inf" and "nan" are numbers to the coordinate conversion; the answer
// cache's JSON text of such a result must still read back.
TEST(XmlMarshaller, NonFiniteCoordinatesStoreAsReadableJson) {
  TeleComQueryResponseMessage message;
  // strtod reads "inf" and "nan" as numbers. Neither equals 200.0, so the result gets a location.
  ASSERT_TRUE(XmlMarshaller().unmarshal(
      answer(result(tag("首查电话", "1") + tag("gpsx", "inf") + tag("gpsy", "nan"))), message));
  ASSERT_EQ(message.data->metas.size(), 1u);
  ASSERT_TRUE(message.data->metas[0]->loc);
  std::string stored;
  JsonMarshaller().marshal(*message.data, stored);
  // The non-finite coordinates are written as JSON null, which keeps the stored text parseable.
  EXPECT_NE(stored.find(R"("loc":{"latitude":null,"longitude":null})"), std::string::npos);
  ChinaTelecomInfoMessage loaded;
  ASSERT_TRUE(JsonMarshaller().unmarshal(stored, loaded));
  ASSERT_EQ(loaded.metas.size(), 1u);
  ASSERT_TRUE(loaded.metas[0]->loc);
  // Reading null back gives 0.0 here; only the longitude, stored from inf, is checked.
  EXPECT_EQ(loaded.metas[0]->loc->longitude, 0.0);
}

TEST(XmlMarshaller, ManyResultsReadWhole) {
  std::string results;
  // 5000 results of two tags each check that the read budget and the reader's loops let a large
  // real answer through whole.
  for (int i = 0; i < 5000; ++i) {
    results += result(tag("首查电话", std::to_string(i)) + tag("公司名称", "n"));
  }
  TeleComQueryResponseMessage message;
  ASSERT_TRUE(XmlMarshaller().unmarshal(answer(results), message));
  // Every result has a phone and a name, so none is dropped, and results keep their document
  // order.
  ASSERT_EQ(message.data->metas.size(), 5000u);
  EXPECT_EQ(message.data->metas[4999]->phones[0], "4999");
}

}  // namespace
}  // namespace tamarin
