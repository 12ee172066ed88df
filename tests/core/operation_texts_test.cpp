// What a failed operation tells the installer: each cause its own text, and
// what to do next named in the words of the window or of the CLI.

#include <gtest/gtest.h>

#include <string>

#include "operations/device_operations.h"
#include "utils/debug_console.h"

namespace {

// The texts are compared whole, so a change of a single comma in the wording has to be made here
// as well.
TEST(OperationTexts, EachCauseSaysWhatHappenedAndWhatToDo) {
  // Log lines written during the test go to a sink that drops them, until the last line of the
  // test takes it out again.
  setLogSink([](const std::string&) {});
  // The defaults give an outcome with no differing fields that did not fail before writing, so a
  // row spells out just what sets it apart.
  const auto outcome = [](OperationResult result, std::vector<std::string> differing = {}, bool beforeWriting = false) {
    OperationOutcome o;
    o.result = result;
    o.differing = std::move(differing);
    o.beforeWriting = beforeWriting;
    return o;
  };
  struct Case {
    OperationOutcome outcome;
    std::string says;
  };
  // The result alone does not pick the text. notVerified with an empty list says the unit could
  // not be read back, and with names it says which values differ. At most three names are listed:
  // four give "Filter 4, PSW, SERIAL and 1 more", as 4 - 3 = 1.
  const Case cases[] = {
      {outcome(OperationResult::done), "OP FINISHED"},
      {outcome(OperationResult::stoppedAnswering),
       "DSP 5E USB stopped answering. Check the cable, unplug the unit and plug it in again, then READ again."},
      {outcome(OperationResult::shortPacket),
       "DSP 5E USB sent a short packet: its reply was cut off. Check the cable, unplug the unit and plug it in "
       "again, then READ again."},
      // A write that failed while it read the unit first: nothing was written, the same write is what to do.
      {outcome(OperationResult::stoppedAnswering, {}, true),
       "DSP 5E USB stopped answering before anything was written: the unit was not changed. Check the cable, "
       "unplug the unit and plug it in again, then try again."},
      {outcome(OperationResult::shortPacket, {}, true),
       "DSP 5E USB stopped answering before anything was written: the unit was not changed. Check the cable, "
       "unplug the unit and plug it in again, then try again."},
      {outcome(OperationResult::notConfirmed),
       "DSP 5E USB did not confirm the write: it may hold the old or the new configuration. Before going on, READ "
       "to see which."},
      {outcome(OperationResult::notVerified),
       "The write to DSP 5E USB was not verified: it could not be read back, so it may hold the old or the new "
       "configuration. Before going on, READ to see what it holds."},
      {outcome(OperationResult::notVerified, {"byte 0"}),
       "The write to DSP 5E USB was not verified: it holds other values for byte 0. Before going on, READ to see "
       "what it holds."},
      {outcome(OperationResult::notVerified, {"Filter 4", "PSW", "SERIAL", "OUT LEVEL"}),
       "The write to DSP 5E USB was not verified: it holds other values for Filter 4, PSW, SERIAL and 1 more. Before "
       "going on, READ to see what it holds."},
  };
  for (const Case& c : cases) {
    // The checks share one source line, so the trace tells which row failed.
    SCOPED_TRACE(c.says);
    // Without further arguments the advice uses the words of the window: "READ" and "try again".
    EXPECT_EQ(outcomeText(c.outcome, "DSP 5E USB"), c.says);
  }
  // The CLI names its own command where the window names its button.
  EXPECT_EQ(outcomeText(outcome(OperationResult::notConfirmed), "DSP 5E USB", "run 'orvusb-cli read'", "run it again"),
            "DSP 5E USB did not confirm the write: it may hold the old or the new configuration. Before going on, "
            "run 'orvusb-cli read' to see which.");
  // This text has no read command in it, so only the fourth argument shows, in place of "try
  // again".
  EXPECT_EQ(outcomeText(outcome(OperationResult::stoppedAnswering, {}, true), "DSP 5E USB", "run 'orvusb-cli read'",
                        "run it again"),
            "DSP 5E USB stopped answering before anything was written: the unit was not changed. Check the cable, "
            "unplug the unit and plug it in again, then run it again.");
  // The sink is global and would otherwise stay in place for the tests that run after this one.
  setLogSink({});
}

}  // namespace
