#pragma once
// The five log functions of the tool. Each call prints exactly one coloured
// line: ESC[32m[tag]ESC[0m ESC[<level>m message ESC[0m. No time stamp, no
// filter; logging is never switched off. Never pass a password in a message.

#include <functional>
#include <string>
#include <string_view>

void logSuccess(std::string_view message, std::string_view tag);
void logInfo(std::string_view message, std::string_view tag);
void logWarning(std::string_view message, std::string_view tag);
void logError(std::string_view message, std::string_view tag);
void logNewLib(std::string_view message, std::string_view tag);

// What a password reads as wherever it would be shown: in the log, in byte
// dumps and on screen.
inline constexpr char kPasswordMask[] = "***";

// Colour codes of the message per level.
enum class LogLevel { success = 34, info = 30, warning = 33, error = 31, newLib = 36 };

// The full text of one log line, newline included.
std::string formatLogLine(LogLevel level, std::string_view message, std::string_view tag);

// Where whole lines go; standard output by default. Tests and the command-line
// companion redirect it. Passing an empty function restores standard output.
using LogSink = std::function<void(const std::string& line)>;
void setLogSink(LogSink sink);

// Byte lists print as their elements in square brackets: [1, 2, 3].
std::string bytesToText(const unsigned char* data, std::size_t size);
template <class Bytes>
std::string bytesToText(const Bytes& bytes) {
  return bytesToText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
