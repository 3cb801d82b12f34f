// The decoded sibling lists of the walks and their fallbacks. A list
// the table does not hold (its slots or its words are used up, or the trie's
// symbol bounds do not ascend) is scanned node by node: every answer must be
// the same as with the list decoded.

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hand_image.h"
#include "lexon_internal.h"
#include "search_test_support.h"

namespace lexon_test {
namespace {

using T = HandTrie;
using Strings = std::vector<std::string>;

// Lists the table remembers (half its slots) and the words after which it
// decodes no more (room left for the longest list).
constexpr uint32_t kRememberedLists = 512;
constexpr uint32_t kLastWords = 6144 - (1 + 3 * 512);

// Every key, in a shuffled order, by LX_Search_DN and by an exact LX_Search.
void ExpectEveryKeyFound(const BuiltDictionary& d, uint32_t seed) {
  Strings keys = d.image().keys_in_order;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
  Searcher s(d.get());
  uint32_t id = 1;
  for (const std::string& key : keys) {
    ASSERT_EQ(LX_Search_DN(d.get(), key.c_str()), d.Dn(key)) << key;
    ASSERT_EQ(s.Run(Query::Text(key).Exact().Id(id++)), std::vector<Hit>{d.H(key)}) << key;
  }
  EXPECT_EQ(LX_Search_DN(d.get(), (keys[0] + keys[0]).c_str()), -1);
}

TEST(DecodedLists, LaterListsAreScannedOnceTheSlotsAreUsedUp) {
  // 585 lists at the top: the root's, 8 below it, 64 below those and 512
  // of one child each, far fewer words than the table holds.
  Strings keys;
  for (char a = 'a'; a < 'i'; ++a) {
    for (char b = 'a'; b < 'i'; ++b) {
      for (char c = 'a'; c < 'i'; ++c) keys.push_back(std::string{a, b, c, 'z'});
    }
  }
  BuiltDictionary d(keys, lexon_tools::BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  ExpectEveryKeyFound(d, 1);
  uint32_t lists = 0, words = 0;
  lx_list_index_usage(&d.get()->trie_a, &lists, &words);
  EXPECT_EQ(lists, kRememberedLists);
  EXPECT_LT(words, kLastWords);
  // A second round finds the decoded lists and scans the others again.
  ExpectEveryKeyFound(d, 2);
}

TEST(DecodedLists, LaterListsAreScannedOnceTheWordsAreUsedUp) {
  // 30 lists of 200 children under a root of 30: the eighth wide list no
  // longer fits.
  std::vector<std::string> chars;
  for (uint16_t u = 0x21; chars.size() < 200; ++u) {
    if (u == '#' || (u >= 0x7F && u < 0x100)) continue;
    chars.push_back(u < 0x80 ? std::string(1, static_cast<char>(u))
                             : std::string{static_cast<char>(0xC0 | (u >> 6)),
                                           static_cast<char>(0x80 | (u & 0x3F))});
  }
  Strings keys;
  for (size_t a = 0; a < 30; ++a) {
    for (const std::string& b : chars) keys.push_back(chars[a] + b);
  }
  lexon_tools::BuildOptions options;
  options.alphabet = lexon_tools::Alphabet::kUnit16;
  BuiltDictionary d(keys, options);
  ASSERT_TRUE(d.ok()) << d.error();
  ExpectEveryKeyFound(d, 3);
  uint32_t lists = 0, words = 0;
  lx_list_index_usage(&d.get()->trie_a, &lists, &words);
  EXPECT_GT(words, kLastWords);
  EXPECT_LT(lists, 31u);
}

// A trie searched only a few times (a dictionary opened for one lookup)
// builds no table: its lists are scanned, with the same answers.
TEST(DecodedLists, AFewSearchesBuildNoTable) {
  Strings keys;
  for (char a = 'a'; a < 'i'; ++a) {
    for (char b = 'a'; b < 'i'; ++b) keys.push_back(std::string{a, b, 'z'});
  }
  BuiltDictionary d(keys, lexon_tools::BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  for (uint32_t id = 1; id <= 4; ++id) {
    const std::string& key = keys[id * 13];
    ASSERT_EQ(LX_Search_DN(d.get(), key.c_str()), d.Dn(key)) << key;
    ASSERT_EQ(s.Run(Query::Text(key).Exact().Id(id)), std::vector<Hit>{d.H(key)}) << key;
  }
  EXPECT_EQ(d.get()->trie_a.lists, nullptr);
  // A trie searched on and on builds it, and answers alike.
  ExpectEveryKeyFound(d, 4);
  EXPECT_NE(d.get()->trie_a.lists, nullptr);
  ExpectEveryKeyFound(d, 5);
}

// Lookups of lists after which the table of a long-open trie may grow.
constexpr uint32_t kGrowAfter = 65536;

TEST(DecodedLists, ALongOpenTrieGrowsItsTableForWideListsOnly) {
  // The wide dictionary of the test above, and 585 narrow lists.
  std::vector<std::string> chars;
  for (uint16_t u = 0x21; chars.size() < 200; ++u) {
    if (u == '#' || (u >= 0x7F && u < 0x100)) continue;
    chars.push_back(u < 0x80 ? std::string(1, static_cast<char>(u))
                             : std::string{static_cast<char>(0xC0 | (u >> 6)),
                                           static_cast<char>(0x80 | (u & 0x3F))});
  }
  Strings wide_keys, narrow_keys;
  for (size_t a = 0; a < 30; ++a) {
    for (const std::string& b : chars) wide_keys.push_back(chars[a] + b);
  }
  for (char a = 'a'; a < 'i'; ++a) {
    for (char b = 'a'; b < 'i'; ++b) {
      for (char c = 'a'; c < 'i'; ++c) narrow_keys.push_back(std::string{a, b, c, 'z'});
    }
  }
  lexon_tools::BuildOptions unit16;
  unit16.alphabet = lexon_tools::Alphabet::kUnit16;
  BuiltDictionary wide(wide_keys, unit16), narrow(narrow_keys, lexon_tools::BuildOptions{});
  ASSERT_TRUE(wide.ok() && narrow.ok());
  for (const BuiltDictionary* d : {&wide, &narrow}) {
    // Rounds of every key until the trie has served enough lookups, then
    // one more: the answers stay the same throughout.
    uint32_t seed = 10;
    for (uint32_t lookups = 0; lookups < kGrowAfter + 2 * d->image().keys_in_order.size();
         lookups += 4 * static_cast<uint32_t>(d->image().keys_in_order.size())) {
      ExpectEveryKeyFound(*d, seed++);
      ASSERT_FALSE(HasFailure());
    }
    ExpectEveryKeyFound(*d, seed++);
  }
  uint32_t lists = 0, words = 0;
  // Every wide list decoded: the root's 30 children and 30 lists of 200.
  lx_list_index_usage(&wide.get()->trie_a, &lists, &words);
  EXPECT_EQ(lists, 31u);
  EXPECT_EQ(words, (1 + 3 * 30) + 30 * (1 + 3 * 200));
  // Every narrow list remembered, in the slots grown for them; narrow lists
  // are decoded only into the first block.
  lx_list_index_usage(&narrow.get()->trie_a, &lists, &words);
  EXPECT_EQ(lists, 585u);
  EXPECT_LT(words, kLastWords);
}

// Keys 1, 12 and 2 (1 with a link entry jumping over its child).
HandImage OneTwelveTwo() {
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.nodes = {T::Inner(0), T::LinkedInnerKey('1'), T::Leaf('2'), T::Leaf('2')};
  t.Link(T::LinkedInnerKey('1'), 2, 2);
  return hi;
}

TEST(DecodedLists, EveryListIsScannedWhenTheSymbolBoundsDoNotAscend) {
  HandImage ascending = OneTwelveTwo();
  HandImage descending = OneTwelveTwo();
  // Class 4, which no node uses, has a bound below the one before it.
  descending.trie_a.symbol_bound[4][5] = 0;
  ArrayImage good_image(ascending.Bytes()), odd_image(descending.Bytes());
  Handle good = OpenArray(&good_image), odd = OpenArray(&odd_image);
  ASSERT_TRUE(good && odd);
  for (lx_handle* h : {good.get(), odd.get()}) {
    Searcher s(h);
    EXPECT_EQ(s.Run(Query::Text("1").Id(1)), (std::vector<Hit>{{"1", 0}, {"12", 1}}));
    EXPECT_EQ(s.Run(Query::Text("12").Exact().Id(2)), (std::vector<Hit>{{"12", 1}}));
    EXPECT_EQ(s.Run(Query::Text("2").Id(3)), (std::vector<Hit>{{"2", 2}}));
    EXPECT_EQ(LX_Search_DN(h, "2"), 2);
    EXPECT_EQ(LX_Search_DN(h, "3"), -1);
    // Enough lookups of lists for a table to be built.
    for (uint32_t k = 0; k < LX_LIST_TABLE_AFTER; ++k) ASSERT_EQ(LX_Search_DN(h, "12"), 1);
  }
  uint32_t lists = 0, words = 0;
  lx_list_index_usage(&good->trie_a, &lists, &words);
  EXPECT_GT(lists, 0u);
  lx_list_index_usage(&odd->trie_a, &lists, &words);
  EXPECT_EQ(lists, 0u);
  EXPECT_EQ(odd->trie_a.lists, nullptr);
  EXPECT_EQ(odd->trie_a.lists_state, 1u);
}

}  // namespace
}  // namespace lexon_test
