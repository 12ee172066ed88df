/*
 * Converts the clock with localtime_r, which fills the caller's struct, not a shared one.
 */
#include "utils/local_time.h"

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}
