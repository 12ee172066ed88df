// Two configurations compared setting by setting, in the settings list's words.

#include "models/configuration_diff.h"

#include <gtest/gtest.h>

#include <functional>

#include "codec_fixtures.h"
#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"

namespace {

using namespace codec_fixtures;

// Compares pairs of configurations and checks the lines that name each difference, then the
// one-line summary made from such changes. Each pair starts from shipped model 210 without
// filters, is altered by the functions of its case and goes through compareConfigurations and
// changeText. This index selects the UHF input, both among the inputs and as a filter's input
// number.
constexpr std::int64_t kUhf = 1;

// CCIR lookup indexes of UHF channels.
constexpr std::int64_t E(int channel) { return channel - 12; }

// Takes channel numbers and stores plan indexes: 39 becomes 27. The band is the number of channels
// added after the first, so 30 with band 2 reads E30-E32.
void uhfFilter(Slot& slot, int in, int out, std::int64_t band = 0) {
  slot.enable = true;
  slot.inNum = kUhf;
  slot.inIndex = E(in);
  slot.outIndex = E(out);
  slot.bandIndex = band;
}

TEST(ConfigurationDiff, ChangesAreNamedSettingBySetting) {
  // The expected lines are English, so each test sets the locale itself and does not depend on the
  // order in which tests run.
  LocaleSettings::setLocale(AppLocale::en);
  const Channel_Plans plans = shippedPlans();
  const struct {
    const char* what;
    std::function<void(OrvDeviceDsp&)> before;
    std::function<void(OrvDeviceDsp&)> after;
    std::vector<std::string> lines;
  } cases[] = {
      {"the same", [](OrvDeviceDsp&) {}, [](OrvDeviceDsp&) {}, {}},
      {"a filter's input channel", [](OrvDeviceDsp& d) { uhfFilter(d.slots[3], 39, 39); },
       [](OrvDeviceDsp& d) { uhfFilter(d.slots[3], 40, 39); }, {"Filter 4 input UHF E39 \u2192 UHF E40"}},
      {"a filter switched on, another widened",
       [](OrvDeviceDsp& d) { uhfFilter(d.slots[1], 30, 30); },
       [](OrvDeviceDsp& d) {
         uhfFilter(d.slots[1], 30, 30, 2);
         uhfFilter(d.slots[5], 50, 52);
       },
       {"Filter 2 input UHF E30 \u2192 UHF E30-E32", "Filter 2 output E30 \u2192 E30-E32",
        "Filter 6 input OFF \u2192 UHF E50", "Filter 6 output OFF \u2192 E52"}},
      {"an input's attenuation and the LTE filter",
       [](OrvDeviceDsp& d) { d.inputs[kUhf].att.value = 3; },
       [](OrvDeviceDsp& d) {
         d.inputs[kUhf].att.value = 5;
         d.inputs[kUhf].lte.value = 1;
       },
       {"UHF ATTEN -3dB \u2192 -5dB", "UHF LTE OFF \u2192 5G"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OrvDeviceDsp before = shippedModelWithoutFilters(210);
    OrvDeviceDsp after = before;
    c.before(before);
    // The starting state goes into both copies, so only what the `after` function changes can
    // appear as a difference.
    c.before(after);
    c.after(after);
    std::vector<std::string> lines;
    for (const SettingChange& change : compareConfigurations(before, after, plans)) lines.push_back(changeText(change));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(ConfigurationDiff, TheSummarySaysHowManyAndNamesTheFirst) {
  LocaleSettings::setLocale(AppLocale::en);
  EXPECT_EQ(changesSummary({}), "No change");
  EXPECT_EQ(changesSummary({{"LTE", "OFF", "5G"}}), "1 change: LTE OFF \u2192 5G");
  // The count covers all three changes, while the limit of 2 decides how many are named; the rest
  // become "and 1 more".
  EXPECT_EQ(changesSummary({{"A", "1", "2"}, {"B", "3", "4"}, {"C", "5", "6"}}, 2),
            "3 changes: A 1 \u2192 2; B 3 \u2192 4 and 1 more");
}

}  // namespace
