/*
 * Pins down, byte by byte, the frames exchanged over NFC: a 16-byte header ending in its own CRC,
 * followed where there is one by a payload that ends in a second CRC. Headers are built directly
 * or by the predefined functions, changed through setters that must keep the CRC right, and then
 * put in front of a configuration image or a password. The other direction is covered by parsing
 * received bytes back into a header and parameters. The last test checks that a frame can be
 * logged without showing passwords.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global_var.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "utils/crc16.h"
#include "utils/debug_console.h"

namespace {

NfcBytes headerBytes(const NfcGeneralHeader& header) { return header.bytes(); }

// The CRC covers bytes 0 to 13 and is stored low byte first in 14 and 15: 0x9E and 0x1B stand for
// 0x1B9E.
bool crcValid(const NfcGeneralHeader& header) {
  const auto& b = header.buffer();
  return Crc16Helper::compute(b.data(), 14) == b[14] + b[15] * 256;
}

}  // namespace

TEST(NfcFrames, ReadcfgHeaderForCustomerOne) {
  const NfcBytes expected{0x01, 0xFF, 0x01, 0x64, 0x01, 0x02, 0x00, 0x00,
                          0xD2, 0x00, 0xE0, 0x07, 0x00, 0x00, 0x9E, 0x1B};
  // The arguments fill bytes 0 to 5 in order, 100 appearing as 0x64, and the last one is the
  // payload length in bytes 6 and 7. Bytes 8 to 13 come from the header's defaults.
  const NfcGeneralHeader header(1, 255, 1, 100, 1, 2, 0);
  EXPECT_EQ(headerBytes(header), expected);
  EXPECT_EQ(header.crc(), 0x1B9E);
}

TEST(NfcFrames, PredefinedHeadersAreBuiltForEachUseWithTheirCommands) {
  // Each is built from the flavour record of the moment; what one user sets
  // up never reaches the next.
  const CustomDefaults saved = FlavorDefaults;
  // The record is global, so it is put back as soon as the header is built. The checks that follow
  // then look at a header that has outlived the change.
  FlavorDefaults = OrvUsbDefaults();
  NfcGeneralHeader combined = setSerialAndBarcode();
  FlavorDefaults = saved;
  EXPECT_EQ(combined.customerId(), 1);
  EXPECT_EQ(combined.buffer()[2], 1);
  NfcGeneralHeader changed = writecfgHeader();
  // Changes one copy only: the fresh headers below must still have payload 0 and device 255.
  changed.SetCFGsize(576);
  changed.setDeviceID(101);
  EXPECT_EQ(writecfgHeader().payloadLenght(), 0);
  EXPECT_EQ(writecfgHeader().deviceId(), 255);

  struct Row {
    // Holds the function rather than a header, so that each row builds its own when it is checked.
    NfcGeneralHeader (*header)();
    int command;
    int payload;
  };
  // The payload lengths include the payload's own CRC: the 4 of the password header is two
  // password bytes and two CRC bytes.
  const Row rows[] = {{writecfgHeader, 101, 0},
                      {WritecfgBRDGHeader, 101, 0},    {setSerialHeader, 102, 6},     {askIDHeader, 103, 0},
                      {setPreattenHeader, 103, 3},     {setBarcodeHeader, 104, 22},   {setPswHeader, 105, 4},
                      {enableUPGRADEHeader, 106, 111}, {getTempHeader, 107, 2},       {setPwmHeader, 109, 5},
                      {setLegacyHeader, 110, 4},       {enableCOLLAUDOHeader, 111, 2}, {setUbMaxAGC, 113, 6},
                      {setSerialAndBarcode, 114, 26}};
  for (const Row& row : rows) {
    const NfcGeneralHeader header = row.header();
    EXPECT_EQ(header.command(), row.command);
    EXPECT_EQ(header.buffer()[3], row.command);
    EXPECT_EQ(header.buffer()[0], 1);
    EXPECT_EQ(header.buffer()[4], 1);
    EXPECT_EQ(header.buffer()[5], 2);
    EXPECT_EQ(header.buffer()[13], 0);
    EXPECT_EQ(header.payloadLenght(), row.payload) << row.command;
    EXPECT_TRUE(crcValid(header)) << row.command;
  }
}

TEST(NfcFrames, SettersKeepTheBufferAValidHeader) {
  NfcGeneralHeader header(1, 255, 1, 101, 1, 2, 0);
  // The argument is the index of the last image byte, not a count: 576 means 577 bytes, and the
  // CRC makes 579, which is 0x0243, stored as 0x43 and 0x02.
  header.SetCFGsize(576);
  EXPECT_EQ(header.payloadLenght(), 579);
  EXPECT_EQ(header.buffer()[6], 579 & 0xFF);
  EXPECT_EQ(header.buffer()[7], 579 >> 8);
  EXPECT_TRUE(crcValid(header));

  // The address takes bytes 9 to 12, low byte first. The second value has four different bytes, so
  // any swap would show.
  header.SetDSQstartAddress(0x7E000);
  EXPECT_EQ(NfcBytes(header.buffer().begin() + 9, header.buffer().begin() + 13), (NfcBytes{0x00, 0xE0, 0x07, 0x00}));
  header.SetDSQstartAddress(0x12345678);
  EXPECT_EQ(NfcBytes(header.buffer().begin() + 9, header.buffer().begin() + 13), (NfcBytes{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(header.dsqStartAddress(), 0x12345678);
  EXPECT_TRUE(crcValid(header));

  header.SetValue(48);
  EXPECT_EQ(header.buffer()[8], 48);
  header.setDeviceID(123);
  header.setCustomerID(9);
  EXPECT_EQ(header.buffer()[1], 123);
  EXPECT_EQ(header.buffer()[2], 9);
  EXPECT_EQ(header.deviceId(), 123);
  EXPECT_TRUE(crcValid(header));
}

TEST(NfcFrames, ConfigFrameIsEndPlus19Bytes) {
  for (int end : {40, 576}) {
    NfcGeneralHeader header(1, 255, 1, 101, 1, 2, 0);
    header.SetCFGsize(end);
    // One byte more than end, as end is the last index. For 40 that gives 41 image bytes, a
    // payload of 43 and a frame of 16 + 43 = 59 bytes.
    NfcBytes image(static_cast<std::size_t>(end) + 1);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
    const NfcBytes frame = buildConfigFrame(header, image);
    EXPECT_EQ(frame.size(), static_cast<std::size_t>(end) + 19);
    EXPECT_EQ(frame.size(), static_cast<std::size_t>(header.payloadLenght()) + 16);
    const int crc = Crc16Helper::calcCrc16(image);
    EXPECT_EQ(frame[frame.size() - 2], crc & 0xFF);
    EXPECT_EQ(frame[frame.size() - 1], crc >> 8);
    EXPECT_TRUE(configFrameCrcMatches(frame, header.payloadLenght()));

    NfcBytes corrupt = frame;
    // The 16 skips the header, so this flips a bit in image byte 5, which the image CRC covers.
    corrupt[16 + 5] ^= 1;
    EXPECT_FALSE(configFrameCrcMatches(corrupt, header.payloadLenght()));
    NfcBytes headerOnlyCorrupt = frame;
    headerOnlyCorrupt[3] ^= 1;  // the image CRC does not cover the header
    EXPECT_TRUE(configFrameCrcMatches(headerOnlyCorrupt, header.payloadLenght()));
    // A frame one byte short of 16 plus the payload length must not match either.
    EXPECT_FALSE(configFrameCrcMatches(NfcBytes(frame.begin(), frame.end() - 1), header.payloadLenght()));
  }
}

TEST(NfcFrames, PasswordFrameFor0x0102) {
  NfcGeneralHeader header = setPswHeader();
  header.setDeviceID(252);
  // The password goes out low byte first, 0x02 then 0x01, and its CRC is taken over these two
  // bytes alone, without the header.
  const NfcBytes frame = buildPasswordFrame(header, 0x0102);
  ASSERT_EQ(frame.size(), 20u);
  EXPECT_EQ(NfcBytes(frame.begin(), frame.begin() + 16), header.bytes());
  EXPECT_EQ(frame[1], 252);
  EXPECT_EQ(frame[3], 105);
  EXPECT_EQ(frame[16], 0x02);
  EXPECT_EQ(frame[17], 0x01);
  const std::uint8_t data[] = {0x02, 0x01};
  const auto crc = Crc16Helper::compute(data, 2);
  EXPECT_EQ(frame[18], crc & 0xFF);
  EXPECT_EQ(frame[19], crc >> 8);
}

TEST(NfcFrames, MemoryMapNeedsSeventeenBytes) {
  NfcBytes frame = NfcGeneralHeader(1, 55, 1, 100, 1, 0xAA, 3).bytes();
  std::string log;
  // The sink refers to a local string, so it must be removed before the test ends.
  setLogSink([&](const std::string& line) { log += line; });
  EXPECT_FALSE(NfcGeneralHeader::generateFromBuffer(NfcBytes(frame.begin(), frame.end() - 1)));
  setLogSink({});
  EXPECT_NE(log.find("Buffer Lenght is not ok"), std::string::npos);

  // Sixteen bytes are enough for a header, but the parameters are what follows it and may not be
  // empty. With the byte added below, the whole map can be read.
  EXPECT_TRUE(NfcGeneralHeader::generateFromBuffer(frame));
  EXPECT_FALSE(NfcParameters::generateFromBuffer(frame));
  EXPECT_FALSE(NfcMemoryMap::generateFromBuffer(frame));

  frame.push_back(0x42);
  const auto map = NfcMemoryMap::generateFromBuffer(frame);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->parameters.buffer, NfcBytes{0x42});
  EXPECT_EQ(map->header.deviceId(), 55);
  EXPECT_EQ(map->header.direction(), 0xAA);
}

TEST(NfcFrames, GenerateFromBufferKeepsBytes0To7AndRestoresDefaults) {
  // Bytes 8 to 15 are given values that must not survive: 8 to 13 return to the defaults, and the
  // CRC is computed anew instead of keeping the received 0x77 and 0x88.
  NfcBytes received{0x01, 0x21, 0x05, 0x64, 0x01, 0xAA, 0x43, 0x02,  // payload 0x0243
                    0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
  const auto header = NfcGeneralHeader::generateFromBuffer(received);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->payloadLenght(), 0x0243);
  EXPECT_EQ(header->customerId(), 5);
  EXPECT_EQ(NfcBytes(header->buffer().begin(), header->buffer().begin() + 8),
            NfcBytes(received.begin(), received.begin() + 8));
  EXPECT_EQ(NfcBytes(header->buffer().begin() + 8, header->buffer().begin() + 14),
            (NfcBytes{0xD2, 0x00, 0xE0, 0x07, 0x00, 0x00}));
  EXPECT_TRUE(crcValid(*header));
}

TEST(NfcFrames, GetPswReadsBytes38And39) {
  NfcBytes frame(60, 0);
  frame[38] = 0x34;
  frame[39] = 0x12;
  EXPECT_EQ(NfcGeneralHeader::getPSW(frame), 0x1234);
  // In a frame of 39 bytes the last index is 38, so the high byte is missing and the read throws
  // instead of returning half a password.
  EXPECT_THROW(NfcGeneralHeader::getPSW(NfcBytes(39, 0xFF)), std::out_of_range);
}

// The layout's password bytes are masked wherever they are, the user's and
// the global one; not knowing the layout, every image byte is.
TEST(NfcFrames, MaskedFrameTextHidesPasswordBytes) {
  NfcGeneralHeader header(1, 55, 1, 101, 1, 2, 0);
  header.SetCFGsize(40);
  NfcBytes image(41, 0);
  image[22] = 0xE7;  // user password (frame bytes 38, 39)
  image[23] = 0x03;
  image[7] = 0xC8;   // global password (frame bytes 23, 24)
  image[8] = 0x01;
  image[30] = 0x2A;  // a setting
  const NfcBytes frame = buildConfigFrame(header, image);
  // These positions count from the start of the image, not of the frame: image byte 22 is frame
  // byte 16 + 22 = 38.
  const std::vector<std::size_t> passwords{22, 23, 7, 8};
  const std::string text = maskedFrameText(frame, passwords);
  // The text shows bytes in decimal, so 0xE7 is looked for as 231 and 0xC8 as 200, while the
  // setting 0x2A must remain visible as 42.
  for (const char* secret : {"231", "200"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_NE(text.find("42"), std::string::npos) << text;
  // The image CRC would give the two bytes away by trial, so it goes too.
  EXPECT_EQ(text.substr(text.size() - 11), ", ***, ***]");
  EXPECT_EQ(text.substr(0, 16), "[1, 55, 1, 101, ");
  // Without the positions even the setting is hidden, but the start of the header stays readable,
  // so the log still tells which command was sent to which device.
  const std::string unknownLayout = maskedFrameText(frame);
  EXPECT_EQ(unknownLayout.find("42"), std::string::npos) << unknownLayout;
  EXPECT_EQ(unknownLayout.substr(0, 16), "[1, 55, 1, 101, ");

  NfcGeneralHeader psw(1, 252, 1, 105, 1, 2, 4);
  const NfcBytes pswFrame = buildPasswordFrame(psw, 0x0102);
  const std::string pswText = maskedFrameText(pswFrame);
  // The four bytes after the header, password and CRC, are masked without any positions being
  // passed.
  EXPECT_EQ(pswText.substr(pswText.size() - 19), "***, ***, ***, ***]") << pswText;
  EXPECT_EQ(pswText.substr(0, 17), "[1, 252, 1, 105, ");
}
