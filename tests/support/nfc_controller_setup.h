#pragma once
// The NFC controller as the device manager screen sets it up, for the tests
// that drive it against a scripted tag or through the PC/SC service.

#include "global_var.h"
#include "i18n/strings.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "screen/nfc/bloc_nfc.h"

// The USB flavour in English while it lives; the flavour before comes back.
class UsbFlavourInEnglish {
 public:
  UsbFlavourInEnglish() : saved_(FlavorDefaults) {
    FlavorDefaults = OrvUsbDefaults();
    LocaleSettings::setLocale(AppLocale::en);
  }
  ~UsbFlavourInEnglish() { FlavorDefaults = saved_; }
  UsbFlavourInEnglish(const UsbFlavourInEnglish&) = delete;
  UsbFlavourInEnglish& operator=(const UsbFlavourInEnglish&) = delete;

 private:
  CustomDefaults saved_;
};

// What the screen does with a new controller for a layout that ends at
// `end`: both write headers sized to it, the session started.
inline void startAsTheScreenDoes(NfcBloc& bloc, int end) {
  writecfgHeader().SetCFGsize(end);
  WritecfgBRDGHeader().SetCFGsize(end);
  bloc.add(NfcEvent_StartSession{});
}
