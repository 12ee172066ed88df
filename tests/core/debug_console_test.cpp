/*
 * Checks the exact bytes of log lines, colour codes included, by replacing the log sink with one
 * that stores each line. A line is made of the tag in green, a colour reset, the message in its
 * level's colour, another reset and a newline. One test logs from several threads to show that
 * lines are not mixed.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "utils/debug_console.h"

namespace {

// Stores one entry per call of the sink, so the number of entries shows how often a message was
// passed on. The destructor removes the sink, which would otherwise point to a destroyed object.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~CapturedLog() { setLogSink({}); }
};

}  // namespace

TEST(DebugConsole, EachLevelPrintsTheExactBytes) {
  struct Case {
    void (*log)(std::string_view, std::string_view);
    const char* expected;
  };
  const Case cases[] = {
      {logSuccess, "\x1b[32m[usb_utils]\x1b[0m\x1b[34mdone\x1b[0m\n"},
      {logInfo, "\x1b[32m[usb_utils]\x1b[0m\x1b[30mdone\x1b[0m\n"},
      {logWarning, "\x1b[32m[usb_utils]\x1b[0m\x1b[33mdone\x1b[0m\n"},
      {logError, "\x1b[32m[usb_utils]\x1b[0m\x1b[31mdone\x1b[0m\n"},
      {logNewLib, "\x1b[32m[usb_utils]\x1b[0m\x1b[36mdone\x1b[0m\n"},
  };
  for (const Case& c : cases) {
    CapturedLog log;
    c.log("done", "usb_utils");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], c.expected);
  }
}

TEST(DebugConsole, EmptyAndMultiLineMessagesKeepOnePrefix) {
  CapturedLog log;
  logInfo("", "json_helper");
  // Line breaks and colour codes inside a message pass through unchanged; the tag is not repeated
  // after a break, and the closing reset is still added.
  logWarning("Padding bytes: 63, padded buffer: \n[0, 1]\n\x1b[35mState\x1b[0m", "usb_utils");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "\x1b[32m[json_helper]\x1b[0m\x1b[30m\x1b[0m\n");
  EXPECT_EQ(log.lines[1],
            "\x1b[32m[usb_utils]\x1b[0m\x1b[33mPadding bytes: 63, padded buffer: \n[0, 1]\n"
            "\x1b[35mState\x1b[0m\x1b[0m\n");
}

TEST(DebugConsole, LinesStayWholeWhenWorkersLog) {
  CapturedLog log;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    // w is captured by copy because the loop changes it while the thread may still be running. The
    // captured vector has no lock of its own, so the test relies on the logger calling the sink
    // for one line at a time.
    workers.emplace_back([w] {
      for (int i = 0; i < 200; ++i) logInfo("worker " + std::to_string(w) + " line " + std::to_string(i), "usb_utils");
    });
  }
  // All workers must have finished before the lines are read: 4 times 200 makes 800.
  for (auto& worker : workers) worker.join();
  ASSERT_EQ(log.lines.size(), 800u);
  for (const std::string& line : log.lines) {
    // Searching backwards from position 0 can match only at the start, so the result 0 means the
    // line begins with this text.
    EXPECT_EQ(line.rfind("\x1b[32m[usb_utils]\x1b[0m\x1b[30mworker ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 5), "\x1b[0m\n") << line;
  }
}

TEST(DebugConsole, ByteListsPrintInBrackets) {
  const std::vector<unsigned char> bytes{64, 100, 0};
  EXPECT_EQ(bytesToText(bytes), "[64, 100, 0]");
  EXPECT_EQ(bytesToText(std::vector<unsigned char>{}), "[]");
}
