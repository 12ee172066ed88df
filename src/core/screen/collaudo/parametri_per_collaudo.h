#pragma once
// The factory-test parameters of the unit on the station: serial number,
// barcode and global password. One record serves the whole application.

#include <string>

#include "screen/collaudo/factory_settings.h"

struct ParametriPerCollaudo {
  int serialNumber = 0;
  std::string barcode;  // 19 characters
  int globalPsw = 0;
  std::string globalPswText;  // three digits
  // Set once the record took the factory settings' starting values.
  bool initialised = false;

  // Takes a unit's serial number and the global password derived from it.
  void setSerial(int serial, const GlobalPswRule& rule);
};

ParametriPerCollaudo& ParametriZentalo();
