#pragma once
// Waiting on pcscd's virtual reader and on the UI thread's work in the NFC tests.

#include <PCSC/winscard.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "manual_scheduler.h"

namespace virtual_reader {

using namespace std::chrono_literals;

#ifdef ORV_PCSCD_STATE
// The tests' own daemon (tools/pcscd-for-tests): every PC/SC client of this
// process, and every orvusb-cli it runs, reaches that daemon and no other.
inline const bool kTestsOwnDaemon = [] {
  ::setenv("ORV_PCSCD_STATE", ORV_PCSCD_STATE, 1);
  ::setenv("PCSCLITE_CSOCK_NAME", ORV_PCSCD_STATE "/pcscd.comm", 1);
  return true;
}();
#endif

// The TCP port of vpcd's first reader: the tests' own daemon (ORV_PCSCD_STATE,
// tools/pcscd-for-tests) writes it to STATE/port; the system's listens on 35963.
inline std::uint16_t readerPort() {
  if (const char* state = std::getenv("ORV_PCSCD_STATE")) {
    std::ifstream file(std::string(state) + "/port");
    unsigned port = 0;
    if (file >> port && port > 0 && port < 65535) return static_cast<std::uint16_t>(port);
  }
  return 35963;
}

// vpcd's reader for a slot (slot n listens on readerPort() + n).
inline std::string readerName(int slot) { return "Virtual PCD 00 0" + std::to_string(slot); }

// Waits until the daemon reports `reader` in a state that `holds`; false
// after `patience`, true also when no daemon answers (nothing to wait for).
inline bool waitForReader(const std::string& reader, std::chrono::milliseconds patience,
                          const std::function<bool(DWORD)>& holds) {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return true;
  SCARD_READERSTATE state{};
  state.szReader = reader.c_str();
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  bool held = false;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!held && std::chrono::steady_clock::now() < deadline) {
    if (SCardGetStatusChange(context, 100, &state, 1) == SCARD_S_SUCCESS) {
      held = holds(state.dwEventState);
      state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
    }
  }
  SCardReleaseContext(context);
  return held;
}

// The daemon has seen the reader empty (so the next tag is a new one).
inline void waitUntilEmpty(const std::string& reader = readerName(0)) {
  waitForReader(reader, 3s, [](DWORD state) { return (state & SCARD_STATE_EMPTY) != 0; });
}

// The daemon reports a powered tag on `reader` within `patience`.
inline bool waitUntilPowered(const std::string& reader, std::chrono::milliseconds patience) {
  return waitForReader(reader, patience, [](DWORD state) {
    return (state & SCARD_STATE_PRESENT) != 0 && (state & SCARD_STATE_MUTE) == 0;
  });
}

// Runs the UI thread's work until `done` holds; false after 5 s.
inline bool pumpUntil(ManualScheduler& scheduler, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    scheduler.runDue();
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

}  // namespace virtual_reader
