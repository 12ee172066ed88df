#pragma once
// What the system needs to know of the catalogue's USB models so that the user
// at the seat may open them as soon as one is plugged in: the udev rule, and
// the modalias lines by which software centres offer the tool for a unit.
// Made at build time from the catalogue, so a new model needs no hand edit.

#include <cstdint>
#include <string>
#include <vector>

struct OrvDeviceCategoryList;

struct UsbModel {
  std::string name;
  std::int64_t productId = 0;  // the catalogue's device ID
};

// Every entry of the catalogue's USB categories, in catalogue order, each product once.
std::vector<UsbModel> usbModels(const OrvDeviceCategoryList& catalogue);

// The rule tagging every model "uaccess" (vendor 04d8).
std::string udevRule(const std::vector<UsbModel>& models);

// `<modalias>usb:v04D8p00D2d*</modalias>` lines, one a model, indented for the metainfo.
std::string appstreamModaliases(const std::vector<UsbModel>& models);
