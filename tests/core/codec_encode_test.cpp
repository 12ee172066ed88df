/*
 * Encodes a device model into the byte image of one layout and checks the resulting bytes, log
 * lines or exception. A test builds an EncodeFixture, changes its layout, model or both to set up
 * one situation, and only then calls encode(), which works on whatever the fixture holds at that
 * moment. Expected positions come mostly from the layout, plus a block base for repeated inputs
 * and slots. Some faults are only logged and the image is still finished; others end encoding with
 * a DecodeError. Log checks need a LogCapture that is alive before encode() runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "models/orv_device_dsp.h"

namespace {

using namespace codec_fixtures;

// Owns its layout, model and plan, so a test can break any of them without affecting the next
// fixture.
struct EncodeFixture {
  // The qualified name is needed because the member layout hides the function of the same name
  // inside the class.
  explicit EncodeFixture(const std::string& name) : layout(codec_fixtures::layout(name)), model(device(name)) {}
  cfg_version layout;
  OrvDeviceDsp model;
  Plan plan = ccir();

  DspImage encode() { return model.fromDeviceToBuffer(layout, plan); }
  // Slot blocks lie css.nbytes apart and a layout offset is relative to its block, so slot 2
  // starts at 2 * nbytes and slot 0 at 0.
  std::int64_t slotBase(int k) const { return k * layout.css.nbytes; }
  // The sum is formed in signed arithmetic and cast last, so a negative result becomes a huge
  // index and not a plausible small one.
  static std::uint8_t at(const DspImage& image, std::int64_t offset, std::int64_t base = 0) {
    return image.at(static_cast<std::size_t>(offset + base));
  }
  // Bytes come back in the order of the offset list, which for numbers means the lowest byte
  // first. The offsets need not be adjacent.
  static std::vector<std::uint8_t> span(const DspImage& image, const std::vector<std::int64_t>& offsets,
                                        std::int64_t base) {
    std::vector<std::uint8_t> bytes;
    for (auto offset : offsets) bytes.push_back(at(image, offset, base));
    return bytes;
  }
};

using Bytes = std::vector<std::uint8_t>;

TEST(Encode, FramingAndIdentity) {
  EncodeFixture f("versione5");
  // Both bytes differ within each number, so a swapped byte order would show: 0x3039 must be
  // stored as 0x39, 0x30.
  f.model.info = {"Info", 21, 37, 0x3039, "ORV-77", 0xBEEF, 0xD42D};
  f.layout.pswUser = {22, 23, 80};  // a third offset carries bits 16–23
  LogCapture log;
  const DspImage image = f.encode();
  // The end offset is 576 and the image includes it, which gives 577 bytes with the marker 121 at
  // both ends.
  ASSERT_EQ(image.size(), 577u);
  EXPECT_EQ(image[0], 121);
  EXPECT_EQ(image[576], 121);
  // The model byte is the deviceId of the test description, not a part of info.
  EXPECT_EQ(EncodeFixture::at(image, *f.layout.model), 210);
  EXPECT_EQ(EncodeFixture::at(image, f.layout.relHW), 21);
  EXPECT_EQ(EncodeFixture::at(image, f.layout.relFW), 37);
  EXPECT_EQ(EncodeFixture::at(image, f.layout.cfgver), 5);
  EXPECT_EQ(EncodeFixture::span(image, f.layout.serialNbr, 0), (Bytes{0x39, 0x30}));
  EXPECT_EQ(EncodeFixture::span(image, f.layout.pswGlobal, 0), (Bytes{0xEF, 0xBE}));
  EXPECT_EQ(EncodeFixture::span(image, f.layout.pswUser, 0), (Bytes{0x2D, 0xD4, 0x00}));
  // Bar code: one character per place, the last place of the field stays 0.
  const auto& bc = *f.layout.barcode;
  EXPECT_EQ(EncodeFixture::at(image, bc.start), 'O');
  EXPECT_EQ(EncodeFixture::at(image, bc.start + 5), '7');
  EXPECT_EQ(EncodeFixture::at(image, bc.start + 6), 0);
  // levelOf returns 0 when no line matches, so this one check proves both that the message was
  // written and that its level is 33.
  EXPECT_EQ(log.levelOf("barcode not preset"), 33);  // shorter than its field
  // In the list style used for the serial number, 0xBEEF would appear as "239, 190" and 0xD42D as
  // "45, 212". Neither pair may occur in any line, whatever its wording.
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("239, 190"), std::string::npos) << line;
    EXPECT_EQ(line.find("45, 212"), std::string::npos) << line;
  }
  EXPECT_TRUE(log.contains("pswUser: [***]"));
  // The serial number stays readable, as 0x39 is 57 and 0x30 is 48, which shows that the masking
  // is limited to certain fields.
  EXPECT_TRUE(log.contains("Serial: [57, 48]"));
}

// A code that is too long is cut to nbytes - 1 characters and does not count as missing. In a
// field of 12 places, for instance, place 10 would hold 'K' and place 11 would hold 0.
TEST(Encode, FullLengthBarcodeLeavesTheLastPlaceZero) {
  EncodeFixture f("versione3");
  f.model.info.barcode = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // longer than its places
  LogCapture log;
  const DspImage image = f.encode();
  const auto& bc = *f.layout.barcode;
  // Precondition of the test: if the field had room for all 26 letters, nothing would be cut.
  ASSERT_LT(bc.nbytes, 26);
  EXPECT_EQ(EncodeFixture::at(image, bc.start + bc.nbytes - 2), 'A' + bc.nbytes - 2);
  EXPECT_EQ(EncodeFixture::at(image, bc.start + bc.nbytes - 1), 0);
  EXPECT_FALSE(log.contains("barcode not preset"));
}

// An absent offset and one past the image are treated alike: 900 in a 577-byte image gives the
// same kind of "not present" warning as a reset field, and encoding goes on to the full length.
TEST(Encode, OptionalIdentityAndExtrasFieldsOnlyWarn) {
  EncodeFixture f("versione3");
  f.layout.model.reset();
  f.layout.barcode.reset();
  f.layout.dc1224.reset();
  f.layout.gthres = 900;  // outside the image
  f.layout.chplan.reset();
  LogCapture log;
  const DspImage image = f.encode();
  EXPECT_EQ(image.size(), 577u);
  for (const char* warning : {"model not preset", "barcode not preset", "dc1224 not present", "gthres not present",
                              "chplan not present"}) {
    EXPECT_EQ(log.levelOf(warning), 33) << warning;
  }
}

TEST(Encode, NumberedInputsPerLayout) {
  for (const std::string name : {"versione3", "versione5"}) {
    SCOPED_TRACE(name);
    EncodeFixture f(name);
    // Position 1 in the model is the second numbered block, hence the base of one inputs.nbytes in
    // the checks below.
    Input& uhf = f.model.inputs[1];
    uhf.lte.value = 2;
    uhf.thres.value = 71;
    uhf.att.value = 11;
    uhf.dc.value = true;
    // Only input 0 loses its support, so the enabled byte has to differ between the two blocks: 0
    // in block 0, 1 in block 1.
    f.model.inputs[0].support = false;
    const DspImage image = f.encode();
    const auto& in = f.layout.inputs;
    const std::int64_t b = in.nbytes;
    EXPECT_EQ(EncodeFixture::at(image, in.type, b), 2);
    EXPECT_EQ(EncodeFixture::at(image, in.lte, b), 2);
    EXPECT_EQ(EncodeFixture::at(image, in.atten, b), 11);
    EXPECT_EQ(EncodeFixture::at(image, in.remsupp, b), 1);
    // These two offsets are optional in the layout type, and the test dereferences them for
    // versione3 alone.
    if (name == "versione3") {
      EXPECT_EQ(EncodeFixture::at(image, *in.thres, b), 71);
      EXPECT_EQ(EncodeFixture::at(image, *in.enabled, b), 1);
      EXPECT_EQ(EncodeFixture::at(image, *in.enabled), 0);  // input 0 unsupported
    }
  }
}

TEST(Encode, AFaultInOneInputStaysInThatInput) {
  EncodeFixture f("versione3");
  // Block 0 has base 0 and is not affected by the spacing, while block 1 starts at 600, beyond the
  // last byte 576. The attenuation 13 must therefore survive the fault in the other input.
  f.layout.inputs.nbytes = 600;  // block 1 falls outside the image
  f.model.inputs[0].att.value = 13;
  LogCapture log;
  const DspImage image = f.encode();
  EXPECT_EQ(EncodeFixture::at(image, f.layout.inputs.atten), 13);
  EXPECT_EQ(log.levelOf("something went wrong with input 1"), 31);
  EXPECT_FALSE(log.contains("something went wrong with input 0"));

  EncodeFixture g("versione2");
  g.layout.inputs.enabled.reset();
  // The messages of f were checked above, before this second capture takes over the sink for g.
  LogCapture log2;
  EXPECT_EQ(g.encode().size(), 577u);
  // In versione2 the missing enabled offset is a fault for each numbered input, and both are
  // reported separately: the first failure does not end the loop.
  EXPECT_TRUE(log2.contains("something went wrong with input 0"));
  EXPECT_TRUE(log2.contains("something went wrong with input 1"));
}

// A layout offset that is itself at or past the end is skipped without a message, unlike the
// misplaced block in the test above. The byte at the end offset belongs to the marker, so writing
// the attenuation 3 there would destroy the 121 at position 576.
TEST(Encode, InputOffsetsAtOrBeyondTheEndAreNotWritten) {
  EncodeFixture f("versione3");
  f.layout.inputs.atten = f.layout.end;  // block 0 would land on the end marker
  f.layout.inputs.lte = f.layout.end + 5;
  f.model.inputs[0].att.value = 3;
  f.model.inputs[0].lte.value = 4;
  f.layout.css.enabled = f.layout.end;  // slot offset equal to the end: skipped too
  LogCapture log;
  const DspImage image = f.encode();
  EXPECT_EQ(image.size(), 577u);
  EXPECT_EQ(image[0], 121);
  EXPECT_EQ(image[576], 121);
  EXPECT_FALSE(log.contains("something went wrong with input"));
}

// Model positions 2, 3 and 4 have their own layout blocks, bifm, dab and aux, instead of a
// numbered one. The values 5, 7 and 6 differ so that a mix-up of the blocks would be noticed.
TEST(Encode, FixedInputsAndTheDabSwitch) {
  for (const std::string name : {"versione2", "versione3", "versione5"}) {
    SCOPED_TRACE(name);
    EncodeFixture f(name);
    f.model.inputs[2].att.value = 5;  // FM
    f.model.inputs[4].att.value = 6;  // AUX
    f.model.inputs[3].att.value = 7;  // DAB
    f.model.inputs[3].switchdab->value = true;
    f.model.inputs[3].support = false;  // not consulted by the encoder
    const DspImage image = f.encode();
    EXPECT_EQ(EncodeFixture::at(image, f.layout.bifm.atten), 5);
    EXPECT_EQ(EncodeFixture::at(image, f.layout.aux->atten), 6);
    EXPECT_EQ(EncodeFixture::at(image, f.layout.dab->atten), 7);
    EXPECT_EQ(EncodeFixture::at(image, f.layout.dab->type), 4);
    // The decoder reads the switch in every layout, so every layout writes it.
    EXPECT_EQ(EncodeFixture::at(image, *f.layout.usedDAB), 1);
  }
}

// Each case breaks one part of the layout or model after the fixture is built. The fault is
// reported at level 33, not at the 31 used for numbered inputs, and the image keeps its full
// length.
TEST(Encode, FaultsInTheFixedInputsOnlyWarn) {
  struct Case {
    const char* name;
    const char* layoutName;
    std::function<void(EncodeFixture&)> breakIt;
    const char* warning;
  };
  const std::vector<Case> cases{
      {"no aux block", "versione3", [](EncodeFixture& f) { f.layout.aux.reset(); }, "no aux"},
      {"no FM threshold", "versione2", [](EncodeFixture& f) { f.layout.bifm.thres.reset(); }, "no fm"},
      {"versione5 DAB without usedDAB", "versione5", [](EncodeFixture& f) { f.layout.usedDAB.reset(); }, "no dab"},
      {"versione5 DAB input without switch", "versione5", [](EncodeFixture& f) { f.model.inputs[3].switchdab.reset(); },
       "no dab"},
      {"FM offset outside the image", "versione5", [](EncodeFixture& f) { f.layout.bifm.atten = -3; }, "no fm"},
  };
  for (const auto& c : cases) {
    EncodeFixture f(c.layoutName);
    c.breakIt(f);
    // A new capture for each case keeps a warning from an earlier case from satisfying this one.
    LogCapture log;
    EXPECT_EQ(f.encode().size(), 577u) << c.name;
    EXPECT_EQ(log.levelOf(c.warning), 33) << c.name;
  }
}

TEST(Encode, ExtrasAndTheAgcSpeedRoundTrip) {
  for (const bool fast : {false, true}) {
    EncodeFixture f("versione5");
    f.model.extras.fastagc.value = fast;
    f.model.extras.monitor.value = true;
    f.model.extras.autotuning.value = 2;
    f.model.extras.fir.value = 1;
    f.model.extras.remoteDC.value = 1;
    f.model.extras.plans.value = 1;
    f.model.extras.threshold.value = 66;  // the global threshold is the extras', not the first input's
    f.model.inputs[0].thres.value = 44;
    const DspImage image = f.encode();
    // The flag is stored as one of two speed values, 20 for fast and 29 for normal, so it is not a
    // plain 0 or 1 like monitor.
    EXPECT_EQ(EncodeFixture::at(image, f.layout.agcspeed), fast ? 20 : 29);
    EXPECT_EQ(EncodeFixture::at(image, f.layout.monitor), 1);
    EXPECT_EQ(EncodeFixture::at(image, f.layout.tuningmode), 2);
    EXPECT_EQ(EncodeFixture::at(image, f.layout.filtershape), 1);
    EXPECT_EQ(EncodeFixture::at(image, *f.layout.dc1224), 1);
    EXPECT_EQ(EncodeFixture::at(image, *f.layout.chplan), 1);
    EXPECT_EQ(EncodeFixture::at(image, *f.layout.gthres), 66);
    OrvDeviceDsp back = device("versione5");
    // Starting from the opposite value makes sure that the final check can pass only if decoding
    // really sets the flag.
    back.extras.fastagc.value = !fast;
    back.fromBufferToDevice(image, f.layout, f.plan);
    EXPECT_EQ(back.extras.fastagc.value, fast);
  }
}

// This layout stores channels as one-byte plan indexes. A disabled slot gets 255 for both
// channels, so the 20 and 21 set below must not reach the image.
TEST(Encode, Versione3Slots) {
  EncodeFixture f("versione3");
  Slot& on = f.model.slots[1];
  on.enable = true;
  on.inNum = 1;
  on.inIndex = 12;
  on.outIndex = 14;
  on.bandIndex = 2;
  Slot& off = f.model.slots[2];
  off.enable = false;
  off.inIndex = 20;
  off.outIndex = 21;
  const DspImage image = f.encode();
  const auto& css = f.layout.css;
  std::int64_t b = f.slotBase(1);
  EXPECT_EQ(EncodeFixture::at(image, css.enabled, b), 1);
  EXPECT_EQ(EncodeFixture::at(image, css.inputNbr, b), 1);
  EXPECT_EQ(EncodeFixture::at(image, css.inputFreq[0], b), 12);
  EXPECT_EQ(EncodeFixture::at(image, css.outputFreq[0], b), 14);
  EXPECT_EQ(EncodeFixture::at(image, css.bandwidth[0], b), 2);
  // Read with the lowest byte first this is 0x000F2000, or 991232. The test sets no such value on
  // the slot; the encoder supplies it.
  EXPECT_EQ(EncodeFixture::span(image, *css.agcPower, b), (Bytes{0x00, 0x20, 0x0F, 0x00}));
  EXPECT_EQ(EncodeFixture::at(image, *css.agcEnabled, b), 1);
  EXPECT_EQ(EncodeFixture::at(image, *css.lowlevel, b), 0);
  b = f.slotBase(2);
  EXPECT_EQ(EncodeFixture::at(image, css.enabled, b), 0);
  EXPECT_EQ(EncodeFixture::at(image, css.inputFreq[0], b), 255);
  EXPECT_EQ(EncodeFixture::at(image, css.outputFreq[0], b), 255);
}

// With its first offset at the end, the whole agcPower group is dropped, so the valid offsets
// after it receive nothing either. In the second half, a valid list of five offsets gets the four
// power bytes and a 0 for the extra place.
TEST(Encode, Versione3AgcFieldsAtOrPastTheEndAreSkipped) {
  EncodeFixture f("versione3");
  f.layout.css.agcPower = {f.layout.end, 10, 11, 12, 13};  // a fifth offset would get 0
  f.layout.css.agcEnabled = f.layout.end + 1;
  const DspImage image = f.encode();
  EXPECT_EQ(image[10], 0);
  EXPECT_EQ(image[11], 0);  // would be 0x20

  EncodeFixture g("versione3");
  g.layout.css.agcPower = {200, 201, 202, 203, 204};
  // With a single block only slot 0 is encoded, so no later slot can write over places 200 to 204.
  // Slot 0 is disabled here, and its power bytes are written all the same.
  g.layout.css.nelements = 1;
  const DspImage five = g.encode();
  EXPECT_EQ(EncodeFixture::span(five, *g.layout.css.agcPower, 0), (Bytes{0x00, 0x20, 0x0F, 0x00, 0x00}));
}

// This layout stores frequencies and bandwidths in kHz, four bytes each, lowest byte first. The
// bandwidth is reduced by the model's freqOffset, which is why the test first asserts that it is
// 100.
TEST(Encode, Versione5SlotBandwidthFrequenciesAndShiftWord) {
  EncodeFixture f("versione5");
  ASSERT_EQ(f.model.freqOffset, 100);
  f.model.inputs[0].type = InputType::VHF;
  Slot& slot = f.model.slots[0];
  slot.enable = true;
  slot.inNum = 1;
  slot.inIndex = 9;  // E21, 474 MHz
  slot.outIndex = 10;
  slot.flags->levshift.value = 5;
  slot.flags->bwshift.value = 5;
  slot.flags->fshift.value = 7;
  // inNum stays 0, so this slot uses input 0. Index 8 is the DAB entry of the plan, and its range
  // of 174 to 240 MHz is encoded as its width, 66 MHz, in the frequency field too.
  Slot& dab = f.model.slots[1];
  dab.enable = true;
  dab.inIndex = 8;
  dab.outIndex = 8;
  const DspImage image = f.encode();
  const auto& css = f.layout.css;
  EXPECT_EQ(EncodeFixture::span(image, css.bandwidth, 0), (Bytes{0xDC, 0x1E, 0x00, 0x00}));  // 8000 - 100
  EXPECT_EQ(EncodeFixture::span(image, css.inputFreq, 0), (Bytes{0x90, 0x3B, 0x07, 0x00}));  // 474000
  EXPECT_EQ(EncodeFixture::span(image, css.outputFreq, 0), (Bytes{0xD0, 0x5A, 0x07, 0x00}));  // 482000
  // The three shifts share one word: 5 + 5 * 16 + 7 * 128 = 981 = 0x03D5, low byte first. The
  // bwshift of 5 is above the description's maximum of 4 and is still written unchanged.
  EXPECT_EQ(EncodeFixture::span(image, *css.flags, 0), (Bytes{0xD5, 0x03}));
  const std::int64_t b = f.slotBase(1);
  EXPECT_EQ(EncodeFixture::span(image, css.bandwidth, b), (Bytes{0x6C, 0x01, 0x01, 0x00}));  // 66000 - 100
  EXPECT_EQ(EncodeFixture::span(image, css.inputFreq, b), (Bytes{0xD0, 0x01, 0x01, 0x00}));  // 66000
  // Encoding is not read-only in this layout: input 0, set to VHF above, comes back as VHFUHF.
  EXPECT_EQ(f.model.inputs[0].type, InputType::VHFUHF);
}

TEST(Encode, Versione2TakesTheInputChannelAsItStands) {
  EncodeFixture f("versione2");
  Slot& slot = f.model.slots[0];
  slot.enable = true;
  slot.inNum = 1;  // a UHF input
  // Index 9 counts through the whole plan and means E21. Counted from the first UHF channel it
  // would be E30, at 474 + 9 * 8 = 546 MHz.
  slot.inIndex = 9;
  slot.outIndex = 3;
  // Position 1 of slotAvailableBands {1, 2, 3} is 2 channels, so the width is 16 MHz, or 16000 =
  // 0x3E80, in two bytes.
  slot.bandIndex = 1;
  const DspImage image = f.encode();
  const auto& css = f.layout.css;
  EXPECT_EQ(EncodeFixture::span(image, css.inputFreq, 0), (Bytes{0x90, 0x3B, 0x07, 0x00}));  // E21, not E30
  EXPECT_EQ(EncodeFixture::span(image, css.outputFreq, 0), (Bytes{0x64, 0x07, 0x03, 0x00}));  // E08, 198.5 MHz
  EXPECT_EQ(EncodeFixture::span(image, css.bandwidth, 0), (Bytes{0x80, 0x3E}));  // 2 × 8 MHz
  OrvDeviceDsp back = device("versione2");
  back.fromBufferToDevice(image, f.layout, f.plan);
  EXPECT_EQ(back.slots[0].inIndex, 9);
  EXPECT_EQ(back.slots[0].outIndex, 3);
}

// For a UHF input the index starts at the first UHF channel, while VHFUHF and BAND count through
// the whole plan: 474 MHz is index 0 in one and 9 in the other. Indexes without a channel give
// 0.0, such as UHF 49, one past the last of 49 channels. INT64_MAX checks that adding the start
// index 9 cannot overflow into a valid one.
TEST(Encode, FrequencyOfALookupIndex) {
  struct Case {
    InputType type;
    std::int64_t index;
    double mhz;
  };
  const Plan plan = ccir();
  const std::vector<Case> cases{
      {InputType::UHF, 0, 474.0},    {InputType::VHFUHF, 9, 474.0}, {InputType::VHFUHF, 57, 858.0},
      {InputType::VHF, 7, 226.5},    {InputType::VHFUHF, 8, 66.0},  {InputType::BAND, 10, 482.0},
      {InputType::UHF, 49, 0.0},     {InputType::SAT, -1, 0.0},     {InputType::UHF, INT64_MAX, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Slot::getFrequencyMHz(plan, c.type, c.index), c.mhz) << toString(c.type) << " " << c.index;
  }
}

// An unrecognised layout name is no exception: the caller gets one zero byte and an error at level
// 31, so the size is what tells this result from a real image.
TEST(Encode, UnknownLayoutGivesASingleZero) {
  EncodeFixture f("versione3");
  f.layout.name = "versione4";
  LogCapture log;
  EXPECT_EQ(f.encode(), DspImage{0});
  EXPECT_EQ(log.levelOf("<<< CFG Versione NON riconosciuta >>>"), 31);
}

// These faults leave no image at all. The message has to name the field concerned, and the cases
// search for that name. Several concern data of slots that are disabled, so being disabled does
// not exempt a slot from the checks. At 40 bytes a block, slot block 15 would already start at
// 600.
TEST(Encode, FaultsOutsideTheGuardedPartsStopTheEncoder) {
  struct Case {
    const char* name;
    const char* layoutName;
    std::function<void(EncodeFixture&)> breakIt;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"versione5 without freqOffset", "versione5", [](EncodeFixture& f) { f.model.freqOffset.reset(); },
       "freqOffset"},
      {"versione5 slot without flags", "versione5", [](EncodeFixture& f) { f.model.slots[4].flags.reset(); },
       "slots.flags"},
      {"versione5 without css.flags", "versione5", [](EncodeFixture& f) { f.layout.css.flags.reset(); }, "css.flags"},
      {"versione3 without agcPower", "versione3", [](EncodeFixture& f) { f.layout.css.agcPower.reset(); },
       "css.agcPower"},
      {"versione3 without agcEnabled", "versione3", [](EncodeFixture& f) { f.layout.css.agcEnabled.reset(); },
       "css.agcEnabled"},
      {"versione3 without lowlevel", "versione3", [](EncodeFixture& f) { f.layout.css.lowlevel.reset(); },
       "css.lowlevel"},
      {"versione2 slot naming a missing input", "versione2", [](EncodeFixture& f) { f.model.slots[0].inNum = 5; },
       "css.inputNbr"},
      {"more slot blocks than slots", "versione3", [](EncodeFixture& f) { f.model.slots.pop_back(); },
       "css.nelements"},
      {"more output blocks than outputs", "versione3", [](EncodeFixture& f) { f.model.outputs.clear(); },
       "output.nelements"},
      {"identity outside the image", "versione3", [](EncodeFixture& f) { f.layout.relFW = 577; },
       "relFW: offset 577 is outside the image (577 bytes)"},
      {"slot block outside the image", "versione5", [](EncodeFixture& f) { f.layout.css.nbytes = 40; },
       "outside the image"},
      {"negative end", "versione3", [](EncodeFixture& f) { f.layout.end = -1; }, "end"},
      {"absurd end", "versione3", [](EncodeFixture& f) { f.layout.end = INT64_MAX; }, "end"},
      {"empty password list", "versione3", [](EncodeFixture& f) { f.layout.pswGlobal.clear(); }, "pswGlobal"},
  };
  for (const auto& c : cases) {
    EncodeFixture f(c.layoutName);
    c.breakIt(f);
    try {
      // Returning normally is the failure here. An exception of a type other than DecodeError is
      // not caught below and fails the test as well.
      f.encode();
      ADD_FAILURE() << c.name << ": encoded";
    } catch (const DecodeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.name << ": " << error.what();
    }
  }
}

}  // namespace
