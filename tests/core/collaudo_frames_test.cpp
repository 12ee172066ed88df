// Factory command frames: the command's header with device id 252, data,
// CRC-16 of the data low byte first.
#include <gtest/gtest.h>

#include <algorithm>

#include "global_var.h"
#include "screen/collaudo/collaudo_frames.h"
#include "utils/crc16.h"

namespace {

// The factory frames of this build: the headers carry the USB flavour's
// customer identifier, as in the running tool.
class CollaudoFrames : public ::testing::Test {
 protected:
  // FlavorDefaults is a global, so the change would leak into other tests if TearDown did not put
  // the old value back. GoogleTest runs TearDown after a failed assertion too.
  void SetUp() override { FlavorDefaults = OrvUsbDefaults(); }
  void TearDown() override { FlavorDefaults = saved_; }

 private:
  // Initialised when the fixture is constructed, before SetUp runs, so it holds the value from
  // before the switch.
  CustomDefaults saved_ = FlavorDefaults;
};

// Builds the frame independently of the code under test and takes only the customer identifier
// from the predefined header. The announced length is passed in because it does not follow from
// the data by one rule: it is mostly the data size plus 2, but 2 for the single byte of TEMP and
// COLLAUDO, and 249 + 3 for the upgrade.
NfcBytes expectedFrame(const NfcGeneralHeader& predefined, int command, int payloadLenght, const NfcBytes& data) {
  const NfcBytes head = NfcGeneralHeader(1, 252, predefined.customerId(), command, 1, 2, payloadLenght).bytes();
  NfcBytes frame(head.size() + data.size() + 2);
  // The inner copy returns the position just after the header, which is where the data starts. The
  // last two bytes stay free for the CRC.
  std::copy(data.begin(), data.end(), std::copy(head.begin(), head.end(), frame.begin()));
  const std::uint16_t crc = Crc16Helper::compute(data.data(), data.size());
  frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
  return frame;
}

// A row with text is typed as a string, one without as typeINT16, even when its number needs 32
// bits; the value itself is not narrowed here.
GeneralValue rowOf(const std::string& header, std::int64_t value, const std::string& text = {}) {
  GeneralValue row;
  row.header = header;
  row.value = value;
  row.text = text;
  row.type = text.empty() ? valueType::typeINT16 : valueType::typeSTRING;
  return row;
}

// Holds the header's function instead of a header, so it is called inside the test, after SetUp
// has switched the flavour.
struct RowCase {
  std::string header;
  std::int64_t value;
  std::string text;
  NfcGeneralHeader (*predefined)();
  int command;
  int payloadLenght;
  NfcBytes data;
};

}  // namespace

TEST_F(CollaudoFrames, EveryRowSendsItsCommandDataAndCrc) {
  GeneralParams params;
  // The two bytes differ, so the SERIAL row shows their order: 0x0102 must appear as 02 01 after
  // the serial number.
  params.globalPsw = 0x0102;
  const std::vector<RowCase> cases = {
      {"SERIAL", 0x1234, "", setSerialHeader, 102, 6, {0x34, 0x12, 0x02, 0x01}},
      {"PREATT", 12, "", setPreattenHeader, 103, 3, {12}},
      {"USR_PSW", 0x0305, "", setPswHeader, 105, 4, {0x05, 0x03}},
      {"BARCODE", 0, "D11000420325-A1215O", setBarcodeHeader, 104, 22,
       {'D', '1', '1', '0', '0', '0', '4', '2', '0', '3', '2', '5', '-', 'A', '1', '2', '1', '5', 'O', 0}},
      {"TEMP", 0, "", getTempHeader, 107, 2, {0}},
      {"PWM INTERST", 1020, "", setPwmHeader, 109, 5, {2, 0xFC, 0x03}},
      {"PWM BI", 513, "", setPwmHeader, 109, 5, {4, 0x01, 0x02}},
      {"LEGACY IN1", 1, "", setLegacyHeader, 110, 4, {0, 1}},
      {"LEGACY IN2", 1, "", setLegacyHeader, 110, 4, {3, 1}},
      {"LEGACY IN3", 0, "", setLegacyHeader, 110, 4, {2, 0}},
      {"LEGACY IN4", 1, "", setLegacyHeader, 110, 4, {1, 1}},
      {"COLLAUDO", 1, "", enableCOLLAUDOHeader, 111, 2, {0}},
      {"MAX UBs AGC", 0x01020304, "", setUbMaxAGC, 113, 6, {0x04, 0x03, 0x02, 0x01}},
      {"MAX UBs AGC", 0xFFFFFFFFLL, "", setUbMaxAGC, 113, 6, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.header);
    const auto frame = generalValueFrame(rowOf(c.header, c.value, c.text), params);
    // The frame is dereferenced below, so an empty result has to end the test here.
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, expectedFrame(c.predefined(), c.command, c.payloadLenght, c.data));
  }
}

// These rows give an empty optional, which callers must check before using the frame.
TEST_F(CollaudoFrames, RowsWithoutAFrameOfTheirOwn) {
  EXPECT_FALSE(generalValueFrame(rowOf("GBL_PSW", 12), GeneralParams{}).has_value());
  EXPECT_FALSE(generalValueFrame(rowOf("UPGRADE", 1), GeneralParams{}).has_value());
}

TEST_F(CollaudoFrames, UpgradeStepsCarryAddressCountFlagAndCountingBytes) {
  // Kept to show at the end that building the steps leaves the predefined header alone: it still
  // announces 111 while the frames announce 252.
  const NfcGeneralHeader before = enableUPGRADEHeader();
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    const NfcBytes frame = upgradeStepFrame(step);
    // The first byte goes from 0x00 to 0xF0, which is 240, the length of the counting block sent
    // with each step. With the five bytes added next, the data comes to 4 + 5 + 240 = 249.
    NfcBytes data = step == 0 ? NfcBytes{0x00, 0x80, 0x03, 0x00} : NfcBytes{0xF0, 0x80, 0x03, 0x00};
    data.insert(data.end(), {240, 0, 0, 0, 1});
    for (int i = 0; i < 240; ++i) data.push_back(static_cast<std::uint8_t>(i));
    ASSERT_EQ(frame.size(), 16u + 249u + 2u);
    // The header announces 249 + 3 = 252 bytes.
    EXPECT_EQ(frame, expectedFrame(before, 106, 252, data));
  }
  EXPECT_EQ(enableUPGRADEHeader(), before);
  EXPECT_EQ(enableUPGRADEHeader().payloadLenght(), 111);
}

TEST_F(CollaudoFrames, StationFrames) {
  const std::string barcode = "D11000420325-A1215O";
  // Serial 42 and password 999 low byte first, the bar code, its zero.
  std::string bytes("\x2A\x00\xE7\x03", 4);
  // The 4 bytes so far, 19 characters and a closing zero make 24 bytes of data; with the CRC that
  // is the announced 26. The explicit length of 4 above matters, since the literal contains a zero
  // byte.
  bytes += barcode;
  bytes += '\0';
  const NfcBytes data(bytes.begin(), bytes.end());
  EXPECT_EQ(serialAndBarcodeFrame(42, 999, barcode), expectedFrame(setSerialAndBarcode(), 114, 26, data));
  EXPECT_EQ(collaudoFrame(), expectedFrame(enableCOLLAUDOHeader(), 111, 2, {0}));
}

TEST_F(CollaudoFrames, MaskedTextHidesPasswordBytesAndCrc) {
  const NfcBytes frame = serialAndBarcodeFrame(0x0A0B, 0x0102, "XY");
  // The serial number 0x0A0B stays readable as 11, 10, and "XY" as 88, 89. The CRC is computed
  // over the password bytes as well, and it is masked with them.
  const std::string data = maskedCollaudoDataText(frame);
  EXPECT_EQ(data, "[11, 10, ***, ***, 88, 89, 0, ***, ***]");
  const std::string all = maskedCollaudoFrameText(frame);
  EXPECT_NE(all.find("252"), std::string::npos);
  EXPECT_NE(all.find("11, 10, ***, ***, 88"), std::string::npos);
  // A frame without secrets is shown whole.
  const NfcBytes preatt = *generalValueFrame(rowOf("PREATT", 12), GeneralParams{});
  // The header takes 16 bytes and the data one, so the CRC sits at indexes 17 and 18.
  EXPECT_EQ(maskedCollaudoDataText(preatt), "[12, " + std::to_string(preatt[17]) + ", " + std::to_string(preatt[18]) + "]");
}
