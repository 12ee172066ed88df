/*
 * Tests the byte-level access to a device image and, built on it, the decoding of a whole image
 * into the device model. The first part reads and writes numbers through lists of offsets and
 * requires a named error for an access outside the image. The second part fills a blank image at
 * the offsets a layout gives, decodes it with a channel plan and compares the model. Layouts
 * differ in where thresholds, channels and enable flags come from, so many tests are tied to one
 * layout name. Model and layout are changed before decoding, because missing blocks and
 * unsupported inputs alter what is read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "utils/dsp_image.h"

namespace {

TEST(DspImage, ReadsLittleEndianSignedNumbersFromTheOffsetList) {
  const DspImage image{0x00, 0xDC, 0x1E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12};
  const std::vector<std::int64_t> four{1, 2, 3, 4};
  // Bytes 1 to 4 are DC 1E 00 00, lowest first, which makes 0x1EDC = 7900.
  EXPECT_EQ(dsp_image::readInt32(image, "bw", four), 7900);
  EXPECT_EQ(dsp_image::readInt32(image, "bw", four, 4), -1);  // block distance 4: bytes 5..8
  const std::vector<std::int64_t> two{9, 10};
  EXPECT_EQ(dsp_image::readInt16(image, "bw", two), 0x1234);
  // The sign comes from the 16-bit width: FF FF is -1 and not 65535. A single byte, as in the next
  // check, stays unsigned, so 0xDC is 220.
  EXPECT_EQ(dsp_image::readInt16(image, "bw", std::vector<std::int64_t>{5, 6}), -1);
  EXPECT_EQ(dsp_image::readByte(image, "x", 1), 0xDC);
}

// Offsets come from layout data, so a bad one has to end in a DecodeError that names the field and
// not in a stray memory access.
TEST(DspImage, EveryFaultyAccessIsOneDecodeErrorNamingFieldOffsetAndSize) {
  DspImage image(10, 0);
  struct Case {
    const char* name;
    std::function<void()> access;
    // Matched as a part of the message, which lets the overflow cases leave out the number.
    const char* expected;
  };
  const std::vector<std::int64_t> shortList{0, 1, 2};
  // The first three offsets are inside the ten bytes and the fourth is not, so the check has to
  // cover the whole list.
  const std::vector<std::int64_t> tail{7, 8, 9, 10};
  // A block distance is added to the offset before the range check: 2 + 8 = 10 is just outside.
  // The overflow cases need sums and products beyond 64 bits to be caught, since a wrapped result
  // could look like a valid offset.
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
  // The filler 0xEE makes a written zero distinguishable from a byte that was not touched.
  DspImage image(12, 0xEE);
  const std::vector<std::int64_t> five{0, 1, 2, 3, 4};
  dsp_image::writeNumber(image, "agcPower", five, 0xF2000);
  // 0xF2000 splits into 00, 20 and 0F from the low end; the remaining offsets are still written,
  // as zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 5), (std::vector<std::uint8_t>{0x00, 0x20, 0x0F, 0x00, 0x00}));
  const std::vector<std::int64_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // A 64-bit value has eight bytes to give. The ninth and tenth become 0 even for -1, so the sign
  // is not carried on.
  dsp_image::writeNumber(image, "wide", ten, -1);
  EXPECT_EQ(image[7], 0xFF);
  EXPECT_EQ(image[8], 0x00);
  EXPECT_EQ(image[9], 0x00);
  // A value too large for one byte is cut to its low byte without an error.
  dsp_image::writeByte(image, "low", 11, 0x1234);
  EXPECT_EQ(image[11], 0x34);
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding an image into the model.

#include "codec_fixtures.h"
#include "models/orv_device_dsp.h"

namespace {

using namespace codec_fixtures;

// Holds all that one decoding needs. The members are open so that a test can spoil layout, model
// or image first; bytes not set with put() are 0.
struct DecodeFixture {
  explicit DecodeFixture(const std::string& name) : layout(codec_fixtures::layout(name)), model(device(name)) {}
  cfg_version layout;
  OrvDeviceDsp model;
  Plan plan = ccir();
  DspImage image = DspImage(577, 0);

  void put(std::int64_t offset, std::uint8_t value, std::int64_t base = 0) {
    // at() throws on an offset outside the image, so a mistake in a test shows up here and not as
    // a decoding result.
    image.at(static_cast<std::size_t>(offset + base)) = value;
  }
  // Writes the lowest byte at the first offset. The list may have at most four offsets, because a
  // fifth would shift a 32-bit value by 32 bits.
  void put32(const std::vector<std::int64_t>& offsets, std::int32_t value, std::int64_t base) {
    for (std::size_t j = 0; j < offsets.size(); ++j) put(offsets[j], static_cast<std::uint8_t>(value >> (8 * j)), base);
  }
  // Slot blocks lie one after another, nbytes apart, so this is the base to pass for slot k.
  std::int64_t slotBase(int k) const { return k * layout.css.nbytes; }
  void decode() { model.fromBufferToDevice(image, layout, plan); }
};

TEST(Decode, IdentityWithBarcodeBlanksAndPasswordsKeptOutOfTheLog) {
  DecodeFixture f("versione3");
  f.put(f.layout.relHW, 12);
  f.put(f.layout.relFW, 34);
  f.put(f.layout.serialNbr[0], 0x39);
  f.put(f.layout.serialNbr[1], 0x30);
  f.put(f.layout.pswGlobal[0], 0xEF);
  f.put(f.layout.pswGlobal[1], 0xBE);
  f.put(f.layout.pswUser[0], 0x2D);
  f.put(f.layout.pswUser[1], 0xD4);
  const std::string code = "ORV-77";
  for (std::size_t i = 0; i < code.size(); ++i) f.put(f.layout.barcode->start + static_cast<std::int64_t>(i), code[i]);
  // The capture has to exist before decode() for the lines to be seen.
  LogCapture log;
  f.decode();
  EXPECT_EQ(f.model.info.hw, 12);
  EXPECT_EQ(f.model.info.fw, 34);
  EXPECT_EQ(f.model.info.serial, 0x3039);
  EXPECT_EQ(f.model.info.psw_gbl, 0xBEEF);
  EXPECT_EQ(f.model.info.psw_usr, 0xD42D);
  // Bytes after the six characters are 0 in the image and come out as blanks, so the text keeps
  // the full length given by the layout.
  EXPECT_EQ(f.model.info.barcode, "ORV-77" + std::string(static_cast<std::size_t>(f.layout.barcode->nbytes) - 6, ' '));
  EXPECT_TRUE(log.contains("BARCODE: <ORV-77"));
  EXPECT_TRUE(log.contains("serial=12345"));
  EXPECT_TRUE(log.contains("***"));
  // The passwords are searched for in decimal, the form in which the serial number appears above
  // (0x3039 as 12345).
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("48879"), std::string::npos) << line;  // 0xBEEF
    EXPECT_EQ(line.find("54317"), std::string::npos) << line;  // 0xD42D
  }
  EXPECT_FALSE(log.contains("HW or FW error"));
}

TEST(Decode, LowReleaseNumbersAndAMissingBarcodeOrPlanAreLoggedNotFatal) {
  DecodeFixture f("versione3");
  f.layout.barcode.reset();
  f.layout.chplan.reset();
  // These values are set beforehand to show that an absent block leaves the model's field as it
  // was, rather than clearing it.
  f.model.info.barcode = "KEEP";
  f.model.extras.plans.value = 1;
  f.put(f.layout.relHW, 9);
  f.put(f.layout.relFW, 40);
  LogCapture log;
  f.decode();
  // Hardware 9 with firmware 40 is reported, while 12 with 34 in the test above is not. None of
  // the four messages stops decode().
  EXPECT_EQ(log.levelOf("HW or FW error"), 31);
  EXPECT_EQ(log.levelOf("barcode not present"), 33);
  EXPECT_EQ(log.levelOf("chplan not present"), 33);
  EXPECT_EQ(log.levelOf("remoteDC_1224 not present"), 33);
  EXPECT_EQ(f.model.info.barcode, "KEEP");
  EXPECT_EQ(f.model.extras.plans.value, 1);
}

TEST(Decode, NumberedInputsTakeTheirBlocksAndSkipUnsupportedOnes) {
  DecodeFixture f("versione3");
  const auto& in = f.layout.inputs;
  // Support is a property of the model, not of the image; switching it off must protect the whole
  // input from its block.
  f.model.inputs[0].support = false;
  f.model.inputs[0].att.value = 42;
  const std::int64_t b = in.nbytes;  // block 1
  f.put(in.type, 7, b);  // not an input type: the description's type stays
  f.put(in.lte, 2, b);
  f.put(in.atten, 11, b);
  f.put(in.remsupp, 1, b);
  f.put(*in.thres, 71, b);
  // No base is given, so this goes to block 0. The type expected below is still VHFUHF.
  f.put(in.type, 2);  // input 0 is unsupported: ignored
  f.decode();
  EXPECT_EQ(f.model.inputs[0].type, InputType::VHFUHF);
  EXPECT_EQ(f.model.inputs[0].att.value, 42);
  const Input& uhf = f.model.inputs[1];
  EXPECT_EQ(uhf.type, InputType::UHF);
  EXPECT_EQ(uhf.lte.value, 2);
  EXPECT_EQ(uhf.att.value, 11);
  EXPECT_TRUE(uhf.dc.value);
  EXPECT_EQ(uhf.thres.value, 71);

  // The second decoding runs on the same model, so it also shows that a value set to true earlier
  // is overwritten.
  f.put(in.type, 4, b);
  f.put(in.remsupp, 2, b);  // only 1 means on
  f.decode();
  EXPECT_EQ(f.model.inputs[1].type, InputType::BAND);
  EXPECT_FALSE(f.model.inputs[1].dc.value);
}

// Separates the two sources of thresholds: versione5 takes the common gthres byte for all five
// inputs, versione3 reads a byte per input. The common byte is 55 in both images, so a result of
// 55 under versione3 would reveal the wrong source.
TEST(Decode, FixedInputsAndThresholdsPerLayout) {
  for (const std::string name : {"versione3", "versione5"}) {
    SCOPED_TRACE(name);
    DecodeFixture f(name);
    const bool v5 = name == "versione5";
    f.put(*f.layout.gthres, 55);
    f.put(f.layout.bifm.type, 4);
    f.put(f.layout.bifm.atten, 3);
    if (!v5) {
      f.put(*f.layout.bifm.thres, 77);
      f.put(*f.layout.dab->thres, 58);
      f.put(*f.layout.aux->thres, 59);
    }
    // Type 4 makes this a BAND input, and so does the FM byte above. That decides which thresholds
    // take part in the minimum at the end.
    f.put(f.layout.dab->type, 4);
    f.put(f.layout.dab->lte, 1);
    f.put(f.layout.dab->remsupp, 1);
    f.put(*f.layout.usedDAB, 1);
    f.put(f.layout.aux->type, 3);
    f.put(f.layout.aux->atten, 9);
    if (!v5) {
      // Gives the numbered inputs 65 and 66, different values so that a mix-up of blocks would be
      // noticed.
      for (int k = 0; k < 2; ++k) f.put(*f.layout.inputs.thres, static_cast<std::uint8_t>(65 + k), k * f.layout.inputs.nbytes);
    }
    f.decode();
    const auto& inputs = f.model.inputs;
    EXPECT_EQ(inputs[2].thres.value, v5 ? 55 : 77);  // FM
    EXPECT_EQ(inputs[2].att.value, 3);
    EXPECT_EQ(inputs[3].thres.value, v5 ? 55 : 58);  // DAB: its own byte, where the encoder writes it
    EXPECT_EQ(inputs[3].lte.value, 1);
    EXPECT_TRUE(inputs[3].dc.value);
    EXPECT_TRUE(inputs[3].switchdab->value);
    EXPECT_EQ(inputs[4].thres.value, v5 ? 55 : 59);  // AUX too
    EXPECT_EQ(inputs[4].att.value, 9);
    EXPECT_EQ(inputs[0].thres.value, v5 ? 55 : 65);
    EXPECT_EQ(inputs[1].thres.value, v5 ? 55 : 66);
    // The lowest threshold of the supported inputs that are not BAND inputs.
    EXPECT_EQ(f.model.extras.threshold.value, v5 ? 55 : 59);  // AUX is no BAND input
  }
}

TEST(Decode, ExtrasAndTheAgcSpeedByte) {
  struct Case {
    std::uint8_t agc;
    bool fast;
  };
  // Of the three values only 20 means fast; its direct neighbour 21 already does not.
  for (const Case c : {Case{20, true}, Case{21, false}, Case{29, false}}) {
    DecodeFixture f("versione5");
    f.put(f.layout.agcspeed, c.agc);
    f.put(*f.layout.chplan, 1);
    f.put(f.layout.monitor, 1);
    f.put(f.layout.tuningmode, 3);
    f.put(f.layout.filtershape, 1);
    f.put(*f.layout.dc1224, 1);
    f.decode();
    EXPECT_EQ(f.model.extras.fastagc.value, c.fast) << int(c.agc);
    EXPECT_EQ(f.model.extras.plans.value, 1);
    EXPECT_TRUE(f.model.extras.monitor.value);
    EXPECT_EQ(f.model.extras.autotuning.value, 3);
    EXPECT_EQ(f.model.extras.fir.value, 1);
    EXPECT_EQ(f.model.extras.remoteDC.value, 1);
  }
}

// With no input left to take a minimum from, the result is 255. The gthres byte of 50 is no
// substitute in this layout.
TEST(Decode, GlobalThresholdIs255WhenOnlyBandInputsAreSupported) {
  DecodeFixture f("versione3");
  // Support is narrowed by the types in the device description; the two type bytes below then keep
  // FM and DAB as BAND inputs through decoding.
  for (Input& input : f.model.inputs) input.support = input.type == InputType::BAND;  // FM and DAB
  f.put(f.layout.bifm.type, 4);
  f.put(f.layout.dab->type, 4);
  f.put(*f.layout.gthres, 50);
  f.decode();
  EXPECT_EQ(f.model.extras.threshold.value, 255);
}

// In this layout the frequency bytes are channel indexes themselves, and no enable byte is set: a
// slot counts as enabled when neither index is 255.
TEST(Decode, Versione3SlotChannelBytes) {
  struct Case {
    const char* name;
    std::uint8_t in, out, band;
    bool newLib;
    bool enable;
    std::int64_t inIndex, outIndex, bandIndex;
  };
  // A 255 is stored as index 0 on its own side and the other side keeps its value. The band byte
  // 0x23 is reduced to 0x23 & 0x0F = 3, unless the new library is supported, in which case the
  // index is 0.
  const std::vector<Case> cases{
      {"plain", 12, 14, 0x02, false, true, 12, 14, 2},
      {"input 255 disables even with a valid output", 255, 14, 0, false, false, 0, 14, 0},
      {"output 255 disables", 12, 255, 0, false, false, 12, 0, 0},
      {"band byte keeps its low nibble", 12, 12, 0x23, false, true, 12, 12, 3},
      {"new library ignores the band byte", 12, 12, 0x23, true, true, 12, 12, 0},
  };
  for (const auto& c : cases) {
    DecodeFixture f("versione3");
    f.model.newLib.support = c.newLib;
    const auto& css = f.layout.css;
    // Slot 3 is used instead of slot 0 so that a forgotten block base would show.
    const std::int64_t b = f.slotBase(3);
    f.put(css.inputNbr, 1, b);
    f.put(css.inputFreq[0], c.in, b);
    f.put(css.outputFreq[0], c.out, b);
    f.put(css.bandwidth[0], c.band, b);
    f.decode();
    const Slot& slot = f.model.slots[3];
    EXPECT_EQ(slot.inNum, 1) << c.name;
    EXPECT_EQ(slot.enable, c.enable) << c.name;
    EXPECT_EQ(slot.inIndex, c.inIndex) << c.name;
    EXPECT_EQ(slot.outIndex, c.outIndex) << c.name;
    EXPECT_EQ(slot.bandIndex, c.bandIndex) << c.name;
  }
}

TEST(Decode, Versione5ShiftWordAndEnableByte) {
  DecodeFixture f("versione5");
  const auto& css = f.layout.css;
  const std::int64_t b = f.slotBase(5);
  f.put(css.enabled, 1, b);
  // Here frequencies are stored in kHz and looked up in the plan: 474000 is E21 at index 9 and
  // 482000 the channel after it. A width of 7900 still counts as one 8 MHz channel.
  f.put32(css.inputFreq, 474000, b);
  f.put32(css.outputFreq, 482000, b);
  f.put32(css.bandwidth, 7900, b);
  // The two bytes form 0x03D5, lowest first. In binary that is 11 1101 0101, which splits from the
  // top into 111, 101 and 0101, or 7, 5 and 5. The 7 crosses the byte boundary, so the bytes must
  // be joined before fields are taken out.
  f.put((*css.flags)[0], 0xD5, b);
  f.put((*css.flags)[1], 0x03, b);
  // Set to a wrong value first, so that the 0 expected below has to come from decoding.
  f.model.slots[5].bandIndex = 2;
  f.decode();
  const Slot& slot = f.model.slots[5];
  EXPECT_TRUE(slot.enable);
  EXPECT_EQ(slot.inIndex, 9);
  EXPECT_EQ(slot.outIndex, 10);
  EXPECT_EQ(slot.bandIndex, 0);
  EXPECT_EQ(slot.flags->levshift.value, 5);
  EXPECT_EQ(slot.flags->bwshift.value, 5);
  EXPECT_EQ(slot.flags->fshift.value, 7);
}

// Covers the search for a channel by centre frequency and width in kHz. The list holds the band
// sizes that may be tried, counted in channels.
TEST(Decode, FrequencyToIndexIncludingBandCentres) {
  struct Case {
    const char* name;
    std::int32_t freq, bw;
    std::vector<std::int64_t> bands;
    std::int64_t index;
  };
  // A two-channel band is named by its lower channel: 474 and 482 MHz have their centre at 478,
  // which gives 9. Without size 2 in the list the same input finds nothing. Three channels centred
  // on 482 give the middle one, 10. A width of 66000 equals 240 - 174 MHz and selects the DAB
  // entry whatever the frequency. No match gives 0, the same number as the first VHF channel.
  const std::vector<Case> cases{
      {"one UHF channel", 474000, 8000, {1}, 9},
      {"one VHF channel", 226500, 7000, {1}, 7},
      {"centre of two UHF channels", 478000, 16000, {1, 2}, 9},
      {"two UHF channels need two band steps", 478000, 16000, {1}, 0},
      {"centre of two VHF channels", 181000, 14000, {1, 2}, 0},
      {"centre of three UHF channels is the middle one", 482000, 24000, {1, 2, 3}, 10},
      {"DAB width wins over the frequency", 500000, 66000, {1}, 8},
      {"no channel at that frequency", 475000, 8000, {1, 2, 3}, 0},
  };
  const Plan plan = ccir();
  const auto table = plan.buildLookUpTable();
  for (const auto& c : cases) {
    Slot slot;
    // No case expects 99, so an index that was left unwritten is noticed.
    slot.inIndex = 99;
    slot.outIndex = 99;
    slot.setFreqInputIndex(plan, table, c.freq, c.bw, c.bands);
    slot.setFreqOutputIndex(plan, table, c.freq, c.bw, c.bands);
    EXPECT_EQ(slot.inIndex, c.index) << c.name;
    EXPECT_EQ(slot.outIndex, c.index) << c.name;
  }
}

TEST(Decode, Versione2DabBandwidthGivesTheDabEntry) {
  // A 16-bit bandwidth holds a DAB band up to 32 MHz wide.
  nlohmann::json narrow = ccirJson();
  // Narrowed to 16 MHz because the usual 66 MHz, or 66000 kHz, does not fit in the 16-bit field of
  // this layout.
  narrow["dab"]["values"] = {174.0, 190.0};
  DecodeFixture f("versione2");
  f.plan = json_record::read<Plan>(JsonField(narrow, "narrow DAB"));
  const auto& css = f.layout.css;
  const std::int64_t b = f.slotBase(0);
  f.put(css.enabled, 1, b);
  f.put32(css.inputFreq, 474000, b);
  f.put32(css.outputFreq, 600000, b);
  // 16000 is 0x3E80, stored as 80 and then 3E.
  f.put(css.bandwidth[0], 16000 & 0xFF, b);
  f.put(css.bandwidth[1], 16000 >> 8, b);
  f.decode();
  // Both frequencies differ, and still both sides give 8: the width alone decides.
  EXPECT_EQ(f.model.slots[0].inIndex, 8);
  EXPECT_EQ(f.model.slots[0].outIndex, 8);
}

TEST(Decode, SlotsUseThePlanPassedInWhateverTheImageNames) {
  DecodeFixture f("versione5");
  const auto plans = twoPlans();
  // The plan comes from the caller. The image's own plan number is stored in the model but does
  // not switch the table during decoding.
  f.plan = plans->getPlan(0);  // CCIR: E21 is index 9; in OIRT it would be 8
  const auto& css = f.layout.css;
  f.put(*f.layout.chplan, 1);
  f.put(css.enabled, 1);
  f.put32(css.inputFreq, 474000, 0);
  f.put32(css.outputFreq, 474000, 0);
  f.put32(css.bandwidth, 8000, 0);
  f.decode();
  EXPECT_EQ(f.model.extras.plans.value, 1);
  EXPECT_EQ(f.model.slots[0].inIndex, 9);
}

TEST(Decode, SlotNamingAnInputTheModelLacksIsLeftAlone) {
  DecodeFixture f("versione5");
  Slot& slot = f.model.slots[2];
  slot.enable = true;
  slot.inNum = 1;
  slot.inIndex = 20;
  slot.bandIndex = 2;
  const Slot before = slot;
  // The number of inputs is one more than the last valid input index, the smallest value that has
  // to be refused.
  f.put(f.layout.css.inputNbr, static_cast<std::uint8_t>(f.model.inputs.size()), f.slotBase(2));
  f.put(f.layout.css.enabled, 0, f.slotBase(2));
  // Flags and enable byte are set to differ from the slot's present state, so a partial update of
  // the slot would break the comparison below.
  f.put((*f.layout.css.flags)[0], 0xFF, f.slotBase(2));
  f.decode();
  EXPECT_EQ(f.model.slots[2], before);
}

// Fields shared by the layouts, such as the hardware number and a slot's input, are still decoded.
// Those whose meaning depends on the layout name are skipped with a log line, so the index keeps
// its old 33.
TEST(Decode, UnknownLayoutNameIsLoggedAndDecodingGoesOn) {
  DecodeFixture f("versione3");
  f.layout.name = "versione9";
  f.put(f.layout.relHW, 15);
  f.put(f.layout.css.inputNbr, 1);
  f.model.slots[0].inIndex = 33;
  LogCapture log;
  f.decode();
  EXPECT_EQ(log.levelOf("<<< CFG Versione NON riconosciuta >>>"), 31);
  EXPECT_TRUE(log.contains("Slot 0: <enable> value not managed"));
  EXPECT_TRUE(log.contains("Slot 0: <inputFreq>,<outputFreq>,<bandwidth> not managed"));
  EXPECT_EQ(f.model.info.hw, 15);
  EXPECT_EQ(f.model.slots[0].inNum, 1);
  EXPECT_EQ(f.model.slots[0].inIndex, 33);
}

TEST(Decode, PasswordsOnly) {
  const cfg_version v5 = layout("versione5");
  DspImage image(577, 0);
  image[static_cast<std::size_t>(v5.pswUser[0])] = 0x34;
  image[static_cast<std::size_t>(v5.pswUser[1])] = 0x12;
  image[static_cast<std::size_t>(v5.pswGlobal[0])] = 0x01;
  EXPECT_EQ(OrvDeviceDsp::getPswUsrOnly(v5, image), 0x1234);
  EXPECT_EQ(OrvDeviceDsp::getPswGblOnly(v5, image), 1);
  // 100000 stands for "no password": it lies above 65535, the largest two-byte value, and so
  // cannot be mistaken for a real one. An empty image and an unknown layout name both lead to it.
  EXPECT_EQ(OrvDeviceDsp::getPswUsrOnly(v5, DspImage{}), 100000);
  cfg_version other = v5;
  other.name = "versione4";
  LogCapture log;
  EXPECT_EQ(OrvDeviceDsp::getPswGblOnly(other, image), 100000);
  EXPECT_EQ(log.levelOf("<<< CFG Versione NON riconosciuta >>>"), 31);
  // An image that is present but too short is a different matter and throws.
  EXPECT_THROW(OrvDeviceDsp::getPswUsrOnly(v5, DspImage(9, 0)), DecodeError);
}

// Each fault raises one DecodeError naming the field; what was decoded before stays.
TEST(Decode, FaultsRaiseOneErrorNamingTheField) {
  struct Case {
    const char* name;
    const char* layoutName;
    // Takes the whole fixture, since a fault may sit in the layout, the model or the image.
    std::function<void(DecodeFixture&)> breakIt;
    const char* expected;
  };
  // Beside bad offsets, these cases pair a feature the model supports with a layout block that is
  // absent, and block counts with lists that are too short for them. Both have to be noticed
  // before a missing block or element is used.
  const std::vector<Case> cases{
      {"truncated image", "versione3", [](DecodeFixture& f) { f.image.resize(300); },
       "barcode: offset 448 is outside the image (300 bytes)"},
      {"more slot blocks than slots", "versione3", [](DecodeFixture& f) { f.model.slots.resize(31); },
       "css.nelements"},
      {"more input blocks than inputs", "versione2", [](DecodeFixture& f) { f.layout.inputs.nelements = 6; },
       "inputs.nelements"},
      {"more output blocks than outputs", "versione2", [](DecodeFixture& f) { f.layout.output.nelements = 2; },
       "output.nelements"},
      {"versione5 without gthres", "versione5", [](DecodeFixture& f) { f.layout.gthres.reset(); }, "gthres"},
      {"versione3 without input thresholds", "versione3", [](DecodeFixture& f) { f.layout.inputs.thres.reset(); },
       "inputs.thres"},
      {"versione2 without FM threshold", "versione2", [](DecodeFixture& f) { f.layout.bifm.thres.reset(); },
       "bifm.thres"},
      {"supported DAB input without dab block", "versione3", [](DecodeFixture& f) { f.layout.dab.reset(); }, "dab"},
      {"supported DAB input without usedDAB", "versione3", [](DecodeFixture& f) { f.layout.usedDAB.reset(); },
       "usedDAB"},
      {"supported AUX input without aux block", "versione2", [](DecodeFixture& f) { f.layout.aux.reset(); }, "aux"},
      {"remote supply without dc1224", "versione5", [](DecodeFixture& f) { f.layout.dc1224.reset(); }, "dc1224"},
      {"slot flags without css.flags", "versione5", [](DecodeFixture& f) { f.layout.css.flags.reset(); },
       "css.flags"},
      {"css.flags with one offset", "versione5", [](DecodeFixture& f) { f.layout.css.flags->pop_back(); },
       "css.flags: needs two offsets"},
      {"one serial offset", "versione3", [](DecodeFixture& f) { f.layout.serialNbr = {5}; }, "serialNbr"},
      {"no password offsets", "versione3", [](DecodeFixture& f) { f.layout.pswUser.clear(); }, "pswUser"},
      {"32-bit frequency from three offsets", "versione5", [](DecodeFixture& f) { f.layout.css.inputFreq.pop_back(); },
       "css.inputFreq: needs 4 offsets"},
      {"16-bit bandwidth from one offset", "versione2", [](DecodeFixture& f) { f.layout.css.bandwidth = {106}; },
       "css.bandwidth: needs 2 offsets"},
      {"versione3 empty channel list", "versione3", [](DecodeFixture& f) { f.layout.css.outputFreq.clear(); },
       "css.outputFreq"},
      {"negative offset", "versione3", [](DecodeFixture& f) { f.layout.monitor = -4; },
       "monitor: offset -4 is outside"},
  };
  for (const auto& c : cases) {
    DecodeFixture f(c.layoutName);
    // Written before breakIt() runs, because a put() into an image that has been cut short could
    // throw from the fixture itself.
    f.put(f.layout.relHW, 77);
    for (int k = 0; k < 32; ++k) f.put(f.layout.css.inputNbr, 1, f.slotBase(k));
    c.breakIt(f);
    try {
      f.decode();
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const DecodeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.name << ": " << error.what();
      // There is no rollback: after a DecodeError the model is partly updated, and a caller that
      // needs the old state must keep a copy.
      EXPECT_EQ(f.model.info.hw, 77) << c.name;  // decoded before the fault
    }
  }
}

}  // namespace
