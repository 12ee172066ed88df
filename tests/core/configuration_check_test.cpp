// What may be loaded, saved or written: configuration files that would harm a
// unit are refused with a message naming the setting.

#include <gtest/gtest.h>

#include <functional>


#include "codec_fixtures.h"
#include "i18n/strings.h"
#include "models/configuration_check.h"
#include "models/image_decoding.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace codec_fixtures;

// Spoils a shipped description, either in its values or in its encoded bytes, and compares the
// text of the first refusal. There are two ways in: firstProblem checks a model's values directly,
// while problemsOf takes an encoded file through the frame, byte and value checks. The fixture
// supplies description 210, its layout and the channel plans, and the tests alter copies of them.
// Tables of cases pair each change with the exact text expected, and unchanged descriptions are
// checked too, so that the rules do not refuse what is valid.
OrvDeviceDsp shippedDescription(int id) {
  return OrvDeviceDsp::fromJson(readJson(assetsDir() / "configs/devs/orv" / (std::to_string(id) + ".json")));
}

// Members are initialised in the order they are declared, and layout is built from
// description.cfgversion, so description has to stay above layout.
class ConfigurationCheck : public ::testing::Test {
 protected:
  NullLog quiet;
  OrvDeviceDsp description = shippedDescription(210);
  cfg_version layout = codec_fixtures::layout(description.cfgversion);
  Channel_Plans plans = shippedPlans();

  // Encodes with the model's own layout and the plan its extras name, so descriptions of other
  // versions and copies with another plan can use it as well. The model is taken by value, which
  // leaves the caller's unchanged.
  Bytes imageOf(OrvDeviceDsp model) {
    const cfg_version own = codec_fixtures::layout(model.cfgversion);
    return model.fromDeviceToBuffer(own, plans.getPlan(model.extras.plans.value));
  }
  // What LOAD finds in a file: its frame, its bytes, then its values in the plan it names.
  std::vector<ConfigProblem> problemsOf(const Bytes& file) { return problemsOf(file, description); }
  // Stops at the first stage that reports something. decodeImage therefore gets only a file whose
  // frame and bytes have passed, and the value check gets only a model that could be decoded.
  std::vector<ConfigProblem> problemsOf(const Bytes& file, const OrvDeviceDsp& model) {
    const cfg_version own = codec_fixtures::layout(model.cfgversion);
    // Turns the model number found in the file into the name shown in the refusal. Only 211 is
    // named, as the case with another model's file expects; other numbers read "model N".
    auto problems = checkImageFrame(file, model, own, [](std::int64_t id) {
      return id == 211 ? std::string("DSP 3E USB (211)") : "model " + std::to_string(id);
    });
    if (!problems.empty()) return problems;
    problems = checkImageBytes(file, model, own);
    if (!problems.empty()) return problems;
    const OrvDeviceDsp decoded = decodeImage(model, own, plans, file);
    return checkValues(decoded, model, own, plans);
  }
  // The first problem of a configuration, or "".
  std::string firstProblem(const OrvDeviceDsp& config, const OrvDeviceDsp& model) {
    // Works on the model without encoding it, so it also sees values that the bytes could not
    // show: a serial of 70000 cut to two bytes would come back as 4464, which is in range.
    const auto problems = checkValues(config, model, codec_fixtures::layout(model.cfgversion), plans);
    return problems.empty() ? std::string() : problemText(problems.front());
  }
};

TEST_F(ConfigurationCheck, FilesThatWouldHarmAUnitAreRefusedWithTheSettingNamed) {
  const Bytes good = imageOf(description);
  const auto at = [&](std::int64_t offset) { return static_cast<std::size_t>(offset); };
  struct Case {
    const char* what;
    Bytes file;
    std::string says;  // the first problem's text
  };
  // The model and layout bytes are put right again so that the file passes the frame check. The
  // first byte then refused is the VHF input type, 255.
  Bytes allFF(good.size(), 0xFF);
  allFF[at(*layout.model)] = 210;
  allFF[at(layout.cfgver)] = static_cast<std::uint8_t>(layout.index);
  Bytes loud = good;
  // Adding nbytes moves from the first input's attenuation to the second's, which is UHF. 44 fits
  // its byte and can be decoded, so it is refused only by the value check, against 0 to 20.
  loud[at(layout.inputs.atten + layout.inputs.nbytes)] = 300 & 0xFF;  // UHF attenuation 300 stored as 44
  // Index 48 stands for E60, as UHF indexes are the channel number less 12; CCIR 700 stops at E48,
  // index 36. The index itself can be stored, so the refusal comes after decoding, from the plan
  // the file names. Slot 4 reads "Filter 5" because the texts count from 1.
  OrvDeviceDsp planLess = description;
  planLess.extras.plans.value = 1;  // CCIR 700 ends at E48
  planLess.slots[4].enable = true;
  planLess.slots[4].inIndex = planLess.slots[4].outIndex = 48;  // E60
  OrvDeviceDsp tooWide = description;
  tooWide.slots[5].enable = true;
  // Width indexes start at 0 for one channel, so 9 means ten channels and is reported as "10 ch".
  tooWide.slots[5].bandIndex = 9;  // four widths only
  const Case cases[] = {
      {"one byte short", Bytes(good.begin(), good.end() - 1),
       "the file has 576 bytes, a configuration of this model has 577"},
      {"another model's file of the same size", imageOf(shippedDescription(211)),
       "the file was made for DSP 3E USB (211), not for DSP 5E USB"},
      {"all 0xFF", allFF, "VHF TYPE (byte " + std::to_string(layout.inputs.type) +
                              "): 255 means nothing to this model (allowed: 0 to 4)"},
      {"a value out of range", loud, "UHF ATTEN: 44 (allowed: 0 to 20)"},
      {"a filter the plan lacks", imageOf(planLess), "Filter 5: E60 is not in CCIR 700"},
      {"a band width the model lacks", imageOf(tooWide), "Filter 6: 10 ch (allowed: 1 to 4 ch)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto problems = problemsOf(c.file);
    ASSERT_FALSE(problems.empty());
    // Only the first problem is compared, since one change may cause several; the whole list is
    // printed when the texts differ.
    EXPECT_EQ(problemText(problems.front()), c.says) << problemsText(problems);
  }
  // The unchanged file passes all stages, which shows that the refusals above come from the
  // changes.
  EXPECT_TRUE(problemsOf(good).empty()) << problemsText(problemsOf(good));
}

// Choices are named, and a DAB filter is refused where the layout cannot hold it.
TEST_F(ConfigurationCheck, ChoicesAndLayoutLimitsAreNamed) {
  // Two wrong choices in one model: both are reported, PLAN first, and the plan that does not
  // exist adds no filter problems.
  OrvDeviceDsp model = description;
  model.extras.plans.value = 9;
  model.extras.fir.value = 5;
  auto problems = checkValues(model, description, layout, plans);
  ASSERT_EQ(problems.size(), 2u) << problemsText(problems);
  EXPECT_EQ(problemText(problems[0]), "PLAN: 9 (allowed: CCIR, CCIR 700, OIRT, USA)");
  EXPECT_EQ(problemText(problems[1]), "FILTER SHAPE: 5 (allowed: STANDARD, SELECTIVE)");

  const OrvDeviceDsp v2 = shippedDescription(211);
  OrvDeviceDsp dab = v2;
  dab.slots[0].enable = true;
  // The channel is the DAB entry of the first plan, so it is valid there; what refuses it is model
  // 211, whose layout cannot store it.
  dab.slots[0].inIndex = dab.slots[0].outIndex = plans.plans[0].dab.index;
  problems = checkValues(dab, v2, codec_fixtures::layout(v2.cfgversion), plans);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problemText(problems.front()), "Filter 1: this model cannot store DAB in a filter");
  // With a limit of 0 no problem is written out, and the closing count covers them all.
  EXPECT_EQ(problemsText(problems, 0), "… and " + std::to_string(problems.size()) + " more");
}

// Every range takes its edges and refuses one beyond them, whatever the
// model lets the user change: these are the values the encoder writes.
TEST_F(ConfigurationCheck, EveryRangeTakesItsEdgesAndRefusesOneBeyond) {
  using Set = std::function<void(OrvDeviceDsp&, std::int64_t)>;
  // `setting` is the label the refusal starts with, `set` writes one value into a model, and min
  // and max are both allowed values.
  struct Case {
    std::string setting;
    Set set;
    std::int64_t min;
    std::int64_t max;
  };
  const Case cases[] = {
      {"UHF ATTEN", [](OrvDeviceDsp& m, std::int64_t v) { m.inputs[1].att.value = v; }, 0, 20},
      {"VHF THRES", [](OrvDeviceDsp& m, std::int64_t v) { m.inputs[0].thres.value = v; }, 40, 80},
      {"OUT LEVEL", [](OrvDeviceDsp& m, std::int64_t v) { m.outputs[0].att.value = v; }, 0, 25},
      {"OUT SLOPE", [](OrvDeviceDsp& m, std::int64_t v) { m.outputs[0].slope.value = v; }, 0, 10},
      {"OUT VHF ATT", [](OrvDeviceDsp& m, std::int64_t v) { m.outputs[0].attvhf.value = v; }, 0, 15},
      {"THRES", [](OrvDeviceDsp& m, std::int64_t v) { m.extras.threshold.value = v; }, 40, 80},
      {"PSW", [](OrvDeviceDsp& m, std::int64_t v) { m.info.psw_usr = v; }, 0, 999},
      {"PSW (global)", [](OrvDeviceDsp& m, std::int64_t v) { m.info.psw_gbl = v; }, 0, 999},
      {"SERIAL", [](OrvDeviceDsp& m, std::int64_t v) { m.info.serial = v; }, 0, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // Each edge is set on a fresh copy, so a value tried earlier cannot cause or hide a problem.
    for (const std::int64_t edge : {c.min, c.max}) {
      OrvDeviceDsp model = description;
      c.set(model, edge);
      EXPECT_EQ(firstProblem(model, description), "") << edge;
    }
    // For UHF ATTEN these are -1 and 21. The model's fields can hold both, so the check sees the
    // value as it was set, before it is stored in a byte.
    for (const std::int64_t beyond : {c.min - 1, c.max + 1}) {
      OrvDeviceDsp model = description;
      c.set(model, beyond);
      EXPECT_EQ(firstProblem(model, description), c.setting + ": " + std::to_string(beyond) + " (allowed: " +
                                                      std::to_string(c.min) + " to " + std::to_string(c.max) + ")");
    }
  }
  // An unsupported input is written all the same: its values are checked too.
  OrvDeviceDsp v2 = shippedDescription(211);
  // Confirms that AUX is unsupported on this model; otherwise the check below would show nothing
  // about unsupported inputs.
  ASSERT_FALSE(v2.inputs[4].support);
  v2.inputs[4].att.value = 21;
  EXPECT_EQ(firstProblem(v2, shippedDescription(211)), "AUX ATTEN: 21 (allowed: 0 to 20)");
}

// What the encoder would cut, change or guess is refused, and each refusal
// says what is wrong in the installer's terms.
TEST_F(ConfigurationCheck, EachRefusalSaysWhatIsWrong) {
  const OrvDeviceDsp v5 = shippedDescription(212);
  // Returns a change that switches on slot k with the same input and output channel. The arguments
  // are captured by copy, because the returned function is called after this one has ended. All
  // four count from 0: input 9 is reported as 10, and width 0 is a single channel.
  const auto filter = [](std::size_t k, std::int64_t input, std::int64_t channel, std::int64_t width) {
    return [=](OrvDeviceDsp& m) {
      Slot& slot = m.slots[k];
      slot.enable = true;
      slot.inNum = input;
      slot.inIndex = slot.outIndex = channel;
      slot.bandIndex = width;
    };
  };
  struct Case {
    const char* what;
    OrvDeviceDsp model;
    std::function<void(OrvDeviceDsp&)> change;
    std::string says;
  };
  // In the CCIR table index 7 is E12, 8 is DAB and 9 is E21. A band of width index 3 from 8 covers
  // 8 to 11, DAB to E23; one of width index 2 from 6 covers 6 to 8, E11 to DAB. Both are refused
  // because a band may neither start nor end on the DAB entry.
  const std::vector<Case> cases = {
      {"serial beyond two bytes", description, [](OrvDeviceDsp& m) { m.info.serial = 70000; },
       "SERIAL: 70000 (allowed: 0 to 65535)"},
      {"bar code longer than its field", description,
       [](OrvDeviceDsp& m) { m.info.barcode = std::string(40, 'B'); },
       "BARCODE: " + std::string(40, 'B') + " (allowed: at most 19 characters, each one byte)"},
      {"input type with no number", description, [](OrvDeviceDsp& m) { m.inputs[0].type = InputType::SAT; },
       "VHF TYPE: SAT (allowed: UNDEFINED, VHF, UHF, VHFUHF, BAND)"},
      {"a filter on an input the model lacks", description, filter(0, 9, 3, 0),
       "Filter 1 Input: 10 (allowed: 1 VHF, 2 UHF, 3 FM, 4 DAB, 5 AUX)"},
      {"a band starting on the DAB entry", description, filter(4, 4, 8, 3),
       "Filter 5: its band DAB–E23 crosses the DAB entry"},
      {"a band ending on the DAB entry", description, filter(4, 4, 6, 2),
       "Filter 5: its band E11–DAB crosses the DAB entry"},
      {"a VHF-input filter on UHF", description, filter(0, 0, 9, 0),
       "Filter 1: E21 is not on input VHF (E05–E12, DAB)"},
      {"a UHF-input band reaching down to VHF", description, filter(1, 1, 7, 0),
       "Filter 2: E12 is not on input UHF (E21–E69)"},
      {"33 filters", description, [](OrvDeviceDsp& m) { m.slots.push_back(m.slots.back()); },
       "Filters: 33 in the configuration, this model has 32"},
      // One global threshold byte: the extras' threshold, checked though the inputs' are not.
      {"global threshold above its range", v5, [](OrvDeviceDsp& m) { m.extras.threshold.value = 300; },
       "THRES: 300 (allowed: 40 to 80)"},
      {"global threshold below its range", v5, [](OrvDeviceDsp& m) { m.extras.threshold.value = 30; },
       "THRES: 30 (allowed: 40 to 80)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvDeviceDsp model = c.model;
    // The change goes into the copy only; c.model stays as shipped and is the description the copy
    // is checked against, which is how a 33rd filter is noticed.
    c.change(model);
    EXPECT_EQ(firstProblem(model, c.model), c.says);
  }
  // The edges those rules leave open stay open.
  OrvDeviceDsp edges = description;
  filter(0, 0, 8, 0)(edges);     // the DAB entry alone, on the VHF input
  filter(1, 4, 7, 0)(edges);     // the last VHF channel on the VHF/UHF input
  filter(2, 1, 57, 0)(edges);    // E69
  // 20 characters with the space at the end, and still accepted: the trailing space does not count
  // towards the 19.
  edges.info.barcode = std::string(19, 'B') + " ";
  // The edges are checked together in one model, so a single refusal among them would show here.
  EXPECT_EQ(firstProblem(edges, description), "");
}

// Bytes the decoder cannot map are refused in a file, naming the byte.
TEST_F(ConfigurationCheck, BytesNoSettingMeansAreRefusedNamingTheByte) {
  const Bytes good = imageOf(description);
  // Each call starts from a new copy of the valid image, so one byte differs per case. at() throws
  // if the offset lies outside the image, where plain indexing would write past its end.
  const auto changed = [&](std::int64_t offset, std::uint8_t value) {
    Bytes file = good;
    file.at(static_cast<std::size_t>(offset)) = value;
    return file;
  };
  const OrvDeviceDsp v5 = shippedDescription(212);
  const cfg_version v5Layout = codec_fixtures::layout(v5.cfgversion);
  // The model is held by reference, so the descriptions named in the table have to outlive it; the
  // fixture's and v5 both do.
  struct Case {
    const char* what;
    Bytes file;
    const OrvDeviceDsp& model;
    std::string says;
  };
  // The byte positions in the expected texts are taken from the layout, so they follow it if the
  // layout changes.
  const std::string type = std::to_string(layout.inputs.type);
  const std::string input = std::to_string(layout.css.inputNbr);
  // The refusals of a byte quote it as stored: 9 in the filter's input byte reads 9, while the
  // value check shows an input index of 9 as 10.
  const Case cases[] = {
      {"another layout", changed(layout.cfgver, 9), description,
       "the file uses memory layout 9, this model uses versione3 (3)"},
      {"input type 9", changed(layout.inputs.type, 9), description,
       "VHF TYPE (byte " + type + "): 9 means nothing to this model (allowed: 0 to 4)"},
      {"a filter on input 9", changed(layout.css.inputNbr, 9), description,
       "Filter 1 Input (byte " + input + "): 9 means nothing to this model (allowed: 1 VHF, 2 UHF, 3 FM, 4 DAB, 5 AUX)"},
      {"global threshold byte out of range", [&] {
         // Version 212's layout has one threshold byte for the whole unit. Its offset is optional
         // and is dereferenced here, which is valid only for a layout that has that byte.
         Bytes file = imageOf(v5);
         file.at(static_cast<std::size_t>(*v5Layout.gthres)) = 200;
         return file;
       }(), v5, "THRES (byte " + std::to_string(*v5Layout.gthres) + "): 200 means nothing to this model (allowed: 40 to 80)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto problems = problemsOf(c.file, c.model);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problemText(problems.front()), c.says);
  }
  EXPECT_TRUE(problemsOf(imageOf(v5), v5).empty()) << problemsText(problemsOf(imageOf(v5), v5));
}

// Every shipped description's own settings can be saved and written.
TEST_F(ConfigurationCheck, EveryShippedDescriptionPassesAsItIs) {
  // Each description is checked against itself twice, first as values and then as an encoded file,
  // so that what the encoder writes is also accepted when it is loaded.
  for (const int id : {101, 102, 103, 120, 150, 210, 211, 212, 213, 214}) {
    SCOPED_TRACE(id);
    const OrvDeviceDsp model = shippedDescription(id);
    EXPECT_EQ(firstProblem(model, model), "");
    EXPECT_TRUE(problemsOf(imageOf(model), model).empty()) << problemsText(problemsOf(imageOf(model), model));
  }
}

}  // namespace
