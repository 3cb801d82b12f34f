// The scan that charges a JSON text's tree before it is parsed: what each
// kind of value is charged, what the scan passes over, and the nesting
// limit, which it shares with the parser.

#include "marshaller/json_tree_cost.h"

#include <gtest/gtest.h>

#include <string>

#include "marshaller/json_marshaller.h"
#include "message/route_messages.h"

namespace tamarin {
namespace {

using namespace std::string_literals;

constexpr uint64_t kNode = kJsonValueCharge;
constexpr uint64_t kMap = kJsonContainerCharge;
uint64_t string_of(uint64_t bytes) { return kJsonStringCharge + kJsonStringByteCharge * bytes; }

TEST(JsonTreeCost, EachValueIsChargedWhatTheTreeHoldsOfIt) {
  const struct {
    std::string text;
    uint64_t bytes;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"0", kNode},
      {"-12.5e3", kNode},
      {"true", kNode},
      {R"("ab")", kNode + string_of(2)},
      {"{}", kNode + kMap},
      {"[]", kNode + kMap},
      {"[0,1,2]", kNode + kMap + 3 * kNode},
      // A member name is a block of its own, not a value.
      {R"({"ab":1})", kNode + kMap + string_of(2) + kNode},
      {R"({"ab" : "c"})", kNode + kMap + string_of(2) + kNode + string_of(1)},
      {R"({"a":{"b":[]}})", 2 * (kNode + kMap) + string_of(1) + string_of(1) + kNode + kMap},
      // Escapes are charged as written, never less than they decode to.
      {R"(["a\"b\\"])", kNode + kMap + kNode + string_of(6)},
      {R"(["\u4e2d"])", kNode + kMap + kNode + string_of(6)},
      // Comments cost nothing, wherever they stand.
      {"/* [[[ */ {} // ]]]", kNode + kMap},
      {"[/* {} */ 1 // {}\n, 2]", kNode + kMap + 2 * kNode},
      // Only the first value is read.
      {"{} [[[[[[[[", kNode + kMap},
      {R"("a" {"b":1})", kNode + string_of(1)},
      {"1 2 3", kNode},
      // Text that does not parse is charged for what it shows, and the scan
      // still ends.
      {"[1,", kNode + kMap + kNode},
      {R"(["abc)", kNode + kMap + kNode + string_of(3)},
      {"[/x/]", kNode + kMap + 3 * kNode},
      {"]", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_tree_cost(c.text).bytes, c.bytes) << c.text;
  }
}

TEST(JsonTreeCost, NestingLimitIsTheParsersOwn) {
  for (const size_t depth : {size_t{1}, size_t{2}, kMaxJsonDepth, kMaxJsonDepth + 1}) {
    std::string arrays = std::string(depth, '[') + std::string(depth, ']');
    std::string objects;
    for (size_t i = 1; i < depth; ++i) objects += R"({"survey":)";
    objects += "{}" + std::string(depth - 1, '}');
    for (const std::string* text : {&arrays, &objects}) {
      const JsonTreeCost cost = json_tree_cost(*text);
      EXPECT_EQ(cost.depth, std::min(depth, kMaxJsonDepth + 1));
      ReadBudget unlimited = ReadBudget::unlimited();
      EXPECT_EQ(charge_json_tree(*text, unlimited), depth <= kMaxJsonDepth) << depth;
      // The parser reads exactly what the scan lets through.
      CallerInfoMessage message;
      ReadBudget budget = ReadBudget::unlimited();
      EXPECT_EQ(JsonMarshaller().unmarshal(*text, message, budget), depth <= kMaxJsonDepth)
          << depth;
    }
  }
}

TEST(JsonTreeCost, ChargeFailsWholeWhenTheBudgetIsShort) {
  const std::string text = R"({"res":[{},{}]})";
  const uint64_t cost = json_tree_cost(text).bytes;
  ReadBudget short_budget = ReadBudget::unlimited();
  ASSERT_TRUE(short_budget.take(short_budget.left() - (cost - 1)));
  EXPECT_FALSE(charge_json_tree(text, short_budget));
  EXPECT_EQ(short_budget.left(), cost - 1);  // nothing taken

  ReadBudget exact = ReadBudget::unlimited();
  ASSERT_TRUE(exact.take(exact.left() - cost));
  EXPECT_TRUE(charge_json_tree(text, exact));
  EXPECT_EQ(exact.left(), 0u);
}

}  // namespace
}  // namespace tamarin
