// ReadBudget: the memory that reading one text into a message may hold
// besides the text itself. An answer is outside input, and a few bytes of
// it can ask for far more: "{}," is three bytes, while the parsed value and
// the list entry made of it take about 380. So a reader charges the budget
// with what it is about to build, the parser's tree before parsing (from a
// scan of the text) and each message while it makes them, and refuses the
// text when a charge does not fit.
//
// A text of n bytes may hold kBytesPerTextByte * n + kAllowance bytes. The
// densest valid answers come close (a lookup answer of entries that hold
// only a three-digit number: 34 bytes a text byte by these charges, 29
// measured); real answers take a quarter of it. The charges are the
// heap blocks that 64-bit glibc hands out for jsoncpp's and tinyxml2's
// nodes and for the messages; they are upper estimates, never exact counts.
//
// One reading, one budget, one thread.

#ifndef TAMARIN_MARSHALLER_READ_BUDGET_H_
#define TAMARIN_MARSHALLER_READ_BUDGET_H_

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tamarin {

class ReadBudget {
 public:
  static constexpr size_t kBytesPerTextByte = 40;
  // Room for the parser's fixed state and for small texts that nest deep
  // (jsoncpp's 1000 levels of "[" take about 160 KB for 2 KB of text).
  static constexpr size_t kAllowance = size_t{128} << 10;

  // The budget of reading a text of text_size bytes.
  static ReadBudget for_text(size_t text_size) {
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    if (text_size > (kMax - kAllowance) / kBytesPerTextByte) return ReadBudget(kMax);
    return ReadBudget(text_size * kBytesPerTextByte + kAllowance);
  }
  // No limit: for values already in memory and for texts of our own.
  static ReadBudget unlimited() { return ReadBudget(std::numeric_limits<size_t>::max()); }

  // Takes bytes when that many are left and answers true; otherwise takes
  // nothing and answers false.
  bool take(uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= static_cast<size_t>(bytes);
    return true;
  }
  // Returns bytes that an earlier take() charged for something freed since.
  void give_back(size_t bytes) {
    left_ = bytes > std::numeric_limits<size_t>::max() - left_
                ? std::numeric_limits<size_t>::max()
                : left_ + bytes;
  }
  size_t left() const { return left_; }

 private:
  explicit ReadBudget(size_t left) : left_(left) {}

  size_t left_;
};

}  // namespace tamarin

#endif  // TAMARIN_MARSHALLER_READ_BUDGET_H_
