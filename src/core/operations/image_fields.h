#pragma once
// Which setting a byte of the memory image belongs to, by the layout, so a
// failed verification can say what differs ("Filter 4", "UHF ATTEN" …).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class OrvDeviceDsp;
class cfg_version;

// The settings whose bytes differ between two images, in offset order, each
// named once. Bytes no field of the layout names are "byte N".
std::vector<std::string> differingSettings(const cfg_version& layout, const OrvDeviceDsp& model,
                                           std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> found);

// Of those, the ones no setting holds: the unit's identity (releases, serial
// number, bar code, passwords, model, layout) and bytes no field names.
std::vector<std::string> differingIdentity(const cfg_version& layout, const OrvDeviceDsp& model,
                                           std::span<const std::uint8_t> expected,
                                           std::span<const std::uint8_t> found);
