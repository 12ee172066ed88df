#pragma once
// The NFC controller as the device manager screen sets it up, for the tests
// that drive it against a scripted tag or through the PC/SC service.

#include "global_var.h"
#include "i18n/strings.h"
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

// What a screen does with a new controller: the session started.
inline void startAsTheScreenDoes(NfcBloc& bloc) { bloc.add(NfcEvent_StartSession{}); }
