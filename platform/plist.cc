#include "platform/plist.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/files.h"
#include "platform/platform_string.h"
#include "platform/plist_guard.h"

namespace platform {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list
// dates.
constexpr double kPlistEpoch = 978307200.0;

plist_t node(void* root) { return static_cast<plist_t>(root); }

Value toValue(plist_t n, int depth) {
  if (n == nullptr || depth > PlistDocument::kMaxDepth) return Value();
  switch (plist_get_node_type(n)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(n, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(n, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(n, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(n, &length);
      if (text == nullptr) return Value();
      return Value(String(std::string_view(text, static_cast<size_t>(length))));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(n, &length);
      return Value::data(bytes == nullptr ? std::string()
                                          : std::string(bytes, static_cast<size_t>(length)));
    }
    case PLIST_DATE: {
      int32_t sec = 0;
      int32_t usec = 0;
      plist_get_date_val(n, &sec, &usec);
      return Value::date(kPlistEpoch + sec + usec / 1e6);
    }
    case PLIST_ARRAY: {
      ValueArray items;
      items.reserve(plist_array_get_size(n));
      // libplist finds an item by index by walking the list from its head:
      // iterate, or a long array costs the square of its length.
      plist_array_iter it = nullptr;
      plist_array_new_iter(n, &it);
      for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(n, it, &item);
        if (item == nullptr) break;
        items.push_back(toValue(item, depth + 1));
      }
      std::free(it);
      return Value::array(std::move(items));
    }
    case PLIST_DICT: {
      ValueDict items;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(n, &it);
      for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(n, it, &key, &item);
        if (key == nullptr) break;
        items.insert_or_assign(std::string(key), toValue(item, depth + 1));
        std::free(key);
      }
      std::free(it);
      return Value::dict(std::move(items));
    }
    default:
      return Value();
  }
}

// A new node holding value; null when it cannot be stored.
plist_t fromValue(const Value& value, int depth) {
  if (depth > PlistDocument::kMaxDepth) return nullptr;
  switch (value.kind()) {
    case Value::Kind::kBool:
      return plist_new_bool(value.boolValue() ? 1 : 0);
    case Value::Kind::kInt:
      return plist_new_uint(static_cast<uint64_t>(value.longLongValue()));
    case Value::Kind::kReal:
      return plist_new_real(value.doubleValue());
    case Value::Kind::kString:
      if (!isPlistText(value.stringValue().utf8())) return nullptr;
      return plist_new_string(value.stringValue().c_str());
    case Value::Kind::kData: {
      const std::string& bytes = *value.dataBytes();
      return plist_new_data(bytes.data(), bytes.size());
    }
    case Value::Kind::kDate: {
      const double t = value.dateValue() - kPlistEpoch;
      double whole = std::floor(t);
      double micros = std::round((t - whole) * 1e6);
      if (micros >= 1e6) whole += 1, micros -= 1e6;
      // libplist cannot read a binary list back that holds a date before
      // its epoch: such a date is refused for every form.
      if (!(whole >= 0.0 && whole <= 2147483647.0)) return nullptr;
      return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>(micros));
    }
    case Value::Kind::kArray: {
      plist_t array = plist_new_array();
      for (const Value& item : *value.arrayItems()) {
        plist_t child = fromValue(item, depth + 1);
        if (child == nullptr) {
          plist_free(array);
          return nullptr;
        }
        plist_array_append_item(array, child);
      }
      return array;
    }
    case Value::Kind::kDict: {
      plist_t dict = plist_new_dict();
      for (const auto& [key, item] : *value.dictItems()) {
        plist_t child = isPlistText(key) ? fromValue(item, depth + 1) : nullptr;
        if (child == nullptr) {
          plist_free(dict);
          return nullptr;
        }
        plist_dict_set_item(dict, key.c_str(), child);
      }
      return dict;
    }
    case Value::Kind::kNil:
    case Value::Kind::kObject:
      return nullptr;
  }
  return nullptr;
}

// Whether every key and string of the tree at n is text (isPlistText).
// Trees are at most kMaxDepth deep: those read were checked before libplist
// built them, and fromValue builds none deeper.
bool holdsOnlyText(plist_t n, int depth) {
  if (n == nullptr || depth > PlistDocument::kMaxDepth) return false;
  switch (plist_get_node_type(n)) {
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(n, &length);
      return text != nullptr && isPlistText(std::string_view(text, static_cast<size_t>(length)));
    }
    case PLIST_ARRAY: {
      plist_array_iter it = nullptr;
      plist_array_new_iter(n, &it);
      bool text = true;
      while (text) {
        plist_t item = nullptr;
        plist_array_next_item(n, it, &item);
        if (item == nullptr) break;
        text = holdsOnlyText(item, depth + 1);
      }
      std::free(it);
      return text;
    }
    case PLIST_DICT: {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(n, &it);
      bool text = true;
      while (text) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(n, it, &key, &item);
        if (key == nullptr) break;
        text = isPlistText(key) && holdsOnlyText(item, depth + 1);
        std::free(key);
      }
      std::free(it);
      return text;
    }
    default:
      return true;
  }
}

// Whether every character of bytes is one that XML 1.0 can carry (its
// production Char: tab, line feed, carriage return, U+0020 to U+D7FF,
// U+E000 to U+FFFD, U+10000 to U+10FFFF). libplist writes text as it
// stands, escaping only "&", "<" and ">", so an XML document holding any
// other character is one that a strict reader refuses whole. Valid UTF-8
// already leaves out surrogates and everything above U+10FFFF, and in it
// U+FFFE and U+FFFF can only be the three bytes EF BF BE and EF BF BF.
bool isXmlText(std::string_view bytes) {
  if (!isValidUtf8(bytes)) return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0xEF && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE) {
      return false;
    }
  }
  return true;
}

std::mutex& updateMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace

bool isPlistText(std::string_view text) {
  return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

std::optional<Value> plistTextValue(std::string_view text) {
  if (!isPlistText(text)) return std::nullopt;
  return Value(text);
}

std::optional<Value> plistTextValue(const char* text) {
  if (text == nullptr) return std::nullopt;
  return plistTextValue(std::string_view(text));
}

PlistDocument::PlistDocument() : root_(plist_new_dict()), format_(Format::kXml) {}

PlistDocument::~PlistDocument() {
  if (root_ != nullptr) plist_free(node(root_));
}

PlistDocument::PlistDocument(PlistDocument&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)), format_(other.format_) {}

PlistDocument& PlistDocument::operator=(PlistDocument&& other) noexcept {
  if (this != &other) {
    if (root_ != nullptr) plist_free(node(root_));
    root_ = std::exchange(other.root_, nullptr);
    format_ = other.format_;
  }
  return *this;
}

std::optional<PlistDocument> PlistDocument::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxFileBytes) return std::nullopt;
  const auto length = static_cast<uint32_t>(bytes.size());
  plist_t root = nullptr;
  const bool binary = plist_is_binary(bytes.data(), length) != 0;
  if (binary ? !binaryPlistNestingWithin(bytes, kMaxDepth)
             : !xmlPlistNestingWithin(bytes, kMaxDepth)) {
    return std::nullopt;
  }
  if (binary) {
    plist_from_bin(bytes.data(), length, &root);
  } else {
    plist_from_xml(bytes.data(), length, &root);
  }
  if (root == nullptr) return std::nullopt;
  return PlistDocument(root, binary ? Format::kBinary : Format::kXml);
}

std::optional<PlistDocument> PlistDocument::readFile(const std::string& path) {
  std::optional<std::string> bytes = readFileBytes(path, kMaxFileBytes);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

bool PlistDocument::isDictionary() const {
  return root_ != nullptr && plist_get_node_type(node(root_)) == PLIST_DICT;
}

Value PlistDocument::root() const { return toValue(node(root_), 0); }

Value PlistDocument::value(std::string_view key) const {
  if (!isDictionary()) return Value();
  const std::string k(key);
  return toValue(plist_dict_get_item(node(root_), k.c_str()), 1);
}

bool PlistDocument::setValue(std::string_view key, const Value& value) {
  if (!isDictionary() || !isPlistText(key)) return false;
  const std::string k(key);
  if (value.isNil()) {
    if (plist_dict_get_item(node(root_), k.c_str()) != nullptr) {
      plist_dict_remove_item(node(root_), k.c_str());
    }
    return true;
  }
  plist_t item = fromValue(value, 1);
  if (item == nullptr) return false;
  plist_dict_set_item(node(root_), k.c_str(), item);
  return true;
}

std::string PlistDocument::serialize() const {
  if (root_ == nullptr || !holdsOnlyText(node(root_), 0)) return std::string();
  char* bytes = nullptr;
  uint32_t length = 0;
  std::string out;
  if (format_ == Format::kBinary) {
    plist_to_bin(node(root_), &bytes, &length);
    if (bytes != nullptr) out.assign(bytes, length);
    plist_to_bin_free(bytes);
  } else {
    plist_to_xml(node(root_), &bytes, &length);
    if (bytes != nullptr) out.assign(bytes, length);
    plist_to_xml_free(bytes);
  }
  return out;
}

bool PlistDocument::writeFile(const std::string& path) const {
  const std::string bytes = serialize();
  if (bytes.empty()) return false;
  if (format_ == Format::kXml && !isXmlText(bytes)) return false;
  return writeFileAtomically(path, bytes);
}

Value readPlistValue(const std::string& path, std::string_view key) {
  std::optional<PlistDocument> document = PlistDocument::readFile(path);
  if (!document) return Value();
  return document->value(key);
}

bool updatePlistValue(const std::string& path, std::string_view key, const Value& value) {
  std::lock_guard<std::mutex> lock(updateMutex());
  if (!isReadableFile(path)) return false;
  std::optional<PlistDocument> document = PlistDocument::readFile(path);
  if (!document || !document->isDictionary()) return false;
  if (!document->setValue(key, value)) return false;
  return document->writeFile(path);
}

}  // namespace platform
