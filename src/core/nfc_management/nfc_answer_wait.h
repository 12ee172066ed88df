#pragma once
// Waiting for a device's answer on a tag left on the reader, without holding
// the UI thread: the tag is read; while it still holds the tool's own request
// it is read again after kAnswerPoll, for up to kAnswerWait.

#include <chrono>
#include <functional>
#include <optional>

#include "nfc_management/nfc_map_memory_v1.h"

// The tag still holds the tool's own request (direction 2): the device has
// not answered yet.
bool holdsOwnRequest(const NfcBytes& content);

// `read` reads the tag and hands what it read to its callback (later, from
// a worker, or at once); `later` runs work after a delay (dropping it when the
// exchange is over). `then` gets the answer, empty when the tag gave nothing,
// or nothing when the device did not answer in time.
using NfcTagRead = std::function<void(std::function<void(NfcBytes)> got)>;
void awaitDeviceAnswer(NfcTagRead read, std::function<void(std::chrono::milliseconds, std::function<void()>)> later,
                       std::function<void(const std::optional<NfcBytes>&)> then,
                       std::chrono::milliseconds waited = std::chrono::milliseconds{0});
