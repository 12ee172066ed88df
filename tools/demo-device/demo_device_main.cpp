// orvusb-demo-device: runs a program against one emulated amplifier.
//
//   orvusb-demo-device [--product-id N] MEMORY_FILE -- PROGRAM [ARGS...]
//
// Creates a libumockdev testbed holding one DSP amplifier (vendor 0x04D8,
// product N, 210 by default) whose 577-byte configuration memory is loaded
// from MEMORY_FILE (a shorter file is zero-filled), then starts PROGRAM with
// UMOCKDEV_DIR set and libumockdev-preload first in LD_PRELOAD, so its libusb
// sees the amplifier. Ends with the program's exit status.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emulated_amplifier.h"

namespace {

volatile sig_atomic_t childPid = 0;

// A TERM or HUP for the harness goes to the program; the harness ends when it
// does, and takes the testbed folder away.
void forwardSignal(int number) {
  if (childPid > 0) kill(childPid, number);
}

int usage() {
  std::fprintf(stderr, "usage: orvusb-demo-device [--product-id N] MEMORY_FILE -- PROGRAM [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int productId = 210;
  std::string memoryFile;
  int programIndex = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      programIndex = i + 1;
      break;
    }
    if (arg == "--product-id" && i + 1 < argc) {
      productId = std::atoi(argv[++i]);
    } else if (memoryFile.empty()) {
      memoryFile = arg;
    } else {
      return usage();
    }
  }
  if (memoryFile.empty() || programIndex < 0 || programIndex >= argc || productId <= 0 || productId > 0xFFFF)
    return usage();

  std::ifstream input(memoryFile, std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "orvusb-demo-device: cannot read %s\n", memoryFile.c_str());
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (bytes.size() > EmulatedAmplifier::kMemorySize) {
    std::fprintf(stderr, "orvusb-demo-device: %s has %zu bytes, the memory holds %zu\n", memoryFile.c_str(),
                 bytes.size(), EmulatedAmplifier::kMemorySize);
    return 1;
  }
  EmulatedAmplifier::Memory memory{};
  std::memcpy(memory.data(), bytes.data(), bytes.size());

  try {
    EmulatedAmplifier amplifier(productId, true, true);
    amplifier.setMemory(memory);
    std::fprintf(stderr, "orvusb-demo-device: amplifier 04d8:%04x at %s\n", static_cast<unsigned>(productId),
                 amplifier.rootDir().c_str());

    // The terminal's Ctrl-C reaches the child; the harness waits for it to end.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, forwardSignal);
    std::signal(SIGHUP, forwardSignal);
    const pid_t child = fork();
    if (child < 0) {
      std::perror("orvusb-demo-device: fork");
      return 1;
    }
    if (child == 0) {
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
      std::signal(SIGHUP, SIG_DFL);
      std::string preload = "libumockdev-preload.so.0";
      if (const char* old = std::getenv("LD_PRELOAD"); old && *old) preload += std::string(":") + old;
      setenv("LD_PRELOAD", preload.c_str(), 1);
      setenv("UMOCKDEV_DIR", amplifier.rootDir().c_str(), 1);
      execvp(argv[programIndex], argv + programIndex);
      std::fprintf(stderr, "orvusb-demo-device: cannot start %s: %s\n", argv[programIndex], std::strerror(errno));
      _exit(127);
    }
    childPid = child;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) {
        std::perror("orvusb-demo-device: waitpid");
        return 1;
      }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvusb-demo-device: %s\n", error.what());
    return 1;
  }
}
