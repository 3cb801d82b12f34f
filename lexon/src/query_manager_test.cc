// Query slots, paging, the candidate buffer, key conversion and result
// filling behind LX_Search.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon_internal.h"
#include "search_test_support.h"

namespace lexon_test {
namespace {

using lexon_tools::Alphabet;
using lexon_tools::BuildOptions;
using Strings = std::vector<std::string>;

// Decimal strings for from up to to - 1, in ascending order; Digits4(1000, 1700) gives 700 keys of
// four digits each.
std::vector<std::string> Digits4(int from, int to) {
  std::vector<std::string> keys;
  for (int i = from; i < to; ++i) keys.push_back(std::to_string(i));
  return keys;
}

// Each call with id 7 resumes the held query, and a new pass runs only while fewer than two
// candidates are held. The first call keeps 12 to 14, the second takes two of them and runs no
// pass, and the third holds only 14, so it runs the depth-3 pass before it fills.
TEST(QueryPaging, SameIdContinuesAndHeldCandidatesComeFirst) {
  // The pass at depth 2 finds 10..14; the pass at depth 3 finds 100, 101.
  BuiltDictionary d(Strings{"10", "11", "12", "13", "14", "100", "101"}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  Query q = Query::Text("1").Wanted(2).Id(7);
  EXPECT_EQ(Keys(s.Run(q)), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Keys(s.Run(q)), (std::vector<std::string>{"12", "13"}));
  // One held candidate, then the next pass.
  EXPECT_EQ(s.Run(q), (std::vector<Hit>{d.H("14"), d.H("100")}));
  EXPECT_EQ(Keys(s.Run(q)), (std::vector<std::string>{"101"}));
  // Once every key is reported, a further call with the same id gives nothing.
  EXPECT_TRUE(s.Run(q).empty());
}

// A different id resets the held record in place, clearing its candidates, so the same key starts
// again from its first hits.
TEST(QueryPaging, NewIdReleasesTheHeldQuery) {
  BuiltDictionary d(Strings{"10", "11", "12", "13", "20"}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(2).Id(1))),
            (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(2).Id(2))),
            (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Keys(s.Run(Query::Text("2").Wanted(2).Id(3))), (std::vector<std::string>{"20"}));
  // A resumed query keeps its own key; only slot 0 is ever used.
  EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(2).Id(3))), std::vector<std::string>{});
  // A query record is reset and reused rather than given a new slot, so only the first slot is
  // ever filled.
  ASSERT_NE(d.get()->queries[0], nullptr);
  for (int i = 1; i < LX_QUERY_SLOTS; ++i) EXPECT_EQ(d.get()->queries[i], nullptr);
}

// The first call finds "12" in the pass at npos, and that is enough for wanted 1. The second runs
// the npos + 1 pass, which reaches the "#" entries; ExactFilter then drops "123", whose key part
// is three symbols.
TEST(QueryPaging, ResumedExactQueryRunsThePassAfterItsLength) {
  BuiltDictionary d(Strings{"12", "12#a", "12#b", "123"}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  Query q = Query::Text("12").Exact().Wanted(1).Id(4);
  EXPECT_EQ(Keys(s.Run(q)), (std::vector<std::string>{"12"}));
  q.wanted = 5;
  EXPECT_EQ(Keys(s.Run(q)), (std::vector<std::string>{"12#a", "12#b"}));
  // Running that pass again finds nothing new.
  EXPECT_TRUE(s.Run(q).empty());
}

// Exact mode leaves only "5", so one item is filled and result.count goes from 99 to 1. Items
// beyond the count keep their text and dn, and a zero column mask leaves their values as they are.
TEST(QueryPaging, WantedBeyondTheCandidatesLeavesTheRestUntouched) {
  BuiltDictionary d(Strings{"5", "50"}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  key_context kc;
  std::memset(&kc, 0, sizeof kc);
  const uint16_t five = '5';
  kc.npos = 1;
  kc.keys[0] = &five;
  kc.keys_size[0] = 1;
  kc.wanted = 4;
  kc.exact = 1;
  lx_result_item items[4];
  std::memset(items, 0, sizeof items);
  for (lx_result_item& item : items) {
    std::strcpy(item.key, "untouched");
    item.dn = 77;
  }
  lx_search_result result{99, items};
  EXPECT_EQ(LX_Search(d.get(), &kc, &result), 0);
  ASSERT_EQ(result.count, 1u);
  EXPECT_STREQ(items[0].key, "5");
  EXPECT_EQ(items[0].dn, d.Dn("5"));
  for (int i = 1; i < 4; ++i) {
    EXPECT_STREQ(items[i].key, "untouched");
    EXPECT_EQ(items[i].dn, 77);
  }
}

// The buffer always keeps one slot free, so at its ceiling of 640 it holds 639 entries. The other
// 61 keys are released when pushed and never come back on a later page of the same query.
TEST(CandidateBuffer, HoldsAtMost639InWalkOrder) {
  // 700 keys of four digits: one pass finds them all.
  std::vector<std::string> keys = Digits4(1000, 1700);
  BuiltDictionary d(keys, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  std::vector<Hit> hits = s.Run(Query::Text("1").Wanted(1000).Id(1));
  ASSERT_EQ(hits.size(), 639u);
  for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i], d.H(keys[i]));
  EXPECT_TRUE(s.Run(Query::Text("1").Wanted(1000).Id(1)).empty());
  EXPECT_EQ(d.get()->queries[0]->param->candidates->capacity, LX_CANDIDATE_CEILING);
}

// Capacity doubles on the push that finds count equal to capacity - 1. The 20th push doubles 20 to
// 40, and at 640 a full buffer no longer grows. hx_malloc zero-fills, so these items have
// text_inline 0 and dropped ones are freed along with their text.
TEST(CandidateBuffer, GrowsByDoublingToItsCeiling) {
  lx_candidate_buffer* b = new_lx_candidate_buffer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->capacity, 20);
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 700; ++i) {
    lx_candidate_item* item = static_cast<lx_candidate_item*>(hx_malloc(sizeof *item));
    item->dn = i;
    item->text = static_cast<char*>(hx_malloc(2));
    int32_t before = b->capacity;
    lx_candidate_buffer_push_back(b, item);
    if (b->capacity != before) capacities.push_back(b->capacity);
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{40, 80, 160, 320, 640}));
  EXPECT_EQ(b->count, 639);
  EXPECT_EQ(b->entries[638]->dn, 638);
  // Slots added by doubling start null, and the one free slot stays null.
  EXPECT_EQ(b->entries[639], nullptr);
  deinit_lx_candidate_buffer(b);
}

// The 300-byte text is cut to kItemTextBytes, which is 255 here. A null handle is allowed because
// a zero mask never calls lx_fill_value. The unfilled "c" moves to entry 0 and its old slot is
// nulled.
TEST(FillResult, TextIsCutTo255BytesAndTheRestMovesUp) {
  lx_candidate_buffer* b = new_lx_candidate_buffer();
  ASSERT_NE(b, nullptr);
  const std::string texts[] = {std::string(300, 'x'), "b", "c"};
  for (int i = 0; i < 3; ++i) {
    lx_candidate_item* item = static_cast<lx_candidate_item*>(hx_malloc(sizeof *item));
    item->dn = 10 + i;
    item->text = static_cast<char*>(hx_malloc(texts[i].size() + 1));
    std::memcpy(item->text, texts[i].c_str(), texts[i].size() + 1);
    lx_candidate_buffer_push_back(b, item);
  }
  lx_result_item items[2];
  std::memset(items, 0, sizeof items);
  lx_search_result result{0, items};
  lx_search_fill_result(nullptr, 0, &result, b, 2);
  ASSERT_EQ(result.count, 2u);
  EXPECT_EQ(std::string(items[0].key), std::string(255, 'x'));
  EXPECT_EQ(items[0].dn, 10);
  EXPECT_STREQ(items[1].key, "b");
  ASSERT_EQ(b->count, 1);
  EXPECT_STREQ(b->entries[0]->text, "c");
  EXPECT_EQ(b->entries[1], nullptr);
  deinit_lx_candidate_buffer(b);
}

TEST(FillResult, SelectedColumnsAreAppended) {
  lexon_tools::Entry a{"11", {{"alpha", 1}, {"beta", 2}}, {5}};
  lexon_tools::Entry b{"12", {{"gamma", 2}}, {3}};
  BuildOptions options;
  options.fwn_columns = 1;
  BuiltDictionary d({a, b}, options);
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  Query q = Query::Text("1").Id(1);
  // Column 1 gives the number 5, followed by the text values.
  q.column_mask = 0x3;  // column 1 (number and "alpha") and column 2
  ASSERT_EQ(Keys(s.Run(q)), (std::vector<std::string>{"11", "12"}));
  const lx_result_item& first = s.items()[0];
  ASSERT_EQ(first.value_count, 3u);
  EXPECT_EQ(first.values[0]->kind, LX_VALUE_NUMBER);
  EXPECT_EQ(first.values[0]->column, 1);
  EXPECT_EQ(first.values[0]->number, 5u);
  EXPECT_EQ(first.values[1]->kind, LX_VALUE_TEXT);
  EXPECT_STREQ(first.values[1]->text, "alpha");
  EXPECT_STREQ(first.values[2]->text, "beta");
  s.ReleaseValues();

  // A new id restarts the query; with mask 0 the fill writes no values.
  q.query_id = 2;
  q.column_mask = 0;
  ASSERT_EQ(s.Run(q).size(), 2u);
  EXPECT_EQ(s.items()[0].values, nullptr);
  EXPECT_EQ(s.items()[0].value_count, 0u);
}

// ---------------------------------------------------------------------------
// Key conversion.
// ---------------------------------------------------------------------------

class Conversion : public ::testing::Test {
 protected:
  struct Converted {
    std::vector<std::vector<uint16_t>> positions;
    bool no_match = false;
  };

  // Builds a key_context from per-position alternatives and runs the conversion. It then checks
  // that the sizes of the converted positions add up to the symbol count; on no_match, npos and
  // the count are both 0.
  Converted Convert(const lx_charset& set, const std::vector<std::vector<uint16_t>>& pos) {
    key_context kc;
    std::memset(&kc, 0, sizeof kc);
    kc.npos = static_cast<int32_t>(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
      kc.keys[i] = pos[i].data();
      kc.keys_size[i] = static_cast<uint8_t>(pos[i].size());
    }
    lx_converted_key out;
    std::memset(&out, 0, sizeof out);
    uint16_t* symbols = nullptr;
    uint32_t count = 0, capacity = 0, no_match = 0;
    EXPECT_TRUE(convert_charset_map(&out, &kc, &set, &symbols, &count, &capacity, &no_match));
    Converted c;
    c.no_match = no_match != 0;
    uint32_t total = 0;
    for (int32_t i = 0; i < out.npos; ++i) {
      c.positions.emplace_back(out.keys[i], out.keys[i] + out.keys_size[i]);
      total += out.keys_size[i];
    }
    EXPECT_EQ(total, c.no_match ? 0u : count);
    hx_free(symbols);
    return c;
  }

  // A set of exactly 256 codes selects the byte-alphabet branch of convert_charset_map.
  static lx_charset Bytes() {
    lx_charset set;
    set.count = 256;
    for (int c = 0; c < 256; ++c) set.code[c] = static_cast<uint16_t>(c);
    return set;
  }
};

TEST_F(Conversion, ByteAlphabetSplitsCharactersIntoUtf8Bytes) {
  // EncodeUnit turns 0xE9 into C3 A9 (0xC0 | 0xE9 >> 6, 0x80 | 0x29) and 0x4E2D into E4 B8 AD,
  // giving six positions.
  Converted c = Convert(Bytes(), {{0x31}, {0xE9}, {0x4E2D}});
  EXPECT_EQ(c.positions, (std::vector<std::vector<uint16_t>>{
                             {0x31}, {0xC3}, {0xA9}, {0xE4}, {0xB8}, {0xAD}}));
}

// A byte alphabet needs exactly one alternative per position. Two alternatives, or none, set
// no_match and give no positions, though the call still returns true.
TEST_F(Conversion, ByteAlphabetNeedsOneAlternativePerPosition) {
  EXPECT_TRUE(Convert(Bytes(), {{'1'}, {'2', '3'}}).no_match);
  EXPECT_TRUE(Convert(Bytes(), {{'1'}, {}}).no_match);
  EXPECT_FALSE(Convert(Bytes(), {{'1'}, {'2'}}).no_match);
}

// The byte count is capped at LX_MAX_KEY_POSITIONS (256 here). 254 + 2 bytes fit exactly, while
// 255 + 2 and 254 + 3 would overflow, so the last character is dropped whole. 256 single-byte
// positions are kept as they are.
TEST_F(Conversion, ByteAlphabetCutsAtACharacterBoundary) {
  struct Case {
    size_t ascii;
    uint16_t last;
    size_t npos;
  } cases[] = {
      {254, 0xE9, 256},    // fits exactly
      {255, 0xE9, 255},    // the two-byte character would not fit
      {254, 0x4E2D, 254},  // nor the three-byte one
      {256, 'a', 256},
  };
  for (const Case& k : cases) {
    std::vector<std::vector<uint16_t>> pos(k.ascii, std::vector<uint16_t>{'a'});
    if (k.ascii < 256) pos.push_back({k.last});
    Converted c = Convert(Bytes(), pos);
    EXPECT_EQ(c.positions.size(), k.npos) << k.ascii;
  }
}

TEST_F(Conversion, AlternativesBecomeSortedSymbols) {
  // A 12-code set: "#", "*", "0".."9".
  lx_charset set;
  std::memset(&set, 0, sizeof set);
  set.count = 12;
  const char* codes = "#*0123456789";
  for (int i = 0; i < 12; ++i) set.code[i] = static_cast<uint16_t>(codes[i]);
  // Each symbol is the code's index in the set: '9' is 11, '1' is 3 and '5' is 7, sorted to 3, 7,
  // 11. 'x' is not in the set and becomes LX_ABSENT_SYMBOL, which sorts after '0' at index 2. The
  // empty position keeps size 0.
  Converted c = Convert(set, {{0x39, 0x31, 0x35}, {'#'}, {'x', '0'}, {}});
  EXPECT_EQ(c.positions, (std::vector<std::vector<uint16_t>>{
                             {3, 7, 11}, {0}, {2, LX_ABSENT_SYMBOL}, {}}));
}

// With npos 0 the conversion returns at once with no positions.
TEST_F(Conversion, EmptyQueryHasNoPositions) {
  EXPECT_TRUE(Convert(Bytes(), {}).positions.empty());
}

}  // namespace
}  // namespace lexon_test
