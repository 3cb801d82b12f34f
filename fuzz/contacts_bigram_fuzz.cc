// Feeds names and queries to the bigram search index: every name is indexed
// as a contact (its own strings or the contact record's) and as one raw
// document, every query is ranked and its hits fetched in batches, and the
// tokenizer's text form is checked on every item.
//
// Input: control byte 0 (bit 0 token alphabet 1; bits 1-2 insertion mode;
// bit 3 index through the contact record's strings, else the engine's own;
// bits 4-7 buffer size 1 + 40 * value), byte 1 the minimum score, then
// 16-bit little-endian units; items are separated by the unit 0xFFFF, and an
// item starting with '?' is a query (the rest of it), any other a name. At
// most kMaxItems items of at most kMaxItemUnits units are used.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bigram_seeds.h"
#include "tessera/contacts/bigram_tokenizer.h"
#include "tessera/contacts/contact_index_record.h"
#include "tessera/contacts/search_engine.h"

namespace {

using tessera::ContactIndexRecord;
using tessera::SearchEngine;
using tessera::SearchResult;
using tessera::UString;

constexpr size_t kMaxItems = 128;
constexpr size_t kMaxItemUnits = 1024;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The text form of the tokens stays inside its capacity and every token is
// two units without a space.
void CheckTokenText(const UString& source, size_t capacity, bool wrap) {
  UString out;
  tessera::bigramWordBreak_u16char(source, &out, capacity, wrap);
  Require(out.size() < capacity || (capacity == 0 && out.empty()));
  for (size_t pos = 0; pos < out.size(); pos += 3) {
    Require(tessera::getNextToken_u16char(out, pos) == 2);
    Require(pos + 2 == out.size() || out[pos + 2] == u' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const int minScore = data[1];
  const int mode = (control >> 1) & 3;
  const bool recordStrings = (control & 8) != 0;
  const int bufferSize = 1 + 40 * (control >> 4);

  const std::vector<UString> items = bigram_seeds::Decode(data, size, kMaxItems, kMaxItemUnits);

  SearchEngine engine(control & 1);
  Require(engine.isInitialised());
  int32_t nextId = 1;
  for (const UString& item : items) {
    CheckTokenText(item, item.size() % 40, item.size() % 2 == 0);
    if (!item.empty() && item[0] == u'?') {
      const UString query = item.substr(1);
      const int answer = engine.queryIndex(query, bufferSize, minScore);
      Require(engine.rankedResults().size() <= static_cast<size_t>(bufferSize));
      Require((answer == 1) == !engine.rankedResults().empty());
      std::vector<SearchResult*> hits;
      while (engine.fetchResult(&hits, 50) > 0) {
      }
      for (SearchResult* hit : hits) {
        std::unique_ptr<SearchResult> owned(hit);
        Require(hit->id >= 1 && hit->id < nextId);
        Require(hit->score >= minScore);
        Require(hit->combinationType >= 0 && hit->combinationType <= 15);
      }
      Require(hits.size() <= engine.rankedResults().size());
      continue;
    }
    const int32_t id = nextId++;
    const ContactIndexRecord record(id, item, 0, 0, true, true);
    const bool indexed = recordStrings ? engine.insertIndex(record, mode)
                                       : engine.insertIndex_New(record, mode);
    Require(indexed);  // far below the document cap
    Require(engine.addDocument(id, 0, item, static_cast<uint32_t>(item.size())));
  }
  return 0;
}
