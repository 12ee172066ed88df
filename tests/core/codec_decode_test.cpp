#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "models/dsp_image.h"

namespace {

TEST(DspImage, ReadsLittleEndianSignedNumbersFromTheOffsetList) {
  const DspImage image{0x00, 0xDC, 0x1E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
  const std::vector<std::int64_t> four{1, 2, 3, 4};
  EXPECT_EQ(dsp_image::readInt32(image, "bw", four), 7900);
  EXPECT_EQ(dsp_image::readInt32(image, "bw", four, 4), -1);  // block distance 4: bytes 5..8
  const std::vector<std::int64_t> two{9, 10};
  EXPECT_EQ(dsp_image::readInt16(image, "bw", two), 0x1234);
  EXPECT_EQ(dsp_image::readInt16(image, "bw", std::vector<std::int64_t>{5, 6}), -1);
  EXPECT_EQ(dsp_image::readByte(image, "x", 1), 0xDC);
}

TEST(DspImage, EveryFaultyAccessIsOneDecodeErrorNamingFieldOffsetAndSize) {
  DspImage image(10, 0);
  struct Case {
    const char* name;
    std::function<void()> access;
    const char* expected;
  };
  const std::vector<std::int64_t> shortList{0, 1, 2};
  const std::vector<std::int64_t> tail{7, 8, 9, 10};
  const std::vector<Case> cases{
      {"past the end", [&] { dsp_image::readByte(image, "relHW", 10); }, "relHW: offset 10 is outside the image (10 bytes)"},
      {"negative", [&] { dsp_image::readByte(image, "relFW", -1); }, "relFW: offset -1 is outside the image (10 bytes)"},
      {"block distance", [&] { dsp_image::readByte(image, "css.enabled", 2, 8); }, "css.enabled: offset 10 is outside"},
      {"list too short", [&] { dsp_image::readInt32(image, "css.inputFreq", shortList); }, "css.inputFreq: needs 4 offsets"},
      {"list runs out", [&] { dsp_image::readInt32(image, "css.bandwidth", tail); }, "css.bandwidth: offset 10 is outside"},
      {"overflow", [&] { dsp_image::readByte(image, "css.flags", INT64_MAX, 1); }, "css.flags: offset"},
      {"block overflow", [&] { dsp_image::blockBase("css", INT64_MAX / 2, 3); }, "css: block"},
      {"write outside", [&] { dsp_image::writeByte(image, "monitor", 12, 1); }, "monitor: offset 12 is outside the image (10 bytes)"},
      {"write empty list", [&] { dsp_image::writeNumber(image, "pswUser", std::vector<std::int64_t>{}, 1); }, "pswUser: empty offset list"},
  };
  for (const auto& c : cases) {
    try {
      c.access();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DecodeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

TEST(DspImage, WritesNumbersLeastSignificantFirstAndZeroPastTheEighthByte) {
  DspImage image(12, 0xEE);
  const std::vector<std::int64_t> five{0, 1, 2, 3, 4};
  dsp_image::writeNumber(image, "agcPower", five, 0xF2000);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 5), (std::vector<std::uint8_t>{0x00, 0x20, 0x0F, 0x00, 0x00}));
  const std::vector<std::int64_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  dsp_image::writeNumber(image, "wide", ten, -1);
  EXPECT_EQ(image[7], 0xFF);
  EXPECT_EQ(image[8], 0x00);
  EXPECT_EQ(image[9], 0x00);
  dsp_image::writeByte(image, "low", 11, 0x1234);
  EXPECT_EQ(image[11], 0x34);
}

}  // namespace
