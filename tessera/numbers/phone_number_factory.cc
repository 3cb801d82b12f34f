// PhoneNumberFactory: the process-wide number cache.

#include "tessera/numbers/phone_number_factory.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "tessera/numbers/iphone_rule.h"
#include "tessera/numbers/option.h"
#include "tessera/numbers/phone_number.h"

namespace tessera {

namespace {

using NumberMap =
    std::unordered_map<std::string, std::unique_ptr<PhoneNumber>>;

struct NumberCache {
  // Guards every access to the map: shared for look-ups, so call-screen
  // threads that hit the cache do not wait for each other.
  std::shared_mutex sFactoryMutex;
  NumberMap map;
};

// Built on first use (thread-safe) and never destroyed: numbers handed out
// stay valid until the process ends.
NumberCache& cache() {
  static NumberCache* const instance = new NumberCache();
  return *instance;
}

// The key of a request. A roaming number is read under the network
// operator's area code, so that code is part of its key; the area's length
// leads it, so no roaming key can equal another request's key ("f123"
// roaming with no area code is not "123" read at home).
std::string cacheKey(const std::string& raw, bool roaming) {
  std::string key;
  if (!roaming) {
    key.reserve(raw.size() + 1);
    key.push_back('f');
  } else {
    const std::string area =
        OptionManager::getInst()->getOption()->getNetwork().areaCode;
    key = std::to_string(area.size());
    key.insert(key.begin(), 'r');
    key.push_back(':');
    key.append(area);
  }
  key.append(raw);
  return key;
}

// The number for raw, with a nested IP-dial or VoIP number unwrapped into
// its inner number when that one has a "+" form.
std::unique_ptr<PhoneNumber> makeNumber(const std::string& raw,
                                        bool roaming) {
  auto outer = std::make_unique<PhoneNumber>(raw, roaming);
  IPhoneRule* rule = outer->getLocationRule();
  const std::string normalized = outer->getNormalizedNumber();
  if (!rule->isNested(normalized)) return outer;

  const std::string service = rule->getSpecificVoIPServiceNumber(normalized);
  const std::string body = rule->getSpecificVoIPMessageBody(normalized);
  auto inner = std::make_unique<PhoneNumber>(body, roaming);
  if (!rule->isStartWithPlus(inner->getNormalizedNumber())) return outer;
  inner->setServiceNumber(service);
  return inner;
}

}  // namespace

IPhoneNumber* PhoneNumberFactory::Create(std::string raw, bool roaming) {
  const std::string key = cacheKey(raw, roaming);
  NumberCache& numbers = cache();
  {
    std::shared_lock<std::shared_mutex> lock(numbers.sFactoryMutex);
    auto found = numbers.map.find(key);
    if (found != numbers.map.end()) return found->second.get();
  }
  // Normalised outside the lock: regular expressions run here.
  std::unique_ptr<PhoneNumber> made = makeNumber(raw, roaming);

  std::lock_guard<std::shared_mutex> lock(numbers.sFactoryMutex);
  // A thread that missed the same key first has inserted its number; that
  // one is shared and ours is destroyed on return.
  auto inserted = numbers.map.try_emplace(key, std::move(made));
  return inserted.first->second.get();
}

void PhoneNumberFactory::ClearCache() {
  NumberCache& numbers = cache();
  std::lock_guard<std::shared_mutex> lock(numbers.sFactoryMutex);
  numbers.map.clear();
}

size_t PhoneNumberFactory::CacheSize() {
  NumberCache& numbers = cache();
  std::shared_lock<std::shared_mutex> lock(numbers.sFactoryMutex);
  return numbers.map.size();
}

}  // namespace tessera
