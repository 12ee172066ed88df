#pragma once
// The memory tags a contactless reader presents as storage cards, by the card
// standard its ATR names (PC/SC part 3: "3B 8F 80 01 80 4F 0C A0 00 00 03 06 SS ...").

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct CardStandard {
  std::uint8_t atrCode;   // SS in the ATR
  std::string_view name;  // for the log and the tag's description
  std::size_t blockSize;  // bytes per READ BINARY / UPDATE BINARY block
};

// The standards we read and write; a tag of another one is not used.
std::optional<CardStandard> cardStandardOf(std::span<const std::uint8_t> atr);
