/*
 * Builds, at compile time, a table mapping every catalogue class name to a factory, and looks
 * names up in it. The table is sorted by name so new_message can binary-search it. message_types
 * keeps a separate list in catalogue order, because the fuzz target names classes by their
 * position in that order.
 */
#include "message/catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tamarin {
namespace {

using Factory = std::unique_ptr<MessageBase> (*)();

struct Entry {
  std::string_view type;
  Factory make;
};

#define TAMARIN_CATALOGUE_ENTRY_(Name, Base) \
  Entry{#Name, []() -> std::unique_ptr<MessageBase> { return std::make_unique<Name>(); }},

constexpr auto kByName = [] {
  // Each catalogue line X(Name, Base) becomes one Entry whose factory makes a default Name. Base
  // is unused here.
  std::array entries{TAMARIN_MESSAGE_CATALOGUE(TAMARIN_CATALOGUE_ENTRY_)};
  // The table is sorted inside the constexpr lambda, so lower_bound below can search it by name
  // with no start-up work.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.type < b.type; });
  return entries;
}();

#undef TAMARIN_CATALOGUE_ENTRY_

}  // namespace

std::unique_ptr<MessageBase> new_message(std::string_view type) {
  auto it = std::lower_bound(kByName.begin(), kByName.end(), type,
                             [](const Entry& e, std::string_view t) { return e.type < t; });
  // lower_bound gives the first entry not below type. An end iterator or a different name means
  // type is not in the catalogue, as with "MessageBase", and the answer is null.
  if (it == kByName.end() || it->type != type) return nullptr;
  return it->make();
}

const std::vector<std::string_view>& message_types() {
#define TAMARIN_CATALOGUE_NAME_(Name, Base) #Name,
  static const std::vector<std::string_view> types{
      TAMARIN_MESSAGE_CATALOGUE(TAMARIN_CATALOGUE_NAME_)};
#undef TAMARIN_CATALOGUE_NAME_
  // Built once, on first call, and returned by reference for the program's lifetime.
  return types;
}

}  // namespace tamarin
