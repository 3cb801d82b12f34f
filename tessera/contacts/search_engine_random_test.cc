// Random names and queries through the tokenizer and the bigram index: any
// 16-bit units (surrogates, punctuation, runs of spaces, unit 0), short and
// long. Run under ASan+UBSan in CI; the checks are the invariants every
// input keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "tessera/contacts/search_engine.h"

namespace tessera {
namespace {

char16_t RandomUnit(std::mt19937& rng) {
  switch (rng() % 10) {
    case 0: return u' ';
    case 1: return static_cast<char16_t>(0xD800 + rng() % 0x800);  // a lone surrogate
    case 2: return u"-;,./*#$'()&!"[rng() % 13];
    case 3: return static_cast<char16_t>(0x4E00 + rng() % 0x51A6);  // ideographs
    case 4: return static_cast<char16_t>(rng() % 0x10000);
    case 5: return static_cast<char16_t>(u'0' + rng() % 10);
    case 6: return static_cast<char16_t>(u'A' + rng() % 26);
    default: return static_cast<char16_t>(u'a' + rng() % 26);
  }
}

UString RandomText(std::mt19937& rng) {
  const size_t length = rng() % 8 == 0 ? rng() % 2000 : rng() % 12;
  UString text;
  while (text.size() < length) {
    if (rng() % 16 == 0) {
      text.append(1 + rng() % 5, u' ');
    } else {
      text.push_back(RandomUnit(rng));
    }
  }
  return text;
}

// The text form of the tokens: two units each, single spaces between them,
// inside the capacity.
void CheckTokenText(const UString& source, size_t capacity, bool wrap) {
  UString out;
  const bool complete = bigramWordBreak_u16char(source, &out, capacity, wrap);
  ASSERT_LT(out.size(), capacity);
  size_t tokens = 0;
  for (size_t pos = 0; pos < out.size();) {
    ASSERT_EQ(getNextToken_u16char(out, pos), 2u);
    ASSERT_NE(out[pos], u' ');
    ASSERT_NE(out[pos + 1], u' ');
    ++tokens;
    pos += 2;
    if (pos < out.size()) {
      ASSERT_EQ(out[pos], u' ');
      ++pos;
    }
  }
  const size_t units = std::count_if(source.begin(), std::find(source.begin(), source.end(), 0),
                                     [](char16_t u) { return u != u' '; });
  if (units == 0) {
    ASSERT_FALSE(complete);
  }
  if (complete) {
    // One start token, one pair per further unit, at most as many initials
    // pairs again, and the wrap token.
    ASSERT_GE(tokens, units);
    ASSERT_LE(tokens, 2 * units + 1);
  } else if (units > 0) {
    ASSERT_EQ(tokens, capacity / kUnitsPerToken);
  }
}

TEST(BigramRandom, RandomNamesAndQueriesKeepTheInvariants) {
  std::mt19937 rng(20240611);
  SearchEngine engine(0);
  SearchEngine other(1);
  std::vector<std::pair<int32_t, UString>> findable;
  for (int32_t id = 1; id <= 1500; ++id) {
    const UString text = RandomText(rng);
    for (size_t capacity : {size_t{1}, size_t{4}, size_t{31}, kQueryTokenCapacity,
                            kInsertTokenCapacity}) {
      CheckTokenText(text, capacity, id % 2 == 0);
    }
    ASSERT_TRUE(engine.addDocument(id, 0, text, static_cast<uint32_t>(text.size())));
    const ContactIndexRecord record(id, text, 0, 0, true, true);
    ASSERT_TRUE(engine.insertIndex_New(record, id % 3));
    ASSERT_TRUE(other.insertIndex(record, id % 3));
    // Short texts without unit 0 and with a token are found by themselves.
    if (text.size() <= 10 && text.find(u'\0') == UString::npos &&
        text.find_first_not_of(u' ') != UString::npos) {
      findable.emplace_back(id, text);
    }
  }
  ASSERT_GT(findable.size(), 100u);

  for (const auto& [id, text] : findable) {
    SCOPED_TRACE(id);
    ASSERT_EQ(engine.queryIndex(text, 100000, 50), 1);
    std::vector<SearchResult*> hits;
    while (engine.fetchResult(&hits, 50) > 0) {
    }
    bool found = false;
    int previous = INT32_MAX;
    for (SearchResult* hit : hits) {
      found = found || hit->id == id;
      EXPECT_LE(hit->score, previous);  // rank order
      previous = hit->score;
      delete hit;
    }
    EXPECT_TRUE(found);
  }
  for (int i = 0; i < 300; ++i) {
    const UString query = RandomText(rng);
    std::vector<SearchResult*> hits;
    other.queryIndex(query, 500, 50);
    while (other.fetchResult(&hits, 50) > 0) {
    }
    EXPECT_LE(hits.size(), 500u);
    for (SearchResult* hit : hits) {
      EXPECT_GE(hit->score, 50);
      EXPECT_GE(hit->combinationType, 0);
      EXPECT_LE(hit->combinationType, 7);  // insertIndex gives types 0..7
      delete hit;
    }
  }
}

}  // namespace
}  // namespace tessera
