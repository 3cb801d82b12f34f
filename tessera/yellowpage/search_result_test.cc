/*
 * Checks the result types through their public members. It tests that a caller-ID answer deletes
 * its shop hit only when ownsDetail is set, that a contact hit sign-widens its id and copies by
 * value, and how the two yellow-page constructors fill a hit.
 */
#include "tessera/yellowpage/search_result.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tessera {
namespace {

// A yellow-page hit that counts its destruction.
class CountedHit : public SearchResult_YellowPage {
 public:
  // The short constructor is used because its arguments are not stored, so any values do.
  explicit CountedHit(int* deaths) : SearchResult_YellowPage(1, -1, 1), deaths_(deaths) {}
  // Counts into an int the test owns, so a deletion through the answer's base pointer is visible
  // after the answer is gone.
  ~CountedHit() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST(CallerIdAnswer, StartsEmptyAndOwnsOnlyWhatItIsGiven) {
  // A copy would give two answers the same owned detail, so copying must not compile.
  static_assert(!std::is_copy_constructible_v<SearchResult_CallerID>);
  static_assert(!std::is_copy_assignable_v<SearchResult_CallerID>);
  int deaths = 0;
  CountedHit kept(&deaths);
  {
    SearchResult_CallerID answer;
    EXPECT_TRUE(answer.getName().empty());
    EXPECT_TRUE(answer.getClassifyType().empty());
    EXPECT_EQ(answer.GetCrankCount(), 0);
    EXPECT_EQ(answer.GetVipID(), 0);
    EXPECT_EQ(answer.GetDataTime(), 0u);
    EXPECT_FALSE(answer.hasVip);
    // Deleting the stack object kept here would be undefined, so ownsDetail stays false.
    answer.detail = &kept;  // not owned
  }
  EXPECT_EQ(deaths, 0);
  {
    SearchResult_CallerID answer;
    // Owned and heap-allocated, so leaving the scope must bring deaths from 0 to 1.
    answer.detail = new CountedHit(&deaths);
    answer.ownsDetail = true;
    answer.vipId = 42;
    EXPECT_EQ(answer.GetVipID(), 42);
    EXPECT_EQ(answer.GetCrankCount(), 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(ContactHit, SignedIdAndMatchKind) {
  SearchResult hit(-5, 1, 900);
  // -5 widened with its sign is 2^64 - 5.
  EXPECT_EQ(hit.getId(), UINT64_MAX - 4);
  EXPECT_EQ(hit.combinationType, 1);  // kept, but not what getResultType answers
  EXPECT_EQ(hit.getResultType(), 0);
  EXPECT_EQ(hit.getTheResultType(), 0);
  EXPECT_EQ(hit.score, 900);
  hit.matchKind = 2;
  hit.name = u"Li";
  hit.hitInfo = {0, 2};
  // The copy is taken before hit changes, so the later edits to name and hitInfo must not reach
  // it.
  SearchResult copy(hit);
  hit.name = u"Wang";
  hit.hitInfo.clear();
  EXPECT_EQ(copy.getResultType(), 2);
  EXPECT_EQ(copy.getName(), u"Li");
  EXPECT_EQ(copy.getHitInfo(), (std::vector<int>{0, 2}));
}

TEST(YellowPageHit, LongAndShortConstructors) {
  SearchResult_YellowPage main(10, 77, 1, 3, 5, 11, 12, 13);
  // shopForm 1 drops the given 77 to 0.
  EXPECT_EQ(main.getMainShopID(), 0u);
  EXPECT_FALSE(main.HaveDetailInfo());
  EXPECT_EQ(main.getId(), 10u);
  EXPECT_EQ(main.getDataBaseID(), 3);
  EXPECT_EQ(main.dataSlot, 5);
  EXPECT_EQ(main.nameNode, 11u);
  EXPECT_EQ(main.phoneNode, 12u);
  EXPECT_EQ(main.recordPos, 13u);
  EXPECT_EQ(main.getShopForm(), 1);
  EXPECT_EQ(main.getTheResultType(), 1);
  EXPECT_EQ(main.getResultType(), 0);

  SearchResult_YellowPage branch(10, 77, 2, 3, 0, 1, 2, 3);
  EXPECT_EQ(branch.getMainShopID(), 77u);

  SearchResult_YellowPage shortHit(99, -1, 1);
  EXPECT_TRUE(shortHit.HaveDetailInfo());
  // The 99 passed in is not stored.
  EXPECT_EQ(shortHit.getId(), 0u);
  EXPECT_EQ(shortHit.getShopForm(), 0);
  EXPECT_EQ(shortHit.getDataBaseID(), 0);
  EXPECT_EQ(shortHit.getDefaultNumber(), u"");
  shortHit.phoneNumbers = {u"010123", u"010456"};
  // The first of the two numbers wins over defaultNumber.
  EXPECT_EQ(shortHit.getDefaultNumber(), u"010123");
  EXPECT_TRUE(shortHit.getShopType().empty());
  EXPECT_TRUE(shortHit.getRemarks().empty());
  EXPECT_TRUE(shortHit.getHitInfo().empty());
}

}  // namespace
}  // namespace tessera
