/*
 * Checks the channel rules and display texts of the DSP device model against small hand-made slot
 * tables. The slot tests build a RulesFixture, fill filters through slot(), call one rule on the
 * model and compare marks, channels or rows with literal values. Rules that need a channel plan
 * use the two plans the fixture loads; a bare device shows what happens without them. Later tests
 * call the range and text helpers directly, and the display test switches the shared locale and
 * ends with English set again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "utils/data_error.h"

namespace {

using namespace codec_fixtures;

// A versione5-shaped model on the CCIR plan (VHF 0–7, DAB 8, UHF 9–57).
struct RulesFixture {
  // Plans have to be loaded here because the model from device() carries none: currentPlan() is
  // then empty, and getNextCH() and assignFreeSlot() throw std::logic_error.
  RulesFixture() : model(device("versione5")) { model.setChannelPlans(twoPlans()); }
  OrvDeviceDsp model;

  // Puts one index in both inIndex and outIndex, so the filter does not convert. The returned
  // reference lets a case widen it in the same statement: slot(0, true, 20).bandIndex = 2 occupies
  // 20, 21 and 22.
  Slot& slot(int k, bool enable, std::int64_t outIndex, std::int64_t inNum = 1) {
    Slot& s = model.slots[static_cast<std::size_t>(k)];
    s.enable = enable;
    s.inNum = inNum;
    s.inIndex = outIndex;
    s.outIndex = outIndex;
    return s;
  }
  // Gives zero-based slot ids in list order; a slot whose optional mark is not set counts as
  // unmarked.
  std::vector<int> marked() const {
    std::vector<int> ids;
    for (const Slot& s : model.slots) {
      if (s.overlap.value_or(false)) ids.push_back(static_cast<int>(s.id));
    }
    return ids;
  }
};

TEST(Rules, CurrentPlanFollowsThePlanValue) {
  RulesFixture f;
  EXPECT_EQ(f.model.currentPlan()->name, "CCIR");
  f.model.extras.plans.value = 1;
  EXPECT_EQ(f.model.currentPlan()->name, "OIRT");
  f.model.extras.plans.value = 7;  // no such position: the first plan
  EXPECT_EQ(f.model.currentPlan()->name, "CCIR");
  EXPECT_FALSE(device("versione5").currentPlan().has_value());
}

// Two rules meet here. Enabled filters whose outputs, outIndex to outIndex + bandIndex, share a
// channel mark each other. A DAB output at index 8, or the DAB switch, also claims the VHF outputs
// 0 to 7, even where no channel is shared.
TEST(Rules, OverlapMarks) {
  struct Case {
    const char* name;
    std::function<void(RulesFixture&)> arrange;
    std::vector<int> marked;
  };
  const std::vector<Case> cases{
      {"same output channel", [](RulesFixture& f) { f.slot(0, true, 20); f.slot(5, true, 20); f.slot(6, true, 21); },
       {0, 5}},
      {"a disabled slot marks nothing", [](RulesFixture& f) { f.slot(0, true, 20); f.slot(5, false, 20); }, {}},
      {"DAB output collides with VHF outputs", [](RulesFixture& f) {
         f.slot(0, true, 8); f.slot(1, true, 3); f.slot(2, true, 20); }, {0, 1}},
      {"DAB output and the last VHF channel below it", [](RulesFixture& f) {
         // 7 and 9 fix the edges of the claim: 7 is the last VHF channel and clashes, 9 is the
         // first UHF channel and does not.
         f.slot(0, true, 8); f.slot(1, true, 7); f.slot(2, true, 9); }, {0, 1}},
      {"DAB output alone", [](RulesFixture& f) { f.slot(0, true, 8); f.slot(2, true, 20); }, {}},
      {"DAB switch on takes band III and the DAB entry", [](RulesFixture& f) {
         f.model.inputs[3].switchdab->value = true;
         f.slot(0, true, 8); f.slot(1, true, 3); f.slot(2, true, 20); f.slot(3, false, 2); }, {0, 1}},
      {"DAB switch off", [](RulesFixture& f) { f.slot(1, true, 3); f.slot(2, true, 20); }, {}},
      // Whole bands: a filter occupies its output band.
      {"a single inside a band", [](RulesFixture& f) {
         f.slot(0, true, 20).bandIndex = 2; f.slot(1, true, 21); }, {0, 1}},
      {"bands overlapping by one channel", [](RulesFixture& f) {
         f.slot(0, true, 20).bandIndex = 2; f.slot(1, true, 22).bandIndex = 1; }, {0, 1}},
      {"a band nested in a wider one", [](RulesFixture& f) {
         f.slot(0, true, 20).bandIndex = 3; f.slot(1, true, 21).bandIndex = 1; }, {0, 1}},
      {"bands that touch do not meet", [](RulesFixture& f) {
         // 20 to 22 lies between 19 and 23 to 24 with no shared index; a band end wrong by one
         // would mark a pair.
         f.slot(0, true, 20).bandIndex = 2; f.slot(1, true, 23).bandIndex = 1; f.slot(2, true, 19); }, {}},
      {"a band below DAB ending on the DAB entry", [](RulesFixture& f) {
         f.slot(0, true, 8); f.slot(1, true, 6).bandIndex = 2; }, {0, 1}},
      {"a band starting on the DAB entry meets a DAB output", [](RulesFixture& f) {
         f.slot(0, true, 8); f.slot(1, true, 8).bandIndex = 1; }, {0, 1}},
      {"a band above DAB leaves a DAB output alone", [](RulesFixture& f) {
         f.slot(0, true, 8); f.slot(1, true, 9).bandIndex = 3; }, {}},
      {"the DAB switch meets a band crossing the DAB entry from below", [](RulesFixture& f) {
         f.model.inputs[3].switchdab->value = true;
         // The band covers 7 to 9 and is marked by the switch alone, without a second filter; slot
         // 2 at 10 lies past its end.
         f.slot(1, true, 7).bandIndex = 2; f.slot(2, true, 10); }, {1}},
  };
  for (const auto& c : cases) {
    RulesFixture f;
    for (Slot& s : f.model.slots) s.overlap = true;  // stale marks are cleared
    c.arrange(f);
    f.model.checkSlotsOverlap();
    EXPECT_EQ(f.marked(), c.marked) << c.name;
  }
}

// What WRITE's question, the report and the band map name: the pair, and
// the first channel they share.
TEST(Rules, OverlappingBandsAreNamedByTheirFirstSharedChannel) {
  RulesFixture f;
  f.slot(4, true, 15).bandIndex = 2;  // E27-E29
  f.slot(11, true, 16);               // E28
  const std::vector<OrvDeviceDsp::SlotOverlap> overlaps = f.model.slotOverlaps();
  ASSERT_EQ(overlaps.size(), 1u);
  // Outputs 15 to 17 and 16 first meet at 16, which is E28. The pair is numbered from 1, so
  // slots[4] and slots[11] appear as 5 and 12, unlike the ids from marked().
  EXPECT_EQ(std::tie(overlaps[0].first, overlaps[0].second, overlaps[0].channel),
            std::make_tuple(std::int64_t{5}, std::int64_t{12}, std::string("E28")));
  ASSERT_TRUE(f.model.overlapWarning().has_value());
  EXPECT_NE(f.model.overlapWarning()->find("E28"), std::string::npos) << *f.model.overlapWarning();
}

TEST(Rules, WithoutPlansOnlyTheSameChannelRuleApplies) {
  OrvDeviceDsp model = device("versione5");
  // With a plan the switch would mark slot 0 on the DAB entry. Without one the DAB rule is left
  // out, and what remains is the output 3 shared by slots 1 and 2.
  model.inputs[3].switchdab->value = true;
  model.slots[0].enable = true;
  model.slots[0].outIndex = 8;
  model.slots[1].enable = true;
  model.slots[1].outIndex = 3;
  model.slots[2].enable = true;
  model.slots[2].outIndex = 3;
  model.checkSlotsOverlap();
  EXPECT_FALSE(*model.slots[0].overlap);
  EXPECT_TRUE(*model.slots[1].overlap);
  EXPECT_TRUE(*model.slots[2].overlap);
}

// A slot is returned when it is enabled, its inNum matches the input and, without DAB support, its
// output is not the DAB entry. Slots 1, 2 and 3 each miss one of these.
TEST(Rules, SlotsOfAnInput) {
  RulesFixture f;
  f.slot(0, true, 20, 1);
  f.slot(1, true, 8, 1);  // DAB
  f.slot(2, false, 22, 1);
  f.slot(3, true, 22, 0);
  f.slot(4, true, 20, 1);
  f.model.supportDAB = false;
  auto slots = f.model.getSlotsOfInput(f.model.inputs[1]);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0]->id, 0);
  EXPECT_EQ(slots[1]->id, 4);
  EXPECT_TRUE(*slots[0]->overlap);  // the check ran
  f.model.supportDAB = true;
  EXPECT_EQ(f.model.getSlotsOfInput(f.model.inputs[1]).size(), 3u);
}

// The result is one above the output of the last enabled slot that counts, moved off the DAB entry
// and capped at the input's upper limit. Outputs 30 then 12 give 13; output 50 with an upper limit
// of 48 gives 48.
TEST(Rules, NextChannel) {
  struct Case {
    const char* name;
    InputType type;
    std::int64_t lte;
    OrvDeviceType device;
    std::vector<std::int64_t> outputs;  // enabled slots in list order
    std::int64_t expected;
  };
  const auto usb = OrvDeviceType::DSPUSB;
  const auto nfc = OrvDeviceType::DSPNFC;
  const std::vector<Case> cases{
      {"UHF, no slot", InputType::UHF, 0, usb, {}, 9},
      {"the last slot decides, not the highest", InputType::UHF, 0, usb, {30, 12}, 13},
      {"slots below the floor do not count", InputType::UHF, 0, usb, {30, 3}, 31},
      {"VHF/UHF jumps over the DAB entry", InputType::VHFUHF, 0, usb, {7}, 9},
      {"VHF/UHF after several slots", InputType::VHFUHF, 0, usb, {2, 7}, 9},
      {"VHF stays on its last channel", InputType::VHF, 0, usb, {7}, 7},
      {"VHF is capped at the band", InputType::VHF, 0, usb, {5, 40}, 7},
      {"USB: LTE 1 is 5G", InputType::UHF, 1, usb, {40}, 36},
      {"USB: LTE 2 is 4G", InputType::UHF, 2, usb, {50}, 48},
      {"other devices: LTE 1 is 4G", InputType::UHF, 1, nfc, {50}, 48},
      {"other devices: LTE 2 is 5G", InputType::UHF, 2, nfc, {40}, 36},
      {"no LTE filter: up to the last UHF channel", InputType::UHF, 3, nfc, {57}, 57},
      {"BAND inputs start at the UHF floor", InputType::BAND, 0, usb, {}, 9},
  };
  for (const auto& c : cases) {
    RulesFixture f;
    Input input = f.model.inputs[1];
    input.type = c.type;
    input.lte.value = c.lte;
    int k = 0;
    for (auto out : c.outputs) f.slot(k++, true, out);
    EXPECT_EQ(f.model.getNextCH(input, c.device), c.expected) << c.name;
  }
  EXPECT_THROW(device("versione5").getNextCH(device("versione5").inputs[1], usb), std::logic_error);
}

TEST(Rules, AssignFreeSlot) {
  RulesFixture f;
  f.slot(0, true, 20);
  f.slot(1, false, 0, 0);
  f.model.assignFreeSlot(f.model.inputs[1], OrvDeviceType::DSPUSB);
  const Slot& s = f.model.slots[1];
  EXPECT_TRUE(s.enable);
  EXPECT_EQ(s.inNum, 1);
  EXPECT_EQ(s.inIndex, 21);
  EXPECT_EQ(s.outIndex, 21);

  // With no free slot the call changes nothing and does not throw.
  for (Slot& slot : f.model.slots) slot.enable = true;
  const auto before = f.model.slots;
  f.model.assignFreeSlot(f.model.inputs[0], OrvDeviceType::DSPUSB);
  EXPECT_EQ(f.model.slots, before);

  OrvDeviceDsp bare = device("versione5");
  // The throw comes halfway: inNum is already changed but enable is not, so the slot still counts
  // as free.
  EXPECT_THROW(bare.assignFreeSlot(bare.inputs[4], OrvDeviceType::DSPUSB), std::logic_error);
  EXPECT_EQ(bare.slots[0].inNum, 4);  // set before the plan was needed
  EXPECT_FALSE(bare.slots[0].enable);
}

TEST(Rules, InputLookups) {
  OrvDeviceDsp model = device("versione5");
  model.inputs[1].support = false;
  std::vector<std::string> names;
  for (const Input* input : model.getAvailableInputs()) names.push_back(input->name);
  EXPECT_EQ(names, (std::vector<std::string>{"VHF/UHF", "AUX"}));  // FM and DAB are BAND inputs

  LogCapture log;
  EXPECT_EQ(model.getInputIdFromName("AUX"), 4);
  EXPECT_EQ(model.getInputIdFromName("AU"), 0);  // exact names only
  EXPECT_EQ(log.levelOf("no Id from name=AU"), 31);
  EXPECT_EQ(model.getInputIndexFromName("FM"), 2);

  EXPECT_EQ(model.getBwManIndex(), 1);
  model.extras.fir.availables = {"AUTO", "NARROW"};
  EXPECT_EQ(model.getBwManIndex(), 2);
}

TEST(Rules, SettingsRows) {
  RulesFixture f;
  // Input 4 drops out, which leaves 1 info, 4 inputs, 1 output, 1 extras and 32 slots, 39 rows in
  // all. Slots therefore start at row 7, and row 8 is the slot with id 1.
  f.model.inputs[4].support = false;
  f.model.info.psw_usr = 48879;
  f.slot(0, true, 20);
  f.slot(1, true, 20);
  LogCapture log;
  const auto rows = f.model.getSettings();
  ASSERT_EQ(rows.size(), 1u + 4 + 1 + 1 + 32);
  EXPECT_EQ(rows[0].group, t().info);
  // Rows hold pointers into the model, not copies, so they must not outlive it.
  EXPECT_EQ(std::get<Info*>(rows[0].item), &f.model.info);
  EXPECT_EQ(rows[1].group, t().inputs);
  EXPECT_EQ(std::get<Input*>(rows[4].item)->name, "DAB");
  EXPECT_EQ(rows[5].group, t().outputs);
  EXPECT_EQ(rows[6].group, t().extras);
  EXPECT_EQ(rows[7].group, t().slots);
  EXPECT_EQ(rows[8].id, 1);
  EXPECT_FALSE(rows[6].id.has_value());
  EXPECT_TRUE(*std::get<Slot*>(rows[8].item)->overlap);
  EXPECT_EQ(t().slots, translationsFor(AppLocale::en).slots);
  EXPECT_EQ(translationsFor(AppLocale::en).slots, "Filters");
  EXPECT_TRUE(log.contains("OrvDeviceDsp.getSettings -> add info <Info>"));
  EXPECT_TRUE(log.contains("OrvDeviceDsp.getSettings LISTONE: "));
  EXPECT_FALSE(log.contains("48879"));
}

TEST(Rules, ChannelRangesPerInputBand) {
  struct Case {
    InputType type;
    double min, max;
  };
  const Plan plan = ccir();
  // The VHF range runs to 8 because the DAB entry belongs to it, and UHF starts right after, at 9.
  // BAND, SAT and UNDEFINED give 0 to 0, which looks the same as a range holding channel 0 alone.
  for (const auto& c : {Case{InputType::VHF, 0, 8}, Case{InputType::UHF, 9, 57}, Case{InputType::VHFUHF, 0, 57},
                        Case{InputType::BAND, 0, 0}, Case{InputType::SAT, 0, 0}, Case{InputType::UNDEFINED, 0, 0}}) {
    EXPECT_EQ(Slot::getMinChannels(plan, c.type), c.min) << toString(c.type);
    EXPECT_EQ(Slot::getMaxChannels(plan, c.type), c.max) << toString(c.type);
  }
}

TEST(Rules, ShiftTexts) {
  struct Case {
    std::int64_t value, step;
    const char* unit;
    const char* text;
  };
  // The text is (value - 8) * step, with the value first held to 0 to 15: 6 gives -2 * 125 = -250,
  // 20 becomes 15 and gives +875, -5 becomes 0 and gives -8. Zero carries no sign.
  for (const auto& c : {Case{6, 125, "KHz", "-250KHz"}, Case{9, 125, "KHz", "+125KHz"}, Case{8, 125, "KHz", "0KHz"},
                        Case{20, 125, "KHz", "+875KHz"}, Case{-5, 1, "dB", "-8dB"}, Case{10, 1, "dB", "+2dB"}}) {
    EXPECT_EQ(Slot::getShiftValue(0, 15, 8, c.value, c.step, c.unit), c.text) << c.value;
  }
  // Values outside the range are held to its ends first, so 7 reads as 4 and -1 as 0.
  EXPECT_EQ(Slot::getShiftValueString(0, 4, 7), "WIDE");
  EXPECT_EQ(Slot::getShiftValueString(0, 4, -1), "NARROW");
  EXPECT_EQ(Slot::getShiftValueString(0, 4, 2), "STANDARD/AUTO");
  EXPECT_EQ(Slot::getShiftValueString(0, 4, 3), "NN");
  // 6 is inside 0 to 9 but has no text, and that is an error.
  EXPECT_THROW(Slot::getShiftValueString(0, 9, 6), DataError);
}

TEST(Rules, DisplayTexts) {
  Extras::RemoteDC dc{true, true, {12, 24}, 1};
  EXPECT_EQ(dc.GetVisualValue(), "24V");
  dc.value = 2;
  EXPECT_THROW(dc.GetVisualValue(), DataError);

  Input::Threshold thres{true, true, 40, 90, 63};
  EXPECT_EQ(thres.GetVisualValue(), "63dBuV");

  struct InCase {
    InputAttenuationType type;
    std::int64_t value;
    const char* text;
  };
  // An ONOFF input reads OFF at the upper end, 20, and ON at the lower end, 0; the value 7 between
  // them gives a question mark instead of throwing.
  for (const auto& c : {InCase{InputAttenuationType::ONOFF, 20, "OFF"}, InCase{InputAttenuationType::ONOFF, 0, "ON"},
                        InCase{InputAttenuationType::ONOFF, 7, "?"}, InCase{InputAttenuationType::ATTEN, 7, "-9dB"},
                        InCase{InputAttenuationType::AMPLIF, 7, "+15dB"},
                        InCase{InputAttenuationType::LEVEL, 7, "15dBuV"},
                        InCase{InputAttenuationType::VALUES4, 0, "MID"}}) {
    // The output attenuation below is built from the same numbers, yet ATTEN at 7 reads -9dB here
    // and -7dB there, so the two cannot share one formula.
    Input::Attenuation att{true, true, c.type, 0, 20, 1, 2, c.value};
    if (c.type == InputAttenuationType::VALUES4) att.floor = 1;
    EXPECT_EQ(att.GetVisualValue(), c.text) << toString(c.type);
  }
  Input::Attenuation values4{true, true, InputAttenuationType::VALUES4, 0, 2, 1, 1, 2};
  EXPECT_THROW(values4.GetVisualValue(), DataError);

  struct OutCase {
    OutputAttenuationType type;
    const char* text;
    std::string header;
  };
  const auto& en = translationsFor(AppLocale::en);
  LocaleSettings::setLocale(AppLocale::en);
  for (const auto& c : {OutCase{OutputAttenuationType::ONOFF, "?", en.ampli + ": "},
                        OutCase{OutputAttenuationType::ATTEN, "-7dB", en.atten + ": "},
                        OutCase{OutputAttenuationType::AMPLIF, "+15dB", en.ampli + ": "},
                        OutCase{OutputAttenuationType::LEVEL, "15dBuV", en.level + ": "}}) {
    Output::Attenuation att{true, true, c.type, 0, 20, 1, 2, 7};
    EXPECT_EQ(att.GetVisualValue(), c.text) << toString(c.type);
    EXPECT_EQ(att.GetHeader(), c.header) << toString(c.type);
  }
  EXPECT_EQ(en.atten + ": ", "ATTEN: ");
  LocaleSettings::setLocale(AppLocale::it);
  const Output::Attenuation level{true, true, OutputAttenuationType::LEVEL, 0, 20, 1, 2, 7};
  EXPECT_EQ(level.GetHeader(), translationsFor(AppLocale::it).level + ": ");
  // Puts English back, since the locale is shared and other tests compare English texts.
  LocaleSettings::setLocale(AppLocale::en);
  Output::Slope slope{true, true, 0, 10, 1, 3};
  EXPECT_EQ(slope.GetVisualValue(), "-3dB");
}

}  // namespace
