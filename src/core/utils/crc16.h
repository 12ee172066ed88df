#pragma once
// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR),
// computed a nibble at a time. Every NFC frame carries it low byte first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class Crc16Helper {
 public:
  static constexpr std::array<std::uint16_t, 16> crc16Table{
      0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
      0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};

  // The CRC-16 of the whole byte sequence. Logs the range and the result.
  static int calcCrc16(const std::vector<std::uint8_t>& bytes);
  // The same for bytes that are a secret (the two bytes of a password frame):
  // a CRC of two bytes gives them away, so neither the bytes nor the result
  // reach the log.
  static int calcCrc16Secret(const std::vector<std::uint8_t>& bytes);
  // The bare computation, no log.
  static std::uint16_t compute(const std::uint8_t* data, std::size_t size);

  // Where a frame carries an image, its CRC stored in the two bytes after it.
  struct ImageSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
  };
  // Logs the CRCs of a received frame and what was checked: the header's
  // (over bytes 0 to 13, stored at 14 and 15) is only logged; with `image`,
  // the image's is checked. True unless the image CRC is missing or differs.
  static bool checkCrc16(const std::vector<std::uint8_t>& frame, std::optional<ImageSpan> image = std::nullopt);
};
