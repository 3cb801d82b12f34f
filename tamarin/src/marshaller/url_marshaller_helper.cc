/*
 * Builds the query strings of GET requests from a table of keys per class, where each key is
 * paired with a writer that appends "key=value" or nothing. url_keys<M> returns one class's table,
 * and keys_of, piece_of and query_of walk it to list the keys, write one key, or join all
 * non-empty pieces. kForms, generated from TAMARIN_URL_FORMS, maps the text of get_type() to
 * type-erased versions of those three, and each of them dynamic_casts the message first. The
 * public helper methods look up that entry, while the per-class marshal_*_key members call
 * piece_of directly.
 */
#include "marshaller/url_marshaller_helper.h"

#include <algorithm>
#include <array>
#include <span>

#include "marshaller/value_conversion.h"

namespace tamarin {
namespace {

// One key of a form: its name and the writer of its piece, which appends
// nothing when the key's condition does not hold.
template <class M>
struct UrlKey {
  // Compared with the key argument of piece_of and listed by keys_of; in every table it equals the
  // name its writer puts before '='.
  std::string_view key;
  // Appends to piece rather than replacing it; query_of clears piece before each call and reads
  // "nothing appended" as a key whose condition did not hold.
  void (*piece)(const M&, std::string& piece);
};

// The keys of M's form, in order; specialised for each class of
// TAMARIN_URL_FORMS below.
template <class M>
std::span<const UrlKey<M>> url_keys();

// Adds no separator and does no encoding: callers encode value where the form asks for it, and
// query_of supplies the '?' and '&' between pieces.
void put(std::string& piece, std::string_view key, std::string_view value) {
  piece.append(key);
  piece += '=';
  piece.append(value);
}

// A present optional scalar's value as text; nothing when it is absent.
template <class Wrapper, class Format>
void put_if_set(std::string& piece, std::string_view key, const Owned<Wrapper>& field,
                Format format) {
  // format receives the wrapped scalar, not the wrapper, so a roaming wrapper holding true becomes
  // "roaming=true".
  if (field) put(piece, key, format(field->value));
}

// The cast keeps the bits, so -1 is written as 18446744073709551615 and -2 as
// 18446744073709551614, as the tests expect for cell identifiers.
std::string as_unsigned(int64_t value) {
  return ulonglong_to_string(static_cast<uint64_t>(value));
}

// A cell identifier: written when the cell and that identifier are set.
void put_cell_id(std::string& piece, std::string_view key, const Owned<CellInfoMessage>& cell,
                 Owned<NullableNumberMessage> CellInfoMessage::*id) {
  // Both checks are needed: cell must be set before it is dereferenced, and put_if_set then skips
  // an unset identifier, so a cell holding only cid writes just "cid=...".
  if (cell) put_if_set(piece, key, (*cell).*id, as_unsigned);
}

// The pieces of where the phone is, which both number lookups carry:
// network, serving cell (unsigned identifiers), roaming and position.
template <class M>
void network_mnc_piece(const M& m, std::string& p) {
  // An empty code is left out; a set one is encoded, so "460-00" becomes "460%2D00".
  if (!m.network_mnc.empty()) put(p, "network_mnc", url_encode(m.network_mnc));
}
template <class M>
void lac_piece(const M& m, std::string& p) {
  put_cell_id(p, "lac", m.cell, &CellInfoMessage::lac);
}
template <class M>
void cid_piece(const M& m, std::string& p) {
  put_cell_id(p, "cid", m.cell, &CellInfoMessage::cid);
}
template <class M>
void base_id_piece(const M& m, std::string& p) {
  put_cell_id(p, "base_id", m.cell, &CellInfoMessage::base_id);
}
template <class M>
void roaming_piece(const M& m, std::string& p) {
  put_if_set(p, "roaming", m.roaming, boolean_to_string);
}
template <class M>
void latitude_piece(const M& m, std::string& p) {
  // The check is on loc being set, not on the value, so a position at 0,0 is still written as
  // 0.000000.
  if (m.loc) put(p, "latitude", double_to_string(m.loc->latitude));
}
template <class M>
void longitude_piece(const M& m, std::string& p) {
  if (m.loc) put(p, "longitude", double_to_string(m.loc->longitude));
}

// The order of this table fixes both the order of pieces in the query and the order of names from
// get_message_keys.
template <>
std::span<const UrlKey<YellowpageInfoRequestMessage>> url_keys() {
  using M = YellowpageInfoRequestMessage;
  // Captureless lambdas convert to the function-pointer type of UrlKey, which lets the table be
  // constexpr; static storage keeps the returned span valid after the call.
  static constexpr UrlKey<M> kKeys[] = {
      {"survey", [](const M& m, std::string& p) { put(p, "survey", boolean_to_string(m.survey)); }},
      {"guess", [](const M& m, std::string& p) { put_if_set(p, "guess", m.guess, boolean_to_string); }},
      {"network_mnc", network_mnc_piece<M>},
      {"lac", lac_piece<M>},
      {"cid", cid_piece<M>},
      {"base_id", base_id_piece<M>},
      {"roaming", roaming_piece<M>},
      {"latitude", latitude_piece<M>},
      {"longitude", longitude_piece<M>},
      // One "phone=" part per non-empty number, joined by "&".
      {"phone",
       [](const M& m, std::string& p) {
         // Several numbers make a single piece, "phone=1&phone=2", which query_of appends whole;
         // empty numbers are skipped so no bare "phone=" appears, and a list with only empty
         // numbers yields no piece at all.
         bool first = true;
         for (const std::string& phone : m.phone) {
           if (phone.empty()) continue;
           if (!first) p += '&';
           first = false;
           put(p, "phone", url_encode(phone));
         }
       }},
  };
  return kKeys;
}

template <>
std::span<const UrlKey<TeleComAuthRequestMessage>> url_keys() {
  using M = TeleComAuthRequestMessage;
  // grant_type goes in unencoded, unlike the other two keys; the test shows "a b" written with its
  // space.
  static constexpr UrlKey<M> kKeys[] = {
      {"app_id", [](const M& m, std::string& p) { put(p, "app_id", url_encode(m.app_id)); }},
      {"app_secret",
       [](const M& m, std::string& p) { put(p, "app_secret", url_encode(m.app_secret)); }},
      {"grant_type", [](const M& m, std::string& p) { put(p, "grant_type", m.grant_type); }},
  };
  return kKeys;
}

template <>
std::span<const UrlKey<TeleComQueryRequestMessage>> url_keys() {
  using M = TeleComQueryRequestMessage;
  // None of these keys has a condition, so a default request gives
  // "?app_id=&access_token=&reqXml=".
  static constexpr UrlKey<M> kKeys[] = {
      {"app_id", [](const M& m, std::string& p) { put(p, "app_id", url_encode(m.app_id)); }},
      {"access_token",
       [](const M& m, std::string& p) { put(p, "access_token", url_encode(m.access_token)); }},
      {"reqXml", [](const M& m, std::string& p) { put(p, "reqXml", url_encode(m.reqXml)); }},
  };
  return kKeys;
}

// The lookup of the other party of one call. Unlike the lookup above, it
// writes its numbers and texts as they are, and its times even when 0.
template <>
std::span<const UrlKey<YellowpageInfo2RequestMessage>> url_keys() {
  using M = YellowpageInfo2RequestMessage;
  // The first seven keys reuse the shared location writers; other_phone, type, contact and the
  // four times have no condition, so even a default request yields those seven pieces.
  static constexpr UrlKey<M> kKeys[] = {
      {"network_mnc", network_mnc_piece<M>},
      {"lac", lac_piece<M>},
      {"cid", cid_piece<M>},
      {"base_id", base_id_piece<M>},
      {"roaming", roaming_piece<M>},
      {"latitude", latitude_piece<M>},
      {"longitude", longitude_piece<M>},
      {"other_phone", [](const M& m, std::string& p) { put(p, "other_phone", m.other_phone); }},
      {"this_phone",
       [](const M& m, std::string& p) {
         // Of the texts, only this_phone and sim_mnc are skipped when empty; other_phone and type
         // are written as "other_phone=" and "type=" even then.
         if (!m.this_phone.empty()) put(p, "this_phone", m.this_phone);
       }},
      {"type", [](const M& m, std::string& p) { put(p, "type", m.type); }},
      {"sim_mnc",
       [](const M& m, std::string& p) {
         if (!m.sim_mnc.empty()) put(p, "sim_mnc", m.sim_mnc);
       }},
      {"contact", [](const M& m, std::string& p) { put(p, "contact", boolean_to_string(m.contact)); }},
      {"date", [](const M& m, std::string& p) { put(p, "date", numeric_to_string(m.date)); }},
      {"duration",
       [](const M& m, std::string& p) { put(p, "duration", numeric_to_string(m.duration)); }},
      {"ring_time",
       [](const M& m, std::string& p) { put(p, "ring_time", numeric_to_string(m.ring_time)); }},
      {"ending_call",
       [](const M& m, std::string& p) { put(p, "ending_call", numeric_to_string(m.ending_call)); }},
  };
  return kKeys;
}

// A position given as two optional numbers.
template <class M>
void given_latitude_piece(const M& m, std::string& p) {
  // For classes whose position is two separate optional numbers rather than one loc; each
  // coordinate is checked on its own, so a longitude alone writes just "longitude=...".
  put_if_set(p, "latitude", m.latitude, double_to_string);
}
template <class M>
void given_longitude_piece(const M& m, std::string& p) {
  put_if_set(p, "longitude", m.longitude, double_to_string);
}

template <>
std::span<const UrlKey<YellowpageShopInfoRequestMessage>> url_keys() {
  using M = YellowpageShopInfoRequestMessage;
  // shopid has no condition, so a default request gives "?shopid=", while each coordinate appears
  // only when created.
  static constexpr UrlKey<M> kKeys[] = {
      {"shopid", [](const M& m, std::string& p) { put(p, "shopid", url_encode(m.shopid)); }},
      {"latitude", given_latitude_piece<M>},
      {"longitude", given_longitude_piece<M>},
  };
  return kKeys;
}

// The location query writes its cell identifiers signed.
template <>
std::span<const UrlKey<LocationRequestMessage>> url_keys() {
  using M = LocationRequestMessage;
  // Every key is conditional, so a default request yields no piece and output stays as it was;
  // lac, cid and base_id are plain optional numbers written with numeric_to_string, so -1 gives
  // "cid=-1".
  static constexpr UrlKey<M> kKeys[] = {
      {"ip",
       [](const M& m, std::string& p) {
         if (!m.ip.empty()) put(p, "ip", url_encode(m.ip));
       }},
      {"latitude", given_latitude_piece<M>},
      {"longitude", given_longitude_piece<M>},
      {"lac", [](const M& m, std::string& p) { put_if_set(p, "lac", m.lac, numeric_to_string); }},
      {"cid", [](const M& m, std::string& p) { put_if_set(p, "cid", m.cid, numeric_to_string); }},
      {"base_id",
       [](const M& m, std::string& p) { put_if_set(p, "base_id", m.base_id, numeric_to_string); }},
  };
  return kKeys;
}

// The statistics query has a form without keys: its query string is empty.
template <>
std::span<const UrlKey<StatisticInfoRequestMessage>> url_keys() {
  // An empty span: keys_of returns true with no names, piece_of returns false for any key, and
  // query_of appends nothing.
  return {};
}

template <class M>
bool keys_of(const M&, std::vector<std::string>& keys) {
  // Appends after whatever keys already holds, and returns true even for an empty table.
  for (const UrlKey<M>& k : url_keys<M>()) keys.emplace_back(k.key);
  return true;
}

template <class M>
bool piece_of(const M& message, std::string_view key, std::string& piece) {
  // Linear scan in table order; true means the key belongs to the form, even when its writer
  // appended nothing.
  for (const UrlKey<M>& k : url_keys<M>()) {
    if (k.key == key) {
      k.piece(message, piece);
      return true;
    }
  }
  return false;
}

template <class M>
bool query_of(const M& message, std::string& out) {
  std::string piece;
  bool first = true;
  // Each writer runs in table order into a cleared buffer, so an empty result is told apart from
  // an earlier piece.
  for (const UrlKey<M>& k : url_keys<M>()) {
    piece.clear();
    k.piece(message, piece);
    if (piece.empty()) continue;
    // The first non-empty piece opens with '?' and later ones with '&'; out is appended to, so a
    // prefix such as "/path" stays in front.
    out += first ? '?' : '&';
    first = false;
    out += piece;
  }
  // True even when no piece was written, in which case out is unchanged.
  return true;
}

// The forms by class name; each function first checks that the object is
// of the class its name claims.
struct Dispatch {
  // Must equal what get_type() returns for the class, because find matches on it; the macro fills
  // it with the stringified class name.
  std::string_view type;
  bool (*keys)(const MessageBase&, std::vector<std::string>&);
  bool (*piece)(const MessageBase&, std::string_view, std::string&);
  bool (*query)(const MessageBase&, std::string&);
};

// Each lambda dynamic_casts before calling the typed template, so an object whose get_type() names
// a listed class but which is not of that class gets false.
#define TAMARIN_URL_DISPATCH_(Name)                                                  \
  Dispatch{#Name,                                                                    \
           [](const MessageBase& m, std::vector<std::string>& keys) {                \
             const auto* p = dynamic_cast<const Name*>(&m);                          \
             return p != nullptr && keys_of(*p, keys);                               \
           },                                                                        \
           [](const MessageBase& m, std::string_view key, std::string& piece) {      \
             const auto* p = dynamic_cast<const Name*>(&m);                          \
             return p != nullptr && piece_of(*p, key, piece);                        \
           },                                                                        \
           [](const MessageBase& m, std::string& out) {                              \
             const auto* p = dynamic_cast<const Name*>(&m);                          \
             return p != nullptr && query_of(*p, out);                               \
           }},

// One Dispatch per class of TAMARIN_URL_FORMS, in the list's order; the trailing comma left by the
// macro is allowed in a braced list, and std::array deduces its type and size from the entries.
constexpr std::array kForms{TAMARIN_URL_FORMS(TAMARIN_URL_DISPATCH_)};

#undef TAMARIN_URL_DISPATCH_

// Fetches the type name once and scans kForms linearly; a class not in the list, such as
// CallerInfoMessage in the tests, gets nullptr.
const Dispatch* find(const MessageBase& message) {
  const std::string type = message.get_type();
  const auto it = std::find_if(kForms.begin(), kForms.end(),
                               [&](const Dispatch& d) { return d.type == type; });
  return it != kForms.end() ? &*it : nullptr;
}

}  // namespace

bool UrlMarshallerHelper::get_message_keys(const MessageBase& message,
                                           std::vector<std::string>& keys) const {
  const Dispatch* d = find(message);
  // A missing form short-circuits to false before anything is appended.
  return d != nullptr && d->keys(message, keys);
}

bool UrlMarshallerHelper::marshal_message_key(const MessageBase& message, std::string_view key,
                                              std::string& piece) const {
  const Dispatch* d = find(message);
  return d != nullptr && d->piece(message, key, piece);
}

bool UrlMarshallerHelper::marshal_message(const MessageBase& message, std::string& out) const {
  const Dispatch* d = find(message);
  return d != nullptr && d->query(message, out);
}

// These members skip find and the dynamic_cast because the parameter already has the class type;
// otherwise they behave as marshal_message_key.
#define TAMARIN_URL_HELPER_DEFINE_(Name)                                                  \
  bool UrlMarshallerHelper::marshal_##Name##_key(const Name& message, std::string_view key, \
                                                 std::string& piece) const {              \
    return piece_of(message, key, piece);                                                 \
  }
TAMARIN_URL_FORMS(TAMARIN_URL_HELPER_DEFINE_)
#undef TAMARIN_URL_HELPER_DEFINE_

}  // namespace tamarin
