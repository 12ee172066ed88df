/*
 * Checks how a colour swatch is derived from one ARGB value, first as a whole and then through the
 * channel functions at their limits and at exact halves. The rest runs a small counter bloc under
 * the logging observer and compares the captured lines. Log sink and observer are global, so that
 * test sets both and resets them itself.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "utils/bloc_observer.h"
#include "utils/closable_bloc.h"
#include "utils/custom_bloc_observer.h"
#include "utils/debug_console.h"
#include "utils/theme_helper.h"

TEST(ThemeHelper, SwatchOfThePrimaryBlue) {
  const ColorSwatch swatch = ThemeHelper::generateMaterialColor(0xFF2196F3);
  EXPECT_EQ(swatch.value, 0xFF2196F3u);
  // A tint moves each channel part of the way to 255. Red is 33, and 0.9 of the remaining 222 is
  // 199.8, rounded to 200, which gives 233 or 0xE9.
  EXPECT_EQ(swatch[50], 0xFFE9F5FEu);   // tints round 244.5 up to 245
  EXPECT_EQ(swatch[100], 0xFFD3EAFDu);
  EXPECT_EQ(swatch[200], 0xFFA6D5FAu);
  EXPECT_EQ(swatch[300], 0xFF7AC0F8u);
  EXPECT_EQ(swatch[400], 0xFF4DABF5u);
  EXPECT_EQ(swatch[500], 0xFF2196F3u);
  // Shades take a share of the channel away: green 150 loses 0.1 of itself, 15, leaving 135 or
  // 0x87. At 900 the share is 0.4, leaving 90 or 0x5A.
  EXPECT_EQ(swatch[600], 0xFF1E87DBu);
  EXPECT_EQ(swatch[700], 0xFF1A78C2u);
  EXPECT_EQ(swatch[800], 0xFF1769AAu);
  EXPECT_EQ(swatch[900], 0xFF145A92u);
  EXPECT_THROW((void)swatch[550], std::out_of_range);
}

TEST(ThemeHelper, DerivedShadesAreOpaqueAndTheBaseKeepsItsAlpha) {
  const ColorSwatch swatch = ThemeHelper::generateMaterialColor(0x802196F3);
  EXPECT_EQ(swatch[500], 0x802196F3u);
  EXPECT_EQ(swatch[50], 0xFFE9F5FEu);
  EXPECT_EQ(swatch[900], 0xFF145A92u);
}

TEST(ThemeHelper, ChannelEdgesHoldUnderEveryFactor) {
  for (double factor : {0.0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 0.9, 1.0}) {
    SCOPED_TRACE(factor);
    EXPECT_EQ(ThemeHelper::tintValue(255, factor), 255);
    EXPECT_EQ(ThemeHelper::shadeValue(0, factor), 0);
    EXPECT_EQ(ThemeHelper::tintColor(0xFFFFFFFF, factor), 0xFFFFFFFFu);
    EXPECT_EQ(ThemeHelper::shadeColor(0xFF000000, factor), 0xFF000000u);
  }
  // The full factor reaches the far edge; nothing leaves 0..255.
  EXPECT_EQ(ThemeHelper::tintValue(0, 1.0), 255);
  EXPECT_EQ(ThemeHelper::shadeValue(255, 1.0), 0);
  // A factor above 1 overshoots, as 0 + 382.5 would here, so the result has to be clamped to the
  // channel's range.
  EXPECT_EQ(ThemeHelper::tintValue(0, 1.5), 255);
  EXPECT_EQ(ThemeHelper::shadeValue(255, 1.5), 0);
}

TEST(ThemeHelper, HalvesRoundAwayFromZero) {
  EXPECT_EQ(ThemeHelper::tintValue(0, 0.5), 128);     // 127.5
  // The amount taken away is rounded, not the result: 2.5 becomes 3 and leaves 2, whereas rounding
  // the remaining 2.5 would give 3.
  EXPECT_EQ(ThemeHelper::shadeValue(5, 0.5), 2);      // 5 - round(2.5)
  EXPECT_EQ(ThemeHelper::shadeValue(255, 0.5), 127);  // 255 - round(127.5)
}

namespace {

struct Flip {
  bool operator==(const Flip&) const = default;
};
struct Count {
  int value = 0;
  bool operator==(const Count&) const = default;
};
// The expected log lines contain this exact form, so changing it changes them.
std::string describe(const Count& state) { return "Count(" + std::to_string(state.value) + ")"; }

class CounterBloc : public ClosableBloc<Flip, Count> {
 public:
  CounterBloc() : ClosableBloc(Count{}, "CounterBloc") {}

 protected:
  void onEvent(const Flip&) override { emit(Count{state().value + 1}); }
};

}  // namespace

TEST(CustomBlocObserver, LogsEveryStateChangeWithBothStates) {
  std::vector<std::string> lines;
  setLogSink([&lines](const std::string& line) { lines.push_back(line); });
  CustomBlocObserver observer;
  setGlobalBlocObserver(&observer);

  CounterBloc bloc;
  bloc.add(Flip{});
  bloc.add(Flip{});

  // Both globals refer to locals of this test. They are reset before the assertions because a
  // failing ASSERT_EQ returns at once and would skip a later reset.
  setGlobalBlocObserver(nullptr);
  setLogSink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "\x1b[32m[custom_bloc_observer]\x1b[0m\x1b[30mCustomBlocObserver: CounterBloc "
            "Change { currentState: Count(0), nextState: Count(1) }\x1b[0m\n");
  EXPECT_NE(lines[1].find("currentState: Count(1), nextState: Count(2)"), std::string::npos);
}
