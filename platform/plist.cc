#include "platform/plist.h"

#include <errno.h>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/log.h"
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

// Serialises the updates of the process; the folder's flock serialises
// them with other processes'.
std::mutex& updateMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::atomic<int64_t>& lockWaitMillis() {
  static std::atomic<int64_t> wait{kUpdateLockWait.count()};
  return wait;
}

// Whether nothing at all is at path (not even a dangling link).
bool isMissing(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Waits for a folder's lock that gave up while their helper thread still
// waits (a process holds the lock and does not let it go): each keeps a
// thread and a descriptor until the lock comes. Past kMaxGivenUpWaits, an
// update that finds its folder locked fails at once instead of starting
// another.
constexpr int kMaxGivenUpWaits = 8;

std::atomic<int>& givenUpWaits() {
  static std::atomic<int> count{0};
  return count;
}

enum class LockResult { kHeld, kTimedOut, kTooManyWaits, kFailed };

// Takes an exclusive flock of the open folder fd, waiting at most wait.
//
// When another holds the lock, a blocking flock waits for it on a helper
// thread, so that the caller can stop waiting. A blocking flock is woken as
// the holder lets go, where polling with sleeps can miss every short gap
// between another process's back-to-back updates and fail each time. The
// helper waits on a duplicate of fd, the same open file description, which
// owns the lock: it closes the duplicate as soon as it has the lock, which
// stays with fd; when the caller has given up and closed fd, that close
// lets the lock go at once.
LockResult lockWithin(int fd, std::chrono::milliseconds wait) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return LockResult::kHeld;
  if (errno != EWOULDBLOCK) return LockResult::kFailed;
  if (givenUpWaits().load() >= kMaxGivenUpWaits) return LockResult::kTooManyWaits;

  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;  // the helper's flock returned
    bool held = false;      // and took the lock
    bool givenUp = false;   // the caller stopped waiting
    int error = 0;          // errno of a flock that failed
  };
  const auto state = std::make_shared<Wait>();
  const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return LockResult::kFailed;
  try {
    std::thread([state, duplicate] {
      int result;
      do {
        result = ::flock(duplicate, LOCK_EX);
      } while (result != 0 && errno == EINTR);
      const int error = errno;
      ::close(duplicate);
      const std::lock_guard<std::mutex> lock(state->mutex);
      state->finished = true;
      state->held = result == 0;
      state->error = error;
      if (state->givenUp) givenUpWaits().fetch_sub(1);
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    ::close(duplicate);
    return LockResult::kFailed;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->done.wait_for(lock, wait, [&] { return state->finished; })) {
    if (state->held) return LockResult::kHeld;
    errno = state->error;
    return LockResult::kFailed;
  }
  state->givenUp = true;
  givenUpWaits().fetch_add(1);
  return LockResult::kTimedOut;
}

// An exclusive flock of a folder, held while the object lives. flock locks
// belong to the open file description: the folder is opened afresh, so the
// lock excludes every other holder, of this process too, and only closing
// this descriptor lets it go (not the closing of another descriptor of the
// folder, as with fcntl locks). The folder is opened read-only; nothing is
// created in it.
class FolderLock {
 public:
  // Waits up to updateLockWait() for the lock; held() tells whether it was
  // had. A failure is logged, naming the file to be updated.
  FolderLock(const std::string& folder, const std::string& path) {
    fd_ = FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd_.valid()) {
      platform::log(
          "the property list %@ is not updated: its folder cannot be opened for the lock (%s)",
          path, std::strerror(errno));
      return;
    }
    const std::chrono::milliseconds wait = updateLockWait();
    switch (lockWithin(fd_.get(), wait)) {
      case LockResult::kHeld:
        held_ = true;
        return;
      case LockResult::kTimedOut:
        platform::log(
            "the property list %@ is not updated: its folder stayed locked by another process "
            "for %d ms",
            path, static_cast<int64_t>(wait.count()));
        return;
      case LockResult::kTooManyWaits:
        platform::log(
            "the property list %@ is not updated: its folder is locked, and earlier updates "
            "that gave up still wait for a lock",
            path);
        return;
      case LockResult::kFailed:
        platform::log("the property list %@ is not updated: its folder cannot be locked (%s)", path,
                      std::strerror(errno));
        return;
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return held_; }

 private:
  FileDescriptor fd_;  // closing it lets the lock go
  bool held_ = false;
};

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

PlistDocument::PlistDocument()
    : root_(plist_new_dict()), format_(Format::kXml), readChanged_(nullptr) {}

PlistDocument::~PlistDocument() {
  if (root_ != nullptr) plist_free(node(root_));
}

PlistDocument::PlistDocument(PlistDocument&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)),
      format_(other.format_),
      readChanged_(other.readChanged_) {}

PlistDocument& PlistDocument::operator=(PlistDocument&& other) noexcept {
  if (this != &other) {
    if (root_ != nullptr) plist_free(node(root_));
    root_ = std::exchange(other.root_, nullptr);
    format_ = other.format_;
    readChanged_ = other.readChanged_;
  }
  return *this;
}

std::optional<PlistDocument> PlistDocument::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxFileBytes) return std::nullopt;
  const auto length = static_cast<uint32_t>(bytes.size());
  plist_t root = nullptr;
  const bool binary = plist_is_binary(bytes.data(), length) != 0;
  BinaryPlistText text = BinaryPlistText::kAsWritten;
  if (binary ? !binaryPlistNestingWithin(bytes, kMaxDepth, &text)
             : !xmlPlistNestingWithin(bytes, kMaxDepth)) {
    return std::nullopt;
  }
  if (binary) {
    plist_from_bin(bytes.data(), length, &root);
  } else {
    plist_from_xml(bytes.data(), length, &root);
  }
  if (root == nullptr) return std::nullopt;
  return PlistDocument(
      root, binary ? Format::kBinary : Format::kXml,
      text == BinaryPlistText::kAsWritten ? nullptr : describeBinaryPlistText(text));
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

const char* PlistDocument::unwritableReason() const {
  if (root_ == nullptr) return "no tree";
  if (readChanged_ != nullptr) return readChanged_;
  if (!holdsOnlyText(node(root_), 0)) return "a key or string that is not UTF-8 or holds NUL";
  return nullptr;
}

std::string PlistDocument::serialize() const {
  if (unwritableReason() != nullptr) return std::string();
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

std::optional<PlistDocument> readPlistDictionary(const std::string& path, MissingPlist missing) {
  std::optional<PlistDocument> document = PlistDocument::readFile(path);
  if (document) {
    if (document->isDictionary()) return document;
    return std::nullopt;
  }
  if (missing == MissingPlist::kRefuse || !isMissing(path)) return std::nullopt;
  document.emplace();
  document->setFormat(PlistDocument::Format::kBinary);
  return document;
}

std::chrono::milliseconds updateLockWait() {
  return std::chrono::milliseconds(lockWaitMillis().load());
}

void setUpdateLockWaitForTesting(std::chrono::milliseconds wait) {
  lockWaitMillis().store(wait.count());
}

bool updatePlistDictionary(const std::string& path, std::string_view key, const Value& value,
                           MissingPlist missing) {
  std::lock_guard<std::mutex> lock(updateMutex());
  // A settings file that is not there is refused at once, without waiting
  // for a lock; it is read again under the lock.
  if (missing == MissingPlist::kRefuse && !isReadableFile(path)) return false;
  const std::string folder = parentFolder(path);
  if (missing == MissingPlist::kCreate && !isDirectory(folder)) {
    // The folder is locked, so it is made first; not for a change that
    // would be refused.
    PlistDocument probe;
    if (!probe.setValue(key, value) || !makeDirectories(folder)) return false;
  }
  const FolderLock folderLock(folder, path);
  if (!folderLock.held()) return false;
  std::optional<PlistDocument> document = readPlistDictionary(path, missing);
  if (!document || !document->setValue(key, value)) return false;
  if (const char* reason = document->unwritableReason()) {
    platform::log("the property list %@ is not updated for the key %@: it holds %s", path, key,
                  reason);
    return false;
  }
  return document->writeFile(path);
}

bool updatePlistValue(const std::string& path, std::string_view key, const Value& value) {
  return updatePlistDictionary(path, key, value, MissingPlist::kRefuse);
}

}  // namespace platform
