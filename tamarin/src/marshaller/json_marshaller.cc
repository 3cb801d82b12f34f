#include "marshaller/json_marshaller.h"

#include <json/reader.h>

#include <algorithm>
#include <string_view>

#include "marshaller/json_tree_cost.h"

namespace tamarin {

namespace {

// Scratch buffers above this capacity are released after use.
constexpr size_t kKeptScratch = size_t{1} << 20;

}  // namespace

bool JsonMarshaller::marshal(const MessageBase& message, std::string& output) const {
  // The text is made in a per-thread buffer that keeps its capacity, then
  // copied out once: growing a large string step by step costs far more
  // (each step maps and faults in fresh memory) than the one copy.
  thread_local std::string scratch;
  scratch.clear();
  if (!helper_.marshal_message(message, scratch)) scratch = "{}";
  scratch += '\n';
  output.append(scratch);
  if (scratch.capacity() > kKeptScratch) std::string().swap(scratch);
  return true;
}

bool JsonMarshaller::unmarshal(const std::string& text, MessageBase& message) const {
  const std::string_view body(text.data(), std::min(text.size(), text.find('\0')));
  ReadBudget budget = ReadBudget::for_text(body.size());
  return unmarshal(body, message, budget);
}

bool JsonMarshaller::unmarshal(std::string_view body, MessageBase& message,
                               ReadBudget& budget) const {
  body = body.substr(0, std::min(body.size(), body.find('\0')));
  if (!charge_json_tree(body, budget)) return false;
  Json::Value root;
  try {
    Json::Reader reader;
    if (!reader.parse(body.data(), body.data() + body.size(), root, false)) return false;
  } catch (const Json::Exception&) {
    // The parser throws when the text nests deeper than its stack limit.
    return false;
  }
  return helper_.unmarshal_message(message, root, budget);
}

}  // namespace tamarin
