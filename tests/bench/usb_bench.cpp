// What the link's own code costs on top of libusb: 200 read exchanges through
// orvUsbDoSomething against the emulated amplifier, and 200 runs of a bare
// libusb loop doing the same exchange (open, claim, the 22 transfers, release,
// close), interleaved, then the ratio of the medians. Run under umockdev-wrapper.

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "emulated_amplifier.h"
#include "utils/debug_console.h"
#include "utils/usb_utils.h"

namespace {

constexpr int kProductId = 210;
constexpr int kRuns = 200;

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The same exchange written straight against libusb; false when it went wrong.
bool bareRead() {
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(nullptr, kOrvUsbVendorId, kProductId);
  if (!handle) return false;
  libusb_claim_interface(handle, 0);
  unsigned char command[64] = {0x40, 0x64};
  unsigned char packet[64];
  int done = 0;
  int received = 0;
  bool ok = libusb_bulk_transfer(handle, 0x01, command, 64, &done, kOrvUsbTimeoutMs) == 0;
  for (int round = 0; ok && round < 10; ++round) {
    ok = libusb_bulk_transfer(handle, 0x81, packet, 64, &done, kOrvUsbTimeoutMs) == 0;
    received += done;
    if (ok) libusb_bulk_transfer(handle, 0x01, packet, done, &done, kOrvUsbTimeoutMs);
  }
  ok = ok && libusb_bulk_transfer(handle, 0x81, packet, 64, &done, kOrvUsbTimeoutMs) == 0;
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  return ok && received == 640;
}

}  // namespace

int main() {
  EmulatedAmplifier amplifier(kProductId);
  // The log lines are still formatted; only the terminal output is left out.
  setLogSink([](const std::string&) {});
  OrvUsbInitialize();
  orvDeviceUsbListAdd({"DSP 5E USB", kOrvUsbVendorId, kProductId, orvUsbCheckIfAttachedFromPidVid(kProductId)});

  std::vector<double> link;
  std::vector<double> bare;
  int failures = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto started = Clock::now();
    if (orvUsbDoSomething(kProductId, usbCmdReadCfg(), {0}).size() != 640) ++failures;
    link.push_back(milliseconds(Clock::now() - started));

    started = Clock::now();
    if (!bareRead()) ++failures;
    bare.push_back(milliseconds(Clock::now() - started));
  }
  setLogSink({});

  const double linkMedian = median(link);
  const double bareMedian = median(bare);
  std::printf("read exchanges: %d through orvUsbDoSomething, %d bare libusb, %d failed\n", kRuns, kRuns, failures);
  std::printf("median orvUsbDoSomething: %.3f ms\n", linkMedian);
  std::printf("median bare libusb:       %.3f ms\n", bareMedian);
  std::printf("ratio of the medians:     %.3f (aim <= 1.10)\n", linkMedian / bareMedian);
  return failures == 0 ? 0 : 1;
}
