// Key search (LX_Search) and the exact-key operations on builder images.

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
using lexon_tools::RefForm;
using Strings = std::vector<std::string>;

// Every alphabet and reference form the builder writes.
std::vector<BuildOptions> AllForms() {
  std::vector<BuildOptions> out;
  for (Alphabet a : {Alphabet::kByte, Alphabet::kUnit16}) {
    for (RefForm r : {RefForm::kNone, RefForm::kSharedTails, RefForm::kSharedChains,
                      RefForm::kAll}) {
      BuildOptions o;
      o.alphabet = a;
      o.refs = r;
      o.min_shared_nodes = 1;
      out.push_back(o);
    }
  }
  return out;
}

std::string FormName(const BuildOptions& o) {
  return std::string(o.alphabet == Alphabet::kByte ? "byte" : "unit16") + "/refs" +
         std::to_string(static_cast<int>(o.refs));
}

// ---------------------------------------------------------------------------
// Passes, the "#" rule and the exact filter.
// ---------------------------------------------------------------------------

TEST(KeySearch, PassesGrowByDepthAndReportPayloadEntriesWhole) {
  // Without Exact, hits come in passes of growing depth: the depth-2 pass gives "13" and its "#"
  // entry "13#a" whole, and only then does the next pass give "130" and "131". Exact keeps just
  // the key and its "#" entries.
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    BuiltDictionary d(Strings{"13", "130", "131", "13#a"}, o);
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    EXPECT_EQ(s.Run(Query::Text("13").Id(1)),
              (std::vector<Hit>{d.H("13"), d.H("13#a"), d.H("130"), d.H("131")}));
    EXPECT_EQ(s.Run(Query::Text("13").Exact().Id(2)),
              (std::vector<Hit>{d.H("13"), d.H("13#a")}));
    // "1" is only a prefix of stored keys, so an exact search for it returns nothing even though
    // four keys lie below it.
    EXPECT_EQ(Keys(s.Run(Query::Text("1").Exact().Id(3))), Strings{});
  }
}

TEST(KeySearch, EmptyQueryReportsByLength) {
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    BuiltDictionary with_root(Strings{"", "2", "12", "1", "123"}, o);
    ASSERT_TRUE(with_root.ok()) << with_root.error();
    Searcher s(with_root.get());
    // Wanted(1) stops after the first hit, the root key "", and keeps the search open for later
    // runs of this query.
    Query q = Query::Text("").Wanted(1).Id(1);
    EXPECT_EQ(s.Run(q), (std::vector<Hit>{with_root.H("")}));
    // Reusing the same Query object, and so the same id, continues paging. The second run resumes
    // after "" and gives the next three by length, "1" and "2" before "12". The third run gets
    // only "123", the one key left, though three are wanted.
    q.wanted = 3;
    EXPECT_EQ(Keys(s.Run(q)), (Strings{"1", "2", "12"}));
    EXPECT_EQ(Keys(s.Run(q)), (Strings{"123"}));
    // An exact empty query matches only the key that is empty itself.
    EXPECT_EQ(Keys(s.Run(Query::Text("").Exact().Id(2))), (Strings{""}));
  }
}

TEST(KeySearch, AlternativesAndAbsentCharacters) {
  BuildOptions o;
  o.alphabet = Alphabet::kUnit16;
  BuiltDictionary d(Strings{"10", "12", "70", "71", "80", "x"}, o);
  ASSERT_TRUE(d.ok()) << d.error();
  struct Case {
    // Each inner vector lists the characters accepted at one query position.
    std::vector<std::vector<uint16_t>> positions;
    Strings want;
  } cases[] = {
      {{{'1', '7'}}, {"10", "12", "70", "71"}},
      {{{'7', '1'}}, {"10", "12", "70", "71"}},  // given in any order
      {{{'7', '1', '7'}, {'0'}}, {"10", "70"}},  // duplicates do no harm
      {{{'z'}}, {}},                             // not in the character set
      {{{'z', '8'}}, {"80"}},
      {{{'1'}, {}}, {}},                         // no alternative: no match
  };
  Searcher s(d.get());
  // A new query_id per case makes each run a fresh search rather than a later page of the previous
  // case. The id is also printed on failure.
  uint32_t id = 1;
  for (const Case& c : cases) {
    Query q;
    q.positions = c.positions;
    q.query_id = id++;
    EXPECT_EQ(Keys(s.Run(q)), c.want) << "case " << id - 1;
  }
}

TEST(KeySearch, OneEditRules) {
  struct Case {
    Strings keys;
    std::string query;
    Strings want;
  } cases[] = {
      {{"13"}, "31", {"13"}},             // neighbours swapped
      {{"13"}, "1x3", {"13"}},            // a query position missing from the key
      {{"13"}, "1z3", {"13"}},            // also an absent character
      {{"13", "153"}, "13", {"13", "153"}},  // a key symbol the query lacks
      {{"13"}, "14", {}},                 // no substitution
      {{"13"}, "x13", {}},                // never the first position
      {{"13"}, "13x", {}},                // nor the last
      {{"13"}, "3", {}},                  // nor an insertion before position 0
      {{"11"}, "11", {"11"}},             // two roads to one key: reported once
      {{"121", "112"}, "112", {"112", "121"}},
  };
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    for (const Case& c : cases) {
      // The dictionary is rebuilt for every case and form, since each case brings its own keys.
      BuiltDictionary d(c.keys, o);
      ASSERT_TRUE(d.ok()) << d.error();
      Searcher s(d.get());
      EXPECT_EQ(Keys(s.Run(Query::Text(c.query).OneEdit())), c.want) << c.query;
      // Without the edit setting only the key itself matches.
      Strings plain;
      for (const std::string& k : c.keys) {
        if (k == c.query) plain.push_back(k);
      }
      // Id(2) keeps this run from being taken as a continuation of the one-edit query just run on
      // the same Searcher.
      EXPECT_EQ(Keys(s.Run(Query::Text(c.query).Id(2))), plain) << c.query;
    }
  }
}

TEST(KeySearch, FrontierOfEightResumesAndNineStartsAgain) {
  // Query 21 with one edit: the first pass reaches "12" by a swap and "2c1"
  // by an insertion for each c; "12x" lies one symbol below the swap.
  for (int extra : {7, 8}) {
    Strings keys{"12", "12x"};
    // With extra 7 these are "2a1" to "2g1"; with extra 8 the run ends at "2h1". Together with
    // "12", reached by the swap, the first pass ends with eight or nine frontier nodes.
    for (int c = 0; c < extra; ++c) keys.push_back(std::string("2") + char('a' + c) + "1");
    BuiltDictionary d(keys, BuildOptions{});
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    Strings want{"12"};
    for (int c = 0; c < extra; ++c) want.push_back(std::string("2") + char('a' + c) + "1");
    // Eight frontier nodes: the next pass resumes the swap and finds 12x;
    // nine: it starts again from the root without edits.
    if (extra == 7) want.push_back("12x");
    // Wanted(50) is far above the key count, so any key missing from the result was dropped by the
    // restart and not by the limit.
    EXPECT_EQ(Keys(s.Run(Query::Text("21").OneEdit().Wanted(50))), want) << extra;
    // After the run, the handle still holds state in its first query slot.
    ASSERT_NE(d.get()->queries[0], nullptr);
  }
  // Without edits both ways give the same hits.
  for (int n : {8, 9}) {
    Strings keys;
    for (int c = 0; c < n; ++c) {
      // Each round adds a depth-2 key "1c" and a depth-3 key "1c5". The depth-2 pass therefore
      // yields exactly n keys, and n decides whether the frontier fits.
      keys.push_back(std::string("1") + char('a' + c));
      keys.push_back(std::string("1") + char('a' + c) + "5");
    }
    BuiltDictionary d(keys, BuildOptions{});
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    Strings shorter, longer;
    for (int c = 0; c < n; ++c) shorter.push_back(std::string("1") + char('a' + c));
    for (int c = 0; c < n; ++c) longer.push_back(std::string("1") + char('a' + c) + "5");
    EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(n))), shorter);
    // The cache stays valid only when the frontier has eight nodes. Nine clears it, so the next
    // pass starts again from the root.
    EXPECT_EQ(d.get()->queries[0]->param->cache->valid, n == 8 ? 1 : 0);
    // The second run has the same text and default id, so it resumes and returns only the depth-3
    // keys, whichever way it restarted.
    EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(50))), longer);
  }
}

TEST(KeySearch, CallbackHearsEveryPayloadOnThePathOnce) {
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    BuiltDictionary d(Strings{"8#x", "86#y", "861#z", "861", "87#w", "8612"}, o);
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    EXPECT_EQ(s.Run(Query::Text("861").Exact().WithCallback().Id(1)),
              (std::vector<Hit>{d.H("861"), d.H("861#z")}));
    // The callback hears each "#" entry on the root-to-"861" path in depth order. "87#w" lies off
    // that path and is not told.
    EXPECT_EQ(s.told, (Strings{"8#x", "86#y", "861#z"}));

    // Paging on: later passes do not tell the path again.
    s.told.clear();
    Query q = Query::Text("86").WithCallback().Wanted(1).Id(2);
    // With Wanted(1), each run returns one hit of the paged search, in depth order.
    EXPECT_EQ(Keys(s.Run(q)), (Strings{"86#y"}));
    EXPECT_EQ(Keys(s.Run(q)), (Strings{"861"}));
    EXPECT_EQ(Keys(s.Run(q)), (Strings{"861#z"}));
    EXPECT_EQ(Keys(s.Run(q)), (Strings{"8612"}));
    // Once all four keys under "86" are out, a further run returns nothing.
    EXPECT_TRUE(s.Run(q).empty());
    // After five runs the callback has still heard the path only once, during the first pass.
    EXPECT_EQ(s.told, (Strings{"8#x", "86#y", "861#z"}));
  }
}

TEST(KeySearch, PayloadWalkFollowsANestedHashOnce) {
  // "+name:value" style payloads holding "#" themselves.
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    // All four keys are "#" entries of "5". "5#x#y" also lies under the entry "5#x", so a "#" walk
    // meets it along two routes.
    BuiltDictionary d(Strings{"5#x", "5#x#y", "5#xz", "5#w"}, o);
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    EXPECT_EQ(Keys(s.Run(Query::Text("5").Exact().WithCallback())),
              (Strings{"5#w", "5#x", "5#x#y", "5#xz"}));
    // The "#" walk of the candidates meets the inner "#" first; the payload
    // walk of "5" then tells the rest, each entry once, "5#xz" included.
    EXPECT_EQ(s.told, (Strings{"5#x#y", "5#w", "5#x", "5#xz"}));
  }
}

TEST(KeySearch, RestartFromTheRootReportsNothingTwice) {
  // Nine keys below "1" make the frontier too wide: every later pass starts
  // from the root and walks the "#" subtree of "1" again.
  Strings keys{"1#p", "1#pq", "1#pqr"};
  // Nine keys "1a55" to "1i55" give nine children below "1", one more than the frontier of eight
  // that the earlier test shows can resume.
  for (char c = 'a'; c <= 'i'; ++c) keys.push_back(std::string("1") + c + "55");
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    BuiltDictionary d(keys, o);
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    // One run with a large Wanted covers all passes, including every restart from the root.
    std::vector<Hit> hits = s.Run(Query::Text("1").WithCallback().Wanted(100));
    Strings got = Keys(hits);
    Strings want{"1#p", "1#pq", "1#pqr"};
    for (char c = 'a'; c <= 'i'; ++c) want.push_back(std::string("1") + c + "55");
    // The "#" entries of "1" come first, reported whole in the pass for depth 1. The nine depth-3
    // keys follow, with no hit repeated despite the restarts.
    EXPECT_EQ(got, want);
    // The callback heard each payload once, though the "#" subtree of "1" is walked again after
    // each restart.
    EXPECT_EQ(s.told, (Strings{"1#p", "1#pq", "1#pqr"}));
  }
}

TEST(KeySearch, ExactSearchCountsSymbolsOfWideCharacters) {
  const std::string china = "\xE4\xB8\xAD\xE5\x9B\xBD";            // 中国
  const std::string entry = china + "#\xE4\xB8\x8A\xE6\xB5\xB7";  // 中国#上海
  const std::string longer = china + "\xE4\xBA\xBA";              // 中国人
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    // The added key is built from two-byte forms, next to the three-byte ones above.
    BuiltDictionary d(Strings{china, entry, longer, "\xC3\xA9t\xC3\xA9"}, o);
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    // Exact stops after two symbols, not six bytes. So the longer three-character key is left out,
    // while the "#" entry of the same key is kept.
    EXPECT_EQ(s.Run(Query::Text(china).Exact().Id(1)),
              (std::vector<Hit>{d.H(china), d.H(entry)}));
    EXPECT_EQ(Keys(s.Run(Query::Text(china).Id(2))), (Strings{china, entry, longer}));
    EXPECT_EQ(Keys(s.Run(Query::Text("\xC3\xA9t\xC3\xA9").Exact().Id(3))),
              (Strings{"\xC3\xA9t\xC3\xA9"}));
    // LX_Search_DN also finds a "#" entry as a whole key whose tail holds wide characters.
    EXPECT_EQ(LX_Search_DN(d.get(), entry.c_str()), d.Dn(entry));
  }
}

TEST(KeySearch, ManySharedRunsUnderOneNode) {
  // 30 children whose identical chains are shared: each run ends in a leaf,
  // so its return point is dropped when the walk leaves the child.
  Strings keys;
  // The first characters run from 'A' upward through 'Z' and four more ASCII characters. Since
  // they are pushed in ascending byte order and all keys have four symbols, this list is also the
  // expected order of the empty query.
  for (int c = 0; c < 30; ++c) keys.push_back(std::string(1, static_cast<char>('A' + c)) + "123");
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    BuiltDictionary d(keys, o);
    ASSERT_TRUE(d.ok()) << d.error();
    Searcher s(d.get());
    EXPECT_EQ(Keys(s.Run(Query::Text("").Wanted(100))), keys);
    // The first position is never edited, so no key with another first character can match "Z1",
    // and the prefix match gives "Z123" alone.
    EXPECT_EQ(Keys(s.Run(Query::Text("Z1").OneEdit().Id(2))), (Strings{"Z123"}));
    // Every key must still resolve to its DN through the shared chains.
    for (const std::string& k : keys) EXPECT_EQ(LX_Search_DN(d.get(), k.c_str()), d.Dn(k));
  }
}

TEST(KeySearch, PassesInProgressRunToTheirEnd) {
  BuiltDictionary d(Strings{"10", "11", "12", "13"}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(1))), (Strings{"10"}));
  // The first pass stopped after one hit but kept its other three candidates.
  EXPECT_EQ(d.get()->queries[0]->param->candidates->count, 3);
  // The next run finishes that pass, giving the three remaining depth-2 keys. No deeper keys
  // exist, so nothing else follows.
  EXPECT_EQ(Keys(s.Run(Query::Text("1").Wanted(10))), (Strings{"11", "12", "13"}));
}

// ---------------------------------------------------------------------------
// Queries beyond the caller's limits.
// ---------------------------------------------------------------------------

TEST(KeySearchLimits, QueriesOutsideTheLimitsFindNothing) {
  BuildOptions unit16;
  unit16.alphabet = Alphabet::kUnit16;
  BuiltDictionary bytes(Strings{"1", "12", "13"}, BuildOptions{});
  BuiltDictionary units(Strings{"1", "12", "13"}, unit16);
  ASSERT_TRUE(bytes.ok() && units.ok());
  std::vector<std::vector<uint16_t>> one{{'1'}};
  struct Case {
    const char* name;
    lx_handle* h;
    std::vector<std::vector<uint16_t>> positions;
    int32_t npos;
    int32_t wanted;
  } cases[] = {
      {"npos above 256", units.get(), one, 257, 5},
      {"npos negative", units.get(), one, -1, 5},
      {"wanted 0", units.get(), one, 1, 0},
      {"wanted negative", bytes.get(), one, 1, -3},
      {"two alternatives in a byte alphabet", bytes.get(), {{'1', '2'}}, 1, 5},
      {"no alternative in a byte alphabet", bytes.get(), {{'1'}, {}}, 2, 5},
  };
  for (const Case& c : cases) {
    // A fresh Searcher per case keeps an earlier case's state out of last_count.
    Searcher s(c.h);
    Query q;
    q.positions = c.positions;
    q.npos = c.npos;
    q.wanted = c.wanted;
    EXPECT_TRUE(s.Run(q).empty()) << c.name;
    // A rejected query yields no hits and also leaves the reported count at zero.
    EXPECT_EQ(s.last_count(), 0u) << c.name;
  }
  // In a 16-bit alphabet an empty position matches nothing, but may be the
  // position that an edit leaves out.
  Searcher s(units.get());
  Query gap;
  gap.positions = {{'1'}, {}, {'3'}};
  EXPECT_TRUE(s.Run(gap).empty());
  // Leaving out the empty middle position by one edit turns "1?3" into "13". query_id 2 makes this
  // a new search rather than a later page of the first.
  gap.one_edit = true;
  gap.query_id = 2;
  EXPECT_EQ(Keys(s.Run(gap)), (Strings{"13"}));
}

TEST(KeySearchLimits, LongQueriesRunNoPass) {
  BuiltDictionary d(Strings{std::string(200, '7')}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  Searcher s(d.get());
  // An exact query of 200 symbols still runs and finds the 200-symbol key.
  EXPECT_EQ(Keys(s.Run(Query::Text(std::string(200, '7')).Exact())),
            (Strings{std::string(200, '7')}));
  // A 150-symbol prefix still reaches the longer key.
  EXPECT_EQ(Keys(s.Run(Query::Text(std::string(150, '7')).Wanted(3).Id(2))),
            (Strings{std::string(200, '7')}));
  // The 256-symbol query is longer than the only key, and the search returns empty.
  EXPECT_TRUE(s.Run(Query::Text(std::string(256, '7')).Id(3)).empty());
}

// ---------------------------------------------------------------------------
// The walk's return stack.
// ---------------------------------------------------------------------------

TEST(ParamStack, HoldsSixteenFramesLastInFirstOut) {
  lx_search_param* p = new_lx_search_param();
  ASSERT_NE(p, nullptr);
  // A stack_top of -1 marks an empty stack, and the pushes below start from that state.
  p->stack_top = -1;
  for (uint32_t i = 0; i < LX_RETURN_FRAMES; ++i) {
    // LX_RETURN_FRAMES pushes all succeed and return 0, filling the stack exactly.
    EXPECT_EQ(lx_push_param_stack(p, 100 + i, static_cast<int32_t>(i)), 0);
  }
  EXPECT_EQ(lx_push_param_stack(p, 999, 9), -1);  // full: nothing written
  EXPECT_EQ(p->stack_top, LX_RETURN_FRAMES - 1);
  uint32_t node = 0;
  int32_t remainder = 0;
  // The pop returns the last frame pushed: node 100 + 15 = 115, remainder 15.
  lx_pop_param_stack(p, &node, &remainder);
  EXPECT_EQ(node, 115u);
  EXPECT_EQ(remainder, 15);
  EXPECT_EQ(p->stack_top, LX_RETURN_FRAMES - 2);
  deinit_search_param(p);
}

TEST(ParamStackDeathTest, PopOfAnEmptyStackStops) {
  lx_search_param* p = new_lx_search_param();
  ASSERT_NE(p, nullptr);
  p->stack_top = -1;
  uint32_t node = 0;
  int32_t remainder = 0;
  // Popping an empty stack aborts with this assertion text, rather than reading below the stack.
  EXPECT_DEATH(lx_pop_param_stack(p, &node, &remainder),
               "lexon: Assertion `p->stack_top >= 0' failed");
  deinit_search_param(p);
}

// ---------------------------------------------------------------------------
// Exact-key operations.
// ---------------------------------------------------------------------------

TEST(SearchDn, EveryKeyAndNothingElse) {
  // The keys include the empty key, a key next to its own "#" entries, entries ending in "#", and
  // multi-byte keys.
  const Strings keys{"",     "1",     "12",    "123",  "13#a", "13#",  "2#x",
                     "2#x#", "\xC3\xA9", "\xE4\xB8\xAD\xE5\x9B\xBD", "99999999"};
  for (const BuildOptions& o : AllForms()) {
    SCOPED_TRACE(FormName(o));
    BuiltDictionary d(keys, o);
    ASSERT_TRUE(d.ok()) << d.error();
    for (const std::string& k : keys) EXPECT_EQ(LX_Search_DN(d.get(), k.c_str()), d.Dn(k)) << k;
    // Every name here is a prefix or an extension of a stored key, or shares its path, but was
    // never stored. "13", for instance, exists only as the start of "13#a" and "13#".
    const char* absent[] = {"1234", "13",  "13#a#", "2#", "2#x##", "9999999", "x",
                            "\xE4\xB8\xAD", "13#b"};
    for (const char* a : absent) EXPECT_EQ(LX_Search_DN(d.get(), a), -1) << a;
    // A 300-symbol name and a null pointer both return -1 instead of a DN.
    EXPECT_EQ(LX_Search_DN(d.get(), std::string(300, '1').c_str()), -1);
    EXPECT_EQ(LX_Search_DN(d.get(), nullptr), -1);
  }
}

TEST(SearchDn, BrokenUtf8MatchesNothing) {
  BuildOptions o;
  o.alphabet = Alphabet::kUnit16;
  BuiltDictionary d(Strings{"1", "\xE4\xB8\xAD", "\xC3\xA9"}, o);
  ASSERT_TRUE(d.ok()) << d.error();
  // Every string is malformed UTF-8, or, for the four-byte form, outside the forms this alphabet
  // stores, so each must return -1.
  const char* broken[] = {
      "\xE4\xB8",      // truncated three-byte form
      "\xE4",          // its lead alone
      "1\xC3",         // truncated two-byte form after a key
      "\xA9",          // a stray continuation byte
      "\xC3\x31",      // a lead followed by no continuation
      "\xF0\x9F\x98\x80",  // a four-byte form
  };
  for (const char* b : broken) EXPECT_EQ(LX_Search_DN(d.get(), b), -1) << b;
  // The well-formed two-byte key next to them still resolves.
  EXPECT_EQ(LX_Search_DN(d.get(), "\xC3\xA9"), d.Dn("\xC3\xA9"));
}

TEST(NearbyKeys, NeighboursByOrdinal) {
  BuiltDictionary d(Strings{"10", "11", "12", "13", "14"}, BuildOptions{});
  ASSERT_TRUE(d.ok()) << d.error();
  struct Case {
    const char* key;
    int32_t before, after;
    Strings want_before, want_after;
  } cases[] = {
      {"12", 5, 2, {"11", "10"}, {"13", "14"}},
      {"14", 1, 3, {"13"}, {}},
      {"10", 2, 1, {}, {"11"}},
      {"12", -1, -1, {}, {}},
      {"15", 2, 2, {}, {}},  // absent
      {"1", 2, 2, {}, {}},   // a prefix only
  };
  for (const Case& c : cases) {
    lx_nearby_keys out;
    // The non-zero byte fill means the counts and arrays read below must have been written by
    // LX_FindNearbyKeys, not left over from zeroed memory.
    std::memset(&out, 0x5A, sizeof out);
    // The call returns 0 even for an absent key or a prefix; those cases are seen only through
    // empty lists.
    EXPECT_EQ(LX_FindNearbyKeys(d.get(), c.key, c.before, c.after, &out), 0);
    Strings before, after;
    for (int32_t i = 0; i < out.before_count; ++i) before.push_back(out.before[i]);
    for (int32_t i = 0; i < out.after_count; ++i) after.push_back(out.after[i]);
    EXPECT_EQ(before, c.want_before) << c.key;
    EXPECT_EQ(after, c.want_after) << c.key;
    // Each returned string is freed first, then the two arrays holding them.
    for (int32_t i = 0; i < out.before_count; ++i) hx_free(out.before[i]);
    for (int32_t i = 0; i < out.after_count; ++i) hx_free(out.after[i]);
    hx_free(out.before);
    hx_free(out.after);
  }
}

TEST(ChangeValue, WritesTheColumnOfThatKeyOnly) {
  std::vector<lexon_tools::Entry> entries{
      {"11", {}, {1}}, {"12", {}, {2}}, {"12#p", {}, {3}}};
  BuildOptions o;
  o.fwn_columns = 1;
  BuiltDictionary d(entries, o);
  ASSERT_TRUE(d.ok()) << d.error();
  lx_value seven{};
  seven.kind = LX_VALUE_NUMBER;
  seven.number = 7;
  EXPECT_EQ(LX_ChangeValue(d.get(), "12", 1, &seven), 0);
  // An absent key, a name ending in "#", and a bare prefix all fail with -1 and change no value.
  EXPECT_EQ(LX_ChangeValue(d.get(), "13", 1, &seven), -1);
  EXPECT_EQ(LX_ChangeValue(d.get(), "12#", 1, &seven), -1);
  EXPECT_EQ(LX_ChangeValue(d.get(), "1", 1, &seven), -1);
  std::vector<uint32_t> numbers;
  for (const char* k : {"11", "12", "12#p"}) {
    lx_result_item item{};
    item.dn = d.Dn(k);
    // Column 1 of each key is read back through its DN.
    lx_fill_value(d.get(), &item, 1);
    ASSERT_EQ(item.value_count, 1u);
    numbers.push_back(item.values[0]->number);
    // Each value and then the array holding it is released before the next key.
    LX_Deinit_Value(item.values[0]);
    hx_free(item.values);
  }
  // Only "12" changed. Its "#" entry "12#p" keeps its own value 3.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 7, 3}));
}

}  // namespace
}  // namespace lexon_test
