// Test helpers for the key search: dictionaries opened from builder images
// or hand-made bytes, queries written as texts or alternative lists, and a
// runner that collects hits and callback texts.

#ifndef LEXON_SRC_SEARCH_TEST_SUPPORT_H_
#define LEXON_SRC_SEARCH_TEST_SUPPORT_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lexon/lexon.h"
#include "lexon_builder/image_builder.h"
#include "test_support.h"

namespace lexon_test {

struct HandleCloser {
  void operator()(lx_handle* h) const { LX_Deinitialize(h); }
};
using Handle = std::unique_ptr<lx_handle, HandleCloser>;

inline Handle OpenArray(ArrayImage* image) {
  hx_img* imgs[] = {image->img()};
  return Handle(LX_Initialize(imgs, 1));
}

// UTF-16 code units of a UTF-8 text (one- to three-byte forms only).
inline std::vector<uint16_t> Utf16(const std::string& utf8) {
  std::vector<uint16_t> out;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(utf8.c_str());
  while (*c != 0) {
    if (c[0] < 0x80) {
      out.push_back(c[0]);
      c += 1;
    } else if ((c[0] & 0xE0) == 0xC0) {
      out.push_back(static_cast<uint16_t>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F)));
      c += 2;
    } else {
      out.push_back(static_cast<uint16_t>(((c[0] & 0x0F) << 12) |
                                          ((c[1] & 0x3F) << 6) | (c[2] & 0x3F)));
      c += 3;
    }
  }
  return out;
}

struct Hit {
  std::string key;
  int32_t dn;
  bool operator==(const Hit& o) const { return key == o.key && dn == o.dn; }
};

inline std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "{\"" << h.key << "\", " << h.dn << "}";
}

// A query: each position a list of alternative UTF-16 units.
struct Query {
  std::vector<std::vector<uint16_t>> positions;
  bool exact = false;
  bool one_edit = false;
  int32_t wanted = 10;
  uint32_t query_id = 1;
  uint32_t column_mask = 0;
  bool callback = false;
  int32_t npos = kCountPositions;  // the caller's npos, if set
  static constexpr int32_t kCountPositions = INT32_MIN;

  // One alternative per UTF-16 unit of the text.
  static Query Text(const std::string& utf8) {
    Query q;
    for (uint16_t u : Utf16(utf8)) q.positions.push_back({u});
    return q;
  }
  Query& Exact() { exact = true; return *this; }
  Query& OneEdit() { one_edit = true; return *this; }
  Query& Wanted(int32_t n) { wanted = n; return *this; }
  Query& Id(uint32_t id) { query_id = id; return *this; }
  Query& WithCallback() { callback = true; return *this; }
};

// Runs LX_Search calls on one handle; keeps what the callback was told.
class Searcher {
 public:
  explicit Searcher(lx_handle* h) : h_(h) {}

  // One LX_Search call. Values attached to the items are released.
  std::vector<Hit> Run(const Query& q) {
    key_context kc;
    std::memset(&kc, 0, sizeof kc);
    kc.npos = q.npos != Query::kCountPositions ? q.npos
                                             : static_cast<int32_t>(q.positions.size());
    for (size_t i = 0; i < q.positions.size() && i < LX_MAX_KEY_POSITIONS; ++i) {
      kc.keys[i] = q.positions[i].data();
      kc.keys_size[i] = static_cast<uint8_t>(q.positions[i].size());
    }
    kc.column_mask = q.column_mask;
    kc.wanted = q.wanted;
    kc.exact = q.exact ? 1 : 0;
    kc.one_edit = q.one_edit ? 1 : 0;
    kc.query_id = q.query_id;
    if (q.callback) {
      kc.callback_ctx = this;
      kc.callback = &Searcher::Told;
    }
    size_t room = q.wanted > 0 ? static_cast<size_t>(q.wanted) : 1;
    items_.assign(room, lx_result_item{});
    lx_search_result result{0, items_.data()};
    EXPECT_EQ(LX_Search(h_, &kc, &result), 0);
    std::vector<Hit> hits;
    for (uint32_t i = 0; i < result.count; ++i) {
      hits.push_back({items_[i].key, items_[i].dn});
    }
    last_count_ = result.count;
    return hits;
  }

  // Values of the items of the last call (kind, column, number or text).
  const std::vector<lx_result_item>& items() const { return items_; }
  uint32_t last_count() const { return last_count_; }

  void ReleaseValues() {
    for (lx_result_item& item : items_) {
      for (uint32_t v = 0; v < item.value_count; ++v) LX_Deinit_Value(item.values[v]);
      hx_free(item.values);
      item.values = nullptr;
      item.value_count = 0;
    }
  }

  ~Searcher() { ReleaseValues(); }
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  std::vector<std::string> told;  // callback texts in order

 private:
  static void Told(void* ctx, const char* text) {
    static_cast<Searcher*>(ctx)->told.push_back(text);
  }
  lx_handle* h_;
  std::vector<lx_result_item> items_;
  uint32_t last_count_ = 0;
};

inline std::vector<std::string> Keys(const std::vector<Hit>& hits) {
  std::vector<std::string> out;
  for (const Hit& h : hits) out.push_back(h.key);
  return out;
}

// Where a dictionary image lies: in memory, or in a file read as a stream
// through the page cache.
enum class Backend { kMemory, kFile };

// A dictionary built by the image builder, open over a memory image or a
// page-cached file (its column images stay in memory).
class BuiltDictionary {
 public:
  BuiltDictionary(const std::vector<lexon_tools::Entry>& entries,
                  const lexon_tools::BuildOptions& options,
                  Backend backend = Backend::kMemory) {
    std::string error;
    ok_ = lexon_tools::BuildImage(entries, options, &image_, &error);
    error_ = error;
    if (!ok_) return;
    std::vector<hx_img*> imgs;
    if (backend == Backend::kFile) {
      dir_ = std::make_unique<TempDir>();
      file_ = std::make_unique<FileImage>(dir_->File("dictionary.img"), image_.bytes, "rb");
      ok_ = file_->ok();
      error_ = "the image file could not be written";
      if (!ok_) return;
      imgs.push_back(file_->img());
    } else {
      array_ = std::make_unique<ArrayImage>(image_.bytes);
      imgs.push_back(array_->img());
    }
    for (const std::vector<uint8_t>& col : image_.column_images) {
      columns_.push_back(std::make_unique<ArrayImage>(col));
      imgs.push_back(columns_.back()->img());
    }
    std::vector<uint32_t> offsets{options.base};
    for (size_t c = 0; c < columns_.size(); ++c) {
      offsets.push_back(c < options.column_bases.size() ? options.column_bases[c] : 0);
    }
    handle_.reset(LX_InitializeWithOffset(imgs.data(), offsets.data(),
                                          static_cast<int32_t>(imgs.size())));
    ok_ = handle_ != nullptr;
    if (!ok_) error_ = "the image did not open";
  }
  BuiltDictionary(const std::vector<std::string>& keys,
                  const lexon_tools::BuildOptions& options,
                  Backend backend = Backend::kMemory)
      : BuiltDictionary(Entries(keys), options, backend) {}

  static std::vector<lexon_tools::Entry> Entries(const std::vector<std::string>& keys) {
    std::vector<lexon_tools::Entry> entries;
    for (const std::string& k : keys) entries.push_back({k, {}, {}});
    return entries;
  }

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  lx_handle* get() const { return handle_.get(); }
  const lexon_tools::Image& image() const { return image_; }
  int32_t Dn(const std::string& key) const {
    auto it = image_.ordinal.find(key);
    return it == image_.ordinal.end() ? -1 : it->second;
  }
  Hit H(const std::string& key) const { return {key, Dn(key)}; }

 private:
  bool ok_ = false;
  std::string error_;
  lexon_tools::Image image_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<FileImage> file_;
  std::unique_ptr<ArrayImage> array_;
  std::vector<std::unique_ptr<ArrayImage>> columns_;
  Handle handle_;
};

// Every alphabet and reference form the builder writes (eight forms), with
// shared runs from one node on.
inline std::vector<lexon_tools::BuildOptions> EveryImageForm() {
  std::vector<lexon_tools::BuildOptions> out;
  for (lexon_tools::Alphabet a : {lexon_tools::Alphabet::kByte, lexon_tools::Alphabet::kUnit16}) {
    for (lexon_tools::RefForm r : {lexon_tools::RefForm::kNone, lexon_tools::RefForm::kSharedTails,
                                   lexon_tools::RefForm::kSharedChains, lexon_tools::RefForm::kAll}) {
      lexon_tools::BuildOptions o;
      o.alphabet = a;
      o.refs = r;
      o.min_shared_nodes = 1;
      out.push_back(o);
    }
  }
  return out;
}

}  // namespace lexon_test

#endif  // LEXON_SRC_SEARCH_TEST_SUPPORT_H_
