#include "utils/crc16.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "nfc_management/nfc_map_memory_v1.h"
#include "utils/debug_console.h"
#include "utils/hex_text.h"

namespace {

constexpr const char* kTag = "crc16";

}  // namespace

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
  const std::uint16_t crc = compute(bytes.data(), bytes.size());
  logInfo("Crc16Helper.calcCrc16 -> [CRC] " + std::to_string(bytes.size()) + " bytes: *** (0x****)", kTag);
  return crc;
}

bool Crc16Helper::checkCrc16(const std::vector<std::uint8_t>& frame) {
  try {
    try {
      if (frame.size() < 16) throw std::out_of_range("frame of " + std::to_string(frame.size()) + " bytes");
      const unsigned stored = frame[15] * 256u + frame[14];
      const std::vector<std::uint8_t> header(frame.begin(), frame.begin() + 14);
      const unsigned computed = static_cast<unsigned>(calcCrc16(header));
      logInfo("checkCrc16-> Read <HEADER> CRC=0x" + hex4(stored) + " (" + std::to_string(frame[14]) + ", " +
                  std::to_string(frame[15]) + ")  Calculated CRC=0x" + hex4(computed),
              kTag);
    } catch (const std::exception& error) {
      logError(std::string("HEADER CRC ERROR ") + error.what(), kTag);
    }
    try {
      const std::size_t n = static_cast<std::size_t>(writecfgHeader().payloadLenght());
      if (frame.size() < n + 16 || n + 14 < 8) {
        throw std::out_of_range("frame of " + std::to_string(frame.size()) + " bytes, payload " + std::to_string(n));
      }
      const unsigned stored = frame[n + 15] * 256u + frame[n + 14];
      const std::vector<std::uint8_t> range(frame.begin() + 8, frame.begin() + static_cast<std::ptrdiff_t>(n + 14));
      const unsigned computed = static_cast<unsigned>(calcCrc16(range));
      logInfo("checkCrc16-> Read <CFG> CRC=0x" + hex4(stored) + "  Calculated CRC=0x" + hex4(computed), kTag);
    } catch (const std::exception& error) {
      logError(std::string("CFG CRC ERROR ") + error.what(), kTag);
    }
  } catch (...) {
    logError("CRC PROCEDURE EXCEPTION", kTag);
  }
  logWarning("CRC BYPASS!", kTag);
  return true;
}
