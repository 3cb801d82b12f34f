#include "platform/plist.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/testing/child_processes.h"
#include "platform/testing/foreign_plists.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/plist_texts.h"
#include "platform/user_defaults.h"

namespace platform {
namespace {

// A settings file as the dialer might write it, with every kind of node.
const char kSettingsXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>ZINTRA_SETTING_LATEST_TWEAK_VERSION</key><integer>4580</integer>
  <key>ZINTRA_SETTING_SIM_OPERATOR_CODE</key><string>46000</string>
  <key>ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW</key><true/>
  <key>ACTIVATE_IDENTIFIER</key><string>id &amp; &lt;more&gt; &#x4E2D;</string>
  <key>negative</key><integer>-9000000000</integer>
  <key>ratio</key><real>0.125</real>
  <key>off</key><false/>
  <key>installed</key><date>2013-05-06T07:08:09Z</date>
  <key>blob</key><data>AAEC/f7/</data>
  <key>cities</key>
  <array>
    <string>/cityData/beijing/</string>
    <integer>2</integer>
    <dict><key>inner</key><array><date>2001-01-01T00:00:00Z</date><data></data></array></dict>
  </array>
  <key>empty</key><dict/>
  <key>ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv</key><string>old</string>
</dict>
</plist>
)";

// A binary property list made by hand: {"a" = 1; "s" = "x"}.
const unsigned char kBinary[] = {
    'b', 'p', 'l', 'i', 's', 't', '0', '0',
    0xD2, 0x01, 0x02, 0x03, 0x04,  // dict: keys 1, 2; values 3, 4
    0x51, 'a', 0x51, 's',          // two one-character strings
    0x10, 0x01,                    // integer 1
    0x51, 'x',                     // string "x"
    0x08, 0x0D, 0x0F, 0x11, 0x13,  // offsets of the five objects
    0, 0, 0, 0, 0, 0, 1, 1,        // trailer: offset and reference sizes
    0, 0, 0, 0, 0, 0, 0, 5,        // five objects
    0, 0, 0, 0, 0, 0, 0, 0,        // the top object is object 0
    0, 0, 0, 0, 0, 0, 0, 0x15,     // the offset table begins at 21
};

const char kTamarinKey[] = "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_preesoh_ia_gvafuv";

class PlistTest : public platform_test::PlatformTest {
 protected:
  std::string file(const std::string& name) const { return root() + "/" + name; }

  std::string writeSettings(const std::string& bytes, const std::string& name = "zintraSetting.plist") {
    const std::string path = file(name);
    EXPECT_TRUE(writeFileAtomically(path, bytes));
    return path;
  }

  static Value rootOf(const std::string& path) {
    std::optional<PlistDocument> document = PlistDocument::readFile(path);
    return document ? document->root() : Value();
  }
};

TEST_F(PlistTest, ReadsXmlWithEveryKind) {
  const std::string path = writeSettings(kSettingsXml);
  EXPECT_EQ(readPlistValue(path, "ZINTRA_SETTING_LATEST_TWEAK_VERSION"), Value(4580));
  EXPECT_EQ(readPlistValue(path, "ZINTRA_SETTING_SIM_OPERATOR_CODE"), Value("46000"));
  EXPECT_EQ(readPlistValue(path, "ZINTRA_SETTING_USE_NETWORK_CLEAR_VIEW"), Value(true));
  EXPECT_EQ(readPlistValue(path, "ACTIVATE_IDENTIFIER"), Value("id & <more> \xE4\xB8\xAD"));
  EXPECT_EQ(readPlistValue(path, "negative"), Value(int64_t{-9000000000}));
  EXPECT_EQ(readPlistValue(path, "ratio"), Value(0.125));
  EXPECT_EQ(readPlistValue(path, "off"), Value(false));
  EXPECT_EQ(readPlistValue(path, "installed"), Value::date(1367824089));
  EXPECT_EQ(readPlistValue(path, "blob"), Value::data(std::string("\x00\x01\x02\xfd\xfe\xff", 6)));
  const Value cities = readPlistValue(path, "cities");
  ASSERT_NE(cities.arrayItems(), nullptr);
  EXPECT_EQ(cities.arrayItems()->size(), 3u);
  EXPECT_EQ((*cities.arrayItems())[2]["inner"],
            Value::array({Value::date(978307200), Value::data("")}));
  EXPECT_EQ(readPlistValue(path, "empty"), Value::dict({}));
  EXPECT_TRUE(readPlistValue(path, "absent").isNil());
}

TEST_F(PlistTest, ReadsBinary) {
  const std::string path =
      writeSettings(std::string(reinterpret_cast<const char*>(kBinary), sizeof kBinary));
  std::optional<PlistDocument> document = PlistDocument::readFile(path);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->format(), PlistDocument::Format::kBinary);
  EXPECT_EQ(document->root(), Value::dict({{"a", Value(1)}, {"s", Value("x")}}));
}

TEST_F(PlistTest, UnreadableInputReadsAsNothing) {
  EXPECT_TRUE(readPlistValue(file("missing.plist"), "a").isNil());
  const char* damaged[] = {"", "not a plist", "<?xml version=\"1.0\"?><plist><dict><key>a",
                           "bplist00\xD2\x01", "<plist><dict><key>a</key></dict></plist>"};
  for (const char* bytes : damaged) {
    EXPECT_TRUE(readPlistValue(writeSettings(bytes), "a").isNil()) << bytes;
  }
  // A binary list whose trailer points outside the file.
  std::string bad(reinterpret_cast<const char*>(kBinary), sizeof kBinary);
  bad[bad.size() - 1] = 0x7F;
  EXPECT_FALSE(PlistDocument::parse(bad).has_value());
  // A file over the size limit is not read at all.
  const std::string big = file("big.plist");
  ASSERT_TRUE(writeFileAtomically(big, kSettingsXml));
  ASSERT_EQ(::truncate(big.c_str(), PlistDocument::kMaxFileBytes + 1), 0);
  EXPECT_FALSE(PlistDocument::readFile(big).has_value());
  // A root that is not a dictionary has no keys.
  const std::string array = writeSettings("<plist><array><string>a</string></array></plist>");
  EXPECT_TRUE(readPlistValue(array, "a").isNil());
  EXPECT_FALSE(updatePlistValue(array, "a", Value(1)));
}

std::string nestedXml(int depth) {
  std::string xml = "<?xml version=\"1.0\"?><plist>";
  for (int i = 0; i < depth; ++i) xml += i % 2 ? "<array>" : "<dict><key>k</key>";
  xml += "<integer>1</integer>";
  for (int i = depth - 1; i >= 0; --i) xml += i % 2 ? "</array>" : "</dict>";
  return xml + "</plist>";
}

// A binary list of `depth` arrays, each holding the next; the innermost
// holds the integer 1. With `cycle`, the innermost array holds the
// outermost instead.
std::string nestedBinary(int depth, bool cycle = false) {
  std::string out = "bplist00";
  std::vector<uint32_t> offsets;
  auto put32 = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  };
  for (int i = 0; i < depth; ++i) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out += '\xA1';  // an array of one
    put32(i + 1 < depth ? i + 1 : (cycle ? 0 : depth));
  }
  offsets.push_back(static_cast<uint32_t>(out.size()));
  out += "\x10\x01";
  const auto table = static_cast<uint32_t>(out.size());
  for (uint32_t o : offsets) put32(o);
  out += std::string(6, '\0');
  out += '\x04';  // offset size
  out += '\x04';  // reference size
  out += std::string(4, '\0');
  put32(static_cast<uint32_t>(offsets.size()));
  out += std::string(8, '\0');  // top object 0
  out += std::string(4, '\0');
  put32(table);
  return out;
}

int levelsOf(Value v) {
  int levels = 0;
  for (;;) {
    if (v.arrayItems() != nullptr && !v.arrayItems()->empty()) {
      v = (*v.arrayItems())[0];
    } else if (v.dictItems() != nullptr && !v.dictItems()->empty()) {
      v = v.dictItems()->begin()->second;
    } else {
      return v == Value(1) ? levels : -1;
    }
    ++levels;
  }
}

// libplist walks trees recursively: deep nesting is refused before it
// reads, and the deepest nesting allowed reads whole.
TEST_F(PlistTest, DeepNestingIsRefusedBeforeLibplistReads) {
  const int limit = PlistDocument::kMaxDepth;
  for (const std::string& bytes : {nestedXml(limit), nestedBinary(limit)}) {
    std::optional<PlistDocument> document = PlistDocument::parse(bytes);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(levelsOf(document->root()), limit);
  }
  EXPECT_FALSE(PlistDocument::parse(nestedXml(limit + 1)).has_value());
  EXPECT_FALSE(PlistDocument::parse(nestedBinary(limit + 1)).has_value());
  EXPECT_FALSE(PlistDocument::parse(nestedXml(200000)).has_value());
  EXPECT_FALSE(PlistDocument::parse(nestedBinary(200000)).has_value());
  EXPECT_FALSE(PlistDocument::parse(nestedBinary(3, true)).has_value());
}

TEST_F(PlistTest, UpdateKeepsEveryOtherKey) {
  for (const auto format : {PlistDocument::Format::kXml, PlistDocument::Format::kBinary}) {
    std::optional<PlistDocument> source = PlistDocument::parse(kSettingsXml);
    ASSERT_TRUE(source.has_value());
    source->setFormat(format);
    const std::string path = writeSettings(source->serialize());
    const Value before = rootOf(path);

    ASSERT_TRUE(updatePlistValue(path, kTamarinKey, Value("cookie=1")));
    ASSERT_TRUE(updatePlistValue(path, "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_new", Value("n")));

    ValueDict expected = *before.dictItems();
    expected[kTamarinKey] = Value("cookie=1");
    expected["ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_new"] = Value("n");
    EXPECT_EQ(rootOf(path), Value::dict(expected));
    std::optional<PlistDocument> after = PlistDocument::readFile(path);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->format(), format) << "the file keeps its own form";

    ASSERT_TRUE(updatePlistValue(path, "ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_new", Value()));
    expected.erase("ZINTRA_SETTING_PREFIX_TAMARIN_SETTING_PREFIX_new");
    EXPECT_EQ(rootOf(path), Value::dict(expected));
  }
}

TEST_F(PlistTest, UpdateNeverCreatesOrRepairsAFile) {
  const std::string missing = file("zintraSetting.plist");
  EXPECT_FALSE(updatePlistValue(missing, kTamarinKey, Value("v")));
  EXPECT_FALSE(fileExists(missing));
  const std::string damaged = writeSettings("<plist><dict><key>a</key>", "damaged.plist");
  EXPECT_FALSE(updatePlistValue(damaged, kTamarinKey, Value("v")));
  EXPECT_EQ(readFileBytes(damaged, 100), std::optional<std::string>("<plist><dict><key>a</key>"));
}

TEST_F(PlistTest, UpdateIsARenameThatKeepsModeAndOwner) {
  const std::string path = writeSettings(kSettingsXml);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const bool privileged = ::geteuid() == 0;
  if (privileged) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  }
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  ASSERT_TRUE(updatePlistValue(path, kTamarinKey, Value("new")));

  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file was renamed into place";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  if (privileged) {
    EXPECT_EQ(after.st_uid, 4321u);
  }
  EXPECT_EQ(listDirectory(root()), std::vector<std::string>{"zintraSetting.plist"})
      << "no temporary file is left";
}

// A write that fails half way leaves the old file whole and no temporary
// file behind.
TEST_F(PlistTest, FailedWriteLeavesTheOldFile) {
  const std::string path = writeSettings(kSettingsXml);
  const std::optional<std::string> old = readFileBytes(path, 1 << 20);
  ASSERT_TRUE(old.has_value());

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 64;  // every write beyond 64 bytes fails
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = updatePlistValue(path, kTamarinKey, Value("cookie"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(written);
  EXPECT_EQ(readFileBytes(path, 1 << 20), old);
  EXPECT_EQ(listDirectory(root()), std::vector<std::string>{"zintraSetting.plist"});
}

// libplist writes text as it stands: an XML file holding a character that
// XML 1.0 cannot carry would be refused whole by a strict reader, so such a
// change is not written. The binary form carries every character.
TEST_F(PlistTest, XmlWriterRefusesCharactersXmlCannotCarry) {
  const struct {
    const char* name;
    std::string text;
  } refused[] = {
      {"U+0001", "sid=a\x01" "b"},
      {"escape and delete", "sid=a\x01\x7f\x1b" "b"},
      {"vertical tab", "a\x0b" "b"},
      {"form feed", "a\x0c"},
      {"U+001F", "\x1f"},
      {"U+FFFE", "a\xEF\xBF\xBE"},
      {"U+FFFF", "\xEF\xBF\xBF" "b"},
  };
  const std::string xml = writeSettings(kSettingsXml);
  const std::optional<std::string> original = readFileBytes(xml, 1 << 20);
  ASSERT_TRUE(original.has_value());
  std::optional<PlistDocument> source = PlistDocument::parse(kSettingsXml);
  ASSERT_TRUE(source.has_value());
  source->setFormat(PlistDocument::Format::kBinary);
  const std::string binary = writeSettings(source->serialize(), "binary.plist");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(updatePlistValue(xml, kTamarinKey, Value(c.text)));
    EXPECT_FALSE(updatePlistValue(xml, "key " + c.text, Value("v")));
    EXPECT_EQ(readFileBytes(xml, 1 << 20), original);
    EXPECT_TRUE(updatePlistValue(binary, kTamarinKey, Value(c.text)));
    EXPECT_EQ(readPlistValue(binary, kTamarinKey), Value(c.text));
  }
  EXPECT_EQ(listDirectory(root()), (std::vector<std::string>{"binary.plist", "zintraSetting.plist"}));

  // Every character XML 1.0 carries is written, at the edges of its ranges.
  const std::string carried[] = {
      "\t\n\r", " ~",           "\x7f",          "\xC2\x80\xC2\x9F", "\xED\x9F\xBF",
      "\xEE\x80\x80", "\xEF\xBF\xBC", "\xEF\xBF\xBD", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF",
  };
  for (const std::string& text : carried) {
    EXPECT_TRUE(updatePlistValue(xml, kTamarinKey, Value("a" + text + "b"))) << text;
    EXPECT_EQ(readPlistValue(xml, kTamarinKey), Value("a" + text + "b")) << text;
  }
}

// A file that already holds such a character (here through character
// references, which libplist reads as the raw character or, for a lone
// surrogate, as bytes that are no UTF-8) is not rewritten around it; a
// change that replaces the text makes it a file a strict reader takes.
TEST_F(PlistTest, XmlFileHoldingAnUncarriableTextIsWrittenOnlyWhenItGoes) {
  for (const char* reference : {"&#1;", "&#xD800;", "&#xFFFE;"}) {
    SCOPED_TRACE(reference);
    const std::string path = writeSettings(
        std::string(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)") +
        "<key>" + kTamarinKey + "</key><string>sid=" + reference + "</string>" +
        "<key>kept</key><integer>7</integer></dict></plist>");
    const std::optional<std::string> before = readFileBytes(path, 1 << 20);
    EXPECT_FALSE(updatePlistValue(path, "other", Value("v")));
    EXPECT_EQ(readFileBytes(path, 1 << 20), before);
    EXPECT_TRUE(updatePlistValue(path, kTamarinKey, Value("sid=1")));
    EXPECT_EQ(rootOf(path), Value::dict({{kTamarinKey, Value("sid=1")}, {"kept", Value(7)}}));
  }
}

// A key or string is stored as the bytes given or not at all. One holding
// NUL (libplist would cut it there) or bytes that are not UTF-8 (a Value
// makes nil of them, and the binary writer mangles them in a key) is
// refused in both forms, as the value, as the key, for a removal, and
// inside an array or a dictionary: false, and the file stays byte for
// byte. Texts at the edges of UTF-8 are stored and read back exactly.
TEST_F(PlistTest, KeysAndTextsAreStoredAsGivenOrRefused) {
  using platform_test::PlistTextCase;
  for (const auto format : {PlistDocument::Format::kXml, PlistDocument::Format::kBinary}) {
    SCOPED_TRACE(format == PlistDocument::Format::kXml ? "XML" : "binary");
    std::optional<PlistDocument> source = PlistDocument::parse(kSettingsXml);
    ASSERT_TRUE(source.has_value());
    source->setFormat(format);
    const std::string path = writeSettings(source->serialize());
    const std::optional<std::string> original = readFileBytes(path, 1 << 20);
    ASSERT_TRUE(original.has_value());
    ValueDict expected = *rootOf(path).dictItems();

    // The call the issue names: a text that is not UTF-8 never removes.
    EXPECT_FALSE(updatePlistValue(path, kTamarinKey, "\xff"));
    for (const PlistTextCase& c : platform_test::notPlistTexts()) {
      SCOPED_TRACE(c.name);
      const std::string key = kTamarinKey + c.bytes;
      EXPECT_FALSE(updatePlistValue(path, kTamarinKey, c.bytes));
      EXPECT_FALSE(updatePlistValue(path, kTamarinKey, std::string_view(c.bytes)));
      if (c.bytes.find('\0') == std::string::npos) {
        EXPECT_FALSE(updatePlistValue(path, kTamarinKey, c.bytes.c_str()));
      }
      EXPECT_FALSE(updatePlistValue(path, key, Value("v")));
      EXPECT_FALSE(updatePlistValue(path, key, "v"));
      EXPECT_FALSE(updatePlistValue(path, key, Value()));
      const Value nested[] = {
          Value::array({Value("ok"), Value(c.bytes)}),
          Value::dict({{"ok", Value(1)}, {"s", Value(c.bytes)}}),
          Value::dict({{"ok", Value(1)}, {c.bytes, Value(2)}}),
          Value::array({Value(1), Value::dict({{"inner" + c.bytes, Value(true)}})}),
      };
      for (const Value& value : nested) EXPECT_FALSE(updatePlistValue(path, "nested", value));
      PlistDocument document;
      EXPECT_FALSE(document.setValue(key, Value(1)));
      EXPECT_FALSE(document.setValue("k", c.bytes));
      EXPECT_EQ(document.root(), Value::dict({}));
      EXPECT_EQ(readFileBytes(path, 1 << 20), original);
    }
    const char* const nothing = nullptr;
    EXPECT_FALSE(updatePlistValue(path, kTamarinKey, nothing));
    EXPECT_EQ(readFileBytes(path, 1 << 20), original);

    for (const PlistTextCase& c : platform_test::plistTextEdges()) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(Value(c.bytes).stringValue().isPresent());
      EXPECT_TRUE(updatePlistValue(path, kTamarinKey, c.bytes));
      EXPECT_EQ(readPlistValue(path, kTamarinKey).stringValue().utf8(), c.bytes);
      EXPECT_TRUE(updatePlistValue(path, "key " + c.bytes, c.bytes.c_str()));
      const Value nested = Value::dict({{c.bytes, Value::array({Value(c.bytes), Value(1)})}});
      EXPECT_TRUE(updatePlistValue(path, "nested " + c.bytes, nested));
      expected[kTamarinKey] = Value(c.bytes);
      expected["key " + c.bytes] = Value(c.bytes);
      expected["nested " + c.bytes] = nested;
      EXPECT_EQ(rootOf(path), Value::dict(expected));
    }
    // A nil Value still removes its key.
    EXPECT_TRUE(updatePlistValue(path, kTamarinKey, Value()));
    expected.erase(kTamarinKey);
    EXPECT_EQ(rootOf(path), Value::dict(expected));
  }
}

using platform_test::binaryDictionary;

// A binary file may already hold a key or string that is not text: an
// ASCII-marked key with a byte above 0x7F reads as bytes that are not
// UTF-8, which the binary writer would mangle so that no key of the file
// could be read again; a UTF-16 string holding U+0000 reads as text with
// NUL, which it would cut. No update is written around either; one that
// replaces that string is.
TEST_F(PlistTest, BinaryFileHoldingAKeyOrStringThatIsNotTextIsNotRewrittenAroundIt) {
  using namespace std::string_literals;
  const std::string keep = "\x54keep"s;
  const std::string one = "\x10\x01"s;
  const struct {
    const char* name;
    std::string bytes;
    const char* replaceable;  // the key whose new value makes the file text
  } cases[] = {
      {"key 0xFF", binaryDictionary({{keep, one}, {"\x51\xff"s, "\x10\x02"s}}), nullptr},
      {"string a U+0000 b", binaryDictionary({{keep, one}, {"\x51s"s, "\x63\0a\0\0\0b"s}}), "s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeSettings(c.bytes, "binary.plist");
    ASSERT_EQ(readPlistValue(path, "keep"), Value(1));
    EXPECT_FALSE(updatePlistValue(path, "k", Value("v")));
    EXPECT_FALSE(updatePlistValue(path, "keep", Value()));
    EXPECT_EQ(readFileBytes(path, 1 << 20), c.bytes);
    if (c.replaceable == nullptr) continue;
    EXPECT_TRUE(updatePlistValue(path, c.replaceable, "fresh"));
    EXPECT_EQ(rootOf(path), Value::dict({{"keep", Value(1)}, {c.replaceable, Value("fresh")}}));
  }
}

TEST_F(PlistTest, DocumentValuesRoundTrip) {
  PlistDocument document;
  const Value values[] = {
      Value(true), Value(false), Value(int64_t{-1}), Value(int64_t{1} << 62), Value(-0.5),
      Value("\xE4\xB8\xAD\xE6\x96\x87"), Value(""), Value::data(std::string("\0\1", 2)),
      Value::date(1367824089), Value::date(978307200),
      Value::array({Value(1), Value::dict({{"k", Value("v")}})}), Value::dict({}),
  };
  int n = 0;
  for (const Value& v : values) ASSERT_TRUE(document.setValue("k" + std::to_string(n++), v));
  EXPECT_FALSE(document.setValue("object", Value(defineClass("X")->createInstance())));
  EXPECT_FALSE(document.setValue("list", Value::array({Value()})));
  EXPECT_FALSE(document.setValue("before2001", Value::date(978307199)));
  EXPECT_TRUE(document.setValue("fraction", Value::date(1367824089.25)));
  for (const auto format : {PlistDocument::Format::kXml, PlistDocument::Format::kBinary}) {
    document.setFormat(format);
    std::optional<PlistDocument> back = PlistDocument::parse(document.serialize());
    ASSERT_TRUE(back.has_value());
    n = 0;
    for (const Value& v : values) EXPECT_EQ(back->value("k" + std::to_string(n++)), v);
    EXPECT_TRUE(back->value("object").isNil());
    EXPECT_EQ(back->value("fraction").dateValue(),
              format == PlistDocument::Format::kXml ? 1367824089 : 1367824089.25);
  }
}

TEST_F(PlistTest, ConcurrentReadersSeeWholeFiles) {
  const std::string path = writeSettings(kSettingsXml);
  const size_t keys = rootOf(path).dictItems()->size();
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const Value root = rootOf(path);
      if (root.dictItems() == nullptr || root.dictItems()->size() != keys) ++bad;
      ++reads;
    }
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(updatePlistValue(path, kTamarinKey, Value(std::string(i * 37 % 500, 'c'))));
  }
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

TEST_F(PlistTest, ConcurrentWritersOfDifferentKeysBothLand) {
  const std::string path = writeSettings(kSettingsXml);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        updatePlistValue(path, "writer" + std::to_string(t), Value(i));
      }
    });
  }
  for (std::thread& w : writers) w.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(readPlistValue(path, "writer" + std::to_string(t)), Value(19));
  EXPECT_EQ(readPlistValue(path, "ZINTRA_SETTING_LATEST_TWEAK_VERSION"), Value(4580));
}

// Two processes, as two host processes that load the add-on, each update
// their own key of one file 300 times and read it back after each true
// answer. Every road (updatePlistValue, the user defaults) takes the lock
// of the file's folder: no update answered true is lost, both last values
// and every other key are there, the file keeps its form, and the lock
// leaves no file of its own in the folder.
TEST_F(PlistTest, ConcurrentProcessesUpdatingOneFileLoseNoUpdate) {
  constexpr int kUpdates = 300;
  const struct {
    const char* name;
    PlistDocument::Format format;
    bool secondThroughDefaults;
  } cases[] = {
      {"xml", PlistDocument::Format::kXml, false},
      {"binary", PlistDocument::Format::kBinary, false},
      {"binary, the second through the user defaults", PlistDocument::Format::kBinary, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = file("Documents" + std::to_string(n++));
    ASSERT_TRUE(makeDirectories(folder));
    const std::string path = folder + "/zintraSetting.plist";
    std::optional<PlistDocument> source = PlistDocument::parse(kSettingsXml);
    ASSERT_TRUE(source.has_value());
    source->setFormat(c.format);
    ASSERT_TRUE(writeFileAtomically(path, source->serialize()));
    const Value before = rootOf(path);

    auto readBack = [path](const char* key) {
      return [path, key] { return readPlistValue(path, key).longLongValue(); };
    };
    platform_test::ChildProcesses children;
    ASSERT_TRUE(children.start(platform_test::updatesReadBack(
        kUpdates, [path](int i) { return updatePlistValue(path, "first", Value(i)); },
        readBack("first"))));
    ASSERT_TRUE(children.start(platform_test::updatesReadBack(
        kUpdates,
        [path, defaults = c.secondThroughDefaults](int i) {
          return defaults ? UserDefaults(path).setInteger(i, "second")
                          : updatePlistValue(path, "second", Value(i));
        },
        readBack("second"))));
    const std::vector<std::optional<std::string>> reports = children.wait();
    for (const std::optional<std::string>& report : reports) {
      const platform_test::UpdateReport r = platform_test::parseUpdateReport(report);
      EXPECT_EQ(r.yes, kUpdates) << report.value_or("(no report)");
      EXPECT_EQ(r.lost, 0) << "updates answered true and lost to the other process";
    }
    ValueDict expected = *before.dictItems();
    expected["first"] = Value(kUpdates);
    expected["second"] = Value(kUpdates);
    EXPECT_EQ(rootOf(path), Value::dict(expected));
    std::optional<PlistDocument> after = PlistDocument::readFile(path);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->format(), c.format);
    EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"zintraSetting.plist"});
  }
}

// An update that does not have its folder's lock in time, because another
// process holds it, answers false through either road, with the file as it
// was and a log line; once the holder lets go, the update lands.
TEST_F(PlistTest, UpdateWhileAConcurrentProcessHoldsTheFolderLockAnswersNo) {
  setUpdateLockWaitForTesting(std::chrono::milliseconds(50));
  const std::string folder = file("Documents");
  ASSERT_TRUE(makeDirectories(folder));
  const std::string path = folder + "/zintraSetting.plist";
  ASSERT_TRUE(writeFileAtomically(path, kSettingsXml));

  int release[2];
  ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
  FileDescriptor releaseRead(release[0]);
  FileDescriptor releaseWrite(release[1]);
  platform_test::ChildProcesses holder;
  ASSERT_TRUE(holder.start([&] {
    releaseWrite.close();
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) return std::string("not locked");
    char byte;
    while (::read(releaseRead.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    return std::string("locked");
  }));
  releaseRead.close();
  holder.go();
  // Held once a lock of our own can no longer be had.
  const FileDescriptor probe(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(probe.valid());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::flock(probe.get(), LOCK_EX | LOCK_NB) == 0) {
    ASSERT_EQ(::flock(probe.get(), LOCK_UN), 0);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the other process never locked";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  EXPECT_FALSE(updatePlistValue(path, kTamarinKey, Value("cookie")));
  EXPECT_FALSE(UserDefaults(path).setObject("cookie", kTamarinKey));
  EXPECT_EQ(readFileBytes(path, 1 << 20), std::optional<std::string>(kSettingsXml));
  EXPECT_EQ(logged().count("is not updated: its folder stayed locked by another process"), 2u);

  releaseWrite.close();
  EXPECT_EQ(holder.wait(), std::vector<std::optional<std::string>>{std::string("locked")});
  EXPECT_TRUE(updatePlistValue(path, kTamarinKey, Value("cookie")));
  EXPECT_EQ(readPlistValue(path, kTamarinKey), Value("cookie"));
  EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"zintraSetting.plist"});
}

// A folder that cannot be opened for reading cannot be locked: an update
// of a file in it answers false, with the file as it was, though the folder
// would let the file be replaced; once the folder can be read, the update
// lands. The updates run in a child process, which gives up root's
// privileges first when the test runs as root.
TEST_F(PlistTest, UpdateInAFolderThatCannotBeLockedAnswersNo) {
  constexpr uid_t kNobody = 65534;
  const bool privileged = ::geteuid() == 0;
  const std::string folder = file("Documents");
  ASSERT_TRUE(makeDirectories(folder));
  const std::string path = folder + "/zintraSetting.plist";
  ASSERT_TRUE(writeFileAtomically(path, kSettingsXml));
  if (privileged) {
    ASSERT_EQ(::chmod(root().c_str(), 0711), 0);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);  // written and searched, not read

  platform_test::ChildProcesses child;
  ASSERT_TRUE(child.start([&] {
    if (privileged && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return std::string("skip");
    const bool settings = updatePlistValue(path, kTamarinKey, Value("cookie"));
    const bool defaults = UserDefaults(path).setObject("cookie", kTamarinKey);
    const bool kept = readFileBytes(path, 1 << 20) == std::optional<std::string>(kSettingsXml);
    const size_t lines = logged().count("its folder cannot be opened for the lock");
    const bool readable = ::chmod(folder.c_str(), 0700) == 0;
    const bool later = updatePlistValue(path, kTamarinKey, Value("cookie"));
    return "settings " + std::to_string(settings) + " defaults " + std::to_string(defaults) +
           " kept " + std::to_string(kept) + " logged " + std::to_string(lines) + " later " +
           std::to_string(readable && later);
  }));
  const std::vector<std::optional<std::string>> reports = child.wait();
  ASSERT_EQ(reports.size(), 1u);
  ASSERT_TRUE(reports[0].has_value());
  if (*reports[0] == "skip") GTEST_SKIP() << "root's privileges cannot be given up here";
  EXPECT_EQ(*reports[0], "settings 0 defaults 0 kept 1 logged 2 later 1");
  EXPECT_EQ(readPlistValue(path, kTamarinKey), Value("cookie"));
  EXPECT_EQ(listDirectory(folder), std::vector<std::string>{"zintraSetting.plist"});
}

// A binary file another program wrote, holding a string or key that
// libplist reads changed (cut at a NUL, a surrogate dropped, bytes the ASCII
// form does not allow), may be read but is never rewritten: an update of
// another key, of that very key, or a removal answers false through either
// road, the file stays byte for byte, and each refused update logs the key
// and the reason once, never the text. Files read as written update as
// usual, a surrogate pair (an emoji) kept.
TEST_F(PlistTest, BinaryFileHoldingAStringLibplistReadsChangedIsNeverRewritten) {
  for (const platform_test::ForeignPlist& p : platform_test::plistsReadChanged()) {
    SCOPED_TRACE(p.name);
    const std::string path = writeSettings(p.bytes, "foreign.plist");
    std::optional<PlistDocument> document = PlistDocument::readFile(path);
    ASSERT_TRUE(document.has_value()) << "such a file is still read";
    ASSERT_NE(document->unwritableReason(), nullptr);
    EXPECT_NE(std::string(document->unwritableReason()).find(p.reason), std::string::npos);
    EXPECT_EQ(document->serialize(), "");
    EXPECT_FALSE(document->writeFile(path));

    logged().clear();
    EXPECT_FALSE(updatePlistValue(path, "mark", Value("m")));
    EXPECT_FALSE(UserDefaults(path).setObject("m", "mark"));
    EXPECT_FALSE(updatePlistValue(path, "odd", "fresh"));
    EXPECT_FALSE(UserDefaults(path).removeObjectForKey("keep"));
    EXPECT_EQ(readFileBytes(path, 1 << 20), p.bytes);
    EXPECT_EQ(logged().count(p.reason), 4u);
    EXPECT_EQ(logged().count("for the key mark: it holds a string libplist reads changed"), 2u);
    EXPECT_EQ(logged().count("abc"), 0u) << "a line shows the text";
  }
  for (const platform_test::ForeignPlist& p : platform_test::plistsReadAsWritten()) {
    SCOPED_TRACE(p.name);
    const std::string path = writeSettings(p.bytes, "foreign.plist");
    EXPECT_EQ(rootOf(path), Value::dict(p.values));
    EXPECT_TRUE(updatePlistValue(path, "mark", Value("m")));
    EXPECT_TRUE(UserDefaults(path).setObject("d", "defaults"));
    ValueDict expected = p.values;
    expected["mark"] = Value("m");
    expected["defaults"] = Value("d");
    EXPECT_EQ(rootOf(path), Value::dict(expected));
  }
}

}  // namespace
}  // namespace platform
