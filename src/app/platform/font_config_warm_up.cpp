#include "platform/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigWarmUp::FontConfigWarmUp() {
  try {
    reader_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to spare: the toolkit reads the configuration itself, as it would anyway.
  }
}

FontConfigWarmUp::~FontConfigWarmUp() {
  if (reader_.joinable()) reader_.join();
}
