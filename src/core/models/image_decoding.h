#pragma once
// A unit's memory image read as a configuration, the one way every path
// decodes (READ, WRITE's read-back, LOAD's check, HISTORY, the CLI): in the
// channel plan the image names, when its layout stores one.

#include <cstdint>
#include <span>

#include "models/orv_device_dsp.h"

class Channel_Plans;
class Plan;
class cfg_version;

// The plan an image was written in: the image's own plan number when the
// layout stores one and it names a plan; otherwise the description's plan.
Plan planForImage(const OrvDeviceDsp& description, const cfg_version& layout, const Channel_Plans& plans,
                  std::span<const std::uint8_t> image);

// The description with the image's settings. Throws DecodeError for an
// image shorter than the layout; the codec's own errors pass through.
OrvDeviceDsp decodeImage(const OrvDeviceDsp& description, const cfg_version& layout, const Channel_Plans& plans,
                         std::span<const std::uint8_t> image);
