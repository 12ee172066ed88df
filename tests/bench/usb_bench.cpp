// What the link's own code costs on top of libusb, against the emulated
// amplifier, interleaved runs and the ratio of the medians:
// - 200 read exchanges through orvUsbDoSomething against a bare libusb loop
//   doing the same exchange (open, claim, the 22 transfers, release, close);
// - 100 verified writes (the WRITE operation: the unit read, the image sent
//   with its identity kept, the unit read back and compared) against bare
//   libusb doing the same three exchanges;
// - a bench write (write --all-units) of four units against one unit's
//   verified write, interleaved, each packet answered 1 ms and then 5 ms
//   late, as a unit's latency would (aim: at most 1.5 times one write: the
//   units are written side by side).
// Run under umockdev-wrapper.

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "emulated_amplifier.h"
#include "models/orv_device_dsp.h"
#include "operations/device_operations.h"
#include "operations/every_unit.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/usb_utils.h"

namespace {

constexpr int kProductId = 210;
constexpr int kRuns = 200;
constexpr int kWriteRuns = 100;
constexpr int kBenchRuns = 20;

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

// A bare write exchange: command, its acknowledgement, 10 packets with theirs, the final one.
bool bareWrite(const std::vector<std::uint8_t>& image) {
  libusb_device_handle* handle = libusb_open_device_with_vid_pid(nullptr, kOrvUsbVendorId, kProductId);
  if (!handle) return false;
  libusb_claim_interface(handle, 0);
  std::vector<unsigned char> padded(640, 0);
  std::copy(image.begin(), image.end(), padded.begin());
  unsigned char command[64] = {0x40, 0x65};
  unsigned char packet[64];
  int done = 0;
  bool ok = libusb_bulk_transfer(handle, 0x01, command, 64, &done, kOrvUsbTimeoutMs) == 0 &&
            libusb_bulk_transfer(handle, 0x81, packet, 64, &done, kOrvUsbTimeoutMs) == 0;
  for (int round = 0; ok && round < 10; ++round) {
    ok = libusb_bulk_transfer(handle, 0x01, padded.data() + 64 * round, 64, &done, kOrvUsbTimeoutMs) == 0 &&
         libusb_bulk_transfer(handle, 0x81, packet, 64, &done, kOrvUsbTimeoutMs) == 0;
  }
  ok = ok && libusb_bulk_transfer(handle, 0x81, packet, 64, &done, kOrvUsbTimeoutMs) == 0;
  libusb_release_interface(handle, 0);
  libusb_close(handle);
  return ok;
}

UnitModel unitModel() {
  auto description = OrvDevice::getFromJsonAsset("assets/configs/devs/210.json", "orv");
  const cfg_version layout = CFG_versions::getFromJsonAsset().getVersionFromName(description->cfgversion);
  auto plans = std::make_shared<const Channel_Plans>(Channel_Plans::getFromJsonAsset());
  return UnitModel{description->name, kProductId, description, layout, plans};
}

void report(const char* what, int runs, const std::vector<double>& ours, const std::vector<double>& bare) {
  const double oursMedian = median(ours);
  const double bareMedian = median(bare);
  std::printf("%s: %d runs each\n", what, runs);
  std::printf("  median ours:        %.3f ms\n", oursMedian);
  std::printf("  median bare libusb: %.3f ms\n", bareMedian);
  std::printf("  ratio of medians:   %.3f (aim <= 1.10)\n", oursMedian / bareMedian);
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

  const UnitModel unit = unitModel();
  const OrvDeviceDsp configuration = *unit.description;
  std::vector<double> verified;
  std::vector<double> bareVerified;
  for (int run = 0; run < kWriteRuns; ++run) {
    auto started = Clock::now();
    UsbUnitLink link(kProductId);
    WriteOperation write(unit, configuration);
    const bool ok = write.prepare().ok() && write.readUnit(link).ok() && write.finish(link, std::nullopt).ok();
    if (!ok) ++failures;
    verified.push_back(milliseconds(Clock::now() - started));

    started = Clock::now();
    const std::vector<std::uint8_t> image = write.written();
    if (!bareRead() || !bareWrite(image) || !bareRead()) ++failures;
    bareVerified.push_back(milliseconds(Clock::now() - started));
  }

  // A bench of four units, their packets one USB frame late, then five: the
  // emulation's own cost per transfer (about 0.5 ms of the two cores, in its
  // one loop thread) is shared by the units, a real unit's latency is not.
  for (int unit = 1; unit < 4; ++unit) amplifier.addUnit(amplifier.memory());
  orvUsbEnumerate();
  const std::vector<std::string> ports = orvUsbPortsOf(kProductId);
  const LinkMaker linkTo = [](const std::string& port) {
    return std::make_unique<UsbUnitLink>(kProductId, UsbUnitChoice{port, std::nullopt});
  };
  struct BenchWrite {
    int delay;
    std::vector<double> one;
    std::vector<double> all;
  };
  std::vector<BenchWrite> benchWrites{{1, {}, {}}, {5, {}, {}}};
  for (BenchWrite& bench : benchWrites) {
    amplifier.setAnswerDelay(std::chrono::milliseconds(bench.delay));
    for (int run = 0; run < kBenchRuns; ++run) {
      auto started = Clock::now();
      for (const UnitResult& result : writeEveryUnit(unit, configuration, {ports.front()}, linkTo, std::nullopt, nullptr)) {
        if (!result.outcome.ok()) ++failures;
      }
      bench.one.push_back(milliseconds(Clock::now() - started));
      started = Clock::now();
      for (const UnitResult& result : writeEveryUnit(unit, configuration, ports, linkTo, std::nullopt, nullptr)) {
        if (!result.outcome.ok()) ++failures;
      }
      bench.all.push_back(milliseconds(Clock::now() - started));
    }
  }
  setLogSink({});

  report("read exchange (orvUsbDoSomething)", kRuns, link, bare);
  report("verified write (read, write, read back)", kWriteRuns, verified, bareVerified);
  for (const BenchWrite& bench : benchWrites) {
    std::printf("bench write of %zu units against one unit's write, answers %d ms late: %d runs each\n", ports.size(),
                bench.delay, kBenchRuns);
    std::printf("  median one unit:    %.3f ms\n", median(bench.one));
    std::printf("  median %zu units:    %.3f ms\n", ports.size(), median(bench.all));
    std::printf("  ratio of medians:   %.3f (aim <= 1.5)\n", median(bench.all) / median(bench.one));
  }
  std::printf("failed exchanges: %d\n", failures);
  return failures == 0 ? 0 : 1;
}
