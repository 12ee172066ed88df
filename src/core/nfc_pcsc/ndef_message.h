#pragma once
// The NDEF message a memory tag may carry (NFC Forum Type 2 and Type 5 tags):
// where it lies, and the value of its first record, which the NFC reader
// test shows. A tag with an amplifier's frames from block 0 carries none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ndef {

// Bytes to read from the start of the tag to find where the message ends.
constexpr std::size_t kProbeBytes = 32;

// How many bytes from the start of the tag hold the whole message, judged
// from its first kProbeBytes; nothing when the tag carries no NDEF message.
std::optional<std::size_t> messageEnd(std::span<const std::uint8_t> start);

// The value of the first record of the message in the tag's first bytes: its
// payload, or for a text record the text alone (without the status byte and
// the language code).
std::optional<std::vector<std::uint8_t>> firstRecordValue(std::span<const std::uint8_t> memory);

}  // namespace ndef
