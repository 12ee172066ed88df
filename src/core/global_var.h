#pragma once
// The flavour settings records. One is chosen at start-up into FlavorDefaults
// and never changes afterwards; screens get the same record as the route
// argument "customValues".

#include <cstdint>
#include <string>

struct CustomDefaults {
  std::string appTitle;
  // Flavour key; the toast shows a USB icon when it contains "usb".
  std::string appFlavor;
  // Written into every NFC command header.
  int customerId = 0;
  // Colours are 32-bit ARGB words; a swatch colour is its 500 shade.
  std::uint32_t colorPrimary = 0;
  std::uint32_t colorSecondary = 0;
  std::uint32_t colorText = 0;
  std::string assetLogo;
  std::string assetDevicesList;
  std::string assetDspApproach;
  std::string assetTrqApproach;
  std::string assetBrdgApproach;
  std::string assetBrdgHandOver;
  // The side menu offers the bridge identification only when this is set.
  std::string assetBrdgWhois;
  // The side menu offers the NFC test only when this is set.
  std::string assetTestNfc;
  bool useNfcActionButton = false;
  bool showPdfButton = false;
  // Support address opened by the side menu's mail button.
  std::string emailAddress;
  bool showNoNfcAlert = false;
  // Sub-folder of assets/configs/devs holding the device descriptions.
  std::string devicesFolder;
  // Names an NFC wrong-device notice gives a found identifier of 200 or more
  // (followed by " (or similar)"): one when the requested device is 101, the
  // other for any other request.
  std::string similarDeviceName101;
  std::string similarDeviceNameOther;
};

// The USB flavour's record.
CustomDefaults OrvUsbDefaults();
// The record in force until an entry point chooses one.
CustomDefaults DummyDefaults();

// The record of this process: DummyDefaults until start-up sets it.
extern CustomDefaults FlavorDefaults;
