// What may be loaded, saved or written: configuration files that would harm a
// unit are refused with a message naming the setting.

#include <gtest/gtest.h>


#include "codec_fixtures.h"
#include "i18n/strings.h"
#include "models/configuration_check.h"
#include "screen/device_manager/bloc_device_manager.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace codec_fixtures;

OrvDeviceDsp shippedDescription(int id) {
  return OrvDeviceDsp::fromJson(readJson(assetsDir() / "configs/devs/orv" / (std::to_string(id) + ".json")));
}

class ConfigurationCheck : public ::testing::Test {
 protected:
  NullLog quiet;
  OrvDeviceDsp description = shippedDescription(210);
  cfg_version layout = codec_fixtures::layout(description.cfgversion);
  Channel_Plans plans = shippedPlans();

  Bytes imageOf(OrvDeviceDsp model) {
    const cfg_version own = codec_fixtures::layout(model.cfgversion);
    return model.fromDeviceToBuffer(own, plans.getPlan(model.extras.plans.value));
  }
  // What LOAD finds in a file: its frame, then its values in the plan it names.
  std::vector<ConfigProblem> problemsOf(const Bytes& file) {
    auto problems = checkImageFrame(file, description, layout, [](std::int64_t id) {
      return id == 211 ? std::string("DSP 3E USB (211)") : "model " + std::to_string(id);
    });
    if (!problems.empty()) return problems;
    OrvDeviceDsp decoded = description;
    decoded.fromBufferToDevice(file, layout, DeviceManagerBloc::planForImage(decoded, layout, plans, file));
    return checkValues(decoded, description, layout, plans);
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
  Bytes allFF(good.size(), 0xFF);
  allFF[at(*layout.model)] = 210;
  allFF[at(layout.cfgver)] = static_cast<std::uint8_t>(layout.index);
  Bytes loud = good;
  loud[at(layout.inputs.atten + layout.inputs.nbytes)] = 300 & 0xFF;  // UHF attenuation 300 stored as 44
  OrvDeviceDsp planLess = description;
  planLess.extras.plans.value = 1;  // CCIR 700 ends at E48
  planLess.slots[4].enable = true;
  planLess.slots[4].inIndex = planLess.slots[4].outIndex = 48;  // E60
  OrvDeviceDsp tooWide = description;
  tooWide.slots[5].enable = true;
  tooWide.slots[5].bandIndex = 9;  // four widths only
  const Case cases[] = {
      {"one byte short", Bytes(good.begin(), good.end() - 1),
       "the file has 576 bytes, a configuration of this model has 577"},
      {"another model's file of the same size", imageOf(shippedDescription(211)),
       "the file was made for DSP 3E USB (211), not for DSP 5E USB"},
      {"all 0xFF", allFF, "VHF ATTEN: 255 (allowed: 0 to 20)"},
      {"a value out of range", loud, "UHF ATTEN: 44 (allowed: 0 to 20)"},
      {"a filter the plan lacks", imageOf(planLess), "Filter 5: E60 is not in CCIR 700"},
      {"a band width the model lacks", imageOf(tooWide), "Filter 6: 10 ch (allowed: 1 to 4 ch)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto problems = problemsOf(c.file);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problemText(problems.front()), c.says) << problemsText(problems);
  }
  EXPECT_TRUE(problemsOf(good).empty()) << problemsText(problemsOf(good));
  // 0xFF passwords could never be typed: both are named.
  const std::string all = problemsText(problemsOf(allFF), 100);
  EXPECT_NE(all.find("PSW: 65535 (allowed: 0 to 999)"), std::string::npos) << all;
  EXPECT_NE(all.find("PSW (global): 65535 (allowed: 0 to 999)"), std::string::npos) << all;
}

// Choices are named, and a DAB filter is refused where the layout cannot hold it.
TEST_F(ConfigurationCheck, ChoicesAndLayoutLimitsAreNamed) {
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
  dab.slots[0].inIndex = dab.slots[0].outIndex = plans.plans[0].dab.index;
  problems = checkValues(dab, v2, codec_fixtures::layout(v2.cfgversion), plans);
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(problemText(problems.front()), "Filter 1: this model cannot store DAB in a filter");
  EXPECT_EQ(problemsText(problems, 0), "… and " + std::to_string(problems.size()) + " more");
}

}  // namespace
