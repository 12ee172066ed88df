#pragma once
// Log text of the NFC controller: flags and byte counts (16-bit numbers:
// utils/hex_text.h), never the bytes themselves (a frame may carry a password).

#include <string>

#include "nfc_management/nfc_map_memory_v1.h"

namespace nfc_log {

inline constexpr const char* kTag = "bloc_nfc";

inline std::string flag(bool value) { return value ? "true" : "false"; }

// Built by appending: GCC 12 warns falsely on "[" + std::string at -O2.
inline std::string sizeText(const NfcBytes& bytes) {
  std::string text = "[";
  text += std::to_string(bytes.size());
  text += " bytes]";
  return text;
}

}  // namespace nfc_log
