#pragma once
// Runs orvusb-cli as a child process: arguments, text on its standard input,
// extra environment; gives back its exit status and both outputs.

#include <map>
#include <string>
#include <vector>

struct CliRun {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out;
  std::string err;
};

struct CliEnvironment {
  std::map<std::string, std::string> set;  // added to (or replacing) the test's environment
};

CliRun runCli(const std::vector<std::string>& args, const std::string& input = {},
              const CliEnvironment& environment = {});

// The environment that shows a child the emulated amplifier of `rootDir`.
CliEnvironment amplifierEnvironment(const std::string& rootDir);
