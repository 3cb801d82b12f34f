/*
 * Checks NumberInfoModel's text composition, tag localization, duplicate removal, substring rules
 * and initial state, using the host fixture that also captures the log. The composition test is
 * table-driven: each row sets the name, classification, location, host text and label and gives
 * the exact expected text. A change to spacing or separators therefore fails a row named by its
 * description. The localization test writes a strings table into the simulated bundle, so
 * untranslated and translated tags both run.
 */
#include "tweak/number_info_model.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/localized.h"
#include "tweak/host_test_support.h"

namespace tweak {
namespace {

using platform::String;

class NumberInfoModelTest : public tweak_test::HostTest {
 protected:
  // A record with caller information (the composition does not read the
  // number).
  static NumberInfoModel answered(const char* name, const char* classify, int32_t marks = 0) {
    NumberInfoModel record;
    record.name = name;
    record.classify = classify;
    record.markCount = marks;
    record.isCallerId = true;
    return record;
  }
};

// A nullptr name means the default record with isCallerId false, so the tag stays empty whatever
// classify holds. A nullptr text or label becomes a missing String.
struct CompositionCase {
  const char* what;
  const char* name;      // nullptr: no caller information
  const char* classify;
  const char* location;
  const char* text;      // nullptr: missing
  const char* label;     // nullptr: missing
  bool hasLocation;
  const char* expected;
};

TEST_F(NumberInfoModelTest, ComposesTheCallScreenText) {
  // Trace of the row "in-call fraud without name": tag "fraud" is not in "N(R)", giving "fraud:".
  // The location is cut from the text, leaving "N". The empty name adds nothing, and "(R)" is
  // appended, giving "fraud:N(R)".
  const CompositionCase cases[] = {
      {"first pass of the in-call view", nullptr, "", "(R)", "N", nullptr, true, "N(R)"},
      {"in-call fraud without name", "", "fraud", "(R)", "N(R)", nullptr, true, "fraud:N(R)"},
      {"location moved to the end", nullptr, "", "(R)", "(R)N", nullptr, true, "N(R)"},
      {"every occurrence of the location", nullptr, "", "(R)", "(R)N(R)", nullptr, true, "N(R)"},
      {"alert with name and tag", "Acme", "express", "(R)", "N", "L", false, "express:N Acme "},
      {"alert keeps the location out", nullptr, "", "(R)", "N", "L", false, "N"},
      {"name already in the text", "Acme", "express", "", "Acme N", "L", false, "express:Acme N"},
      {"name already in the label", "Acme", "express", "", "N", "Acme", false, "express:N"},
      {"tag already in the text", "", "crank", "", "crank:N", nullptr, false, "crank:N"},
      {"untranslated tag shows its key", "", "crank", "", "N", nullptr, false, "crank:N"},
      {"missing text counts as empty", "Acme", "", "(R)", nullptr, nullptr, true, " Acme (R)"},
      {"no location, flag set", "Acme", "", "", "N", nullptr, true, "N Acme "},
      {"nothing known", nullptr, "", "", "N", nullptr, false, "N"},
  };
  for (const CompositionCase& c : cases) {
    NumberInfoModel record = c.name != nullptr ? answered(c.name, c.classify) : NumberInfoModel();
    // Each row sets the location literally, because loadLocation would need the number engine.
    record.location = c.location;
    EXPECT_EQ(String(c.expected),
              record.textForNumber(String("N"), String(c.text), String(c.label), c.hasLocation))
        << c.what;
  }
}

TEST_F(NumberInfoModelTest, TagNeedsCallerInformationAndCountsMarks) {
  NumberInfoModel record;
  record.classify = "fraud";
  record.markCount = 3;
  // While isCallerId is false the tag is empty, even with a classification and marks set.
  EXPECT_EQ(String(""), record.localizedTag()) << "no caller information yet";

  record.isCallerId = true;
  record.markCount = 0;
  EXPECT_EQ(String("fraud"), record.localizedTag());
  record.markCount = 1;
  // With no strings table, the format key "(%d marks)" is used as it stands.
  EXPECT_EQ(String("fraud(1 marks)"), record.localizedTag()) << "untranslated format";

  // The host bundle's translations.
  ASSERT_TRUE(writeFile("/bundle/LMDialerZintra.strings",
                        "\"fraud\" = \"诈骗\";\n\"(%d marks)\" = \"(%d 人标记)\";\n"));
  // Pointing the main bundle at the written table makes both the classification and the marks
  // format translate.
  platform::setMainBundlePath(devicePath("/bundle"));
  record.markCount = 12;
  EXPECT_EQ(String("诈骗(12 人标记)"), record.localizedTag());
  record.classify = String();
  record.markCount = 0;
  EXPECT_EQ(String(""), record.localizedTag()) << "a missing classification counts as empty";
}

TEST_F(NumberInfoModelTest, RemoveDuplicateString) {
  // Covers a missing s, an empty s, a missing text and label, a hit in the text, a hit only in the
  // label, and an empty text and label. Both hits are also checked in the log.
  EXPECT_TRUE(NumberInfoModel::removeDupelicateStr(String(), "text", "label").isMissing());
  EXPECT_EQ(String(""), NumberInfoModel::removeDupelicateStr("", "text", "label"));
  EXPECT_EQ(String("Acme"), NumberInfoModel::removeDupelicateStr("Acme", String(), String()));
  EXPECT_TRUE(NumberInfoModel::removeDupelicateStr("Acme", "Acme Ltd", String()).isMissing());
  EXPECT_TRUE(logged().contains("text Acme Ltd already contains Acme"));
  EXPECT_TRUE(NumberInfoModel::removeDupelicateStr("Acme", "N", "by Acme").isMissing());
  EXPECT_TRUE(logged().contains("label by Acme already contains Acme"));
  EXPECT_EQ(String("Acme"), NumberInfoModel::removeDupelicateStr("Acme", "", ""));
}

// Pins the empty-string rules that textForNumber relies on when the location or the name is empty.
TEST_F(NumberInfoModelTest, ContainsSubString) {
  EXPECT_TRUE(containsSubString("N(R)", "(R)"));
  EXPECT_FALSE(containsSubString("N(R)", ""));
  EXPECT_FALSE(containsSubString("N(R)", String()));
  EXPECT_TRUE(containsSubString("", ""));
  EXPECT_TRUE(containsSubString("", String()));
  EXPECT_FALSE(containsSubString("", "x"));
  EXPECT_FALSE(containsSubString(String(), ""));
  EXPECT_FALSE(containsSubString(String(), "x"));
}

// rawNumber starts missing, while name and location start as "".
TEST_F(NumberInfoModelTest, NewRecordAndClassificationKeys) {
  const NumberInfoModel record;
  EXPECT_EQ(String(""), record.normalizedNumber);
  EXPECT_TRUE(record.rawNumber.isMissing());
  EXPECT_EQ(String(""), record.name);
  EXPECT_EQ(String(""), record.location);
  EXPECT_FALSE(record.isCallerId || record.verified || record.isCallerIdUseful());
  EXPECT_EQ(0, record.markCount + record.cacheLevel + record.vipId);
  // The count matches the eleven literals in classificationKeys, so adding a key changes it.
  EXPECT_EQ(11u, NumberInfoModel::classificationKeys().size());
  EXPECT_EQ("house agent", NumberInfoModel::classificationKeys().front());
  EXPECT_EQ("crank", NumberInfoModel::classificationKeys().back());
}

}  // namespace
}  // namespace tweak
