/*
 * Hands out one marshaller per type from a three-slot array that slot_of indexes: get_marshaller
 * fills an empty slot under the mutex and destroy_marshaller empties it.
 */
#include "marshaller/marshaller_manager.h"

#include "marshaller/json_marshaller.h"
#include "marshaller/url_marshaller.h"
#include "marshaller/xml_marshaller.h"

namespace tamarin {
namespace {

// The slot of type, or -1 for a value outside the three types.
int slot_of(MarshallerType type) {
  const auto value = static_cast<int32_t>(type);
  // The values 0, 1 and 2 of kUrl, kJson and kXml are their slots, so a cast 3 or -1 gives -1 and
  // the array is never indexed out of range.
  return value >= 0 && value < 3 ? value : -1;
}

}  // namespace

MarshallerManager::MarshallerManager() = default;
MarshallerManager::~MarshallerManager() = default;

IMarshaller* MarshallerManager::get_marshaller(MarshallerType type) {
  const int slot = slot_of(type);
  if (slot < 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Making the marshaller under the lock means concurrent first requests make just one.
  if (!marshallers_[slot]) marshallers_[slot] = create_marshaller(type);
  return marshallers_[slot].get();
}

void MarshallerManager::destroy_marshaller(MarshallerType type) {
  const int slot = slot_of(type);
  if (slot < 0) return;
  // Declared before the lock, gone is destroyed after it, so the old marshaller's destructor runs
  // with the mutex released.
  std::unique_ptr<IMarshaller> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  gone = std::move(marshallers_[slot]);
}

std::unique_ptr<IMarshaller> MarshallerManager::create_marshaller(MarshallerType type) {
  switch (type) {
    case MarshallerType::kUrl:
      return std::make_unique<UrlMarshaller>();
    case MarshallerType::kJson:
      return std::make_unique<JsonMarshaller>();
    case MarshallerType::kXml:
      return std::make_unique<XmlMarshaller>();
  }
  // Reached only for a value that no case names.
  return nullptr;
}

}  // namespace tamarin
