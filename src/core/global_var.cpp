/*
 * Fills the settings records of two flavours and starts the process-wide FlavorDefaults as the
 * dummy one. Each function builds a fresh record and returns it by value, so changing
 * FlavorDefaults never alters what a later call returns. A field left unassigned would silently
 * keep the default of the struct.
 */
#include "global_var.h"

namespace {
// Support mailbox of the maker; both flavours use the same one.
constexpr const char* kSupportEmailAddress = "support@orv.example";
}  // namespace

CustomDefaults OrvUsbDefaults() {
  CustomDefaults values;
  values.appTitle = "ORV USB";
  values.appFlavor = "orvusb";
  values.customerId = 1;
  // Alpha comes first: 0xFF2196F3 is opaque (FF) with red 21, green 96 and blue F3. Dropping the
  // leading FF would make the colour fully transparent.
  values.colorPrimary = 0xFF2196F3;
  values.colorSecondary = 0xFFF44336;
  values.colorText = 0xFFFFFFFF;
  values.assetLogo = "assets/images/logo_ORV.png";
  values.assetDevicesList = "assets/configs/device_list_orvusb.json";
  values.assetDspApproach = "assets/gif/animazione_dsp.gif";
  values.assetTrqApproach = "assets/gif/animazione_trq.gif";
  values.assetBrdgApproach = "";
  values.assetBrdgHandOver = "";
  values.assetBrdgWhois = "";
  values.assetTestNfc = "";
  values.useNfcActionButton = false;
  values.showPdfButton = false;
  values.emailAddress = kSupportEmailAddress;
  values.showNoNfcAlert = false;
  values.devicesFolder = "orv";
  values.similarDeviceName101 = "ORV DSP";
  values.similarDeviceNameOther = "ORV TRQ";
  return values;
}

CustomDefaults DummyDefaults() {
  CustomDefaults values;
  values.appTitle = "DUMMY NFC";
  values.appFlavor = "dummy";
  values.customerId = 0;
  values.colorPrimary = 0xFF9C27B0;
  values.colorSecondary = 0xFF4CAF50;
  values.colorText = 0xFF18FFFF;
  values.assetLogo = "assets/images/logo_ORV.png";
  values.assetDevicesList = "assets/configs/device_list_orv.json";
  values.assetDspApproach = "assets/images/icona_dsp_hand_near.png";
  values.assetTrqApproach = "assets/images/icona_trq_hand_near.png";
  values.assetBrdgApproach = "assets/gif/animazione_brdg.gif";
  values.assetBrdgHandOver = "assets/images/icona_brdg_hand_over.png";
  values.assetBrdgWhois = "assets/gif/animazione_brdg_whois.gif";
  values.assetTestNfc = "assets/gif/animazione_testnfc.gif";
  values.useNfcActionButton = true;
  values.showPdfButton = true;
  values.emailAddress = kSupportEmailAddress;
  values.showNoNfcAlert = true;
  values.devicesFolder = "dummy";
  values.similarDeviceName101 = "ORV DSP";
  values.similarDeviceNameOther = "ORV TRQ";
  return values;
}

// Filled by a call before main runs. The initializer of a global in another source file must not
// read it, since the order between source files is not fixed.
CustomDefaults FlavorDefaults = DummyDefaults();
