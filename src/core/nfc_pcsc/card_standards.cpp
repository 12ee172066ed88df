/*
 * Tells a tag's card standard from its ATR by matching a fixed byte sequence and looking up the
 * byte that follows it.
 */
#include "nfc_pcsc/card_standards.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<CardStandard, 2> kCardStandards{{
    {0x0B, "ISO 15693", 4},
    {0x03, "ISO 14443-A", 4},
}};

// "80 4F 0C" then the PC/SC registered application provider "A0 00 00 03 06".
constexpr std::array<std::uint8_t, 8> kStorageCardTag{0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
constexpr std::size_t kTagAt = 4;
constexpr std::size_t kStandardAt = kTagAt + kStorageCardTag.size();

}  // namespace

std::optional<CardStandard> cardStandardOf(std::span<const std::uint8_t> atr) {
  // The standard byte sits at index 4 + 8 = 12, so 13 bytes are needed for the compare and the
  // lookup to stay inside.
  if (atr.size() <= kStandardAt) return std::nullopt;
  if (!std::equal(kStorageCardTag.begin(), kStorageCardTag.end(), atr.begin() + kTagAt)) return std::nullopt;
  for (const CardStandard& standard : kCardStandards) {
    if (standard.atrCode == atr[kStandardAt]) return standard;
  }
  return std::nullopt;
}
