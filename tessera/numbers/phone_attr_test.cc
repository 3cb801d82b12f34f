/*
 * Each test builds an attribution image from "prefix#payload" entries, searches it through the
 * PhoneAttrTool singleton and compares the map, rendered by describe as "name=value" pairs.
 * PhoneAttr keeps its one image in static members, so the fixture closes it around every test to
 * keep one test's image from answering the next. The cases cover how prefix entries compose a
 * result, 16-bit alphabets, emptying of reused results, split, the area readers, the opening and
 * refusal rules of init, the callback outside a search, and concurrent searches through the one
 * mutex-guarded lookup.
 */
#include "tessera/numbers/phone_attr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tessera/numbers/number_test_support.h"

namespace tessera {
namespace {

using testing_support::AttrImage;

// Pairs come out in std::map key order, so expected strings list names alphabetically: entries
// tc:P and a1:Q render as "a1=Q tc=P", and an empty map renders as "".
std::string describe(const AttrMap& map) {
  std::string text;
  for (const auto& [name, value] : map) {
    text += (text.empty() ? "" : " ") + name + "=" + value;
  }
  return text;
}

// The map that a search of key over an image of entries gives.
std::string searchOver(const std::vector<std::string>& entries,
                       const std::string& key) {
  AttrImage image(entries);
  AttrResult result;
  const bool found = PhoneAttrTool::getInst()->search(key, result);
  // Checked for every case, so the return value must agree with whether the search put any entry
  // into the result.
  EXPECT_EQ(found, !result.map().empty());
  return describe(result.map());
}

class PhoneAttrTest : public testing::Test {
 protected:
  // Closing first matters because init keeps an image that is already open and ignores the new
  // stream.
  void SetUp() override { PhoneAttr::deinit(); }
  void TearDown() override { PhoneAttr::deinit(); }
};

struct ReportCase {
  std::vector<std::string> entries;
  std::string key;
  // Written in describe's format and order, so "" means the search found nothing.
  std::string map;  // name=value, by name
};

// Lets gtest show a failing case by its entries and key rather than as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
  for (const std::string& e : c.entries) *os << e << " ";
  *os << "searched for " << c.key;
}

class AttrReportTest : public PhoneAttrTest,
                       public testing::WithParamInterface<ReportCase> {};

TEST_P(AttrReportTest, PrefixEntriesComposeTheResult) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(searchOver(c.entries, c.key), c.map);
}

// Worked example for the first case: key "8610123" collects "86" (tc:P, a1:Q) and then "8610"
// (a2:R, yp:S), while "8620" is no prefix of the key, so a2:T never arrives. In the cut cases the
// 25-character key keeps only "12345678901234567890", so the 21-character entry cannot match and
// only a1=A appears; a 20-character key is kept whole, so its 19-character prefix still matches.
INSTANTIATE_TEST_SUITE_P(
    Payloads, AttrReportTest,
    testing::Values(
        // Every prefix of the key contributes, the whole key included.
        ReportCase{{"86#tc:P;a1:Q", "8610#a2:R;yp:S", "8620#a2:T"},
                   "8610123",
                   "a1=Q a2=R tc=P yp=S"},
        ReportCase{{"86#tc:P;a1:Q", "8610#a2:R;yp:S"}, "8610",
                   "a1=Q a2=R tc=P yp=S"},
        // A longer prefix replaces, or with "+" appends.
        ReportCase{{"86#tc:U;yp:V", "861#yp:W"}, "8612", "tc=U yp=W"},
        ReportCase{{"86#tc:U;yp:V", "861#+yp:W"}, "8612", "tc=U yp=VW"},
        ReportCase{{"86#tc:U;yp:V", "861#++yp:W"}, "8612", "tc=U yp=VW"},
        // Within one payload too, later tokens win.
        ReportCase{{"86#c:X;c:Y;+c:Z"}, "86", "c=YZ"},
        // Appending to an unset attribute sets it.
        ReportCase{{"86#+a1:X"}, "861", "a1=X"},
        // Tokens without ":" are skipped; the value runs to the separator.
        ReportCase{{"86#a1;tc:U:V"}, "86", "tc=U:V"},
        ReportCase{{"86#:V"}, "86", "=V"},
        ReportCase{{"86#c:X#a1:Y"}, "86", "a1=Y c=X"},
        // Entries without tokens, and keys no entry begins, give nothing.
        ReportCase{{"86#", "861#a1"}, "861", ""},
        ReportCase{{"86#c:X"}, "8", ""},
        ReportCase{{"86#c:X"}, "", ""},
        ReportCase{{"86#c:X", "87#c:Y"}, "9", ""},
        // Keys are cut to 20 characters before the search.
        ReportCase{{"12345678901234567890#a1:A",
                    "123456789012345678901#a2:B"},
                   "1234567890123456789012345", "a1=A"},
        ReportCase{{"1234567890123456789#a1:A"}, "12345678901234567890",
                   "a1=A"}));

// The "+" here is part of the number prefix, not an append marker. "+tc:(GSM)" in the longest
// entry appends to the tc set by "+86138", which gives "中国移动(GSM)".
TEST_F(PhoneAttrTest, SixteenBitAlphabetImagesCarryTheSameEntries) {
  AttrImage image({"+86#c:中国", "+86138#tc:中国移动",
                   "+861380013#a1:北京;+tc:(GSM)"},
                  lexon_tools::Alphabet::kUnit16);
  AttrResult result;
  // All three entries are prefixes of this key, so all three contribute.
  ASSERT_TRUE(PhoneAttrTool::getInst()->search("+8613800138000", result));
  EXPECT_EQ(describe(result.map()), "a1=北京 c=中国 tc=中国移动(GSM)");
  // A character the image's alphabet lacks matches no longer prefix.
  EXPECT_FALSE(PhoneAttrTool::getInst()->search("x86", result));
}

// One AttrResult is reused: the "87" search must not keep c and a1 from "86", and the failed "88"
// search must leave the result empty rather than holding tc=Z.
TEST_F(PhoneAttrTest, EachSearchEmptiesTheResultFirst) {
  AttrImage image({"86#c:X;a1:Y", "87#tc:Z"});
  AttrResult result;
  ASSERT_TRUE(PhoneAttrTool::getInst()->search("86", result));
  ASSERT_TRUE(PhoneAttrTool::getInst()->search("87", result));
  EXPECT_EQ(describe(result.map()), "tc=Z");
  EXPECT_FALSE(PhoneAttrTool::getInst()->search("88", result));
  EXPECT_TRUE(result.map().empty());
}

// Each case starts with "kept" in out to prove that split appends without clearing. "a;b;" loses
// only its trailing empty piece, "#" keeps the empty piece before its separator, and "" adds
// nothing.
TEST_F(PhoneAttrTest, SplitCutsAtEverySeparator) {
  struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a;;b#d", {"a", "", "b", "d"}},
      {"a;b;", {"a", "b"}},
      {"", {}},
      {"#", {""}},
      {"86#c:X", {"86", "c:X"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out = {"kept"};
    PhoneAttr::split(out, c.text);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(out, expected) << c.text;
  }
}

// A "/" goes only between adjacent non-empty levels: {X, "", Z, ""} joins to "XZ" with no
// separator, because the empty second level sits between them.
TEST_F(PhoneAttrTest, ResultReadersJoinAreaLevels) {
  struct {
    std::vector<std::string> areas;  // a1..a4
    std::string full;
    std::string plain;
  } cases[] = {
      {{"X", "Y", "", ""}, "X/Y", "XY"},
      {{"X", "", "Z", ""}, "XZ", "XZ"},
      {{"W", "X", "Y", "Z"}, "W/X/Y/Z", "WXYZ"},
      {{"", "", "", "Z"}, "Z", "Z"},
      {{"", "", "", ""}, "", ""},
  };
  for (const auto& c : cases) {
    AttrResult result;
    // Empty levels are left out of the map, so an absent attribute and an empty one read the same.
    for (int level = 1; level <= 4; ++level) {
      if (!c.areas[level - 1].empty()) {
        (*result.mutableMap())["a" + std::to_string(level)] =
            c.areas[level - 1];
      }
    }
    EXPECT_EQ(result.getFullArea(false), c.full);
    EXPECT_EQ(result.getFullArea(true), c.plain);
  }
  AttrResult result;
  *result.mutableMap() = {{"a0", "zero"}, {"c", "C"}, {"ac", "AC"},
                          {"tc", "TC"},   {"yp", "YP"}, {"t", "T"}};
  // Level 0 reads "a0", so getArea does not hold level to the range 1..4.
  EXPECT_EQ(result.getArea(0), "zero");
  EXPECT_EQ(result.getArea(1), "");
  EXPECT_EQ(result.getCountry(), "C");
  EXPECT_EQ(result.getAreaCode(), "AC");
  EXPECT_EQ(result.getTelecome(), "TC");
  EXPECT_EQ(result.getYellowPage(), "YP");
  EXPECT_EQ(result.getValue("t"), "T");
  EXPECT_EQ(result.getValue("missing"), "");
}

// The "86" and "8610" entries merge in the tool's own map; the readers then return values from
// that map, not from an AttrResult.
TEST_F(PhoneAttrTest, ToolSearchOfSixteenBitTextFillsItsOwnMap) {
  AttrImage image({"86#c:X;t:M", "8610#a1:B;a2:C;ac:8610;tc:T;yp:Y"});
  PhoneAttrTool* tool = PhoneAttrTool::getInst();
  const std::u16string text = u"861012345678";
  ASSERT_TRUE(tool->search(reinterpret_cast<const uint16_t*>(text.data()),
                           static_cast<uint32_t>(text.size())));
  EXPECT_EQ(tool->getCountry(), "X");
  EXPECT_EQ(tool->getPhoneType(), "M");
  EXPECT_EQ(tool->getAreaCode(), "8610");
  EXPECT_EQ(tool->getTelecome(), "T");
  EXPECT_EQ(tool->getYellowPage(), "Y");
  EXPECT_EQ(tool->getArea(2), "C");
  // The tool joins levels with no separator: a1 "B" and a2 "C" give "BC".
  EXPECT_EQ(tool->getFullArea(), "BC");
  // The 8-bit search into a result leaves the tool's map alone.
  AttrResult result;
  EXPECT_FALSE(tool->search("99", result));
  EXPECT_EQ(tool->getCountry(), "X");
  // A null text fails and still empties the tool's map, which is why the country then reads "".
  EXPECT_FALSE(tool->search(nullptr, 5));
  EXPECT_EQ(tool->getCountry(), "");
}

// ---- opening and closing

std::FILE* streamOf(const std::vector<uint8_t>& bytes) {
  // An empty vector writes nothing and leaves a zero-length stream. Rewinding puts the read
  // position back at the start for init.
  std::FILE* stream = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

// A second init while open still answers true, yet searches keep seeing "first". b stays unread,
// so after deinit it can open the "second" image.
TEST_F(PhoneAttrTest, OpensOnceAndClosesAgain) {
  EXPECT_FALSE(PhoneAttr::isInit());
  lexon_tools::Image first, second;
  std::string error;
  ASSERT_TRUE(lexon_tools::BuildImage(std::vector<std::string>{"86#c:first"},
                                      {}, &first, &error));
  ASSERT_TRUE(lexon_tools::BuildImage(std::vector<std::string>{"86#c:second"},
                                      {}, &second, &error));
  std::FILE* a = streamOf(first.bytes);
  std::FILE* b = streamOf(second.bytes);
  ASSERT_TRUE(PhoneAttr::init(a));
  EXPECT_TRUE(PhoneAttr::init(b));  // already open: b is not used
  AttrResult result;
  ASSERT_TRUE(PhoneAttrTool::getInst()->search("86", result));
  EXPECT_EQ(result.getCountry(), "first");

  PhoneAttr::deinit();
  EXPECT_FALSE(PhoneAttr::isInit());
  PhoneAttr::deinit();  // closed: nothing
  ASSERT_TRUE(PhoneAttr::init(b));
  ASSERT_TRUE(PhoneAttrTool::getInst()->search("86", result));
  EXPECT_EQ(result.getCountry(), "second");
  PhoneAttr::deinit();
  std::fclose(a);
  std::fclose(b);
}

// Closing the stream right after init shows that init copied the whole image into memory.
TEST_F(PhoneAttrTest, StreamIsNotNeededAfterOpening) {
  lexon_tools::Image image;
  std::string error;
  ASSERT_TRUE(lexon_tools::BuildImage(std::vector<std::string>{"86#c:X"}, {},
                                      &image, &error));
  std::FILE* stream = streamOf(image.bytes);
  ASSERT_TRUE(PhoneAttr::init(stream));
  std::fclose(stream);
  AttrResult result;
  EXPECT_TRUE(PhoneAttrTool::getInst()->search("86", result));
  EXPECT_EQ(result.getCountry(), "X");
}

// The stale "c" entry must go: the result is emptied even when no image is open.
TEST_F(PhoneAttrTest, ClosedImageAnswersNotFound) {
  AttrResult result;
  (*result.mutableMap())["c"] = "stale";
  EXPECT_FALSE(PhoneAttrTool::getInst()->search("8613800138000", result));
  EXPECT_TRUE(result.map().empty());
  AttrMap map;
  const uint16_t text[] = {'8', '6'};
  PhoneAttr::findAttr(SearchText{2, text}, &map);
  EXPECT_TRUE(map.empty());
}

// Each refusal must also leave the lookup closed, which the isInit checks confirm.
TEST_F(PhoneAttrTest, RefusesStreamsThatAreNoImage) {
  EXPECT_FALSE(PhoneAttr::init(nullptr));
  EXPECT_FALSE(PhoneAttr::isInit());

  // A pipe cannot tell its size: refused rather than read as 0xFFFFFFFF
  // bytes.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* pipeStream = fdopen(fds[0], "r");
  ASSERT_NE(pipeStream, nullptr);
  EXPECT_FALSE(PhoneAttr::init(pipeStream));
  EXPECT_FALSE(PhoneAttr::isInit());
  std::fclose(pipeStream);
  close(fds[1]);

  // A stream open for writing only cannot be read whole.
  lexon_tools::Image image;
  std::string error;
  ASSERT_TRUE(lexon_tools::BuildImage(std::vector<std::string>{"86#c:X"}, {},
                                      &image, &error));
  char path[] = "/tmp/phone_attr_test_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, image.bytes.data(), image.bytes.size()),
            static_cast<ssize_t>(image.bytes.size()));
  close(fd);
  // Append mode opens the file for writing only, so init cannot read the image back even though
  // the file holds a valid one.
  std::FILE* writeOnly = std::fopen(path, "ab");
  ASSERT_NE(writeOnly, nullptr);
  EXPECT_FALSE(PhoneAttr::init(writeOnly));
  EXPECT_FALSE(PhoneAttr::isInit());
  std::fclose(writeOnly);
  std::remove(path);

  // Streams lexon cannot open leave the lookup closed; the image record is
  // freed (the sanitizer build's leak checker would report it otherwise).
  for (const std::vector<uint8_t>& bytes :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3},
        std::vector<uint8_t>(64, 0xFF)}) {
    // The three streams are empty, three bytes long, and 64 bytes of 0xFF.
    std::FILE* stream = streamOf(bytes);
    EXPECT_FALSE(PhoneAttr::init(stream)) << bytes.size();
    EXPECT_FALSE(PhoneAttr::isInit());
    std::fclose(stream);
  }
}

// After search returns, the lookup no longer holds the caller's map, so an entry passed to the
// callback changes nothing.
TEST_F(PhoneAttrTest, CallbackOutsideASearchTouchesNoMap) {
  AttrImage image({"86#c:X"});
  AttrResult result;
  ASSERT_TRUE(PhoneAttrTool::getInst()->search("86", result));
  // After the search the lookup no longer points at the caller's map.
  PhoneAttr::popupPathEntry(nullptr, "86#c:Y;a1:Z");
  EXPECT_EQ(describe(result.map()), "c=X");
}

// Twenty area entries (10..29) plus a shared "+86" entry. Each thread walks the areas from its own
// offset, so threads search different keys at once. For example, i=3 and n=5 give area 10+8%20=18,
// key "+861812345678" and the expected "a1=area18 ac=8618 c=CN".
TEST_F(PhoneAttrTest, ConcurrentSearchesKeepTheirOwnResults) {
  std::vector<std::string> entries;
  for (int area = 10; area < 30; ++area) {
    entries.push_back("+86" + std::to_string(area) + "#a1:area" +
                      std::to_string(area) + ";ac:86" + std::to_string(area));
  }
  entries.push_back("+86#c:CN");
  AttrImage image(entries);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // The latch releases all eight threads together so their searches overlap.
      start.arrive_and_wait();
      for (int n = 0; n < 200; ++n) {
        const std::string area = std::to_string(10 + (i + n) % 20);
        AttrResult result;
        PhoneAttrTool::getInst()->search("+86" + area + "12345678", result);
        if (describe(result.map()) !=
            "a1=area" + area + " ac=86" + area + " c=CN") {
          ++failures[i];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Failures are counted per thread, so a failing thread is named by its index.
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], 0) << i;
}

}  // namespace
}  // namespace tessera
