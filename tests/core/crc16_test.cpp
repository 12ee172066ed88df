/*
 * Checks the CRC-16 helper against the standard check value and a second, slower calculation, then
 * reads its log to see what it reports. The log tests depend on order: the capture must exist
 * before the call, and its text is cleared between calls so that each search sees only the latest.
 * The frame test damages the header CRC and then the image, to show which of them decides the
 * result.
 */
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
  // Starts from 0 and takes the lowest bit first, which is why the polynomial appears in its
  // reflected form, 0xA001.
  unsigned crc = 0;
  for (auto b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Collects log text while it lives. The sink holds a pointer to this object, so the destructor has
// to remove it, or the next log line would write to a string that is gone.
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
  // The cast wraps at 256, and as 37 is odd, every byte value occurs within the first 256
  // positions.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(static_cast<unsigned>(Crc16Helper::calcCrc16(image)), referenceCrc(image));
}

TEST(Crc16, LogsRangeAndResultButNothingOfASecret) {
  CaptureLog log;
  Crc16Helper::calcCrc16(ascii("123456789"));
  // The range shows the first and last byte as decimal numbers: 49 is '1' and 57 is '9'.
  EXPECT_NE(log.text.find("Crc16Helper.calcCrc16 -> range to process: 49 ... 57"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("Crc16Helper.calcCrc16 -> [CRC] 9 bytes: 47933 (0xBB3D)"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("[crc16]"), std::string::npos);

  log.text.clear();
  const NfcBytes secret{0xE7, 0x03};  // 999
  const int crc = Crc16Helper::calcCrc16Secret(secret);
  EXPECT_EQ(crc, static_cast<int>(referenceCrc(secret)));
  // 231 is 0xE7, the low byte of 999. The CRC has to stay out of the log too, since trying the
  // values 0 to 999 would lead back from it to the secret.
  EXPECT_EQ(log.text.find("231"), std::string::npos) << log.text;
  EXPECT_EQ(log.text.find(std::to_string(crc)), std::string::npos) << log.text;
}

// The log says which CRC was checked, over which bytes, and how it came out;
// the header CRC is logged, never checked.
TEST(Crc16, CheckCrc16SaysWhatItCheckedAndOverWhichBytes) {
  NfcGeneralHeader header(1, 255, 1, 101, 1, 2, 0);
  header.SetCFGsize(40);  // frames of 59 bytes: the image at 16 to 56, its CRC at 57 and 58
  NfcBytes image(41, 0x11);
  NfcBytes frame = buildConfigFrame(header, image);
  ASSERT_EQ(frame.size(), 59u);
  frame[14] ^= 0xFF;  // corrupt header CRC: logged only
  // Start and length: 41 bytes from 16 end at 56, and the two CRC bytes follow, which makes the 59
  // bytes of the frame.
  const Crc16Helper::ImageSpan span{16, 41};
  CaptureLog log;
  EXPECT_TRUE(Crc16Helper::checkCrc16(frame, span));
  EXPECT_NE(log.text.find("over bytes 0 to 13: logged, not checked"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("over bytes 16 to 56: matches"), std::string::npos) << log.text;
  EXPECT_EQ(log.text.find("BYPASS"), std::string::npos) << log.text;

  frame[20] ^= 0xFF;  // corrupt image
  log.text.clear();
  EXPECT_FALSE(Crc16Helper::checkCrc16(frame, span));
  EXPECT_NE(log.text.find("over bytes 16 to 56: differs, rejected"), std::string::npos) << log.text;

  log.text.clear();
  EXPECT_TRUE(Crc16Helper::checkCrc16(NfcBytes(10, 0)));  // no image expected: nothing to reject
  EXPECT_NE(log.text.find("frame of 10 bytes: no header CRC"), std::string::npos) << log.text;
  // The same kind of short frame is rejected once an image is expected: 40 bytes end before byte
  // 56.
  EXPECT_FALSE(Crc16Helper::checkCrc16(NfcBytes(40, 0), span));
  EXPECT_NE(log.text.find("has no image CRC after bytes 16 to 56: rejected"), std::string::npos) << log.text;
}
