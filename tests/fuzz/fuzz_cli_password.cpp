// The password line of orvusb-cli --password-stdin: any bytes give a number
// from 0 to 999 or no entry.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "password_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const std::optional<std::int64_t> password = readPasswordLine(in).value;
  if (password && (*password < 0 || *password > 999)) std::abort();
  return 0;
}
