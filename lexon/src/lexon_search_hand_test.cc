// The key search over images written by hand: a run nested in a run, which
// the builder never writes, and damaged or hostile images (reference loops,
// runs nested past the return stack, endless chains, exponential reference
// graphs). Each damaged search must end with a failure or a partial result
// and never write past its fixed arrays.

#include <algorithm>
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

// Runs every kind of query over the handle; returns the hits of the first.
std::vector<Hit> SearchAll(lx_handle* h, const std::string& text) {
  Searcher s(h);
  std::vector<Hit> first = s.Run(Query::Text(text).Wanted(50).Id(1));
  s.Run(Query::Text(text).Exact().WithCallback().Id(2));
  s.Run(Query::Text(text).OneEdit().WithCallback().Wanted(700).Id(3));
  s.Run(Query::Text("").Wanted(1000).Id(4));
  LX_Search_DN(h, text.c_str());
  return first;
}

TEST(HandSearch, RunEndingInsideANestedRunReadsAsInPlace) {
  // Keys abcd and xbce. Under "a", "b" is stored in place and its children
  // are the run I = [c, d, z]. Under "x", the run O = [b, I] stands in: I
  // then ends where O ends, after "c", and the children of "c" follow O.
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.runs = {0, 0, 1};  // reference 0: length 2, reference 1: length 3
  t.nodes = {T::Inner(0),
             T::LinkedInner('a'),  // 1, jump 3 to "x"
             T::Inner('b'),        // 2
             0,                    // 3: I, three nodes from 7
             T::Inner('x'),        // 4
             0,                    // 5: O, two nodes from 2
             T::Leaf('e'),         // 6: after O
             T::Inner('c'),        // 7
             T::Leaf('d'),         // 8
             T::Leaf('z')};        // 9
  t.Link(T::LinkedInner('a'), 3, 1);
  t.nodes[3] = t.Ref(1, 7);
  t.nodes[5] = t.Ref(0, 2);
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  Searcher s(h.get());
  EXPECT_EQ(s.Run(Query::Text("").Id(1)), (std::vector<Hit>{{"abcd", 0}, {"xbce", 1}}));
  EXPECT_EQ(s.Run(Query::Text("xbc").Id(2)), (std::vector<Hit>{{"xbce", 1}}));
  EXPECT_EQ(s.Run(Query::Text("xbc").OneEdit().Id(3)), (std::vector<Hit>{{"xbce", 1}}));
  EXPECT_EQ(LX_Search_DN(h.get(), "xbce"), 1);
  EXPECT_EQ(LX_Search_DN(h.get(), "xbcd"), -1);
  EXPECT_EQ(LX_Search_DN(h.get(), "abcd"), 0);
}

TEST(HostileSearch, ListThatGoesOnAtItself) {
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.nodes = {T::Inner(0), 0};
  t.nodes[1] = t.Ref(0, 1);  // the root's children continue at this very node
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  EXPECT_TRUE(SearchAll(h.get(), "1").empty());
  EXPECT_EQ(LX_Search_DN(h.get(), "1"), -1);
}

TEST(HostileSearch, RunsNestedPastTheReturnStack) {
  // References of run lengths 17, 16, ... 1, each starting at the next.
  HandImage hi;
  HandTrie& t = hi.trie_a;
  for (int k = 0; k < 17; ++k) t.runs.push_back(k);  // reference k: length k + 1
  t.nodes.push_back(T::Inner(0));
  for (int k = 16; k >= 0; --k) {
    uint32_t index = static_cast<uint32_t>(t.nodes.size());
    t.nodes.push_back(t.Ref(static_cast<uint32_t>(k), index + 1));
  }
  t.nodes.push_back(T::Leaf('a'));
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  EXPECT_TRUE(SearchAll(h.get(), "a").empty());
  EXPECT_EQ(LX_Search_DN(h.get(), "a"), -1);
}

TEST(HostileSearch, EndlessChainStopsAtTheTextLimit) {
  // "1" whose children are its own sibling list: keys 1, 11, 111, ...
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.nodes = {T::Inner(0), T::InnerKey('1'), 0};
  t.nodes[2] = t.Ref(0, 1);
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  Searcher s(h.get());
  std::vector<Hit> hits = s.Run(Query::Text("1").Wanted(1000));
  // Every depth up to the text limit of 254 bytes, each once.
  ASSERT_EQ(hits.size(), static_cast<size_t>(LX_MAX_TEXT));
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].key, std::string(i + 1, '1'));
    EXPECT_EQ(hits[i].dn, static_cast<int32_t>(i));
  }
  EXPECT_EQ(LX_Search_DN(h.get(), std::string(200, '1').c_str()), 199);
  EXPECT_EQ(LX_Search_DN(h.get(), std::string(256, '1').c_str()), -1);
}

TEST(HostileSearch, EndlessPayloadStopsAtThePathAndTextLimits) {
  // "5" then "#" whose children are its own list: 5#, 5##, 5###, ...
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.nodes = {T::Inner(0), T::Inner('5'), T::InnerKey('#'), 0};
  t.nodes[3] = t.Ref(0, 2);
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  Searcher s(h.get());
  std::vector<Hit> hits = s.Run(Query::Text("5").Exact().WithCallback().Wanted(1000));
  // Texts of 2 to 254 bytes: one candidate and one callback entry each.
  EXPECT_EQ(hits.size(), static_cast<size_t>(LX_MAX_TEXT - 1));
  EXPECT_EQ(s.told.size(), static_cast<size_t>(LX_MAX_TEXT - 1));
  for (const std::string& told : s.told) EXPECT_LE(told.size(), static_cast<size_t>(LX_MAX_TEXT));
}

TEST(HostileSearch, ExponentialReferenceGraphStopsAtARepeatedOrdinal) {
  // Every node's children are the list {1, 2} at the top: all strings over
  // 1 and 2 are keys, 2^t of them at depth t.
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.nodes = {T::Inner(0), T::LinkedInnerKey('1'), 0, T::InnerKey('2'), 0};
  t.Link(T::LinkedInnerKey('1'), 2, 1);
  t.nodes[2] = t.Ref(0, 1);
  t.nodes[4] = t.Ref(0, 1);
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  Searcher s(h.get());
  // The key counts cannot be right for an endless trie, so keys share
  // ordinals: each ordinal is reported once, and the walk stops at the first
  // key whose ordinal does not grow; the query then stops for good.
  std::vector<Hit> hits = s.Run(Query::Text("").Wanted(1000).Id(1));
  EXPECT_FALSE(hits.empty());
  std::vector<int32_t> dns;
  for (const Hit& hit : hits) dns.push_back(hit.dn);
  std::sort(dns.begin(), dns.end());
  EXPECT_EQ(std::adjacent_find(dns.begin(), dns.end()), dns.end());
  EXPECT_EQ(h->queries[0]->param->failed, 1u);
  EXPECT_TRUE(s.Run(Query::Text("").Wanted(1000).Id(1)).empty());
  SearchAll(h.get(), "1212");
}

// Every string of `levels` symbols whose symbol k is 'A' + 2k or 'A' + 2k + 1:
// each level's list is stored once and both of its nodes go on at the next
// level's list through a shared tail, with right key counts, so the ordinals
// of all 2^levels keys grow in walk order as in a valid image.
HandImage SharedLevelsImage(int32_t levels) {
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.key_count_bits = LX_MAX_FIELD_BITS;
  t.runs = {levels + 1};  // every reference has length 0
  t.nodes = {T::Inner(0)};
  for (int32_t k = 0; k < levels; ++k) {
    const uint32_t a = 'A' + 2 * k, b = a + 1;
    const uint32_t next = static_cast<uint32_t>(t.nodes.size()) + 4;  // the next level's list
    if (k + 1 == levels) {
      t.nodes.push_back(T::LinkedLeaf(a));
      t.Link(T::LinkedLeaf(a), 1, 1);
      t.nodes.push_back(T::Leaf(b));
    } else {
      t.nodes.push_back(T::LinkedInner(a));
      t.Link(T::LinkedInner(a), 2, uint32_t{1} << (levels - 1 - k));
      t.nodes.push_back(t.Ref(static_cast<uint32_t>(k), next));
      t.nodes.push_back(T::Inner(b));
      t.nodes.push_back(t.Ref(static_cast<uint32_t>(k), next));
    }
  }
  return hi;
}

// Key dn of SharedLevelsImage(levels): the bits of dn from the top.
std::string SharedLevelsKey(int32_t levels, int64_t dn) {
  std::string key;
  for (int32_t k = 0; k < levels; ++k) {
    key += static_cast<char>('A' + 2 * k + ((dn >> (levels - 1 - k)) & 1));
  }
  return key;
}

TEST(HostileSearch, SharedTailsExpandingToMillionsOfKeysStopAtTheCallLimit) {
  {
    // Four levels: the 16 keys in order, read as if stored in place.
    ArrayImage image(SharedLevelsImage(4).Bytes());
    Handle h = OpenArray(&image);
    ASSERT_TRUE(h);
    Searcher s(h.get());
    std::vector<Hit> want;
    for (int32_t dn = 0; dn < 16; ++dn) want.push_back({SharedLevelsKey(4, dn), dn});
    EXPECT_EQ(s.Run(Query::Text("").Wanted(16).Id(1)), want);
    EXPECT_EQ(h->queries[0]->param->failed, 0u);
  }
  // 25 levels (the widest key count): 2^25 keys in a few kilobytes. Listing
  // the first keys walks every level's 2^k nodes; the call stops at its step
  // limit and the query fails for good.
  constexpr int32_t kLevels = 25;
  const std::vector<uint8_t> bytes = SharedLevelsImage(kLevels).Bytes();
  ASSERT_LT(bytes.size(), 16384u);
  ArrayImage image(bytes);
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  char key[LX_KEY_TEXT_SIZE];
  ASSERT_EQ(LX_Find_Key(h.get(), (1 << kLevels) - 1, key, sizeof key), 0);
  EXPECT_EQ(key, SharedLevelsKey(kLevels, (1 << kLevels) - 1));
  EXPECT_EQ(lx_call_steps(&h->trie_a), LX_CALL_STEPS);
  for (bool one_edit : {false, true}) {
    SCOPED_TRACE(one_edit);
    Searcher s(h.get());
    Query all = Query::Text("").Wanted(10).Id(one_edit ? 3 : 2);
    all.one_edit = one_edit;
    EXPECT_TRUE(s.Run(all).empty());
    const lx_search_param* p = h->queries[0]->param;
    EXPECT_EQ(p->failed, 1u);
    EXPECT_GE(p->call_spent, LX_CALL_STEPS - LX_EVENT_STEPS);
    EXPECT_LE(p->call_spent, LX_CALL_STEPS + 1);
    EXPECT_TRUE(s.Run(all).empty());
  }
  // A query that names most of a key reads a few levels' nodes: its four
  // keys come whole from the same image.
  const int64_t base = 0x123456 << 2;
  const std::string prefix = SharedLevelsKey(kLevels, base).substr(0, kLevels - 2);
  Searcher s(h.get());
  std::vector<Hit> want;
  for (int32_t i = 0; i < 4; ++i) {
    want.push_back({SharedLevelsKey(kLevels, base + i), static_cast<int32_t>(base + i)});
  }
  EXPECT_EQ(s.Run(Query::Text(prefix).Wanted(4).Id(4)), want);
  EXPECT_EQ(h->queries[0]->param->failed, 0u);
}

TEST(HostileSearch, DamagedImageOfSeveralMegabytesStopsWithinAFixedBound) {
  std::vector<uint8_t> bytes = SiblingLoopImage().Bytes();
  bytes.resize(6u << 20, 0x5A);
  ArrayImage image(bytes);
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  ASSERT_GT(h->trie_a.node_limit, 3000000u);
  // Every pass stops once the list holds more children than the character
  // set; its steps were granted for the keys it met, at most one per child.
  for (const char* text : {"", "1", "2"}) {
    SCOPED_TRACE(text);
    Searcher s(h.get());
    s.Run(Query::Text(text).Wanted(1000).Id(1));
    const lx_search_param* p = h->queries[0]->param;
    EXPECT_EQ(p->failed, 1u);
    EXPECT_LE(p->pass_credit, LX_EVENT_STEPS * (2 + 2 * 257) + LX_REGION_STEPS);
    EXPECT_TRUE(s.Run(Query::Text(text).Wanted(1000).Id(1)).empty());
  }
}

TEST(HostileSearch, ChildrenPastTheEndOfTheImage) {
  HandImage hi;
  hi.trie_a.nodes = {T::Inner(0)};  // children promised, none stored
  ArrayImage image(hi.Bytes());
  Handle h = OpenArray(&image);
  ASSERT_TRUE(h);
  SearchAll(h.get(), "");
  SearchAll(h.get(), "12");
}

TEST(HostileSearch, SampledBitFlipsOfAHandImage) {
  // Keys 13, 13#a, 130, 131 with a shared tail, flipped at random.
  HandImage hi;
  HandTrie& t = hi.trie_a;
  t.runs = {1};
  t.nodes = {T::Inner(0), T::LinkedInner('1'), T::InnerKey('3'), T::LinkedInner('#'),
             T::Leaf('a'), T::LinkedLeaf('0'), T::Leaf('1'), T::Inner('2'), 0};
  t.Link(T::LinkedInner('1'), 6, 4);
  t.Link(T::LinkedInner('#'), 2, 1);
  t.Link(T::LinkedLeaf('0'), 1, 1);
  t.nodes[8] = t.Ref(0, 5);
  const std::vector<uint8_t> full = hi.Bytes();
  {
    ArrayImage image(full);
    Handle h = OpenArray(&image);
    ASSERT_TRUE(h);
    EXPECT_EQ(Keys(SearchAll(h.get(), "13")), (Strings{"13", "13#a", "130", "131"}));
    EXPECT_EQ(Keys(SearchAll(h.get(), "2")), (Strings{"20", "21"}));
  }
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int round = 0; round < 600; ++round) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::vector<uint8_t> bytes = full;
    // Flip bits in the tables and nodes at the end of the image mostly.
    for (int f = 0; f < 1 + round % 3; ++f) {
      uint64_t span = f == 0 ? 64 * 8 : bytes.size() * 8;
      uint64_t bit = bytes.size() * 8 - 1 - ((state >> (9 * f)) % span);
      bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
    ArrayImage image(bytes);
    Handle h = OpenArray(&image);
    if (h) {
      SearchAll(h.get(), "13");
      SearchAll(h.get(), "2#");
    }
  }
}

}  // namespace
}  // namespace lexon_test
