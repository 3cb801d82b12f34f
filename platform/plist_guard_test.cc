#include "platform/plist_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/plist.h"

namespace platform {
namespace {

// Writes a binary property list by hand from its objects' bytes (one-byte
// references, four-byte offsets), object 0 on top.
std::string bplist(const std::vector<std::string>& objects) {
  std::string out = "bplist00";
  std::vector<uint32_t> offsets;
  for (const std::string& o : objects) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out += o;
  }
  auto put = [&out](uint64_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
  };
  const uint64_t table = out.size();
  for (uint32_t o : offsets) put(o, 4);
  out += std::string(6, '\0');
  out += '\x04';  // offset size
  out += '\x01';  // reference size
  put(objects.size(), 8);
  put(0, 8);
  put(table, 8);
  return out;
}

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

bool accepted(const std::vector<std::string>& objects, int depth = 256) {
  return binaryPlistNestingWithin(bplist(objects), depth);
}

TEST(BinaryPlistCheck, ValidListsPassAndParse) {
  // {"a" = 1; "b" = ("x", 2.5, <date>, <data>, true)}
  const std::vector<std::string> objects = {
      bytes({0xD2, 1, 2, 3, 4}), "\x51" "a", "\x51" "b", bytes({0x10, 1}),
      bytes({0xA5, 5, 6, 7, 8, 9}), "\x51" "x", bytes({0x23, 0x40, 0x04, 0, 0, 0, 0, 0, 0}),
      bytes({0x33, 0x41, 0xB7, 0x37, 0x8E, 0x59, 0, 0, 0}), bytes({0x42, 0xAB, 0xCD}),
      bytes({0x09})};
  ASSERT_TRUE(accepted(objects));
  std::optional<PlistDocument> document = PlistDocument::parse(bplist(objects));
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->value("a"), Value(1));
  ASSERT_NE(document->value("b").arrayItems(), nullptr);
  EXPECT_EQ(document->value("b").arrayItems()->size(), 5u);
  // A UTF-16 key and a long count written as an integer object.
  EXPECT_TRUE(accepted({bytes({0xD1, 1, 2}), bytes({0x61, 0x4E, 0x2D}), bytes({0x5F, 0x10, 3}) + "abc"}));
}

TEST(BinaryPlistCheck, KeysMustBeStringsWithoutNul) {
  EXPECT_FALSE(accepted({bytes({0xD1, 1, 1}), bytes({0x10, 1})}));         // an integer key
  EXPECT_FALSE(accepted({bytes({0xD1, 1, 2}), bytes({0x61, 0, 0}), bytes({0x09})}));  // U+0000
  EXPECT_FALSE(accepted({bytes({0xD1, 1, 2}), bytes({0x52, 'a', 0}), bytes({0x09})}));
  EXPECT_FALSE(accepted({bytes({0xD1, 1, 2}), bytes({0xA0}), bytes({0x09})}));  // an array key
  EXPECT_TRUE(accepted({bytes({0xD1, 1, 1}), "\x51" "a"}));  // one string as key and value
}

TEST(BinaryPlistCheck, DamagedStructureFails) {
  EXPECT_FALSE(accepted({bytes({0xA1, 7})}));                 // reference past the table
  EXPECT_FALSE(accepted({bytes({0xA3, 1})}));                 // references cut by the table
  EXPECT_FALSE(accepted({bytes({0x55, 'a', 'b'})}));          // string longer than its bytes
  EXPECT_FALSE(accepted({bytes({0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}));
  EXPECT_FALSE(accepted({bytes({0x6F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})}));
  EXPECT_FALSE(accepted({bytes({0x70})}));                    // no such marker
  EXPECT_FALSE(accepted({bytes({0x14, 1})}));                 // a 16-byte integer cut short
  EXPECT_FALSE(accepted({bytes({0x21, 0, 0})}));              // a 2-byte real
  EXPECT_FALSE(accepted({bytes({0xA1, 0})}));                 // an array holding itself
  EXPECT_FALSE(accepted({bytes({0xA1, 1}), bytes({0xA1, 0})}));  // a longer cycle
  std::string cut = bplist({bytes({0x09})});
  EXPECT_FALSE(binaryPlistNestingWithin(cut.substr(0, cut.size() - 1), 256));
  EXPECT_FALSE(binaryPlistNestingWithin("bplist00", 256));
}

// A ladder of arrays, each holding the next one twice, is small on disk and
// has 2^(rungs+1) - 1 nodes once every reference is a copy.
std::vector<std::string> ladder(int rungs) {
  std::vector<std::string> objects;
  for (int i = 0; i < rungs; ++i) objects.push_back(bytes({0xA2, i + 1, i + 1}));
  objects.push_back(bytes({0x09}));
  return objects;
}

TEST(BinaryPlistCheck, SharedContainersAreBoundedByTheirCopies) {
  EXPECT_TRUE(accepted(ladder(8)));        // 511 nodes from about 110 bytes
  EXPECT_TRUE(accepted(ladder(8), 8));
  EXPECT_FALSE(accepted(ladder(8), 7));
  EXPECT_FALSE(accepted(ladder(12)));      // 8191 nodes
  EXPECT_FALSE(accepted(ladder(60)));      // would never finish in libplist
  std::optional<PlistDocument> document = PlistDocument::parse(bplist(ladder(8)));
  ASSERT_TRUE(document.has_value());
  const std::string text = document->root().description();
  EXPECT_EQ(std::count(text.begin(), text.end(), '1'), 256) << "every copy is there";
}

TEST(BinaryPlistCheck, OneSharedObjectInEverySlotPasses) {
  // The most nodes a valid file can have for its size: every one-byte
  // reference slot of a large array names the same string.
  constexpr int kSlots = 200000;
  std::string array = bytes({0xAF, 0x12});
  for (int shift = 24; shift >= 0; shift -= 8) array += static_cast<char>(kSlots >> shift);
  array += std::string(kSlots, '\x01');
  const std::string file = bplist({array, "\x51" "s"});
  ASSERT_TRUE(binaryPlistNestingWithin(file, 256));
  std::optional<PlistDocument> document = PlistDocument::parse(file);
  ASSERT_TRUE(document.has_value());
  ASSERT_NE(document->root().arrayItems(), nullptr);
  EXPECT_EQ(document->root().arrayItems()->size(), static_cast<size_t>(kSlots));
}

// The check tells a string that libplist 2.2 reads changed, wherever it
// lies (a value, a key, deep in an array), without refusing the list; a
// string it reads as written, data holding any byte, and a list that fails
// the check tell nothing.
TEST(BinaryPlistCheck, TellsStringsLibplistReadsChanged) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string object;
    BinaryPlistText text;
  } cases[] = {
      {"ASCII abc NUL def", "\x57" "abc\0def"s, BinaryPlistText::kNulInAscii},
      {"ASCII NUL alone", "\x51\0"s, BinaryPlistText::kNulInAscii},
      {"ASCII C3 A9", "\x52\xC3\xA9"s, BinaryPlistText::kNotAscii},
      {"ASCII 0x80", "\x51\x80"s, BinaryPlistText::kNotAscii},
      {"ASCII 0xFF then NUL", "\x52\xFF\0"s, BinaryPlistText::kNulInAscii},
      {"UTF-16 a D800 b", "\x63\0a\xD8\x00\0b"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 DBFF alone", "\x61\xDB\xFF"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 a DC00 b", "\x63\0a\xDC\x00\0b"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 DFFF alone", "\x61\xDF\xFF"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 a then a lead", "\x62\0a\xD8\x3D"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 trail, lead", "\x62\xDC\x00\xD8\x00"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 lead, lead, trail", "\x63\xD8\x3D\xD8\x3D\xDE\x00"s, BinaryPlistText::kLoneSurrogate},
      {"UTF-16 pair, trail", "\x63\xD8\x3D\xDE\x00\xDE\x00"s, BinaryPlistText::kLoneSurrogate},
      {"ASCII abc", "\x53" "abc"s, BinaryPlistText::kAsWritten},
      {"ASCII empty", "\x50"s, BinaryPlistText::kAsWritten},
      {"ASCII 0x01 and 0x7F", "\x52\x01\x7F"s, BinaryPlistText::kAsWritten},
      {"UTF-16 a U+1F600 b", "\x64\0a\xD8\x3D\xDE\x00\0b"s, BinaryPlistText::kAsWritten},
      {"UTF-16 U+10FFFF", "\x62\xDB\xFF\xDF\xFF"s, BinaryPlistText::kAsWritten},
      {"UTF-16 U+D7FF U+E000", "\x62\xD7\xFF\xE0\x00"s, BinaryPlistText::kAsWritten},
      {"UTF-16 U+FFFE", "\x61\xFF\xFE"s, BinaryPlistText::kAsWritten},
      // libplist reads U+0000 as the NUL it is; plist.h refuses to write it.
      {"UTF-16 a U+0000 b", "\x63\0a\0\0\0b"s, BinaryPlistText::kAsWritten},
      {"data holding NUL and 0xFF", "\x43\0\xFF" "a"s, BinaryPlistText::kAsWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The string in an array, and in an array inside an array after a
    // string read as written.
    for (const std::string& list : {bplist({bytes({0xA1, 1}), c.object}),
                                    bplist({bytes({0xA2, 1, 2}), "\x51" "x", bytes({0xA1, 3}),
                                            c.object})}) {
      BinaryPlistText text = BinaryPlistText::kNotAscii;
      EXPECT_TRUE(binaryPlistNestingWithin(list, 256, &text));
      EXPECT_EQ(text, c.text);
    }
    // As a dictionary key (a key holding NUL refuses the list whole).
    if (c.object[0] != 0x43 && c.text != BinaryPlistText::kNulInAscii &&
        c.object.find("\0\0"s) == std::string::npos) {
      BinaryPlistText text = BinaryPlistText::kAsWritten;
      EXPECT_TRUE(binaryPlistNestingWithin(bplist({bytes({0xD1, 1, 2}), c.object, bytes({0x09})}),
                                           256, &text));
      EXPECT_EQ(text, c.text);
    }
  }
  // A list that fails the check leaves the answer alone.
  BinaryPlistText text = BinaryPlistText::kNotAscii;
  EXPECT_FALSE(binaryPlistNestingWithin(bplist({bytes({0xA2, 1, 7}), "\x51\0"s}), 256, &text));
  EXPECT_EQ(text, BinaryPlistText::kNotAscii);
  EXPECT_STREQ(describeBinaryPlistText(BinaryPlistText::kAsWritten), "");
  EXPECT_NE(std::string(describeBinaryPlistText(BinaryPlistText::kLoneSurrogate)).find("surrogate"),
            std::string::npos);
}

TEST(XmlPlistCheck, CountsOpenElements) {
  EXPECT_TRUE(xmlPlistNestingWithin("<?xml version=\"1.0\"?><!DOCTYPE plist><plist><dict><key>a</key>"
                                    "<array><true/><array/></array></dict></plist>", 2));
  EXPECT_FALSE(xmlPlistNestingWithin("<plist><dict><key>a</key><array><array><string>x</string>"
                                     "</array></array></dict></plist>", 2));
  EXPECT_TRUE(xmlPlistNestingWithin("", 0));
  EXPECT_TRUE(xmlPlistNestingWithin("<plist><string>a<", 0));
}

}  // namespace
}  // namespace platform
