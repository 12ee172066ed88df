#include "screen/collaudo/parametri_per_collaudo.h"

ParametriPerCollaudo& ParametriZentalo() {
  static ParametriPerCollaudo record;
  return record;
}
