#pragma once
// Waiting on pcscd's virtual reader and on the UI thread's work in the NFC tests.

#include <PCSC/winscard.h>

#include <chrono>
#include <functional>
#include <thread>

#include "manual_scheduler.h"

namespace virtual_reader {

using namespace std::chrono_literals;

constexpr const char* kFirstReader = "Virtual PCD 00 00";

// The daemon has seen the reader empty (so the next tag is a new one).
inline void waitUntilEmpty(const char* reader = kFirstReader) {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return;
  SCARD_READERSTATE state{};
  state.szReader = reader;
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (SCardGetStatusChange(context, 100, &state, 1) == SCARD_S_SUCCESS) {
      if ((state.dwEventState & SCARD_STATE_EMPTY) != 0) break;
      state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
    }
  }
  SCardReleaseContext(context);
}

// The daemon reports a powered tag on `reader` within `patience`. True also
// when no daemon answers (nothing to wait for).
inline bool waitUntilPowered(const char* reader, std::chrono::milliseconds patience) {
  SCARDCONTEXT context = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return true;
  SCARD_READERSTATE state{};
  state.szReader = reader;
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  bool powered = false;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!powered && std::chrono::steady_clock::now() < deadline) {
    if (SCardGetStatusChange(context, 100, &state, 1) == SCARD_S_SUCCESS) {
      powered = (state.dwEventState & SCARD_STATE_PRESENT) != 0 && (state.dwEventState & SCARD_STATE_MUTE) == 0;
      state.dwCurrentState = state.dwEventState & ~SCARD_STATE_CHANGED;
    }
  }
  SCardReleaseContext(context);
  return powered;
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
