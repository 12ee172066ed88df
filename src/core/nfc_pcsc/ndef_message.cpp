#include "nfc_pcsc/ndef_message.h"

#include <algorithm>

namespace ndef {
namespace {

constexpr std::uint8_t kCapabilityMagic = 0xE1;  // Type 2 and Type 5 capability container
constexpr std::uint8_t kCapabilityMagicLarge = 0xE2;  // Type 5, two-byte addressing
constexpr std::uint8_t kNullTlv = 0x00;
constexpr std::uint8_t kNdefTlv = 0x03;
constexpr std::uint8_t kTerminatorTlv = 0xFE;

struct Span {
  std::size_t begin = 0;
  std::size_t length = 0;
};

// Where the TLV area starts: after the capability container of a Type 5 tag
// (block 0) or of a Type 2 tag (page 3).
std::optional<std::size_t> tlvStart(std::span<const std::uint8_t> memory) {
  if (memory.size() >= 4 && (memory[0] == kCapabilityMagic || memory[0] == kCapabilityMagicLarge)) {
    return memory[2] == 0 ? 8 : 4;  // a zero size byte means the eight-byte container
  }
  if (memory.size() >= 16 && memory[12] == kCapabilityMagic) return 16;
  return std::nullopt;
}

// The value of the first NDEF TLV; its length field may run past `memory`.
std::optional<Span> ndefTlv(std::span<const std::uint8_t> memory) {
  std::optional<std::size_t> at = tlvStart(memory);
  if (!at) return std::nullopt;
  std::size_t i = *at;
  while (i < memory.size()) {
    const std::uint8_t type = memory[i++];
    if (type == kNullTlv) continue;
    if (type == kTerminatorTlv || i >= memory.size()) return std::nullopt;
    std::size_t length = memory[i++];
    if (length == 0xFF) {
      if (i + 2 > memory.size()) return std::nullopt;
      length = static_cast<std::size_t>(memory[i] << 8 | memory[i + 1]);
      i += 2;
    }
    if (type == kNdefTlv) return Span{i, length};
    i += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> messageEnd(std::span<const std::uint8_t> start) {
  const std::optional<Span> tlv = ndefTlv(start);
  if (!tlv || tlv->length == 0) return std::nullopt;
  return tlv->begin + tlv->length;
}

std::optional<std::vector<std::uint8_t>> firstRecordValue(std::span<const std::uint8_t> memory) {
  const std::optional<Span> tlv = ndefTlv(memory);
  if (!tlv || tlv->begin + tlv->length > memory.size()) return std::nullopt;
  const std::span<const std::uint8_t> record = memory.subspan(tlv->begin, tlv->length);
  if (record.size() < 3) return std::nullopt;
  const std::uint8_t header = record[0];
  const bool shortRecord = (header & 0x10) != 0;
  const bool hasId = (header & 0x08) != 0;
  std::size_t i = 1;
  const std::size_t typeLength = record[i++];
  std::size_t payloadLength = 0;
  if (shortRecord) {
    payloadLength = record[i++];
  } else {
    if (i + 4 > record.size()) return std::nullopt;
    for (int k = 0; k < 4; ++k) payloadLength = payloadLength << 8 | record[i++];
  }
  std::size_t idLength = 0;
  if (hasId) {
    if (i >= record.size()) return std::nullopt;
    idLength = record[i++];
  }
  const std::size_t payloadAt = i + typeLength + idLength;
  if (payloadAt > record.size() || payloadLength > record.size() - payloadAt) return std::nullopt;
  std::size_t valueAt = payloadAt;
  // A well-known text record: a status byte (its low six bits the language
  // code's length) and the language code come before the text.
  const bool wellKnown = (header & 0x07) == 0x01;
  if (wellKnown && typeLength == 1 && record[i] == 'T' && payloadLength > 0) {
    valueAt = std::min(payloadAt + 1 + (record[payloadAt] & 0x3Fu), payloadAt + payloadLength);
  }
  return std::vector<std::uint8_t>(record.begin() + static_cast<std::ptrdiff_t>(valueAt),
                                   record.begin() + static_cast<std::ptrdiff_t>(payloadAt + payloadLength));
}

}  // namespace ndef
