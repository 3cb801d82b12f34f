/*
 * Checks the three generated detection tables and the lookups built on them. The table tests count
 * rows and require distinct keys; for the two prefix tables they also require distinct countries
 * and no key that begins another. They then tie each row to a catalogue rule by name, main MCC or
 * calling code. A parameterised test runs each DetectCase through the lookup it names and compares
 * rule pointers, with "##" standing for the fallback rule kept under "". A final sweep feeds
 * prefixed keys to the number and ICCID lookups and rules out some countries.
 */
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "tessera/detection/detection_tables.h"
#include "tessera/numbers/phone_rule_manager.h"
#include "tessera/numbers/text_prefix.h"

namespace tessera {
namespace {

// Calling code of the catalogue's rule for iso, used to rebuild the expected prefix and ICCID
// keys.
std::string callingCode(std::string_view iso) {
  return PhoneRuleManager::getInst()->getPhoneRule(std::string(iso))
      ->getCountryCode();
}

// Fails on the second appearance of a key, or of an ISO code when keys is false, and names the
// table and the repeated value.
void expectDistinct(std::span<const DetectionRow> table, bool keys,
                    const char* name) {
  std::set<std::string_view> seen;
  for (const DetectionRow& row : table) {
    EXPECT_TRUE(seen.insert(keys ? row.key : row.iso).second)
        << name << ": " << (keys ? row.key : row.iso);
  }
}

// Compares every ordered pair of rows. Lookups take the first row whose key begins the text, so a
// key that began another would shadow it depending on row order. Self-pairs are skipped by
// address, so two rows with equal keys still fail, since each begins the other.
void expectNoKeyBeginsAnother(std::span<const DetectionRow> table,
                              const char* name) {
  for (const DetectionRow& a : table) {
    for (const DetectionRow& b : table) {
      if (&a != &b) {
        EXPECT_FALSE(beginsWith(b.key, a.key)) << name << ": " << a.key
                                                << " begins " << b.key;
      }
    }
  }
}

TEST(DetectionTablesTest, CountsAndUniqueness) {
  EXPECT_EQ(mccTable().size(), 191u);
  EXPECT_EQ(numberPrefixTable().size(), 186u);
  EXPECT_EQ(iccidTable().size(), 187u);
  expectDistinct(mccTable(), true, "mcc");
  expectDistinct(numberPrefixTable(), true, "prefix");
  expectDistinct(iccidTable(), true, "iccid");
  expectDistinct(numberPrefixTable(), false, "prefix");
  expectDistinct(iccidTable(), false, "iccid");
  std::set<std::string_view> mccCountries;
  for (const DetectionRow& row : mccTable()) mccCountries.insert(row.iso);
  // 191 code rows map to 188 countries: three rows repeat a country, matching the three second
  // keys exempted from the main-MCC check below.
  EXPECT_EQ(mccCountries.size(), 188u);
  expectNoKeyBeginsAnother(numberPrefixTable(), "prefix");
  expectNoKeyBeginsAnother(iccidTable(), "iccid");
}

TEST(DetectionTablesTest, KeysFollowTheCatalogue) {
  PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
  for (auto table : {mccTable(), numberPrefixTable(), iccidTable()}) {
    for (const DetectionRow& row : table) {
      EXPECT_EQ(catalogue->getPhoneRule(std::string(row.iso))->getCountryName(),
                row.iso);
    }
  }
  for (const DetectionRow& row : mccTable()) {
    EXPECT_EQ(row.key.size(), 3u) << row.iso;
    // These three MCC rows are a country's second code; for every other row the key must be that
    // country's main MCC.
    const bool secondKey =
        row.key == "311" || row.key == "461" || row.key == "235";
    if (!secondKey) {
      EXPECT_EQ(catalogue->getPhoneRule(std::string(row.iso))->getMainMCC(),
                row.key)
          << row.iso;
    }
  }
  for (const DetectionRow& row : numberPrefixTable()) {
    // Each prefix key must be exactly + followed by the rule's calling code.
    EXPECT_EQ(row.key, "+" + callingCode(row.iso)) << row.iso;
  }
  for (const DetectionRow& row : iccidTable()) {
    // These three rows do not follow 89 plus the calling code; the cases below find US from
    // 8901260… and CA from 8930123….
    if (row.iso == "US" || row.iso == "RU" || row.iso == "CA") continue;
    EXPECT_EQ(row.key, "89" + callingCode(row.iso)) << row.iso;
  }
}

enum class Lookup { kMnc, kNumber, kIccid };

struct DetectCase {
  Lookup lookup;
  std::string key;
  std::string iso;  // "##": the fallback rule
};

// gtest prints each parameter through this. Several keys hold a NUL, which would otherwise print
// invisibly, so it is spelled out. kNames follows the enum's order.
void PrintTo(const DetectCase& c, std::ostream* os) {
  static const char* const kNames[] = {"mnc", "number", "iccid"};
  *os << kNames[static_cast<int>(c.lookup)] << " '";
  for (const char ch : c.key) {
    if (ch == '\0') {
      *os << "<NUL>";
    } else {
      *os << ch;
    }
  }
  *os << "' -> " << c.iso;
}

class DetectionTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectionTest, FindsCountry) {
  const DetectCase& c = GetParam();
  PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
  IPhoneRule* found = nullptr;
  switch (c.lookup) {
    case Lookup::kMnc: found = catalogue->getPhoneRuleFromMNC(c.key); break;
    case Lookup::kNumber:
      found = catalogue->getPhoneRuleFromNormailzedNumber(c.key);
      break;
    case Lookup::kIccid: found = catalogue->getPhoneRuleFromICCID(c.key); break;
  }
  ASSERT_NE(found, nullptr);
  if (c.iso == "##") {
    // Every unmatched lookup answers the one rule kept under "".
    EXPECT_EQ(found, catalogue->getPhoneRule(""));
    EXPECT_EQ(found->getCountryCode(), "999");
    EXPECT_EQ(found->getCountryName(), "##");
  } else {
    // Rules are cached per code, so a correct lookup returns the very pointer that getPhoneRule
    // gives for that code.
    EXPECT_EQ(found, catalogue->getPhoneRule(c.iso));
  }
}

using std::string_literals::operator""s;

// MCC lookup compares exactly the first three characters. 4600 and 460 still give CN, while 46 and
// the empty code fall back. A leading space or + shifts the digits out of place. A NUL inside the
// first three spoils the match, one after them does not. The s suffix keeps those embedded NULs in
// the std::string.
INSTANTIATE_TEST_SUITE_P(
    ByNetworkCode, DetectionTest,
    testing::Values(
        DetectCase{Lookup::kMnc, "46000", "CN"},
        DetectCase{Lookup::kMnc, "46002", "CN"},
        DetectCase{Lookup::kMnc, "46007", "CN"},
        DetectCase{Lookup::kMnc, "4600", "CN"},
        DetectCase{Lookup::kMnc, "460", "CN"},
        DetectCase{Lookup::kMnc, "46101", "CN"},
        DetectCase{Lookup::kMnc, "310260", "US"},
        DetectCase{Lookup::kMnc, "311480", "US"},
        DetectCase{Lookup::kMnc, "302720", "CA"},
        DetectCase{Lookup::kMnc, "23410", "GB"},
        DetectCase{Lookup::kMnc, "23501", "GB"},
        DetectCase{Lookup::kMnc, "26801", "PT"},
        DetectCase{Lookup::kMnc, "25801", "##"},
        DetectCase{Lookup::kMnc, "40101", "KZ"},
        DetectCase{Lookup::kMnc, "23201", "##"},
        DetectCase{Lookup::kMnc, "20408", "##"},
        DetectCase{Lookup::kMnc, "65501", "ZA"},
        DetectCase{Lookup::kMnc, "46", "##"},
        DetectCase{Lookup::kMnc, "4", "##"},
        DetectCase{Lookup::kMnc, "", "##"},
        DetectCase{Lookup::kMnc, " 46000", "##"},
        DetectCase{Lookup::kMnc, "+46000", "##"},
        DetectCase{Lookup::kMnc, "46\0" "00"s, "##"},
        DetectCase{Lookup::kMnc, "460\0" "00"s, "CN"}));

// Number lookup takes the text up to its first NUL and returns the first row whose key begins it.
// +86 alone is enough, +8 is not, and without a leading + (00 or a bare 86) nothing matches. +1
// numbers land on US and +7 on RU whatever follows; +67311… finds BN while +6732… falls back.
INSTANTIATE_TEST_SUITE_P(
    ByNumberPrefix, DetectionTest,
    testing::Values(
        DetectCase{Lookup::kNumber, "+8613800138000", "CN"},
        DetectCase{Lookup::kNumber, "+86", "CN"},
        DetectCase{Lookup::kNumber, "+8", "##"},
        DetectCase{Lookup::kNumber, "+12125551234", "US"},
        DetectCase{Lookup::kNumber, "+14165551234", "US"},
        DetectCase{Lookup::kNumber, "+74951234567", "RU"},
        DetectCase{Lookup::kNumber, "+77012345678", "RU"},
        DetectCase{Lookup::kNumber, "+67311234567", "BN"},
        DetectCase{Lookup::kNumber, "+6732123456", "##"},
        DetectCase{Lookup::kNumber, "+431234567", "##"},
        DetectCase{Lookup::kNumber, "+311234567", "##"},
        DetectCase{Lookup::kNumber, "+351212345678", "PT"},
        DetectCase{Lookup::kNumber, "+6851234", "AS"},
        DetectCase{Lookup::kNumber, "008613800138000", "##"},
        DetectCase{Lookup::kNumber, "8613800138000", "##"},
        DetectCase{Lookup::kNumber, " +8613800138000", "##"},
        DetectCase{Lookup::kNumber, "+86\0" "xyz"s, "CN"},
        DetectCase{Lookup::kNumber, "\0+86"s, "##"},
        DetectCase{Lookup::kNumber, "+8\0" "6"s, "##"},
        DetectCase{Lookup::kNumber, "", "##"},
        DetectCase{Lookup::kNumber, "+", "##"},
        DetectCase{Lookup::kNumber, "+27211234567", "ZA"}));

// ICCID lookup works the same way on keys starting 89: 8986 alone is CN, while 89, 898, a leading
// + or space, or a leading NUL all fall back. 8970… and 8977… both give KZ, yet 8987… gives RU.
INSTANTIATE_TEST_SUITE_P(
    ByIccid, DetectionTest,
    testing::Values(
        DetectCase{Lookup::kIccid, "89860012345678901234", "CN"},
        DetectCase{Lookup::kIccid, "8986", "CN"},
        DetectCase{Lookup::kIccid, "8901260123456789012", "US"},
        DetectCase{Lookup::kIccid, "891", "##"},
        DetectCase{Lookup::kIccid, "8930123456789", "CA"},
        DetectCase{Lookup::kIccid, "8970123", "KZ"},
        DetectCase{Lookup::kIccid, "8977123", "KZ"},
        DetectCase{Lookup::kIccid, "8987123", "RU"},
        DetectCase{Lookup::kIccid, "896731123", "BN"},
        DetectCase{Lookup::kIccid, "896732123", "##"},
        DetectCase{Lookup::kIccid, "8943123", "##"},
        DetectCase{Lookup::kIccid, "8931123", "##"},
        DetectCase{Lookup::kIccid, "898", "##"},
        DetectCase{Lookup::kIccid, "89", "##"},
        DetectCase{Lookup::kIccid, "8", "##"},
        DetectCase{Lookup::kIccid, "", "##"},
        DetectCase{Lookup::kIccid, "+8986123", "##"},
        DetectCase{Lookup::kIccid, " 8986123", "##"},
        DetectCase{Lookup::kIccid, "\0" "8986"s, "##"},
        DetectCase{Lookup::kIccid, "8986\0" "x"s, "CN"},
        DetectCase{Lookup::kIccid, "89685123", "AS"},
        DetectCase{Lookup::kIccid, "8927123", "ZA"}));

// Ten digit tails times four prefixes; each key goes to both the number and the ICCID lookup.
TEST(DetectionTest, NumberLookupNeverYieldsCanadaKazakhstanOrGreece) {
  PhoneRuleManager* catalogue = PhoneRuleManager::getInst();
  for (const char* digits : {"", "1", "2", "30", "4", "5", "6", "7", "8",
                             "9"}) {
    for (const std::string prefix : {"+1", "+7", "8930", "897"}) {
      const std::string key = prefix + digits + "123456";
      for (IPhoneRule* r : {catalogue->getPhoneRuleFromNormailzedNumber(key),
                            catalogue->getPhoneRuleFromICCID(key)}) {
        EXPECT_NE(r->getCountryName(), "GR") << key;
        // Only + keys are checked for CA and KZ. The 8930 and 897 keys reach the ICCID lookup,
        // which gives CA and KZ for such prefixes in the cases above.
        if (prefix[0] == '+') {
          EXPECT_NE(r->getCountryName(), "CA") << key;
          EXPECT_NE(r->getCountryName(), "KZ") << key;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tessera
