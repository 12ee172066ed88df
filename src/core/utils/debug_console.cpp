/*
 * Formats log messages and hands each finished line to one process-wide destination. The level
 * functions all go through emitLine, which builds the text first and then writes it under the same
 * mutex that guards replacing the sink.
 */
#include "utils/debug_console.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& currentSink() {
  // Built on first use, so logging also works while other static objects are still being
  // constructed.
  static LogSink sink;
  return sink;
}

void emitLine(LogLevel level, std::string_view message, std::string_view tag) {
  const std::string line = formatLogLine(level, message, tag);
  // One lock around one write keeps a line whole when a worker thread logs.
  std::lock_guard<std::mutex> lock(sinkMutex());
  if (currentSink()) {
    // The mutex is held during this call and is not recursive, so a sink must neither log nor call
    // setLogSink.
    currentSink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string formatLogLine(LogLevel level, std::string_view message, std::string_view tag) {
  std::string line;
  // The fixed parts take 21 characters with a two-digit level, so 24 covers them in one
  // allocation.
  line.reserve(message.size() + tag.size() + 24);
  line += "\x1b[32m[";
  line += tag;
  line += "]\x1b[0m\x1b[";
  line += std::to_string(static_cast<int>(level));
  line += 'm';
  line += message;
  line += "\x1b[0m\n";
  return line;
}

void setLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  currentSink() = std::move(sink);
}

void logSuccess(std::string_view message, std::string_view tag) { emitLine(LogLevel::success, message, tag); }
void logInfo(std::string_view message, std::string_view tag) { emitLine(LogLevel::info, message, tag); }
void logWarning(std::string_view message, std::string_view tag) { emitLine(LogLevel::warning, message, tag); }
void logError(std::string_view message, std::string_view tag) { emitLine(LogLevel::error, message, tag); }
void logNewLib(std::string_view message, std::string_view tag) { emitLine(LogLevel::newLib, message, tag); }

std::string bytesToText(const unsigned char* data, std::size_t size) {
  std::string text = "[";
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(static_cast<unsigned>(data[i]));
  }
  text += ']';
  return text;
}
