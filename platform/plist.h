// Property-list documents and files, through libplist.
//
// A PlistDocument owns one property-list tree read from XML or binary
// bytes, and remembers which form it came in, so that a file is written
// back in its own form. Changing one key of a dictionary document changes
// that node only: every other node (arrays, dates, data, nested
// dictionaries, integers and reals) is written back as it was read.
//
// Values cross as platform Values (value.h): strings, integers (64-bit,
// signed), reals, booleans, dates, data, arrays and dictionaries. A string
// that is not valid UTF-8, a key node or a UID reads as nil; a nil or an
// object Value cannot be stored, nor a date before 2001 (libplist 2.2
// cannot read such a date back from the binary form). The XML form keeps
// dates to the whole second.
//
// Keys and strings are stored only when they are text (isPlistText: valid
// UTF-8 without NUL): libplist keeps them as C strings, cut at their first
// NUL, and its binary writer turns bytes that are not UTF-8 into a key or
// string that no reader takes back. A key or string that is not text, at
// any depth of a value, is refused, never stored cut or changed. Since a
// Value made from bytes that are not UTF-8 is already nil, the writes that
// take a text as bytes (a C string, std::string or std::string_view) check
// those bytes themselves: a text never removes a key, only a nil Value
// does.
//
// Property-list files are outside input: a file larger than kMaxFileBytes,
// bytes that are not a property list, or a tree nested deeper than
// kMaxDepth containers (which libplist would walk recursively) are refused
// before libplist reads them (plist_guard.h), and never crash the reader.
// A binary file holding a string or key that libplist reads changed (an
// ASCII string holding NUL or a byte above 0x7F, a UTF-16 string holding a
// lone surrogate: plist_guard.h) is read, but the document is never written:
// that would rewrite the string changed, or lose a key.
//
// Several processes share the files updated here (the dialer's settings
// file and user defaults): every update of a dictionary file
// (updatePlistDictionary below, under updatePlistValue and UserDefaults)
// holds an exclusive advisory lock of the folder that holds the file for
// its read, change and replacement, so that no update answered true is
// lost to another process's.
//
// A document is not thread-safe; distinct documents may be used on
// distinct threads.

#ifndef PLATFORM_PLIST_H_
#define PLATFORM_PLIST_H_

#include <chrono>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform {

// Whether text can be a key or a string of a property list as it stands:
// valid UTF-8 (isValidUtf8) holding no NUL.
bool isPlistText(std::string_view text);

// The string Value of text when it is one (isPlistText); nullopt otherwise,
// and for a null pointer, which is no text.
std::optional<Value> plistTextValue(std::string_view text);
std::optional<Value> plistTextValue(const char* text);

// A text given as bytes: a C string, std::string or std::string_view. (A
// null pointer constant is not one: it stays the nil Value.)
template <typename T>
concept TextBytes =
    std::convertible_to<const T&, std::string_view> && !std::same_as<T, std::nullptr_t>;

class PlistDocument {
 public:
  enum class Format { kXml, kBinary };

  // The largest property list read. The settings and defaults files that
  // the add-on reads and rewrites whole belong to applications that may
  // keep cached data in them: a real preferences file passes 4 MiB, and
  // one refused here is one the add-on can neither read nor update.
  static constexpr size_t kMaxFileBytes = 16u << 20;
  static constexpr int kMaxDepth = 256;

  // An empty dictionary, written as XML.
  PlistDocument();
  ~PlistDocument();
  PlistDocument(PlistDocument&& other) noexcept;
  PlistDocument& operator=(PlistDocument&& other) noexcept;
  PlistDocument(const PlistDocument&) = delete;
  PlistDocument& operator=(const PlistDocument&) = delete;

  // The document held by bytes (XML or binary); nullopt when they hold
  // none or more than kMaxFileBytes.
  static std::optional<PlistDocument> parse(std::string_view bytes);
  // The document in the file at path; nullopt when it is missing,
  // unreadable, too large or not a property list.
  static std::optional<PlistDocument> readFile(const std::string& path);

  Format format() const { return format_; }
  void setFormat(Format format) { format_ = format; }

  bool isDictionary() const;
  // The whole tree.
  Value root() const;
  // The value stored under key of a dictionary document; nil when absent
  // or when the root is not a dictionary.
  Value value(std::string_view key) const;
  // Stores value under key of a dictionary document (nil removes the key).
  // False, with nothing changed, when the root is not a dictionary, the key
  // is not text (isPlistText), or the value cannot be stored (among others,
  // when it holds a string or a dictionary key that is not text).
  bool setValue(std::string_view key, const Value& value);
  // Stores text as a string under key; false, with nothing changed, when
  // it is not text (isPlistText) or a null pointer, or as setValue above.
  template <TextBytes T>
  bool setValue(std::string_view key, const T& text) {
    const std::optional<Value> value = plistTextValue(text);
    return value.has_value() && setValue(key, *value);
  }

  // Why the document is not written as it stands, for a log line (it names
  // no text of the document); null when it can be. A document read from a
  // binary file holding a string libplist reads changed is never written;
  // nor is one whose tree holds a key or string that is not text (as one
  // read from a binary file may: libplist would write it so that the file
  // could no longer be read).
  const char* unwritableReason() const;

  // The document's bytes in its format; empty when unwritableReason() is
  // not null.
  std::string serialize() const;
  // Writes the document to path atomically (files.h writeFileAtomically:
  // the old file's mode and owner are kept). A document that serialize
  // gives no bytes for is not written: false is answered and the file
  // stays as it was. Nor is an XML document holding a key or text with a
  // character that XML 1.0 cannot carry (a control character other than
  // tab, line feed and carriage return, U+FFFE, U+FFFF), which a strict
  // reader would refuse whole; the binary form carries every character of
  // a text and is written.
  bool writeFile(const std::string& path) const;

 private:
  PlistDocument(void* root, Format format, const char* readChanged)
      : root_(root), format_(format), readChanged_(readChanged) {}

  void* root_;  // plist_t
  Format format_;
  // What libplist read changed from the binary file (describeBinaryPlistText
  // of plist_guard.h); null when it read every string as written.
  const char* readChanged_;
};

// The value stored under key in the dictionary file at path; nil when the
// file is missing, unreadable or not a dictionary, or has no such key. The
// file is read afresh on every call.
Value readPlistValue(const std::string& path, std::string_view key);

// What updatePlistDictionary does when nothing is at path.
enum class MissingPlist {
  kRefuse,  // answers false (a settings file is never created)
  kCreate,  // starts from an empty dictionary written in the binary form,
            // creating the folder (and its parents) when it is missing
};

// The dictionary document of the file at path; nullopt when the file
// cannot be read as one (unreadable, too large, damaged, of another kind),
// or is missing and missing is kRefuse. With kCreate, a missing file (nothing
// at path, not even a dangling link) reads as an empty dictionary in the
// binary form.
std::optional<PlistDocument> readPlistDictionary(const std::string& path, MissingPlist missing);

// The one road of every update of a dictionary file. Stores value under
// key in the dictionary file at path (nil removes it), keeping every other
// key, and writes the file back atomically in its own form. Nothing is
// written, and false answered, when the file is missing (MissingPlist),
// unreadable or not a dictionary, when setValue refuses the key or the value
// (one that is not text), or when writeFile refuses the changed document (a
// refusal for unwritableReason is logged with the key and the reason).
//
// The read, change and replacement hold, one update at a time in the
// process, an exclusive flock of the folder that holds the file, opened
// read-only (no file is created for the lock); every process updating the
// file through here takes it, so two processes updating different keys
// both land. An update that finds the folder locked waits in a blocking
// flock on a helper thread, woken as the holder lets go, and gives up after
// updateLockWait(). When the lock is not had (a process holds it that long,
// the folder cannot be opened for reading, or a few earlier waits that gave
// up still wait for it), the update is logged and answers false, with the
// file as it was. A process forked during an update keeps the lock until it
// ends or executes a program.
// REQUIRES: the calling thread is inside no other update (none nests).
bool updatePlistDictionary(const std::string& path, std::string_view key, const Value& value,
                           MissingPlist missing);

// How long an update waits for the lock of its folder: 3 seconds, far
// longer than the milliseconds an update holds it. Tests only: set another
// wait (PlatformTest puts the usual one back after each test).
inline constexpr std::chrono::milliseconds kUpdateLockWait{3000};
std::chrono::milliseconds updateLockWait();
void setUpdateLockWaitForTesting(std::chrono::milliseconds wait);

// updatePlistDictionary of a file that exists (MissingPlist::kRefuse).
bool updatePlistValue(const std::string& path, std::string_view key, const Value& value);
// Stores text as a string under key, as above; false, with the file as it
// was, when text is not text (isPlistText) or a null pointer.
template <TextBytes T>
bool updatePlistValue(const std::string& path, std::string_view key, const T& text) {
  const std::optional<Value> value = plistTextValue(text);
  return value.has_value() && updatePlistValue(path, key, *value);
}

}  // namespace platform

#endif  // PLATFORM_PLIST_H_
