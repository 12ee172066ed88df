/*
 * Builds the frames sent over NFC and takes received ones apart. A header keeps its fields as ints
 * and as 16 wire bytes, and its setters end by renewing the header CRC, so its bytes can be sent
 * after any of them. Sending goes from a predefined header through its setters to buildFrame,
 * which appends the data and a second CRC. Receiving goes through the generateFromBuffer
 * functions, which refuse a frame only for its length; the image CRC is checked separately by
 * configFrameCrcMatches.
 */
#include "nfc_management/nfc_map_memory_v1.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "global_var.h"
#include "utils/crc16.h"
#include "utils/debug_console.h"
#include "utils/masked_bytes.h"

namespace {

constexpr const char* kTag = "nfc_map_memory_v1";

// Drops all but the lowest eight bits, so 0x1234 gives 0x34; wider fields are written by shifting
// first.
std::uint8_t low(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

NfcGeneralHeader::NfcGeneralHeader(int leading, int deviceId, int customerId, int command, int byte4, int direction,
                                   int payloadLenght)
    : leading_(leading),
      deviceId_(deviceId),
      customerId_(customerId),
      command_(command),
      byte4_(byte4),
      direction_(direction),
      payloadLenght_(payloadLenght) {
  buffer_[0] = low(leading);
  buffer_[1] = low(deviceId);
  buffer_[2] = low(customerId);
  buffer_[3] = low(command);
  buffer_[4] = low(byte4);
  buffer_[5] = low(direction);
  buffer_[6] = low(payloadLenght);
  buffer_[7] = low(payloadLenght >> 8);
  buffer_[8] = low(kDefaultValue);
  // The default address 0x0007E000 is laid out low byte first as 00 E0 07 00.
  buffer_[9] = low(kDefaultDsqStartAddress);
  buffer_[10] = low(kDefaultDsqStartAddress >> 8);
  buffer_[11] = low(kDefaultDsqStartAddress >> 16);
  buffer_[12] = low(kDefaultDsqStartAddress >> 24);
  buffer_[13] = 0;
  // Must come last, since it covers the fourteen bytes filled in above.
  CRCcalc();
}

int NfcGeneralHeader::dsqStartAddress() const {
  // The top byte is made unsigned before the shift, because 0x80 or more would otherwise reach the
  // sign bit of an int.
  return static_cast<int>(buffer_[9] | (buffer_[10] << 8) | (buffer_[11] << 16) |
                          (static_cast<unsigned>(buffer_[12]) << 24));
}

void NfcGeneralHeader::setDeviceID(int deviceId) {
  deviceId_ = deviceId;
  buffer_[1] = low(deviceId);
  CRCcalc();
}

void NfcGeneralHeader::setCustomerID(int customerId) {
  customerId_ = customerId;
  buffer_[2] = low(customerId);
  CRCcalc();
}

void NfcGeneralHeader::putPayloadLenght() {
  buffer_[6] = low(payloadLenght_);
  buffer_[7] = low(payloadLenght_ >> 8);
}

void NfcGeneralHeader::SetCFGsize(int n) {
  // With n = 100 the image takes 101 bytes and its CRC 2, so 103 is stored, as bytes 67 00.
  payloadLenght_ = n + 3;
  putPayloadLenght();
  logInfo("new payload lenght is " + std::to_string(n) + "+" + std::to_string(2) + "+1", kTag);
  CRCcalc();
}

void NfcGeneralHeader::SetValue(int value) {
  buffer_[8] = low(value);
  logInfo("buff[" + std::to_string(8) + "] =  " + std::to_string(value), kTag);
  CRCcalc();
}

void NfcGeneralHeader::SetDSQstartAddress(int address) {
  const auto bits = static_cast<unsigned>(address);
  buffer_[9] = static_cast<std::uint8_t>(bits & 0xFF);
  buffer_[10] = static_cast<std::uint8_t>((bits >> 8) & 0xFF);
  buffer_[11] = static_cast<std::uint8_t>((bits >> 16) & 0xFF);
  buffer_[12] = static_cast<std::uint8_t>((bits >> 24) & 0xFF);
  logInfo("dsq start address will be " + std::to_string(address) + " (0x" + hex(bits, 1) + ")", kTag);
  CRCcalc();
}

void NfcGeneralHeader::CRCcalc() {
  // Stops before bytes 14 and 15, so the old CRC never enters the new one; any change to bytes
  // 0-13 needs another call.
  const std::uint16_t crc = Crc16Helper::compute(buffer_.data(), 14);
  buffer_[14] = static_cast<std::uint8_t>(crc & 0xFF);
  buffer_[15] = static_cast<std::uint8_t>(crc >> 8);
}

int NfcGeneralHeader::getPSW(const NfcBytes& frame) {
  // Testing the higher of the two offsets covers both, so a frame needs at least 40 bytes.
  if (frame.size() <= kNfcPswHighOffset) {
    throw std::out_of_range("getPSW: frame of " + std::to_string(frame.size()) + " bytes has no password bytes");
  }
  // Bytes 38 and 39 holding 34 12 give 0x12 * 256 + 0x34 = 4660.
  return frame[kNfcPswHighOffset] * 256 + frame[kNfcPswLowOffset];
}

std::optional<NfcGeneralHeader> NfcGeneralHeader::generateFromBuffer(const NfcBytes& frame) {
  if (frame.size() < kSize) {
    logError("Buffer Lenght is not ok", kTag);
    return std::nullopt;
  }
  // Bytes 8-13 of the frame are not carried over, so a sender that used another value or start
  // address there makes the two logged CRCs differ. The difference does not reject the frame.
  NfcGeneralHeader header(frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], payloadLenghtOf(frame));
  const unsigned stored = frame[15] * 256u + frame[14];
  logInfo("generateFromBuffer -> header CRC read=0x" + hex(stored, 4) +
              " recomputed=0x" + hex(static_cast<unsigned>(header.crc()), 4),
          kTag);
  return header;
}

std::optional<NfcParameters> NfcParameters::generateFromBuffer(const NfcBytes& frame) {
  if (frame.size() < NfcGeneralHeader::kSize + 1) return std::nullopt;
  return NfcParameters(NfcBytes(frame.begin() + NfcGeneralHeader::kSize, frame.end()));
}

std::optional<NfcMemoryMap> NfcMemoryMap::generateFromBuffer(const NfcBytes& frame) {
  // A frame of exactly 16 bytes still yields a header here but no parameters, and so no map.
  auto header = NfcGeneralHeader::generateFromBuffer(frame);
  if (!header) return std::nullopt;
  auto parameters = NfcParameters::generateFromBuffer(frame);
  if (!parameters) return std::nullopt;
  return NfcMemoryMap(std::move(*header), std::move(*parameters));
}

namespace {

NfcGeneralHeader predefined(int command, int payloadLenght) {
  return NfcGeneralHeader(1, 255, FlavorDefaults.customerId, command, 1, kNfcDirectionToDevice, payloadLenght);
}

}  // namespace

// Each call builds a new header with the flavour's customer ID of the moment.
NfcGeneralHeader writecfgHeader() { return predefined(101, 0); }
NfcGeneralHeader WritecfgBRDGHeader() { return predefined(101, 0); }
NfcGeneralHeader setSerialHeader() { return predefined(102, 6); }
NfcGeneralHeader askIDHeader() { return predefined(103, 0); }
NfcGeneralHeader setPreattenHeader() { return predefined(103, 3); }
NfcGeneralHeader setBarcodeHeader() { return predefined(104, 22); }
// The length 4 counts the two password bytes and the two CRC bytes that buildPasswordFrame puts
// after the header.
NfcGeneralHeader setPswHeader() { return predefined(105, 4); }
NfcGeneralHeader enableUPGRADEHeader() { return predefined(106, 111); }
NfcGeneralHeader getTempHeader() { return predefined(107, 2); }
NfcGeneralHeader setPwmHeader() { return predefined(109, 5); }
NfcGeneralHeader setLegacyHeader() { return predefined(110, 4); }
NfcGeneralHeader enableCOLLAUDOHeader() { return predefined(111, 2); }
NfcGeneralHeader setUbMaxAGC() { return predefined(113, 6); }
NfcGeneralHeader setSerialAndBarcode() { return predefined(114, 26); }

// The header is copied as given, so its payloadLenght must already be data.size() + 2 when the
// frame is built.
NfcBytes buildFrame(const NfcGeneralHeader& header, const NfcBytes& data, bool secretData) {
  const NfcBytes head = header.bytes();
  const int crc = secretData ? Crc16Helper::calcCrc16Secret(data) : Crc16Helper::calcCrc16(data);
  // Sized up front and filled in place (growing it makes GCC 12 warn falsely).
  NfcBytes frame(head.size() + data.size() + 2);
  // The inner copy returns the position just after the header, which is where the data begins.
  std::copy(data.begin(), data.end(), std::copy(head.begin(), head.end(), frame.begin()));
  frame[frame.size() - 2] = low(crc);
  frame[frame.size() - 1] = low(crc >> 8);
  return frame;
}

NfcBytes buildConfigFrame(const NfcGeneralHeader& header, const NfcBytes& image) {
  return buildFrame(header, image, false);
}

NfcBytes buildPasswordFrame(const NfcGeneralHeader& header, int password) {
  // Only the low 16 bits travel: 4660 (0x1234) becomes 34 12, the order getPSW reads back.
  return buildFrame(header, NfcBytes{low(password), low(password >> 8)}, true);
}

bool configFrameCrcMatches(const NfcBytes& frame, int payloadLenght) {
  // Less than one image byte and two CRC bytes leaves nothing to check, and a length below 2 would
  // wrap around in the unsigned subtraction below. A length of 103 checks 101 image bytes.
  if (payloadLenght < 3) return false;
  return Crc16Helper::checkCrc16(frame, Crc16Helper::ImageSpan{kNfcImageOffset, static_cast<std::size_t>(payloadLenght) - 2});
}

std::string maskedFrameText(const NfcBytes& frame, const std::optional<std::vector<std::size_t>>& imagePasswords) {
  // Only the command byte tells a password frame from the others, and a frame too short to have
  // one is treated as another kind.
  const bool passwordFrame = frame.size() > 3 && frame[3] == setPswHeader().command();
  const bool carriesImage = frame.size() > kNfcImageOffset + 2;
  return maskedBytesText(frame, [&](std::size_t i) {
    if (i < NfcGeneralHeader::kSize) return false;
    if (passwordFrame) return i < NfcGeneralHeader::kSize + 4;
    // The image CRC would give two password bytes away by trial.
    if (carriesImage && i + 2 >= frame.size()) return true;
    // Without the layout nobody can tell which bytes are passwords, so the whole image is hidden.
    if (!imagePasswords) return true;
    // The offsets count from the start of the image, so frame byte 38 is looked up as 22.
    return std::find(imagePasswords->begin(), imagePasswords->end(), i - kNfcImageOffset) != imagePasswords->end();
  });
}
