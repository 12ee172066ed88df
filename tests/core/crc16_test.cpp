#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nfc_management/nfc_map_memory_v1.h"
#include "utils/crc16.h"
#include "utils/debug_console.h"

namespace {

NfcBytes ascii(const std::string& text) { return NfcBytes(text.begin(), text.end()); }

// Bit-at-a-time CRC-16/ARC, to check the nibble table against.
unsigned referenceCrc(const NfcBytes& bytes) {
  unsigned crc = 0;
  for (auto b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

class CaptureLog {
 public:
  CaptureLog() {
    setLogSink([this](const std::string& line) { text += line; });
  }
  ~CaptureLog() { setLogSink({}); }
  std::string text;
};

}  // namespace

TEST(Crc16, CheckValueAndEmptyInput) {
  EXPECT_EQ(Crc16Helper::calcCrc16(ascii("123456789")), 0xBB3D);
  EXPECT_EQ(Crc16Helper::calcCrc16({}), 0);
}

TEST(Crc16, NibbleTableAgreesWithBitwiseArcOnEveryByteAndLongInput) {
  for (int b = 0; b < 256; ++b) {
    const NfcBytes one{static_cast<std::uint8_t>(b)};
    ASSERT_EQ(static_cast<unsigned>(Crc16Helper::compute(one.data(), 1)), referenceCrc(one)) << b;
  }
  NfcBytes image(577);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(static_cast<unsigned>(Crc16Helper::calcCrc16(image)), referenceCrc(image));
}

TEST(Crc16, LogsRangeAndResultButNothingOfASecret) {
  CaptureLog log;
  Crc16Helper::calcCrc16(ascii("123456789"));
  EXPECT_NE(log.text.find("Crc16Helper.calcCrc16 -> range to process: 49 ... 57"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("Crc16Helper.calcCrc16 -> [CRC] 9 bytes: 47933 (0xBB3D)"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("[crc16]"), std::string::npos);

  log.text.clear();
  const NfcBytes secret{0xE7, 0x03};  // 999
  const int crc = Crc16Helper::calcCrc16Secret(secret);
  EXPECT_EQ(crc, static_cast<int>(referenceCrc(secret)));
  EXPECT_EQ(log.text.find("231"), std::string::npos) << log.text;
  EXPECT_EQ(log.text.find(std::to_string(crc)), std::string::npos) << log.text;
}

TEST(Crc16, CheckCrc16AlwaysAcceptsButLogsTheFindings) {
  writecfgHeader().SetCFGsize(40);  // frames of 59 bytes
  NfcBytes image(41, 0x11);
  NfcBytes frame = buildConfigFrame(readcfgHeader(), image);
  ASSERT_EQ(frame.size(), 59u);
  frame[20] ^= 0xFF;  // corrupt image
  frame[14] ^= 0xFF;  // corrupt header CRC
  CaptureLog log;
  EXPECT_TRUE(Crc16Helper::checkCrc16(frame));
  EXPECT_NE(log.text.find("checkCrc16-> Read <HEADER> CRC=0x"), std::string::npos);
  EXPECT_NE(log.text.find("checkCrc16-> Read <CFG> CRC=0x"), std::string::npos);
  EXPECT_NE(log.text.find("CRC BYPASS!"), std::string::npos);

  log.text.clear();
  EXPECT_TRUE(Crc16Helper::checkCrc16(NfcBytes(10, 0)));
  EXPECT_NE(log.text.find("HEADER CRC ERROR"), std::string::npos);
  EXPECT_NE(log.text.find("CFG CRC ERROR"), std::string::npos);
  EXPECT_NE(log.text.find("CRC BYPASS!"), std::string::npos);
}
