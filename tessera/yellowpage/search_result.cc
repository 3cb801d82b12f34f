/*
 * Holds the out-of-line members of the result types: ownership-aware cleanup of a caller-ID
 * answer, sign-widened contact ids, and yellow-page hit construction.
 */
#include "tessera/yellowpage/search_result.h"

namespace tessera {

SearchResult_CallerID::~SearchResult_CallerID() {
  // A borrowed hit (ownsDetail false) stays with its holder, and deletion goes through the virtual
  // destructor.
  if (detail != nullptr && ownsDetail) delete detail;
}

SearchResult::SearchResult(int32_t id, int combinationType, int score)
    : id(id), combinationType(combinationType), score(score) {}

uint64_t SearchResult::getId() const {
  // Example: id -5 yields UINT64_MAX - 4, while ids from 0 up keep their value.
  return static_cast<uint64_t>(static_cast<int64_t>(id));
}

SearchResult_YellowPage::SearchResult_YellowPage(uint64_t id, uint64_t mainShopId,
                                                 int shopForm, int dataBaseId,
                                                 int dataSlot, uint32_t nameNode,
                                                 uint32_t phoneNode, uint32_t recordPos)
    : dataBaseId(dataBaseId),
      dataSlot(dataSlot),
      detailMissing(1),
      recordPos(recordPos),
      nameNode(nameNode),
      phoneNode(phoneNode),
      id(id),
      mainShopId(shopForm == 2 ? mainShopId : 0),
      shopForm(shopForm) {}

SearchResult_YellowPage::SearchResult_YellowPage(uint64_t /*id*/, int /*unused1*/,
                                                 int /*unused2*/) {}

const UString& SearchResult_YellowPage::getDefaultNumber() const {
  return phoneNumbers.empty() ? defaultNumber : phoneNumbers.front();
}

}  // namespace tessera
