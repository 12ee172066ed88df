#include "platform/start_up_preparation.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "utils/usb_utils.h"

namespace {

void prepare(StartUpPreparation::Need need) {
  if (need == StartUpPreparation::Need::nothing) return;
  FcInit();
  // Failures are logged there; start-up goes on.
  if (need == StartUpPreparation::Need::fontsAndUsbLink) OrvUsbInitialize();
}

}  // namespace

StartUpPreparation::StartUpPreparation(Need need) : need_(need) {
  if (need == Need::nothing) return;
  try {
    worker_ = std::thread(prepare, need);
  } catch (const std::system_error&) {
    // No thread to spare: finish() prepares on the caller's.
  }
}

StartUpPreparation::~StartUpPreparation() { finish(); }

void StartUpPreparation::finish() {
  if (done_) return;
  done_ = true;
  if (worker_.joinable()) {
    worker_.join();
  } else {
    prepare(need_);
  }
}
