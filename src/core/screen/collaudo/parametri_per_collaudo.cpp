/*
 * Derives a unit's global password and its padded text together with the serial number, in one
 * record created at first use.
 */
#include "screen/collaudo/parametri_per_collaudo.h"

#include "screen/collaudo/collaudo_barcode.h"

void ParametriPerCollaudo::setSerial(int serial, const GlobalPswRule& rule) {
  serialNumber = serial;
  globalPsw = rule._calcGlobalPsw(serial);
  globalPswText = padLeftZeros(std::to_string(globalPsw), 3);
}

ParametriPerCollaudo& ParametriZentalo() {
  static ParametriPerCollaudo record;
  return record;
}
