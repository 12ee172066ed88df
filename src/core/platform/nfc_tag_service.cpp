#include "platform/nfc_tag_service.h"

#include <vector>

NfcTagService::AvailabilityWatch NfcTagService::watchAvailability(std::function<void()> handler) {
  const std::uint64_t id = watchers_->next++;
  watchers_->handlers.emplace(id, std::move(handler));
  return AvailabilityWatch(watchers_, id);
}

void NfcTagService::availabilityChanged() {
  // A handler may stop watching, or start, while they run.
  std::vector<std::function<void()>> handlers;
  for (const auto& [id, handler] : watchers_->handlers) handlers.push_back(handler);
  for (const auto& handler : handlers) handler();
}

NfcTagService::AvailabilityWatch::~AvailabilityWatch() {
  if (const std::shared_ptr<Watchers> watchers = watchers_.lock()) watchers->handlers.erase(id_);
}
