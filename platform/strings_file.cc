/*
 * Turns a strings table's bytes into a key-to-text map. parseStringsTable refuses oversized input,
 * then sends bytes that begin like a property list to PlistDocument and keeps only its string
 * values. Any other bytes go through decodeText, which yields UTF-8 from UTF-16 or UTF-8, and then
 * through TextReader, which walks that text once with a single cursor. Every failure along the way
 * gives nullopt, never a partial table.
 */
#include "platform/strings_file.h"

#include "platform/platform_string.h"
#include "platform/plist.h"

namespace platform {

namespace {

// Decodes the table's bytes to UTF-8 by their byte-order mark; nullopt when
// they are not valid text.
std::optional<std::string> decodeText(std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // A mark of FF FE or FE FF selects UTF-16, and FF first means little-endian, so FF FE 41 00
  // gives the unit 0x0041.
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    // An odd count, such as the three bytes FF FE 41, would leave half a unit after the mark, so
    // the whole input is refused.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    // The mark takes one unit's worth of bytes, hence the minus one.
    units.reserve(bytes.size() / 2 - 1);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8)
                                                   : (byte(i) << 8) | byte(i + 1)));
    }
    // Unpaired surrogates are a damaged file, not text.
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t u = units[i];
      // A high surrogate followed by a low one is a pair; i skips the low one so it is not checked
      // again on its own.
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        return std::nullopt;
      }
    }
    return utf16ToUtf8(units);
  }
  // Without a UTF-16 mark the bytes are UTF-8; a UTF-8 mark is dropped first so it never reaches
  // the reader as text.
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    bytes.remove_prefix(3);
  }
  if (!isValidUtf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

// A space is not a word character, so an unquoted "key with spaces" ends its token at the first
// space and the entry then fails.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == ':' || c == '.' || c == '/' || c == '-';
}

// -1 marks a character that is not a hex digit; the \U escape treats it as a failure.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A recursive-descent reader of the text form over UTF-8 text.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  // One optional pair of braces may wrap the entries; inside braces the loop stops at '}', outside
  // them it runs to the end of the text.
  std::optional<StringsTable> read() {
    StringsTable table;
    skipSpace();
    const bool braced = peek('{');
    if (braced) {
      ++at_;
      skipSpace();
    }
    // ok_ is cleared only by an unclosed comment, which also moves at_ to the end, so the loop
    // stops and the check below fails.
    while (ok_ && at_ < text_.size() && !(braced && peek('}'))) {
      std::string key;
      if (!token(&key)) return std::nullopt;
      skipSpace();
      std::string value;
      if (peek('=')) {
        ++at_;
        skipSpace();
        if (!token(&value)) return std::nullopt;
        skipSpace();
      } else {
        // A key with no '=' is its own text, so "house agent"; maps house agent to house agent.
        value = key;
      }
      if (!peek(';')) return std::nullopt;
      ++at_;
      // insert_or_assign lets a later entry replace an earlier one of the same key.
      table.insert_or_assign(std::move(key), std::move(value));
      skipSpace();
    }
    if (!ok_) return std::nullopt;
    if (braced) {
      if (!peek('}')) return std::nullopt;
      ++at_;
      skipSpace();
    }
    // Text left after the closing brace, as in "{ } x", makes the whole table invalid.
    if (!ok_ || at_ != text_.size()) return std::nullopt;
    return table;
  }

 private:
  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

  // Skips white space and comments; an unclosed comment is an error.
  void skipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '*') {
        const size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) {
          ok_ = false;
          at_ = text_.size();
          return;
        }
        at_ = end + 2;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        // A line comment ends at its newline, or at the end of the text when there is none.
        const size_t end = text_.find('\n', at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
      } else {
        return;
      }
    }
  }

  // An empty run of word characters, as when '=' or ';' comes where a key or value should be, is a
  // failure.
  bool token(std::string* out) {
    if (peek('"')) return quoted(out);
    const size_t start = at_;
    while (at_ < text_.size() && isWordChar(text_[at_])) ++at_;
    if (at_ == start) return false;
    out->assign(text_.substr(start, at_ - start));
    return true;
  }

  // \U units wait in pending and are converted only when something else follows, so two units of a
  // surrogate pair become one character: \UD83D\UDE00 gives F0 9F 98 80.
  bool quoted(std::string* out) {
    ++at_;  // the opening quote
    std::u16string pending;  // \U units waiting for the rest of a pair
    auto flush = [&] {
      if (!pending.empty()) out->append(utf16ToUtf8(pending));
      pending.clear();
    };
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') {
        flush();
        // The whole value, escapes included, must be valid UTF-8 at the closing quote, or the
        // token fails.
        return isValidUtf8(*out);
      }
      if (c != '\\') {
        flush();
        out->push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      if (e == 'U' || e == 'u') {
        // Four hex digits are required; in \U12 the third character is not one, so the escape
        // fails.
        if (at_ + 4 > text_.size()) return false;
        int unit = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = hexValue(text_[at_ + static_cast<size_t>(i)]);
          if (h < 0) return false;
          unit = unit * 16 + h;
        }
        at_ += 4;
        pending.push_back(static_cast<char16_t>(unit));
        continue;
      }
      flush();
      // Up to three octal digits are read: \101 gives 65, the letter A.
      if (e >= '0' && e <= '7') {
        int value = e - '0';
        for (int i = 0; i < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7'; ++i) {
          value = value * 8 + (text_[at_++] - '0');
        }
        out->append(utf16ToUtf8(std::u16string(1, static_cast<char16_t>(value))));
        continue;
      }
      switch (e) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'a': out->push_back('\a'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'v': out->push_back('\v'); break;
        default: out->push_back(e); break;  // \" \' \\ and any other character
      }
    }
    return false;  // no closing quote
  }

  // A view only: parseStringsTable builds the reader over its decoded string, which outlives
  // read().
  std::string_view text_;
  // The cursor; every step checks it against text_.size(), so it never passes the end.
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<StringsTable> parseStringsTable(std::string_view bytes) {
  // The size check comes before any decoding or parsing.
  if (bytes.size() > kMaxTableBytes) return std::nullopt;
  // substr on shorter input gives a shorter view, so a short input simply compares unequal.
  const bool plist = bytes.substr(0, 6) == "bplist" || bytes.substr(0, 5) == "<?xml" ||
                     bytes.substr(0, 6) == "<plist";
  if (plist) {
    std::optional<PlistDocument> document = PlistDocument::parse(bytes);
    if (!document || !document->isDictionary()) return std::nullopt;
    StringsTable table;
    const Value root = document->root();
    for (const auto& [key, value] : *root.dictItems()) {
      const String text = value.stringValue();
      // Entries whose value is not a string are skipped.
      if (text.isPresent()) table.emplace(key, text.utf8());
    }
    return table;
  }
  std::optional<std::string> text = decodeText(bytes);
  if (!text) return std::nullopt;
  return TextReader(*text).read();
}

}  // namespace platform
