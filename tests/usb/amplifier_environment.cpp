/*
 * Creates the emulated amplifier in a gtest global environment, ahead of USB initialisation, and
 * lends it to the tests by reference. Tests that plug or unplug it then poll the enumerated device
 * list until it agrees.
 */
#include "amplifier_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "utils/usb_utils.h"

namespace {

EmulatedAmplifier* gAmplifier = nullptr;

class AmplifierEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gAmplifier = new EmulatedAmplifier(kAmplifierProductId);
    OrvUsbInitialize();
  }
  void TearDown() override {
    delete gAmplifier;
    gAmplifier = nullptr;
  }
};
// Registered during static initialisation, since gtest must know it before RUN_ALL_TESTS; gtest
// owns and deletes the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AmplifierEnvironment);

}  // namespace

// Valid only between SetUp and TearDown; otherwise the pointer is null.
EmulatedAmplifier& amplifier() { return *gAmplifier; }

bool waitForEnumeration(bool present) {
  // 200 tries with 10 ms pauses: false after roughly 2 s plus enumeration time.
  for (int i = 0; i < 200; ++i) {
    orvUsbEnumerate();
    const auto list = usbDeviceList();
    // A null list counts as absent, so it satisfies a wait for removal.
    const bool seen = list && std::any_of(list->begin(), list->end(), [](const UsbDeviceInfo& device) {
                        return device.vendorId == kOrvUsbVendorId && device.productId == kAmplifierProductId;
                      });
    if (seen == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
