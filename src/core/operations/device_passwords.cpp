/*
 * Takes both passwords straight from the raw image by the layout, so the lock can be judged
 * without decoding the rest of the configuration.
 */
#include "operations/device_passwords.h"

#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"

DevicePasswords DevicePasswords::fromImage(const cfg_version& layout, std::span<const std::uint8_t> image) {
  return DevicePasswords{OrvDeviceDsp::getPswUsrOnly(layout, image), OrvDeviceDsp::getPswGblOnly(layout, image)};
}

bool DevicePasswords::accepts(std::optional<std::int64_t> entered) const {
  if (!locked()) return true;
  return entered && (*entered == user || *entered == global);
}
