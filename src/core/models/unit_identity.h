#pragma once
// Who a unit is: its hardware and firmware releases, serial number, bar code
// and its global and user passwords. A write never changes them: the image
// sent takes these bytes from the image just read from the same unit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class cfg_version;

// The offsets of the identity bytes in the layout (those outside the image left out).
std::vector<std::size_t> identityOffsets(const cfg_version& layout, std::size_t imageSize);

// Copies the identity bytes of `unitImage` over those of `image`.
void keepUnitIdentity(const cfg_version& layout, std::span<const std::uint8_t> unitImage,
                      std::span<std::uint8_t> image);

// Writes zeros over the bytes a configuration file never carries, being the
// unit's own: the releases and both passwords. SAVE writes a file so, LOAD
// takes one so, whatever it holds there.
void blankUnitOnlyBytes(const cfg_version& layout, std::span<std::uint8_t> image);

// "hw 12, fw 20, serial 1234, bar code <…>, passwords ***" for the log.
std::string identityLogText(const cfg_version& layout, std::span<const std::uint8_t> unitImage);
