#include "platform/nfc_tag_service.h"

#include <vector>

NfcTagService::AvailabilityWatch NfcTagService::watchAvailability(std::function<void()> handler) {
  const std::uint64_t id = watchers_->next++;
  watchers_->handlers.emplace(id, std::move(handler));
  return AvailabilityWatch(watchers_, id);
}

NfcTagService::AvailabilityWatch NfcTagService::watchReaderArrival(std::function<void()> handler) {
  // Only the service runs its handlers, so it is there when this one runs.
  return watchAvailability([this, handler = std::move(handler)] {
    if (isAvailable()) handler();
  });
}

void NfcTagService::availabilityChanged() {
  // A handler may end its own or another's watch, or start one, meanwhile:
  // those watching when the notice came and still watching hear it.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, handler] : watchers_->handlers) ids.push_back(id);
  const std::shared_ptr<Watchers> watchers = watchers_;
  for (const std::uint64_t id : ids) {
    const auto found = watchers->handlers.find(id);
    if (found == watchers->handlers.end()) continue;
    const std::function<void()> handler = found->second;
    handler();
  }
}

NfcTagService::AvailabilityWatch::~AvailabilityWatch() {
  if (const std::shared_ptr<Watchers> watchers = watchers_.lock()) watchers->handlers.erase(id_);
}
