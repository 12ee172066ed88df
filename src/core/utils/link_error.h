#pragma once
// How a link to a unit fails, whichever the link (USB, NFC): one error type
// with link-neutral kinds, so the operations and their texts need nothing
// per link.

#include <optional>
#include <stdexcept>
#include <string>

// What went wrong on the link, as far as a person needs to know to act.
enum class LinkFailure {
  notAttached,       // not plugged in (or gone before the exchange began)
  noPermission,      // the system refused to open it: the udev rule is missing
  stoppedAnswering,  // a transfer timed out, stalled, or the unit went away mid-exchange
  shortPacket,       // a packet shorter than 64 bytes: the reply was cut off
  notConfirmed,      // a write that failed after it began: the unit may hold old or partial data
  // NFC
  noTag,             // no tag was laid on the reader in time
  tagLost,           // the tag stopped answering before anything was sent
  cancelled,         // the user canceled before anything was sent
  wrongDevice,       // another device answered
  badAnswer,         // an answer that cannot be used: damaged, cut short, no release
  notAnsweredYet,    // the tag still holds the tool's own last request: the device is busy with it
  other,             // anything else (descriptors unreadable, no registered entry)
};

// Every failure of the link that reaches a caller, with its kind.
class LinkError : public std::runtime_error {
 public:
  LinkError(LinkFailure kind, const std::string& message, std::optional<int> foundDevice = std::nullopt)
      : std::runtime_error(message), kind_(kind), foundDevice_(foundDevice) {}
  LinkFailure kind() const { return kind_; }
  // wrongDevice: the device that answered instead, when known.
  std::optional<int> foundDevice() const { return foundDevice_; }

 private:
  LinkFailure kind_;
  std::optional<int> foundDevice_;
};
