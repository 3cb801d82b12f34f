/*
 * Tests ReadVipFile against byte images built in memory. PutInt, PutText and PutRecord write the
 * little-endian layout, and Read writes those bytes to a temporary file, moves to an offset and
 * reads them into a fresh map. The cases cover cutting at the first NUL, replacement by id, the
 * "none" option, reading from the stream position, texts over kMaxVipTextBytes, and files that end
 * early or carry hostile counts and lengths.
 */
#include "tessera/yellowpage/vip_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tessera {
namespace {

void PutInt(std::vector<uint8_t>* out, uint32_t v) {
  // The low byte goes first: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>* out, const std::string& bytes) {
  // The length counts every byte of the string, including any NUL the caller put in; PutText adds
  // none of its own.
  PutInt(out, static_cast<uint32_t>(bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
}

void PutRecord(std::vector<uint8_t>* out, int32_t id, const std::string& a,
               const std::string& b) {
  // A negative id goes out as its two's-complement bits, so -2 is written as FE FF FF FF.
  PutInt(out, static_cast<uint32_t>(id));
  PutText(out, a);
  PutText(out, b);
}

// Reads bytes as a VIP file from a stream; `skip` bytes are passed first.
std::map<int, VipInfo> Read(const std::vector<uint8_t>& bytes, bool noneAsEmpty = false,
                            int* stored = nullptr, long skip = 0) {
  FILE* f = std::tmpfile();
  // An empty image writes nothing and leaves the file empty.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  // ReadVipFile starts at the current position, so skip lets a test hide leading bytes.
  std::fseek(f, skip, SEEK_SET);
  std::map<int, VipInfo> table;
  const int n = ReadVipFile(f, noneAsEmpty, &table);
  if (stored != nullptr) *stored = n;
  std::fclose(f);
  return table;
}

TEST(VipFile, RecordsAndTheirTexts) {
  std::vector<uint8_t> bytes;
  PutInt(&bytes, 3);
  PutRecord(&bytes, 7, std::string("gold\0", 5), std::string("\xE9\x87\x91\0", 4));
  // "a\0junk" is cut at its NUL to "a", while "no nul" keeps all six bytes.
  PutRecord(&bytes, -2, std::string("a\0junk", 6), std::string("no nul"));
  // Id 7 comes again and replaces the first entry, so stored counts 3 while the map holds 2.
  PutRecord(&bytes, 7, std::string("again\0", 6), std::string("\0", 1));
  int stored = 0;
  std::map<int, VipInfo> table = Read(bytes, false, &stored);
  EXPECT_EQ(stored, 3);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[7].secondText, u"again");  // the later record replaces
  EXPECT_EQ(table[7].firstText, u"");
  EXPECT_EQ(table[7].vipId, 7);
  EXPECT_EQ(table[-2].secondText, u"a");
  EXPECT_EQ(table[-2].firstText, u"no nul");

  std::vector<uint8_t> one;
  PutInt(&one, 1);
  PutRecord(&one, 9, std::string("none\0", 5), std::string("\xE9\x87\x91\0", 4));
  EXPECT_EQ(Read(one, false)[9].secondText, u"none");
  // The "none" check runs after the cut at the NUL, so "none\0" counts as exactly "none".
  EXPECT_EQ(Read(one, true)[9].secondText, u"");
  EXPECT_EQ(Read(one, true)[9].firstText, u"\x91D1");

  // The file is read from the stream's position.
  std::vector<uint8_t> shifted = {0xAA, 0xBB};
  shifted.insert(shifted.end(), one.begin(), one.end());
  // The two leading bytes are passed by the fseek, and record 9 is still found.
  EXPECT_EQ(Read(shifted, false, nullptr, 2).count(9), 1u);
}

// A text over the cap is cut and the records after it are still read.
TEST(VipFile, LongTextIsCutAndTheReadingGoesOn) {
  std::vector<uint8_t> bytes;
  PutInt(&bytes, 3);
  PutRecord(&bytes, 1, std::string("first\0", 6), std::string("one\0", 4));
  // Of 5001 bytes only the last is a NUL. The kept 4096 are all 'x' with no NUL, and the other 905
  // bytes, with the 'y', are passed over.
  std::string long_text(5001, 'x');
  long_text[4999] = 'y';
  long_text[5000] = '\0';
  PutRecord(&bytes, 2, long_text, std::string("two\0", 4));
  PutRecord(&bytes, 3, std::string("third\0", 6), std::string("three\0", 6));
  int stored = 0;
  std::map<int, VipInfo> table = Read(bytes, false, &stored);
  EXPECT_EQ(stored, 3);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[2].secondText, UString(kMaxVipTextBytes, u'x'));
  EXPECT_EQ(table[2].firstText, u"two");
  EXPECT_EQ(table[3].secondText, u"third");
  EXPECT_EQ(table[3].firstText, u"three");

  // Text B over the cap too, and a file that ends inside the skipped part.
  std::vector<uint8_t> b_long;
  PutInt(&b_long, 2);
  // "a" has no NUL and keeps its byte. Text B declares 7096 bytes, of which 4096 are kept and 3000
  // passed over.
  PutRecord(&b_long, 4, "a", std::string(kMaxVipTextBytes + 3000, 'b'));
  PutInt(&b_long, 5);
  PutText(&b_long, "c");
  // The declared length is 4106 but only 4105 bytes follow, so the 10-byte skip fails and record 5
  // is dropped.
  PutInt(&b_long, kMaxVipTextBytes + 10);
  b_long.insert(b_long.end(), kMaxVipTextBytes + 9, 'd');
  table = Read(b_long, false, &stored);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(table[4].firstText, UString(kMaxVipTextBytes, u'b'));
  EXPECT_EQ(table.count(5), 0u);
}

TEST(VipFile, HostileFilesEndTheReading) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int stored;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", {}, 0});
  {
    std::vector<uint8_t> b;
    PutInt(&b, 0);
    cases.push_back({"count 0", b, 0});
  }
  {
    std::vector<uint8_t> b;
    // Read as int32 this is negative, so nothing is read even though a record follows.
    PutInt(&b, 0x80000000u);
    PutRecord(&b, 1, "x", "y");
    cases.push_back({"negative count", b, 0});
  }
  {
    std::vector<uint8_t> b;
    // The loop ends at the first short read after record 1 rather than running the full count.
    PutInt(&b, 0x7FFFFFFF);
    PutRecord(&b, 1, "x", "y");
    cases.push_back({"count far beyond the file", b, 1});
  }
  {
    std::vector<uint8_t> b;
    PutInt(&b, 2);
    PutRecord(&b, 1, "x", "y");
    PutInt(&b, 2);
    PutInt(&b, 5);
    b.push_back('a');
    cases.push_back({"file ends inside a text", b, 1});
  }
  {
    std::vector<uint8_t> b;
    PutInt(&b, 2);
    PutRecord(&b, 1, "x", "y");
    b.push_back(3);
    cases.push_back({"file ends inside an id", b, 1});
  }
  {
    std::vector<uint8_t> b;
    PutInt(&b, 1);
    PutInt(&b, 1);
    // Only the capped 4096 bytes are requested, and that read fails on the empty rest of the file.
    PutInt(&b, 0x7FFFFFF0);
    cases.push_back({"huge length", b, 0});
  }
  {
    std::vector<uint8_t> b;
    PutInt(&b, 1);
    PutInt(&b, 1);
    // As uint32 this is 0xFFFFFFFF and takes the same capped path as the huge length.
    PutInt(&b, 0xFFFFFFFF);
    cases.push_back({"negative length", b, 0});
  }
  {
    std::vector<uint8_t> b;
    PutInt(&b, 1);
    PutInt(&b, 1);
    // One byte over the cap is skipped, and text B is still read, so the record is stored.
    PutText(&b, std::string(kMaxVipTextBytes + 1, 'a'));
    PutText(&b, "b");
    cases.push_back({"length over the cap", b, 1});
  }
  {
    std::vector<uint8_t> b;
    PutInt(&b, 1);
    // Exactly at the cap, nothing is skipped. Text B is two bytes with no NUL, and only the
    // storing of the record is checked.
    PutRecord(&b, 1, std::string(kMaxVipTextBytes, 'a'), "\xE4\xB8");
    cases.push_back({"length at the cap, cut UTF-8", b, 1});
  }
  for (const Case& k : cases) {
    int stored = -1;
    std::map<int, VipInfo> table = Read(k.bytes, false, &stored);
    EXPECT_EQ(stored, k.stored) << k.what;
    // Each case uses distinct ids, so the table size must equal the stored count.
    EXPECT_EQ(static_cast<int>(table.size()), k.stored) << k.what;
  }
  std::map<int, VipInfo> table;
  // A null stream answers 0 before anything is read.
  EXPECT_EQ(ReadVipFile(nullptr, false, &table), 0);
}

}  // namespace
}  // namespace tessera
