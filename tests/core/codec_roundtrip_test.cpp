// Encode → decode over every shipped description and every shipped plan, with
// the description's own values and with values spread over what the image
// can hold. The decoder must give back every value it reads, except where it
// reads differently by design, and a second pass must give the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codec_fixtures.h"
#include "utils/decode_error.h"
#include "models/orv_device_dsp.h"

namespace {

using namespace codec_fixtures;

std::vector<std::filesystem::path> shippedDescriptions() {
  std::vector<std::filesystem::path> files;
  for (const auto& folder : std::filesystem::directory_iterator(assetsDir() / "configs/devs")) {
    if (!folder.is_directory()) continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      if (file.path().extension() == ".json") files.push_back(file.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Which inputs the decoder writes: the supported numbered inputs and the
// supported FM, DAB and AUX inputs.
std::vector<bool> decodedInputs(const OrvDeviceDsp& model, const cfg_version& layout) {
  std::vector<bool> decoded(model.inputs.size(), false);
  for (std::int64_t k = 0; k < layout.inputs.nelements; ++k) decoded[static_cast<std::size_t>(k)] = true;
  for (const char* name : {"FM", "DAB", "AUX"}) {
    const auto position = model.getInputIndexFromName(name);
    if (position != 255) decoded[static_cast<std::size_t>(position)] = true;
  }
  for (std::size_t i = 0; i < decoded.size(); ++i) decoded[i] = decoded[i] && model.inputs[i].support;
  return decoded;
}

// The DAB band survives every layout that can hold it: "versione5" adds its
// frequency offset back; "versione2" refuses a DAB filter at encode (its 16-bit
// width field cannot carry the band).
bool dabSurvives(const cfg_version& layout) { return layout.name != "versione2"; }

// Spreads the values the decoder reads over what the image can hold.
void spread(OrvDeviceDsp& model, const cfg_version& layout, const Plan& plan, std::mt19937& rng) {
  const auto pick = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
  };
  const bool v3 = layout.name == "versione3";
  const bool v5 = layout.name == "versione5";
  model.info.hw = pick(10, 255);
  model.info.fw = pick(10, 255);
  model.info.serial = pick(0, 0xFFFF);
  model.info.psw_gbl = pick(0, 0xFFFF);
  model.info.psw_usr = pick(0, 0xFFFF);
  model.info.barcode.clear();
  for (auto n = pick(0, 20); n > 0; --n) model.info.barcode += static_cast<char>(pick('0', 'Z'));

  const auto decoded = decodedInputs(model, layout);
  const InputType types[] = {InputType::VHF, InputType::UHF, InputType::VHFUHF, InputType::BAND};
  for (std::size_t i = 0; i < model.inputs.size(); ++i) {
    if (!decoded[i]) continue;
    Input& input = model.inputs[i];
    input.type = types[pick(0, 3)];
    input.lte.value = pick(0, 2);
    input.thres.value = pick(0, 255);
    input.att.value = pick(0, 255);
    input.dc.value = pick(0, 1) == 1;
    if (input.switchdab) input.switchdab->value = pick(0, 1) == 1;
  }
  for (std::int64_t k = 0; k < layout.output.nelements; ++k) {
    Output& output = model.outputs[static_cast<std::size_t>(k)];
    output.att.value = pick(0, 255);
    output.slope.value = pick(0, 255);
    output.attvhf.value = pick(0, 255);
  }
  model.extras.monitor.value = pick(0, 1) == 1;
  model.extras.fastagc.value = pick(0, 1) == 1;
  model.extras.autotuning.value = pick(0, 255);
  model.extras.fir.value = pick(0, 255);
  if (v5 && model.extras.remoteDC.support && !model.extras.remoteDC.availables.empty()) {
    model.extras.remoteDC.value = pick(0, static_cast<std::int64_t>(model.extras.remoteDC.availables.size()) - 1);
  }
  const std::int64_t bands = std::max<std::int64_t>(1, static_cast<std::int64_t>(model.slotAvailableBands.size()));
  for (std::int64_t k = 0; k < layout.css.nelements; ++k) {
    Slot& slot = model.slots[static_cast<std::size_t>(k)];
    slot.enable = pick(0, 1) == 1;
    slot.inNum = pick(0, static_cast<std::int64_t>(model.inputs.size()) - 1);
    slot.bandIndex = v3 ? std::min<std::int64_t>(pick(0, bands - 1), 15) : pick(0, bands - 1);
    if (model.supportDAB && dabSurvives(layout) && pick(0, 7) == 0) {
      slot.inIndex = slot.outIndex = plan.dab.index;
    } else {
      do slot.inIndex = pick(0, plan.uhf.upper);
      while (slot.inIndex == plan.dab.index);
      do slot.outIndex = pick(0, plan.uhf.upper);
      while (slot.outIndex == plan.dab.index);
    }
    if (slot.flags) {
      slot.flags->levshift.value = pick(0, 15);
      slot.flags->bwshift.value = pick(0, 7);
      slot.flags->fshift.value = pick(0, 15);
    }
  }
}

// Slots of a frequency-coded layout whose channel the plan lacks (or whose DAB
// band the field cannot carry): they read back as channel 0.
std::vector<bool> lostSlots(const OrvDeviceDsp& encoded, const cfg_version& layout, const Plan& plan) {
  std::vector<bool> lost(encoded.slots.size(), false);
  if (layout.name == "versione3") return lost;
  for (std::int64_t k = 0; k < layout.css.nelements; ++k) {
    const Slot& slot = encoded.slots[static_cast<std::size_t>(k)];
    const auto outside = [&](std::int64_t index) { return index < 0 || index > plan.uhf.upper; };
    const bool dab = slot.inIndex == plan.dab.index;
    lost[static_cast<std::size_t>(k)] =
        (dab && !dabSurvives(layout)) || outside(slot.inIndex) || outside(slot.outIndex);
  }
  return lost;
}

// What the decoder gives back for a model it was encoded from.
OrvDeviceDsp expectedAfterDecode(const OrvDeviceDsp& encoded, const cfg_version& layout, const Plan& plan) {
  OrvDeviceDsp expected = encoded;
  const bool v3 = layout.name == "versione3";
  const bool v5 = layout.name == "versione5";
  // The bar code fills its field: the last place is written 0 and zeros read as blanks.
  if (layout.barcode) {
    const auto places = static_cast<std::size_t>(layout.barcode->nbytes);
    std::string text = encoded.info.barcode.substr(0, places > 0 ? places - 1 : 0);
    text.resize(places, ' ');
    expected.info.barcode = text;
  }
  // "versione5" keeps one global threshold, the extras'; the other layouts
  // keep every input's own.
  const auto decoded = decodedInputs(encoded, layout);
  const std::int64_t global = encoded.extras.threshold.value;
  for (std::size_t i = 0; i < expected.inputs.size(); ++i) {
    if (decoded[i] && v5) expected.inputs[i].thres.value = global;
  }
  std::int64_t lowest = 255;
  for (const Input& input : expected.inputs) {
    if (input.support && input.type != InputType::BAND) lowest = std::min(lowest, input.thres.value);
  }
  expected.extras.threshold.value = lowest;
  for (std::int64_t k = 0; k < layout.css.nelements; ++k) {
    Slot& slot = expected.slots[static_cast<std::size_t>(k)];
    if (v3) {
      if (!slot.enable) slot.inIndex = slot.outIndex = 0;
      if (encoded.newLib.support) slot.bandIndex = 0;
      continue;
    }
    // Frequency-coded layouts: no band width comes back, and a channel the
    // plan does not have (or a DAB band the field cannot carry) reads as 0.
    slot.bandIndex = 0;
    const bool dab = slot.inIndex == plan.dab.index;
    if (dab && !dabSurvives(layout)) {
      slot.inIndex = slot.outIndex = 0;
      continue;
    }
    if (dab) slot.outIndex = plan.dab.index;
    for (std::int64_t* index : {&slot.inIndex, &slot.outIndex}) {
      if (*index < 0 || *index > plan.uhf.upper) *index = 0;
    }
  }
  return expected;
}

void checkRoundTrip(const OrvDeviceDsp& description, OrvDeviceDsp model, const cfg_version& layout, const Plan& plan,
                    const std::string& what) {
  // The encoder sets the first input to VHFUHF in "versione5" after writing
  // its type: the image holds the model as it was before the encode.
  const OrvDeviceDsp encoded = model;
  const DspImage first = model.fromDeviceToBuffer(layout, plan);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(layout.end + 1)) << what;
  if (layout.name == "versione5" && layout.css.nelements > 0) {
    EXPECT_EQ(model.inputs.front().type, InputType::VHFUHF) << what;
  }
  OrvDeviceDsp readBack = description;
  readBack.fromBufferToDevice(first, layout, plan);
  const OrvDeviceDsp decoded = readBack;
  const OrvDeviceDsp expected = expectedAfterDecode(encoded, layout, plan);
  EXPECT_TRUE(readBack == expected) << what << "\n"
                                    << nlohmann::ordered_json::diff(expected.toJson(), readBack.toJson()).dump();

  // The second pass: its image differs from the first only where the bar
  // code's unused places now hold blanks; a further pass changes nothing.
  const DspImage second = readBack.fromDeviceToBuffer(layout, plan);
  ASSERT_EQ(second.size(), first.size()) << what;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] == second[i]) continue;
    const auto offset = static_cast<std::int64_t>(i);
    const bool blankedBarcode = layout.barcode && offset >= layout.barcode->start &&
                                offset < layout.barcode->start + layout.barcode->nbytes - 1 && first[i] == 0 &&
                                second[i] == ' ';
    const auto lost = lostSlots(encoded, layout, plan);
    bool inLostSlot = false;
    for (std::int64_t k = 0; k < layout.css.nelements; ++k) {
      const std::int64_t from = layout.css.enabled + k * layout.css.nbytes;
      if (lost[static_cast<std::size_t>(k)] && offset >= from && offset < from + layout.css.nbytes) inLostSlot = true;
    }
    EXPECT_TRUE(blankedBarcode || inLostSlot) << what << ": byte " << i << " was " << int(first[i]) << ", now " << int(second[i]);
  }
  OrvDeviceDsp again = description;
  again.fromBufferToDevice(second, layout, plan);
  EXPECT_TRUE(again == decoded) << what << "\n"
                                << nlohmann::ordered_json::diff(decoded.toJson(), again.toJson()).dump();
  EXPECT_EQ(again.fromDeviceToBuffer(layout, plan), second) << what;
}

TEST(RoundTrip, EveryShippedDescriptionWithEveryShippedPlan) {
  NullLog quiet;
  const CFG_versions layouts = shippedLayouts();
  const Channel_Plans plans = shippedPlans();
  const auto files = shippedDescriptions();
  ASSERT_GE(files.size(), 5u);
  std::size_t checked = 0;
  for (const auto& file : files) {
    const OrvDeviceDsp description = OrvDeviceDsp::fromJson(readJson(file), file.filename().string());
    const cfg_version layout = layouts.getVersionFromName(description.cfgversion);
    ASSERT_EQ(layout.name, description.cfgversion) << file;
    for (std::size_t p = 0; p < plans.plans.size(); ++p) {
      const Plan& plan = plans.plans[p];
      OrvDeviceDsp model = description;
      model.extras.plans.value = static_cast<std::int64_t>(p);
      const std::string what = file.parent_path().filename().string() + "/" + file.filename().string() + " plan " +
                               plan.name;
      checkRoundTrip(description, model, layout, plan, what + " (as shipped)");
      std::mt19937 rng(static_cast<unsigned>(description.deviceId * 31 + static_cast<std::int64_t>(p)));
      for (int round = 0; round < 4; ++round) {
        OrvDeviceDsp spreadModel = model;
        spread(spreadModel, layout, plan, rng);
        checkRoundTrip(description, spreadModel, layout, plan, what + " round " + std::to_string(round));
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, files.size() * plans.plans.size());
}

// A DAB filter survives every layout that can hold it, "versione5" with a
// frequency offset too; "versione2" refuses it at encode rather than writing
// another channel.
TEST(RoundTrip, DabSlotAcrossTheLayouts) {
  NullLog quiet;
  const Plan plan = ccir();
  for (const auto& [name, freqOffset] : {std::pair<const char*, std::optional<std::int64_t>>{"versione3", 100},
                                         {"versione5", 0}, {"versione5", 100}, {"versione2", std::nullopt}}) {
    OrvDeviceDsp model = device(name);
    model.freqOffset = freqOffset;
    model.slots[0].enable = true;
    model.slots[0].inIndex = model.slots[0].outIndex = plan.dab.index;
    const cfg_version layout = codec_fixtures::layout(name);
    if (std::string_view(name) == "versione2") {
      EXPECT_THROW(model.fromDeviceToBuffer(layout, plan), DecodeError);
      continue;
    }
    OrvDeviceDsp back = device(name);
    back.freqOffset = freqOffset;  // the description's, as the device manager decodes with it
    back.fromBufferToDevice(model.fromDeviceToBuffer(layout, plan), layout, plan);
    EXPECT_EQ(back.slots[0].inIndex, plan.dab.index) << name << " " << freqOffset.value_or(-1);
    EXPECT_EQ(back.slots[0].outIndex, plan.dab.index) << name;
  }
}

}  // namespace
