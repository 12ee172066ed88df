#pragma once
// The 16-byte header that begins every NFC frame, the predefined headers of
// each command, and the parts of a received frame.
//
// Header layout (little-endian): 0 leading byte (1), 1 deviceId, 2 customerId,
// 3 command, 4 constant 1, 5 direction, 6-7 payloadLenght, 8 value (bridge
// parameter), 9-12 dsqStartAddress, 13 zero, 14-15 CRC-16 of bytes 0-13.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using NfcBytes = std::vector<std::uint8_t>;

// Direction byte of an answer.
inline constexpr int kNfcDirectionToDevice = 2;     // every frame the tool sends
inline constexpr int kNfcDirectionDone = 0xAA;      // accepted and carried out
inline constexpr int kNfcDirectionNotForMe = 0xBB;  // refused: not addressed to it
// The device identifier of password and special command frames.
inline constexpr int kNfcSpecialDeviceId = 252;
// Offsets in a received header: who answered, and its direction byte.
inline constexpr std::size_t kNfcDeviceIdOffset = 1;
inline constexpr std::size_t kNfcDirectionOffset = 5;
// Offsets in a received configuration frame (the image starts at 16).
inline constexpr std::size_t kNfcImageOffset = 16;
inline constexpr std::size_t kNfcHwRelOffset = 18;
inline constexpr std::size_t kNfcFwRelOffset = 19;
inline constexpr std::size_t kNfcPswLowOffset = 38;
inline constexpr std::size_t kNfcPswHighOffset = 39;

class NfcGeneralHeader {
 public:
  static constexpr std::size_t kSize = 16;
  static constexpr int kDefaultValue = 0xD2;
  static constexpr int kDefaultDsqStartAddress = 0x0007E000;

  NfcGeneralHeader(int leading, int deviceId, int customerId, int command, int byte4, int direction,
                   int payloadLenght);

  const std::array<std::uint8_t, kSize>& buffer() const { return buffer_; }
  NfcBytes bytes() const { return NfcBytes(buffer_.begin(), buffer_.end()); }

  int leading() const { return leading_; }
  int deviceId() const { return deviceId_; }
  int customerId() const { return customerId_; }
  int command() const { return command_; }
  int byte4() const { return byte4_; }
  int direction() const { return direction_; }
  int payloadLenght() const { return payloadLenght_; }
  int value() const { return buffer_[8]; }
  int dsqStartAddress() const;
  // Stored header CRC (bytes 14, 15).
  int crc() const { return buffer_[15] * 256 + buffer_[14]; }

  // Every setter writes the value and the matching bytes, then CRCcalc().
  void setDeviceID(int deviceId);
  void setCustomerID(int customerId);
  // payloadLenght = n + 3: for a configuration frame n is the layout's `end`,
  // so the image (end + 1 bytes) and its 2-byte CRC follow the header.
  void SetCFGsize(int n);
  void SetValue(int value);
  void SetDSQstartAddress(int address);
  void CRCcalc();

  // payloadLenght of a received frame's header (bytes 6 and 7, low first); the
  // frame must hold its 16-byte header.
  static int payloadLenghtOf(const NfcBytes& frame) { return frame.at(6) + frame.at(7) * 256; }
  // User password of a received configuration frame: byte 39 * 256 + byte 38.
  // Throws std::out_of_range when the frame does not reach byte 39.
  static int getPSW(const NfcBytes& frame);

  // The header of a received frame: bytes 0-5 and payloadLenght are taken, the
  // rest are this tool's defaults and the CRC is computed afresh. Nothing for
  // fewer than 16 bytes.
  static std::optional<NfcGeneralHeader> generateFromBuffer(const NfcBytes& frame);

  bool operator==(const NfcGeneralHeader&) const = default;

 private:
  void putPayloadLenght();

  std::array<std::uint8_t, kSize> buffer_{};
  int leading_;
  int deviceId_;
  int customerId_;
  int command_;
  int byte4_;
  int direction_;
  int payloadLenght_;
};

// The bytes of a received frame after its header: the image and its CRC.
class NfcParameters {
 public:
  explicit NfcParameters(NfcBytes buffer) : buffer(std::move(buffer)) {}
  NfcBytes buffer;
  // Nothing for fewer than 17 bytes.
  static std::optional<NfcParameters> generateFromBuffer(const NfcBytes& frame);
};

// A received frame split in header and parameters; exists only when both can
// be taken from it.
class NfcMemoryMap {
 public:
  NfcMemoryMap(NfcGeneralHeader header, NfcParameters parameters)
      : header(std::move(header)), parameters(std::move(parameters)) {}
  NfcGeneralHeader header;
  NfcParameters parameters;
  static std::optional<NfcMemoryMap> generateFromBuffer(const NfcBytes& frame);
};

// The predefined headers: each call builds a new header with the active
// flavour's customer identifier, which its user sets up for one exchange.
NfcGeneralHeader writecfgHeader();
NfcGeneralHeader WritecfgBRDGHeader();
NfcGeneralHeader setSerialHeader();
NfcGeneralHeader askIDHeader();
NfcGeneralHeader setPreattenHeader();
NfcGeneralHeader setBarcodeHeader();
NfcGeneralHeader setPswHeader();
NfcGeneralHeader enableUPGRADEHeader();
NfcGeneralHeader getTempHeader();
NfcGeneralHeader setPwmHeader();
NfcGeneralHeader setLegacyHeader();
NfcGeneralHeader enableCOLLAUDOHeader();
NfcGeneralHeader setUbMaxAGC();
NfcGeneralHeader setSerialAndBarcode();

// Header, data, and the CRC-16 of the data low byte first. With `secretData`
// the CRC is computed without logging the data (passwords).
NfcBytes buildFrame(const NfcGeneralHeader& header, const NfcBytes& data, bool secretData);
// Configuration frame: header, image, CRC-16 of the image low byte first.
NfcBytes buildConfigFrame(const NfcGeneralHeader& header, const NfcBytes& image);
// Password frame: setPswHeader-style header, the password low and high byte,
// their CRC-16: 20 bytes.
NfcBytes buildPasswordFrame(const NfcGeneralHeader& header, int password);

// True when a received configuration frame whose header announces
// `payloadLenght` holds the whole image (offset 16 to 16 + payloadLenght - 3)
// and the two bytes after it are the image's CRC-16. Logs both CRCs of the
// frame and what was checked.
bool configFrameCrcMatches(const NfcBytes& frame, int payloadLenght);

// A frame as log text with its secrets masked: the two data bytes and the CRC
// of a password frame; of any other frame the image bytes at
// `imagePasswords` (the layout's password offsets, passwordOffsets) and the
// trailing image CRC. Not knowing the layout, every image byte is masked.
std::string maskedFrameText(const NfcBytes& frame,
                            const std::optional<std::vector<std::size_t>>& imagePasswords = std::nullopt);
