#pragma once
// The factory-test parameters of the unit on the station: serial number,
// barcode and global password. One record serves the whole application.

#include <string>

struct ParametriPerCollaudo {
  int serialNumber = 0;
  std::string barcode;  // 19 characters
  int globalPsw = 0;
  std::string globalPswText;  // three digits
  // Set once the record took the factory settings' starting values.
  bool initialised = false;
};

ParametriPerCollaudo& ParametriZentalo();
