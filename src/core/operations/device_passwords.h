#pragma once
// The password check that guards a locked device before its configuration is
// read or written over USB. A device is locked when its user password is not
// 0; the user password or the global password opens it. The GUI's READ, WRITE
// and lock and the command-line companion all decide with this one rule.

#include <cstdint>
#include <optional>
#include <span>

class cfg_version;

struct DevicePasswords {
  std::int64_t user = 0;
  std::int64_t global = 0;

  // The two passwords stored in an image read from the device. An unknown
  // layout gives 100000 for both, which no entry matches. Throws DecodeError
  // when the password bytes lie outside the image.
  static DevicePasswords fromImage(const cfg_version& layout, std::span<const std::uint8_t> image);

  bool locked() const { return user != 0; }
  // An unlocked device accepts anything; a locked one an entry equal to
  // either password. No entry (a dialog closed, nothing typed) is refused.
  bool accepts(std::optional<std::int64_t> entered) const;
};
