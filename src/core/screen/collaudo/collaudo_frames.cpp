/*
 * Builds the byte frames of the factory commands and turns such frames into log text with their
 * passwords masked. Each builder lays out its command's data low byte first and passes it through
 * withCrc(), which sets the device id and has buildFrame() assemble the frame. The masking works
 * by position, from the command number in the frame, so the data layout of the builders and the
 * table in secretDataByte() must change together.
 */
#include "screen/collaudo/collaudo_frames.h"

#include <algorithm>

#include "utils/debug_console.h"

namespace {

constexpr int kSerialCommand = 102;
constexpr int kPswCommand = 105;
constexpr int kSerialAndBarcodeCommand = 114;

// Only the low 16 bits are kept: 1000 (0x03E8) is added as E8, 03.
void putLow16(NfcBytes& data, std::int64_t value) {
  data.push_back(static_cast<std::uint8_t>(value & 0xFF));
  data.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void putLow32(NfcBytes& data, std::int64_t value) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

// The header is taken by value, so setting the device id changes this copy only.
NfcBytes withCrc(NfcGeneralHeader header, const NfcBytes& data, bool secret) {
  header.setDeviceID(kNfcSpecialDeviceId);
  return buildFrame(header, data, secret);
}

// Which data bytes of a frame are secret: the global password of the serial
// frames (data bytes 2, 3), the user password (data bytes 0, 1). The CRC of a
// frame with secrets is secret as well.
bool secretDataByte(int command, std::size_t index) {
  // The serial number fills data bytes 0 and 1, which puts the global password at 2 and 3.
  if (command == kSerialCommand || command == kSerialAndBarcodeCommand) return index == 2 || index == 3;
  if (command == kPswCommand) return index <= 1;
  return false;
}

bool hasSecrets(int command) {
  return command == kSerialCommand || command == kSerialAndBarcodeCommand || command == kPswCommand;
}

std::string maskedFrom(const NfcBytes& frame, std::size_t from) {
  if (frame.size() < NfcGeneralHeader::kSize) return bytesToText(frame);
  const int command = frame[3];
  // The last two bytes count as CRC only when the frame has room for them after the header.
  const std::size_t dataEnd = frame.size() >= NfcGeneralHeader::kSize + 2 ? frame.size() - 2 : frame.size();
  std::string text = "[";
  // Positions are those of the whole frame even when the text starts later, so the full text and
  // the data text mask the same bytes.
  for (std::size_t i = from; i < frame.size(); ++i) {
    if (i > from) text += ", ";
    const bool isData = i >= NfcGeneralHeader::kSize && i < dataEnd;
    const bool isCrc = i >= dataEnd && i >= NfcGeneralHeader::kSize;
    const bool masked = (isData && secretDataByte(command, i - NfcGeneralHeader::kSize)) || (isCrc && hasSecrets(command));
    text += masked ? kPasswordMask : std::to_string(frame[i]);
  }
  return text + "]";
}

}  // namespace

std::optional<NfcBytes> generalValueFrame(const GeneralValue& row, const GeneralParams& params) {
  const std::string& h = row.header;
  const std::int64_t v = row.value;
  NfcBytes data;
  if (h == "SERIAL") {
    putLow16(data, v);
    putLow16(data, params.globalPsw);
    return withCrc(setSerialHeader(), data, true);
  }
  if (h == "PREATT") return withCrc(setPreattenHeader(), {static_cast<std::uint8_t>(v & 0xFF)}, false);
  if (h == "USR_PSW") {
    putLow16(data, v);
    return withCrc(setPswHeader(), data, true);
  }
  if (h == "BARCODE") {
    // The barcode comes from the row's text, not its value, and is closed with a zero byte.
    data.assign(row.text.begin(), row.text.end());
    data.push_back(0);
    return withCrc(setBarcodeHeader(), data, false);
  }
  if (h == "TEMP") return withCrc(getTempHeader(), {0}, false);
  if (h == "PWM INTERST" || h == "PWM BI") {
    data.push_back(h == "PWM INTERST" ? 2 : 4);
    putLow16(data, v);
    return withCrc(setPwmHeader(), data, false);
  }
  if (h.starts_with("LEGACY IN") && h.size() == 10 && h[9] >= '1' && h[9] <= '4') {
    // The device numbers its legacy inputs in the other order from the second on.
    static constexpr std::uint8_t kSelector[] = {0, 3, 2, 1};
    // The digit after "LEGACY IN" is at index 9: "LEGACY IN2" picks entry 1 and sends selector 3.
    data.push_back(kSelector[h[9] - '1']);
    data.push_back(static_cast<std::uint8_t>(v & 0xFF));
    return withCrc(setLegacyHeader(), data, false);
  }
  if (h == "COLLAUDO") return collaudoFrame();
  if (h == "MAX UBs AGC") {
    putLow32(data, v);
    return withCrc(setUbMaxAGC(), data, false);
  }
  return std::nullopt;
}

// Step 0 starts at 0x38000 and step 1 at 0x380F0, 240 bytes further on.
int upgradeStepAddress(int step) { return kUpgradeBaseAddress + kUpgradeStepBytes * step; }

NfcBytes upgradeStepFrame(int step) {
  NfcBytes data;
  putLow32(data, upgradeStepAddress(step));
  putLow32(data, kUpgradeStepBytes);
  data.push_back(1);
  for (int i = 0; i < kUpgradeStepBytes; ++i) data.push_back(static_cast<std::uint8_t>(i));
  NfcGeneralHeader header = enableUPGRADEHeader();
  // The size covers all the data, 4 + 4 + 1 + 240 = 249 bytes, so it is set only once the data is
  // complete.
  header.SetCFGsize(static_cast<int>(data.size()));
  return withCrc(header, data, false);
}

NfcBytes serialAndBarcodeFrame(int serial, int globalPsw, const std::string& barcode) {
  NfcBytes data;
  data.reserve(4 + barcode.size() + 1);
  // maskedFrom() relies on this order: the password must directly follow the two serial bytes.
  putLow16(data, serial);
  putLow16(data, globalPsw);
  data.insert(data.end(), barcode.begin(), barcode.end());
  data.push_back(0);
  return withCrc(setSerialAndBarcode(), data, true);
}

NfcBytes collaudoFrame() { return withCrc(enableCOLLAUDOHeader(), {0}, false); }

std::string maskedCollaudoFrameText(const NfcBytes& frame) { return maskedFrom(frame, 0); }

std::string maskedCollaudoDataText(const NfcBytes& frame) {
  return maskedFrom(frame, std::min(frame.size(), NfcGeneralHeader::kSize));
}
