/*
 * Computes CRC-16 checksums and checks the ones carried in received frames. The logging
 * calculators and the frame check all get their numbers from compute, which keeps no state and
 * writes no log. Stored CRCs are rebuilt from two bytes, low one first, before they are compared
 * or printed.
 */
#include "utils/crc16.h"

#include <string>

#include "utils/debug_console.h"
#include "utils/hex_text.h"

namespace {

constexpr const char* kTag = "crc16";

}  // namespace

// Each byte takes two rounds, low nibble first because the polynomial is reflected. A round shifts
// crc right by four bits and folds in the table entries of the nibble shifted out and of the data
// nibble. The single byte 0x01 gives 0xCC01 after the first round and 0xC0C1 after the second.
// Size 0 returns 0 without touching data.
std::uint16_t Crc16Helper::compute(const std::uint8_t* data, std::size_t size) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned b = data[i];
    unsigned t = crc16Table[crc & 0x0F];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ t ^ crc16Table[b & 0x0F];
    t = crc16Table[crc & 0x0F];
    crc = (crc >> 4) & 0x0FFF;
    crc = crc ^ t ^ crc16Table[(b >> 4) & 0x0F];
  }
  return static_cast<std::uint16_t>(crc);
}

int Crc16Helper::calcCrc16(const std::vector<std::uint8_t>& bytes) {
  // front() and back() are undefined on an empty vector, so that case has its own log line.
  if (bytes.empty()) {
    logInfo("Crc16Helper.calcCrc16 -> range to process: (empty)", kTag);
  } else {
    logInfo("Crc16Helper.calcCrc16 -> range to process: " + std::to_string(bytes.front()) + " ... " +
                std::to_string(bytes.back()),
            kTag);
  }
  const std::uint16_t crc = compute(bytes.data(), bytes.size());
  logInfo("Crc16Helper.calcCrc16 -> [CRC] " + std::to_string(bytes.size()) + " bytes: " + std::to_string(crc) +
              " (0x" + hex4(crc) + ")",
          kTag);
  return crc;
}

int Crc16Helper::calcCrc16Secret(const std::vector<std::uint8_t>& bytes) {
  logInfo("Crc16Helper.calcCrc16 -> range to process: *** ... ***", kTag);
  // calcCrc16 would print the first and last bytes and the CRC, so compute is called directly.
  const std::uint16_t crc = compute(bytes.data(), bytes.size());
  logInfo("Crc16Helper.calcCrc16 -> [CRC] " + std::to_string(bytes.size()) + " bytes: *** (0x****)", kTag);
  return crc;
}

bool Crc16Helper::checkCrc16(const std::vector<std::uint8_t>& frame, std::optional<ImageSpan> image) {
  if (frame.size() < 16) {
    logError("checkCrc16-> frame of " + std::to_string(frame.size()) + " bytes: no header CRC", kTag);
  } else {
    const unsigned stored = frame[15] * 256u + frame[14];
    logInfo("checkCrc16-> Read <HEADER> CRC=0x" + hex4(stored) + " (" + std::to_string(frame[14]) + ", " +
                std::to_string(frame[15]) + ")  Calculated CRC=0x" + hex4(compute(frame.data(), 14)) +
                " over bytes 0 to 13: logged, not checked",
            kTag);
  }
  if (!image) return true;
  const std::size_t crcAt = image->offset + image->size;
  const std::string range = " over bytes " + std::to_string(image->offset) + " to " + std::to_string(crcAt - 1);
  // Both CRC bytes must lie inside the frame: an image of 577 bytes at offset 16 has its CRC at
  // 593 and 594, so the frame needs 595 bytes.
  if (image->size == 0 || frame.size() < crcAt + 2) {
    logError("checkCrc16-> frame of " + std::to_string(frame.size()) + " bytes has no image CRC after bytes " +
                 std::to_string(image->offset) + " to " + std::to_string(crcAt - 1) + ": rejected",
             kTag);
    return false;
  }
  const unsigned stored = frame[crcAt] + frame[crcAt + 1] * 256u;
  const unsigned computed = compute(frame.data() + image->offset, image->size);
  const bool matches = stored == computed;
  const std::string line = "checkCrc16-> Read <CFG> CRC=0x" + hex4(stored) + "  Calculated CRC=0x" + hex4(computed) +
                           range + (matches ? ": matches" : ": differs, rejected");
  if (matches) {
    logInfo(line, kTag);
  } else {
    logError(line, kTag);
  }
  return matches;
}
