/*
 * Parses the line-based city listing text into a CityListing. ParseCityListing walks the text line
 * by line, trims each line, skips blanks and '#' comments, splits on '|' and dispatches on the
 * first field. Shop, number and header fields go to ParseShop, ParseNumber and ParseTimes, which
 * share Split, Trim, ToU64 and Options. Update statements append to the data_update or
 * number_update created by an earlier header line, and the first failing line stops parsing with a
 * "line N: " error.
 */
#include "city_builder/city_listing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace city_tools {

namespace {

// Only spaces, tabs and carriage returns are stripped, so lines ending in CRLF parse like lines
// ending in LF.
std::string Trim(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

// The result always has at least one field and keeps empty ones: "a||b|" gives "a", "", "b", "",
// each trimmed.
std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    out.push_back(Trim(s.substr(start, at == std::string_view::npos ? s.npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// At most 20 digits are allowed, the length of the largest uint64 value; a larger 20-digit value
// such as 99999999999999999999 makes strtoull set ERANGE, and the call fails. Signs and spaces are
// refused before conversion.
bool ToU64(const std::string& s, uint64_t* v) {
  if (s.empty() || s.size() > 20) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  errno = 0;
  *v = std::strtoull(s.c_str(), nullptr, 10);
  return errno == 0;
}

// "key=value" options of one field; a word without "=" has the value "".
std::vector<std::pair<std::string, std::string>> Options(const std::string& field) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& word : Split(field, ' ')) {
    if (word.empty()) continue;
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
      out.emplace_back(word, "");
    } else {
      out.emplace_back(word.substr(0, eq), word.substr(eq + 1));
    }
  }
  return out;
}

// f[0] is the statement word, so three to six fields mean an id, a name, and an optional short
// name, phones and options.
bool ParseShop(const std::vector<std::string>& f, Shop* shop, std::string* why) {
  if (f.size() < 3 || f.size() > 6) {
    *why = "a shop has an id, a name and up to three more fields";
    return false;
  }
  if (!ToU64(f[1], &shop->id)) {
    *why = "bad shop id";
    return false;
  }
  shop->name = f[2];
  if (f.size() > 3) shop->short_name = f[3];
  // An empty phone field is skipped, because Split would turn it into one empty phone.
  if (f.size() > 4 && !f[4].empty()) shop->phones = Split(f[4], ',');
  if (f.size() > 5) {
    for (const auto& [key, value] : Options(f[5])) {
      uint64_t n = 0;
      if (key == "verified") {
        shop->verified = true;
      } else if (key == "form" && ToU64(value, &n) && n <= 2) {
        shop->form = static_cast<uint8_t>(n);
      } else if (key == "priority" && ToU64(value, &n) && n <= 127) {
        shop->priority = static_cast<uint8_t>(n);
      } else if (key == "main" && ToU64(value, &n)) {
        shop->main_shop_id = n;
      } else if (key == "alias" && !value.empty()) {
        shop->aliases = Split(value, ',');
      } else if (key == "unmarked") {
        shop->unmarked_branch_key = true;
      } else {
        *why = "bad shop option \"" + key + "\"";
        return false;
      }
    }
  }
  return true;
}

// Fields after the number are optional and missing ones stay empty, so "number | +86" gives the
// payload "####".
bool ParseNumber(const std::vector<std::string>& f, NumberEntry* entry, std::string* why) {
  if (f.size() < 2 || f.size() > 6) {
    *why = "a number has a number and up to four fields";
    return false;
  }
  entry->number = f[1];
  if (f.size() > 2) entry->name = f[2];
  if (f.size() > 3) entry->mark = f[3];
  if (f.size() > 4) entry->subclass = f[4];
  if (f.size() > 5) entry->vip = f[5];
  return true;
}

// A null target disables its key, so each header line accepts only its own fields; for example,
// base on a city line is reported as a bad field.
bool ParseTimes(const std::vector<std::string>& f, uint64_t* dataTime, uint64_t* numberTime,
                int* baseVersion, CityListing* city, std::string* why) {
  for (size_t i = 1; i < f.size(); ++i) {
    const size_t eq = f[i].find('=');
    const std::string key = f[i].substr(0, eq);
    // A field without '=' has an empty value, which ToU64 refuses; only location accepts it.
    const std::string value = eq == std::string::npos ? "" : f[i].substr(eq + 1);
    uint64_t n = 0;
    if (key == "datatime" && dataTime != nullptr && ToU64(value, &n)) {
      *dataTime = n;
    } else if (key == "numbertime" && numberTime != nullptr && ToU64(value, &n)) {
      *numberTime = n;
    } else if (key == "base" && baseVersion != nullptr && ToU64(value, &n) && n < 1000000) {
      *baseVersion = static_cast<int>(n);
    } else if (key == "location" && city != nullptr) {
      // Missing parts become empty: "location=+86" sets the city and area prefixes to "".
      const std::vector<std::string> parts = Split(value, ',');
      city->country_prefix = parts.size() > 0 ? parts[0] : "";
      city->city_prefix = parts.size() > 1 ? parts[1] : "";
      city->area_prefix = parts.size() > 2 ? parts[2] : "";
    } else {
      *why = "bad field \"" + f[i] + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseCityListing(std::string_view text, CityListing* out, std::string* error) {
  *out = CityListing();
  int line_number = 0;
  size_t start = 0;
  // start moves past the end only after the last piece, so a final line without '\n' is still
  // read; empty text counts as one empty line.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line =
        Trim(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++line_number;
    // Because the line is trimmed first, an indented '#' also starts a comment.
    if (line.empty() || line[0] == '#') continue;

    const std::vector<std::string> f = Split(line, '|');
    const std::string& kind = f[0];
    std::string why;
    bool ok = true;
    if (kind == "city") {
      ok = ParseTimes(f, &out->data_time, &out->number_time, nullptr, out, &why);
    } else if (kind == "shop") {
      Shop shop;
      ok = ParseShop(f, &shop, &why);
      if (ok) out->shops.push_back(shop);
    } else if (kind == "number") {
      NumberEntry entry;
      ok = ParseNumber(f, &entry, &why);
      if (ok) out->numbers.push_back(entry);
    } else if (kind == "block") {
      ok = f.size() == 2 && !f[1].empty();
      if (ok) out->blocked_texts.push_back(f[1]);
      else why = "block takes one text";
    } else if (kind == "data-update") {
      // emplace replaces any earlier update, so a second data-update line drops the statements
      // given before it.
      out->data_update.emplace();
      ok = ParseTimes(f, &out->data_update->data_time, nullptr,
                      &out->data_update->base_version, nullptr, &why);
    } else if (kind == "number-update") {
      out->number_update.emplace();
      ok = ParseTimes(f, &out->number_update->data_time, nullptr, nullptr, nullptr, &why);
    } else if (kind == "update-shop" || kind == "withdraw-shop" || kind == "withdraw-phone" ||
               kind == "update-block") {
      // Update statements append to the optional that their header line created, so that line must
      // come earlier in the text.
      if (!out->data_update) {
        why = kind + " before data-update";
        ok = false;
      } else if (kind == "update-block") {
        ok = f.size() == 2 && !f[1].empty();
        if (ok) out->data_update->blocked_texts.push_back(f[1]);
        else why = "update-block takes one text";
      } else if (kind == "update-shop") {
        Shop shop;
        ok = ParseShop(f, &shop, &why);
        if (ok) out->data_update->shops.push_back(shop);
      } else if (kind == "withdraw-shop") {
        uint64_t id = 0;
        ok = f.size() == 2 && ToU64(f[1], &id);
        if (ok) out->data_update->withdrawn_shops.push_back(id);
        else why = "withdraw-shop takes one shop id";
      } else {
        uint64_t id = 0;
        ok = f.size() == 3 && ToU64(f[2], &id);
        if (ok) out->data_update->withdrawn_phones.emplace_back(f[1], id);
        else why = "withdraw-phone takes a phone and a shop id";
      }
    } else if (kind == "update-number" || kind == "withdraw-number") {
      NumberEntry entry;
      if (!out->number_update) {
        why = kind + " before number-update";
        ok = false;
      } else {
        ok = ParseNumber(f, &entry, &why);
        if (ok) {
          (kind == "update-number" ? out->number_update->added : out->number_update->withdrawn)
              .push_back(entry);
        }
      }
    } else if (kind == "vip") {
      uint64_t id = 0;
      // The id must fit in int32_t, so 2147483647 is the largest allowed.
      ok = f.size() == 4 && ToU64(f[1], &id) && id <= 0x7FFFFFFF;
      if (ok) {
        // Any vip line switches on writing the VIP file.
        out->write_vip = true;
        out->vips.push_back({static_cast<int32_t>(id), f[2], f[3]});
      } else {
        why = "vip takes an id and two texts";
      }
    } else {
      why = "unknown statement \"" + kind + "\"";
      ok = false;
    }
    if (!ok) {
      *error = "line " + std::to_string(line_number) + ": " + why;
      return false;
    }
  }
  return true;
}

// The whole file is read in binary mode in 4096-byte chunks and parsed as one text.
bool ReadCityListing(const std::string& path, CityListing* out, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = "cannot read " + path;
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return ParseCityListing(text, out, error);
}

}  // namespace city_tools
