// A small reader of dictionary images for the builder's tests, written from
// the image layout and the walk rules, not from the library's reader: it
// decodes headers and tables, walks a trie the way the key search and the
// ordinal lookup do (runs, return points, subtree sizes), and decodes the
// value lists of the map table. Header-only; used by tests alone.

#ifndef TOOLS_LEXON_BUILDER_TEST_IMAGE_DECODER_H_
#define TOOLS_LEXON_BUILDER_TEST_IMAGE_DECODER_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lexon_tools::testing {

class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>* bytes) : bytes_(bytes) {}

  // The width-bit field at bit position pos, least significant bit first;
  // bytes past the end read as zero.
  uint32_t Read(uint64_t pos, uint32_t width) const {
    if (width == 0) return 0;
    uint64_t word = 0;
    // Gathers eight bytes so that a field of up to 32 bits at any bit offset still fits after the
    // shift by pos & 7, since at most 39 bits are needed.
    for (uint64_t k = 0; k < 8; ++k) {
      uint64_t at = (pos >> 3) + k;
      if (at < bytes_->size()) word |= uint64_t{(*bytes_)[at]} << (8 * k);
    }
    word >>= (pos & 7);
    // A width of 32 is fine here because the mask is built in 64 bits.
    return static_cast<uint32_t>(word & ((uint64_t{1} << width) - 1));
  }
  uint32_t Word(uint64_t byte_pos) const { return Read(byte_pos * 8, 32); }
  uint32_t Byte(uint64_t byte_pos) const { return Read(byte_pos * 8, 8); }
  bool Within(uint64_t bit_end) const { return bit_end <= bytes_->size() * 8; }

 private:
  const std::vector<uint8_t>* bytes_;
};

// Holds one decoded trie section: its 1555-word map, run table, character set and the positions of
// its bit data.
struct TrieView {
  const Bits* bits = nullptr;
  uint32_t map[1555] = {};
  std::vector<uint32_t> runs;  // run_count + 1 words
  uint32_t charset_count = 0;
  uint16_t codes[256] = {};
  uint64_t data_start = 0;     // absolute bit position
  uint64_t section_start = 0;  // absolute byte position

  uint32_t L() const { return map[2]; }
  uint32_t X() const { return map[3]; }
  uint32_t N() const { return map[7]; }
  uint32_t R() const { return map[8]; }
  uint32_t K() const { return map[9]; }
  uint32_t F() const { return map[10]; }
  uint32_t Q() const { return map[11]; }
  uint32_t B(int k) const { return map[12 + k]; }
  uint32_t SymbolBound(int cls, int k) const { return map[18 + 256 * cls + k]; }
  uint32_t RunCount() const { return map[1554]; }

  // The data area starts with R() - F() records of L() + Q() bits, followed by K() offset-table
  // entries of X() bits. Node values of N() bits each come after that.
  uint64_t OffsetTableStart() const {
    return data_start + uint64_t{R() - F()} * (L() + Q());
  }
  uint64_t NodeStart() const { return OffsetTableStart() + uint64_t{K()} * X(); }

  uint32_t Value(uint32_t i) const { return bits->Read(NodeStart() + uint64_t{N()} * i, N()); }
  bool IsRef(uint32_t i) const { return Value(i) >= R(); }
  // Counts how many of B(0)..B(4) are at or below v, giving 0 to 5; a value below B(0) is class 0.
  int Class(uint32_t v) const {
    int c = 0;
    for (int k = 0; k < 5; ++k) c += B(k) <= v ? 1 : 0;
    return c;
  }
  // Classes 1 and 4 have no continuation. End holds for classes 1, 2 and 4, and for class 5 only
  // below B(5).
  bool Cont(uint32_t i) const {
    int c = Class(Value(i));
    return c != 1 && c != 4;
  }
  bool End(uint32_t i) const {
    uint32_t v = Value(i);
    int c = Class(v);
    return c == 1 || c == 2 || c == 4 || (c == 5 && v < B(5));
  }
  // o is v's offset from its class's lower bound. The symbol is the number of that class's 255
  // bounds at or below o; for example, with bounds 3 and 5 and all others higher, o = 4 gives 1.
  uint32_t Symbol(uint32_t v) const {
    int c = Class(v);
    uint32_t o = c == 0 ? v : v - B(c - 1);
    uint32_t s = 0;
    for (int k = 0; k < 255; ++k) s += SymbolBound(c, k) <= o ? 1 : 0;
    return s;
  }
  // Values in [F(), R()) own a data-area record; Jump reads its first L() bits and KeyCount the
  // next Q() bits.
  bool Linked(uint32_t v) const { return v >= F() && v < R(); }
  uint32_t Jump(uint32_t v) const {
    return bits->Read(data_start + uint64_t{L() + Q()} * (v - F()), L());
  }
  uint32_t KeyCount(uint32_t v) const {
    return bits->Read(data_start + uint64_t{L() + Q()} * (v - F()) + L(), Q());
  }
  // A reference value v at or above R() indexes the offset table at v - R().
  uint32_t Target(uint32_t i) const {
    return bits->Read(OffsetTableStart() + uint64_t{X()} * (Value(i) - R()), X());
  }
  // Counts the first RunCount() run words at or below the reference's index j.
  uint32_t RunLength(uint32_t i) const {
    uint32_t j = Value(i) - R();
    uint32_t n = 0;
    for (uint32_t m = 0; m < RunCount(); ++m) n += runs[m] <= j ? 1 : 0;
    return n;
  }

  // Nodes of the subtree of i (start 0) or of the sibling chain from i
  // (start 1).
  uint32_t ChildCount(uint32_t i, int start) const {
    uint32_t acc = 0;
    for (int guard = 0; guard < 1 << 20; ++guard) {
      // A reference with run length n counts n nodes and continues at the next node. One with
      // length 0 continues at its target. Either way the walk continues as a sibling chain.
      if (IsRef(i)) {
        uint32_t n = RunLength(i);
        if (n > 0) {
          acc += n;
          i += 1;
        } else {
          i = Target(i);
        }
        start = 1;
        continue;
      }
      uint32_t sum;
      if (start == 0) {
        // Entered without a continuation, the node is a leaf and counts as one.
        if (!Cont(i)) return acc + 1;
        sum = 1;
        i += 1;
      } else {
        sum = 0;
      }
      for (;;) {
        uint32_t v = Value(i);
        if (v >= R()) {
          acc += sum;
          start = 1;
          break;
        }
        sum += ChildCount(i, 0);
        // The chain ends at an unlinked sibling or one whose jump is 0.
        if (!Linked(v) || Jump(v) == 0) return acc + sum;
        i += Jump(v);
      }
    }
    // Reached only when the guard of 2^20 turns runs out.
    return 0xFFFFFFFF;
  }

  // Text of a symbol path.
  std::string Text(const std::vector<uint32_t>& path) const {
    std::string out;
    for (uint32_t s : path) {
      uint32_t u = codes[s];
      if (charset_count == 256 || u <= 127) {
        out.push_back(static_cast<char>(u & 0xff));
      } else if (u < 2048) {
        out.push_back(static_cast<char>(192 + (u >> 6 & 31)));
        out.push_back(static_cast<char>(128 + (u & 63)));
      } else {
        out.push_back(static_cast<char>(224 + (u >> 12)));
        out.push_back(static_cast<char>(128 + (u >> 6 & 63)));
        out.push_back(static_cast<char>(128 + (u & 63)));
      }
    }
    return out;
  }
};

// Every key of a trie, in the order of a full key-search walk, with the
// ordinal the walk gives it; max_stack is the deepest return stack seen.
struct Enumeration {
  std::vector<std::pair<std::string, int32_t>> keys;
  int max_stack = 0;
  // Set when the return stack would pass 16 entries, or when a return is needed with the stack
  // empty; Scan stops once it is set.
  bool overflow = false;
};

class Enumerator {
 public:
  explicit Enumerator(const TrieView& trie) : t_(trie) {}

  Enumeration Run() {
    Scan(0, 0, 0, 0);
    return std::move(out_);
  }

 private:
  void Push(uint32_t node, int32_t remainder) {
    if (stack_.size() >= 16) {
      out_.overflow = true;
      return;
    }
    stack_.push_back({node, remainder});
    out_.max_stack = std::max<int>(out_.max_stack, static_cast<int>(stack_.size()));
  }

  // Follows reference n in a list context (s) with remainder r.
  void FollowRef(uint32_t n, int32_t r, int s, int32_t dn) {
    // For a run of length j, a return point n + 1 is pushed only when the run ends before the
    // remainder. The target is then scanned with the remainder limited to min(j, r). For example,
    // j = 3 and r = 5 push (n + 1, 2) and scan with 3; j = 3 and r = 2 push nothing and scan with
    // 2.
    int32_t j = static_cast<int32_t>(t_.RunLength(n));
    uint32_t target = t_.Target(n);
    size_t noted = stack_.size();
    if (j > 0 && (r == 0 || j < r)) Push(n + 1, r > 0 ? r - j : 0);
    int32_t r2 = j == 0 ? r : (r == 0 ? j : std::min(j, r));
    if (++depth_guard_ < 100000) Scan(target, r2, s, dn);
    --depth_guard_;
    // Drops any return point pushed above, using min because the target scan may have popped below
    // the noted size.
    stack_.resize(std::min(noted, stack_.size()));
  }

  // r counts the nodes left in a run, with 0 meaning unlimited. s is 0 when n is entered as a node
  // and 1 when n starts a sibling chain. dn is the ordinal of the next key.
  void Scan(uint32_t n, int32_t r, int s, int32_t dn) {
    if (out_.overflow || out_.keys.size() > 1000000) return;
    if (s == 0 && !t_.IsRef(n) && t_.End(n)) out_.keys.push_back({t_.Text(path_), dn});
    uint32_t m;
    for (;;) {
      if (t_.IsRef(n)) {
        FollowRef(n, r, s, dn);
        return;
      }
      if (s == 0) {
        if (!t_.Cont(n)) return;
        if (t_.End(n)) dn += 1;
        // A remainder of 1 means this node closes the run, so the walk resumes at the saved return
        // point as a sibling chain.
        if (r == 1) {
          if (stack_.empty()) {
            out_.overflow = true;
            return;
          }
          n = stack_.back().first;
          r = stack_.back().second;
          stack_.pop_back();
          s = 1;
          continue;
        }
        if (r > 0) r -= 1;
        m = n + 1;
      } else {
        m = n;
      }
      break;
    }
    for (;;) {
      if (t_.IsRef(m)) {
        FollowRef(m, r, 1, dn);
        return;
      }
      uint32_t v = t_.Value(m);
      // The stack is restored after each child so that pushes and pops inside the child do not
      // leak into later siblings.
      std::vector<std::pair<uint32_t, int32_t>> saved = stack_;
      path_.push_back(t_.Symbol(v));
      if (path_.size() <= 300) Scan(m, r, 0, dn);
      path_.pop_back();
      stack_ = saved;
      if (!t_.Linked(v)) return;
      int32_t g = static_cast<int32_t>(t_.Jump(v));
      if (g <= 0) return;
      if (r > 0) {
        // Within a run, skipping a sibling uses up its whole subtree of nodes.
        r -= static_cast<int32_t>(t_.ChildCount(m, 0));
        if (r <= 0) return;
      }
      // dn is passed by value, so keys found inside the child are added back here from the
      // record's key count.
      dn += static_cast<int32_t>(t_.KeyCount(v));
      m += g;
    }
  }

  const TrieView& t_;
  Enumeration out_;
  std::vector<uint32_t> path_;
  std::vector<std::pair<uint32_t, int32_t>> stack_;
  int depth_guard_ = 0;
};

// The ordinal walk: the key of ordinal target, or nothing.
inline std::optional<std::string> KeyOfOrdinal(const TrieView& t, int32_t target) {
  std::vector<uint32_t> path;
  std::vector<std::pair<uint32_t, int32_t>> stack;
  uint32_t i = 0;
  int32_t count = 0, r = 0;
  int start = 0;
  for (int steps = 0; steps < 1 << 22; ++steps) {
    uint32_t v = t.Value(i);
    bool step8 = v >= t.R();
    if (!step8 && start == 0) {
      // Step 3: node i entered.
      if (t.End(i) && count + 1 > target) return t.Text(path);
      if (!t.Cont(i)) return std::nullopt;
      if (t.End(i)) count += 1;
      // Step 4.
      if (r == 1) {
        if (stack.empty()) return std::nullopt;
        i = stack.back().first;
        r = stack.back().second;
        stack.pop_back();
        start = 1;
        continue;
      }
      if (r != 0) r -= 1;
      i += 1;
    }
    if (!step8) {
      // Steps 5 to 7: the sibling scan.
      for (;;) {
        v = t.Value(i);
        if (v >= t.R()) {
          start = 1;
          step8 = true;
          break;
        }
        if (!t.Linked(v) || t.Jump(v) == 0) break;
        int32_t keys = static_cast<int32_t>(t.KeyCount(v));
        // Stops at the sibling whose subtree holds the target, and skips the others whole by their
        // key counts.
        if (count + keys > target) break;
        if (r != 0) {
          r -= static_cast<int32_t>(t.ChildCount(i, 0));
          if (r <= 0) return std::nullopt;
        }
        i += t.Jump(v);
        count += keys;
      }
      if (!step8) {
        path.push_back(t.Symbol(v));
        if (path.size() > 255) return std::nullopt;
        start = 0;
        continue;
      }
    }
    // Step 8: reference node i.
    int32_t n = static_cast<int32_t>(t.RunLength(i));
    uint32_t target_node = t.Target(i);
    if (n == 0) {
      i = target_node;
      start = 1;
      continue;
    }
    // A return point is needed only when the run ends before the current remainder. The stack is
    // capped at 16, like Enumerator's.
    if (r == 0 || n < r) {
      if (stack.size() >= 16) return std::nullopt;
      stack.push_back({i + 1, r == 0 ? 0 : r - n});
    }
    // The new remainder is the run length, clipped to the outer remainder when one is set.
    if (r != 0 && n > r) n = r;
    r = n;
    i = target_node;
    start = 1;
  }
  return std::nullopt;
}

struct MapTableView {
  uint64_t offset = 0;  // absolute bit position of the section
  uint32_t sample_count = 0, max_value = 0, symbol_size = 0, min_len = 0, max_len = 0;

  // The smallest bit count, at least 1, with max_value below 2^bits; max_value 6 gives 3.
  uint32_t b() const {
    uint32_t bits = 1;
    while (bits < 32 && max_value >= (uint32_t{1} << bits)) ++bits;
    return bits;
  }
  // Skips the 24-byte header, which is 192 bits, and the 24-bit samples. StreamStart then skips m
  // + 1 limits of m bits, followed by m + 1 indexes and symbol_size symbols of w bits each.
  uint64_t T() const { return offset + 192 + uint64_t{24} * sample_count; }
  uint64_t StreamStart() const {
    uint32_t m = max_len, w = b() + 1;
    return T() + uint64_t{m} * (m + 1) + uint64_t{w} * (m + 1 + symbol_size);
  }
};

// The value list of ordinal dn, placeholders left out; nothing when the
// stream leads outside the symbol table.
inline std::optional<std::vector<int32_t>> ValueList(const Bits& bits,
                                                     const MapTableView& mt,
                                                     int32_t dn) {
  const uint32_t m = mt.max_len;
  const uint32_t w = mt.b() + 1;
  const int32_t empty = static_cast<int32_t>((uint32_t{1} << mt.b()) - 1);
  auto limit = [&](uint32_t len) {
    return static_cast<int32_t>(bits.Read(mt.T() + uint64_t{m} * len, m));
  };
  auto index = [&](uint32_t len) {
    return static_cast<int32_t>(bits.Read(mt.T() + uint64_t{m} * (m + 1) + uint64_t{w} * len, w));
  };
  auto symbol = [&](uint32_t k) {
    return static_cast<int32_t>(
        bits.Read(mt.T() + uint64_t{m} * (m + 1) + uint64_t{w} * (m + 1 + k), w));
  };
  // g picks the sample and r counts the lists to skip after it; for example, dn = 123 gives g = 2
  // and r = 23.
  int32_t g = dn / 50, r = dn - 50 * g;
  uint64_t p = mt.StreamStart() + bits.Read(mt.offset + 192 + uint64_t{24} * g, 24);
  int star = static_cast<int>(bits.Read(p, 1));
  // The entry at a sample is raw: a star bit, then w bits biased by empty.
  int32_t dt = static_cast<int32_t>(bits.Read(p + 1, w)) - empty;
  p += 1 + w;
  bool bad = false;
  auto next = [&]() {
    star = static_cast<int>(bits.Read(p, 1));
    p += 1;
    int32_t code = static_cast<int32_t>(bits.Read(p, 1));
    p += 1;
    uint32_t len = 1;
    // Canonical decoding takes at least min_len bits, then extends the code one bit at a time
    // until it is no greater than limit(len). Anything longer than m bits is rejected.
    while (len < mt.min_len || code > limit(len)) {
      if (len >= m) {
        bad = true;
        return;
      }
      code = code * 2 + static_cast<int32_t>(bits.Read(p, 1));
      p += 1;
      len += 1;
    }
    // Gives the symbol's place in the symbol table for a code of this length.
    int32_t k = code + index(len) - limit(len);
    if (k < 0 || k >= static_cast<int32_t>(mt.symbol_size)) {
      bad = true;
      return;
    }
    dt = dt + symbol(static_cast<uint32_t>(k)) - empty;
  };
  bool skipped = r > 0;
  // Each star bit closes one list, so r stars are counted off before list dn begins.
  while (r > 0) {
    if (star == 1) r -= 1;
    if (r > 0) {
      next();
      if (bad) return std::nullopt;
    }
  }
  // After skipping, list dn starts with the entry that follows the last star.
  if (skipped) {
    next();
    if (bad) return std::nullopt;
  }
  std::vector<int32_t> list;
  for (;;) {
    // Placeholder entries decode to empty and are left out.
    if (dt != empty) list.push_back(dt);
    if (star == 1) return list;
    next();
    if (bad) return std::nullopt;
  }
}

struct DecodedImage {
  DecodedImage() = default;
  // Copying is deleted because bits points at this object's own bytes, and a copy would still read
  // the original's buffer.
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;

  std::vector<uint8_t> bytes;
  Bits bits{&bytes};
  uint32_t header[6] = {};
  uint32_t column_count = 0;
  std::vector<std::string> tags;
  std::string info;
  TrieView a, b;
  bool single = true;
  MapTableView map_table;
};

inline void ReadTrie(const Bits& bits, uint64_t pos, TrieView* t) {
  t->bits = &bits;
  t->section_start = pos;
  // The map takes 1555 words, or 6220 bytes. Run words, the charset count and 256 16-bit codes
  // (516 bytes with the count) follow, and then the bit data.
  for (int k = 0; k < 1555; ++k) t->map[k] = bits.Word(pos + 4 * k);
  pos += 6220;
  uint32_t run_count = t->map[1554];
  // At most 4097 run words are read, but pos still advances past the full run table.
  t->runs.resize(std::min<uint32_t>(run_count, 4096) + 1);
  for (size_t k = 0; k < t->runs.size(); ++k) t->runs[k] = bits.Word(pos + 4 * k);
  pos += 4 * (uint64_t{run_count} + 1);
  t->charset_count = bits.Word(pos);
  for (int k = 0; k < 256; ++k) t->codes[k] = static_cast<uint16_t>(bits.Read((pos + 4 + 2 * k) * 8, 16));
  pos += 516;
  t->data_start = pos * 8;
}

// Reads the fixed parts as the opener does. The decoded image keeps its own
// copy of the bytes.
inline void Decode(const std::vector<uint8_t>& bytes, uint32_t base, DecodedImage* d) {
  d->bytes = bytes;
  const Bits& bits = d->bits;
  uint64_t pos = base;
  for (int k = 0; k < 6; ++k) d->header[k] = bits.Word(pos + 4 * k);
  pos += 24;
  d->column_count = bits.Word(pos);
  pos += 4;
  // At most 64 tags are kept, but pos skips every column's 4 bytes.
  for (uint32_t k = 0; k < d->column_count && k < 64; ++k) {
    std::string tag;
    for (int c = 0; c < 4; ++c) tag.push_back(static_cast<char>(bits.Byte(pos + 4 * k + c)));
    d->tags.push_back(tag);
  }
  pos += 4 * uint64_t{d->column_count};
  uint32_t info_len = bits.Byte(pos);
  pos += 1;
  for (uint32_t k = 0; k < info_len; ++k) d->info.push_back(static_cast<char>(bits.Byte(pos + k)));
  pos += info_len;
  ReadTrie(bits, pos, &d->a);
  // A second trie and a map table are read only when header words 2 and 3 are both nonzero. Both
  // hold bit offsets from base.
  d->single = !(d->header[2] > 0 && d->header[3] > 0);
  if (!d->single) {
    ReadTrie(bits, base + d->header[2] / 8, &d->b);
    uint64_t mpos = base + d->header[3] / 8;
    d->map_table.offset = mpos * 8;
    // Reads header words 0 and 2 to 5, skipping word 1, which WriteMapTable fills with the entry
    // count.
    d->map_table.sample_count = bits.Word(mpos);
    d->map_table.max_value = bits.Word(mpos + 8);
    d->map_table.symbol_size = bits.Word(mpos + 12);
    d->map_table.min_len = bits.Word(mpos + 16);
    d->map_table.max_len = bits.Word(mpos + 20);
  }
}

}  // namespace lexon_tools::testing

#endif  // TOOLS_LEXON_BUILDER_TEST_IMAGE_DECODER_H_
