// The attribution lookup: the open image, the search and its callback.

#include "tessera/numbers/phone_attr.h"

#include <algorithm>
#include <cstring>

namespace tessera {

// Shared by all searches and guarded by sSearchMutex. This includes the scratch query, the results
// and attrmap, which the callback writes through.
lx_handle* PhoneAttr::lexon = nullptr;
hx_img* PhoneAttr::images = nullptr;
key_context PhoneAttr::input = {};
lx_result_item PhoneAttr::items[2] = {};
lx_search_result PhoneAttr::result = {};
uint32_t PhoneAttr::id = 0;
AttrMap* PhoneAttr::attrmap = nullptr;
std::mutex PhoneAttr::sSearchMutex;

namespace {

// Frees an image record and the buffer it holds.
void freeImage(hx_img* record) {
  if (record == nullptr) return;
  // Only an array record owns its handle; a file record's handle is the caller's stream.
  if (record->kind == HX_IMG_ARRAY) hx_free(record->handle);
  hx_free(record);
}

}  // namespace

bool PhoneAttr::init(void* file) {
  std::lock_guard<std::mutex> lock(sSearchMutex);
  // An open image is kept, and the new file is not read.
  if (lexon != nullptr) return true;
  if (file == nullptr) return false;

  hx_img* record = static_cast<hx_img*>(hx_malloc(sizeof(hx_img)));
  if (record == nullptr) return false;
  record->kind = HX_IMG_FILE;
  record->handle = file;
  // A stream whose length cannot be told (a pipe, a failed seek) is no
  // image: its "size" would read as 0xFFFFFFFF.
  const int32_t size = hx_img_file_seek(record, 0, 2);
  // Whence 2 seeks to the end to learn the size; whence 0 rewinds so the read starts at offset 0.
  if (size < 0 || hx_img_file_seek(record, 0, 0) != 0) {
    freeImage(record);
    return false;
  }
  record->size = static_cast<uint32_t>(size);

  // The image is read into memory once: every search walks hundreds of
  // nodes spread over the whole image, which the small page cache of a
  // file image would serve with a seek and a read each.
  void* buffer = hx_malloc(size > 0 ? record->size : 1);
  // A short read fails init, and both the buffer and the record are freed.
  if (buffer == nullptr ||
      hx_img_file_read(buffer, record->size, record) != record->size) {
    hx_free(buffer);
    freeImage(record);
    return false;
  }
  // From here the record owns the buffer and no longer refers to the caller's stream.
  record->kind = HX_IMG_ARRAY;
  record->handle = buffer;

  // images is set before LX_Initialize because the engine is handed its address. It is reset if
  // initialization fails.
  images = record;
  lexon = LX_Initialize(&images, 1);
  if (lexon == nullptr) {
    images = nullptr;
    freeImage(record);
    return false;
  }
  return true;
}

void PhoneAttr::deinit() {
  std::lock_guard<std::mutex> lock(sSearchMutex);
  if (lexon == nullptr) return;
  // The engine is released before the image it reads is freed.
  LX_Deinitialize(lexon);
  lexon = nullptr;
  freeImage(images);
  images = nullptr;
}

bool PhoneAttr::isInit() {
  std::lock_guard<std::mutex> lock(sSearchMutex);
  return lexon != nullptr;
}

void PhoneAttr::findAttr(SearchText text, AttrMap* map) {
  std::lock_guard<std::mutex> lock(sSearchMutex);
  if (lexon == nullptr || map == nullptr) return;
  // The length is bounded by the key positions of the query. Text that is null but non-empty is
  // rejected.
  if (text.length > static_cast<uint32_t>(LX_MAX_KEY_POSITIONS) ||
      (text.length > 0 && text.text == nullptr)) {
    return;
  }

  std::memset(&input, 0, sizeof input);
  std::memset(items, 0, sizeof items);
  // Each position holds one code unit. wanted = 2 matches the two result items.
  for (uint32_t i = 0; i < text.length; ++i) {
    input.keys[i] = text.text + i;
    input.keys_size[i] = 1;
  }
  input.npos = static_cast<int32_t>(text.length);
  input.wanted = 2;
  input.exact = 1;
  input.one_edit = 0;
  input.query_id = id++;  // a new query for every search
  input.callback = popupPathEntry;

  result.count = 0;
  result.items = items;
  // attrmap points at the caller's map only during LX_Search and under the lock, so callbacks fill
  // this call's map. Later callbacks find null and are dropped.
  attrmap = map;
  // Everything kept arrives through popupPathEntry; the hits are not read.
  LX_Search(lexon, &input, &result);
  attrmap = nullptr;
}

void PhoneAttr::popupPathEntry(void* /*ctx*/, const char* text) {
  if (attrmap == nullptr) return;
  applyEntry(text, attrmap);
}

void PhoneAttr::applyEntry(const char* text, AttrMap* map) {
  if (text == nullptr || map == nullptr) return;
  std::vector<std::string> tokens;
  // For "P#ac:8610;+a1:X" the tokens are "P", "ac:8610" and "+a1:X". Leading "+" signs mean the
  // value is appended to an existing one.
  split(tokens, text);
  // The first token is the prefix in front of "#".
  for (size_t t = 1; t < tokens.size(); ++t) {
    const std::string& token = tokens[t];
    const size_t colon = token.find(':');
    // A token without ":" is skipped. find_first_not_of stops at the colon at the latest, so a
    // name may be empty.
    if (colon == std::string::npos) continue;
    const size_t start = token.find_first_not_of('+');  // <= colon
    const bool append = start != 0;
    std::string name = token.substr(start, colon - start);
    std::string value = token.substr(colon + 1);
    auto found = map->find(name);
    if (found == map->end()) {
      // A first value is stored whether or not it was marked for appending. A later unmarked value
      // replaces it.
      map->emplace(std::move(name), std::move(value));
    } else if (append) {
      found->second += value;
    } else {
      found->second = std::move(value);
    }
  }
}

void PhoneAttr::split(std::vector<std::string>& out, const char* text) {
  if (text == nullptr) return;
  std::string current;
  for (const char* p = text; *p != '\0'; ++p) {
    // Each ";" and "#" ends a token, so two separators in a row give an empty token. A trailing
    // empty token is not added.
    if (*p == ';' || *p == '#') {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
}

// ---- AttrResult

AttrResult::AttrResult()
    : country_("c"),
      area_("a"),
      telecome_("tc"),
      type_("t"),
      areaCode_("ac"),
      yellowPage_("yp") {}

AttrResult::~AttrResult() = default;

std::string AttrResult::getValue(std::string name) const {
  auto found = map_.find(name);
  return found == map_.end() ? std::string() : found->second;
}

std::string AttrResult::getCountry() const { return getValue(country_); }
std::string AttrResult::getAreaCode() const { return getValue(areaCode_); }
std::string AttrResult::getTelecome() const { return getValue(telecome_); }
std::string AttrResult::getYellowPage() const { return getValue(yellowPage_); }

std::string AttrResult::getArea(uint32_t level) const {
  // Level 2 reads the name "a2".
  return getValue(area_ + std::to_string(static_cast<int32_t>(level)));
}

std::string AttrResult::getFullArea(bool plain) const {
  std::string text;
  for (uint32_t level = 1; level <= 4; ++level) {
    const std::string area = getArea(level);
    text += area;
    // A "/" goes only between two consecutive non-empty levels: "X", "Y", "" gives "X/Y", and
    // plain gives "XY".
    if (!plain && level < 4 && !area.empty() && !getArea(level + 1).empty()) {
      text += "/";
    }
  }
  return text;
}

// ---- PhoneAttrTool

const std::string PhoneAttrTool::KEY_COUNTRY = "c";
const std::string PhoneAttrTool::KEY_AREA = "a";
const std::string PhoneAttrTool::KEY_TELECOME = "tc";
const std::string PhoneAttrTool::KEY_TYPE = "t";
const std::string PhoneAttrTool::KEY_AREA_CODE = "ac";
const std::string PhoneAttrTool::YELLOW_PAGE = "yp";

PhoneAttrTool::PhoneAttrTool() = default;
PhoneAttrTool::~PhoneAttrTool() = default;

PhoneAttrTool* PhoneAttrTool::getInst() {
  // Never destroyed: call-screen threads may search until the process ends.
  static PhoneAttrTool* const instance = new PhoneAttrTool();
  return instance;
}

bool PhoneAttrTool::search(std::string key, AttrResult& result) {
  constexpr uint32_t kMax = MAX_QUERY_LENGTH;
  uint16_t buffer[kMax] = {};
  const uint32_t n =
      static_cast<uint32_t>(std::min<size_t>(key.size(), kMax));
  for (uint32_t i = 0; i < n; ++i) {
    // Bytes are widened with their sign, as the image's keys were written.
    buffer[i] = static_cast<uint16_t>(
        static_cast<int16_t>(static_cast<signed char>(key[i])));
  }
  // The map is cleared first, so a search without an open image answers false.
  result.mutableMap()->clear();
  PhoneAttr::findAttr(SearchText{n, buffer}, result.mutableMap());
  return !result.map().empty();
}

bool PhoneAttrTool::search(const uint16_t* text, uint32_t length) {
  constexpr uint32_t kMax = MAX_QUERY_LENGTH;
  uint16_t buffer[kMax] = {};
  // A null text searches with length 0, and std::copy then copies nothing.
  const uint32_t n = text == nullptr ? 0 : std::min(length, kMax);
  std::copy(text, text + n, buffer);
  // map_ is reused, so each search drops the previous results.
  map_.clear();
  PhoneAttr::findAttr(SearchText{n, buffer}, &map_);
  return !map_.empty();
}

std::string PhoneAttrTool::getValue(std::string name) const {
  auto found = map_.find(name);
  return found == map_.end() ? std::string() : found->second;
}

std::string PhoneAttrTool::getCountry() const { return getValue(KEY_COUNTRY); }
std::string PhoneAttrTool::getAreaCode() const {
  return getValue(KEY_AREA_CODE);
}
std::string PhoneAttrTool::getPhoneType() const { return getValue(KEY_TYPE); }
std::string PhoneAttrTool::getTelecome() const {
  return getValue(KEY_TELECOME);
}
std::string PhoneAttrTool::getYellowPage() const {
  return getValue(YELLOW_PAGE);
}
std::string PhoneAttrTool::getArea(uint32_t level) const {
  return getValue(KEY_AREA + std::to_string(level));
}
std::string PhoneAttrTool::getFullArea() const {
  std::string text;
  // Unlike AttrResult::getFullArea, no separators are added.
  for (uint32_t level = 1; level <= 4; ++level) text += getArea(level);
  return text;
}

}  // namespace tessera
