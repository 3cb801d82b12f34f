#include "marshaller/json_tree_cost.h"

namespace tamarin {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether c ends a number or a literal.
bool ends_token(char c) {
  switch (c) {
    case '{': case '}': case '[': case ']': case ',': case ':': case '"': case '/':
      return true;
    default:
      return is_space(c);
  }
}

// The index of the first byte from i that is neither white space nor in a
// comment; text.size() when there is none.
size_t skip_space(std::string_view text, size_t i) {
  while (i < text.size()) {
    if (is_space(text[i])) {
      ++i;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return text.size();
      i = end + 2;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      const size_t end = text.find_first_of("\r\n", i + 2);
      if (end == std::string_view::npos) return text.size();
      i = end + 1;
    } else {
      break;
    }
  }
  return i;
}

// The index of the quote that closes the string whose opening quote is at
// i; text.size() when none does.
size_t string_end(std::string_view text, size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return text.size();
}

}  // namespace

JsonTreeCost json_tree_cost(std::string_view text) {
  JsonTreeCost cost;
  size_t depth = 0;
  size_t i = skip_space(text, 0);
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      cost.bytes += kJsonValueCharge + kJsonContainerCharge;
      ++i;
      if (++depth > cost.depth) cost.depth = depth;
      if (depth > kMaxJsonDepth) return cost;
    } else if (c == '}' || c == ']') {
      ++i;
      if (depth == 0 || --depth == 0) return cost;  // the first value ends here
    } else if (c == ',' || c == ':') {
      ++i;
    } else if (c == '"') {
      const size_t end = string_end(text, i);
      cost.bytes += kJsonStringCharge + kJsonStringByteCharge * (end - i - 1);
      i = skip_space(text, end < text.size() ? end + 1 : end);
      // A member name is no value: its block is all it takes.
      if (i >= text.size() || text[i] != ':') cost.bytes += kJsonValueCharge;
      if (depth == 0) return cost;
      continue;
    } else {
      // A number or a literal (or a stray byte, which the parser refuses).
      const size_t start = i;
      while (i < text.size() && !ends_token(text[i])) ++i;
      if (i == start) ++i;
      cost.bytes += kJsonValueCharge;
      if (depth == 0) return cost;
    }
    i = skip_space(text, i);
  }
  return cost;
}

bool charge_json_tree(std::string_view text, ReadBudget& budget) {
  const JsonTreeCost cost = json_tree_cost(text);
  return cost.depth <= kMaxJsonDepth && budget.take(cost.bytes);
}

}  // namespace tamarin
