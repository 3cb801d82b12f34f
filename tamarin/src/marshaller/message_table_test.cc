// The table mechanism on the shapes the rest of the catalogue needs: a
// class without fields, a root-array list beside a service code that is
// never written nor read, a service code written only when non-zero, a list
// written only when non-empty, bool fields written only when true.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>

#include "marshaller/json_codec.h"
#include "message/message_table.h"

namespace tamarin_test {

// Defines four test messages from field-list macros, one F entry per field, builds their classes
// with TAMARIN_DEFINE_MESSAGE and their codecs with TAMARIN_JSON_CODEC, then writes them with
// write_message and reads them by parsing with jsoncpp and walking the tree. An empty list gives a
// class with no fields.
#define TAMARIN_FIELDS_NoFieldTestMessage(F)
#define TAMARIN_FIELDS_ItemTestMessage(F) F(string, phone, non_empty, string)
// The tests show error_code is neither written nor read, and the list is the JSON root array.
#define TAMARIN_FIELDS_RootListTestMessage(F) \
  F(inherited, error_code, never, never)      \
  F(list, NONAME, as_root, each_as, ItemTestMessage)
// The tests show error_code and contact written only when set, while other_phone is written even
// when empty.
#define TAMARIN_FIELDS_CodeIfSetTestMessage(F)    \
  F(inherited, error_code, non_zero, number)      \
  F(list, data, non_empty, each_as, ItemTestMessage) \
  F(bool, contact, if_true, boolean)              \
  F(strings, other_phone, always, each_string)

TAMARIN_DEFINE_MESSAGE(NoFieldTestMessage, tamarin::MessageBase)
TAMARIN_DEFINE_MESSAGE(ItemTestMessage, tamarin::MessageBase)
TAMARIN_DEFINE_MESSAGE(RootListTestMessage, tamarin::LMResponseMessage)
TAMARIN_DEFINE_MESSAGE(CodeIfSetTestMessage, tamarin::LMResponseMessage)

}  // namespace tamarin_test

namespace tamarin::json_codec {
template <>
struct Codec<tamarin_test::NoFieldTestMessage>;
template <>
struct Codec<tamarin_test::ItemTestMessage>;
template <>
struct Codec<tamarin_test::RootListTestMessage>;
template <>
struct Codec<tamarin_test::CodeIfSetTestMessage>;
using tamarin_test::CodeIfSetTestMessage;
using tamarin_test::ItemTestMessage;
using tamarin_test::NoFieldTestMessage;
using tamarin_test::RootListTestMessage;
// The unqualified names resolve through the using declarations above; the second argument matches
// the base each message was defined with.
TAMARIN_JSON_CODEC(NoFieldTestMessage, MessageBase)
TAMARIN_JSON_CODEC(ItemTestMessage, MessageBase)
TAMARIN_JSON_CODEC(RootListTestMessage, LMResponseMessage)
TAMARIN_JSON_CODEC(CodeIfSetTestMessage, LMResponseMessage)
}  // namespace tamarin::json_codec

namespace tamarin_test {
namespace {

using tamarin::json_codec::walk;
using tamarin::json_codec::write_message;

template <class M>
std::string json(const M& message) {
  std::string out;
  write_message(message, out);
  return out;
}

// Parses without keeping comments, then walks the tree into message under an unlimited budget;
// false when either step fails.
template <class M>
bool read(const std::string& text, M& message) {
  Json::Value root;
  Json::Reader reader;
  tamarin::ReadBudget budget = tamarin::ReadBudget::unlimited();
  return reader.parse(text, root, false) && walk(message, root, budget);
}

TEST(MessageTable, ClassWithoutFields) {
  NoFieldTestMessage m;
  EXPECT_EQ(m.get_type(), "NoFieldTestMessage");
  EXPECT_EQ(json(m), "{}");
  // Every kind of root, whether object, array, number or null, reads into a fieldless message.
  for (const char* text : {"{\"a\":1}", "[1,\"x\",null]", "7", "null"}) {
    EXPECT_TRUE(read(text, m)) << text;
  }
}

TEST(MessageTable, RootListBesideANeverWrittenCode) {
  RootListTestMessage m;
  m.error_code = 7;
  // The set code is not written: the root stays the empty array.
  EXPECT_EQ(json(m), "[]");
  ItemTestMessage item;
  item.phone = "a";
  m.insert_NONAME(item);
  m.insert_NONAME(ItemTestMessage());
  EXPECT_EQ(json(m), R"([{"phone":"a"},{}])");

  RootListTestMessage back;
  ASSERT_TRUE(read(json(m), back));
  ASSERT_EQ(back.NONAME.size(), 2u);
  EXPECT_EQ(back.NONAME[0]->phone, "a");
  // The code is not read back either, so it keeps its default 0.
  EXPECT_EQ(back.error_code, 0);

  // An object root reads nothing (its code included); a scalar root or a
  // non-object element gives an empty element.
  RootListTestMessage other;
  ASSERT_TRUE(read(R"({"error_code":3,"x":[1]})", other));
  EXPECT_TRUE(other.NONAME.empty());
  EXPECT_EQ(other.error_code, 0);
  // Each of the four non-object elements becomes an empty item.
  ASSERT_TRUE(read(R"(["s",5,null,[1]])", other));
  EXPECT_EQ(other.NONAME.size(), 4u);
  // A scalar root adds one empty item to the four already there, since reading appends rather than
  // clears.
  ASSERT_TRUE(read(R"("s")", other));
  EXPECT_EQ(other.NONAME.size(), 5u);
  // A phone given as a number fails the whole read.
  EXPECT_FALSE(read(R"([{"phone":1}])", other));
}

TEST(MessageTable, ConditionsOfTheWiderCatalogue) {
  CodeIfSetTestMessage m;
  // With defaults, only the always-written other_phone appears.
  EXPECT_EQ(json(m), R"({"other_phone":[]})");
  m.error_code = 1003;
  m.contact = true;
  m.insert_data(ItemTestMessage());
  m.other_phone = {"1"};
  // Keys come out in alphabetical order, not in the order the table lists them.
  EXPECT_EQ(json(m),
            R"({"contact":true,"data":[{}],"error_code":1003,"other_phone":["1"]})");
  CodeIfSetTestMessage back;
  ASSERT_TRUE(read(json(m), back));
  EXPECT_EQ(json(back), json(m));

  CodeIfSetTestMessage copy(m);
  EXPECT_EQ(copy.error_code, 1003);
  // Copying makes new list entries rather than sharing the originals' pointers.
  EXPECT_NE(copy.data[0].get(), m.data[0].get());
}

}  // namespace
}  // namespace tamarin_test
