// Writes the files of the package that come from the device catalogue: the
// udev rule, and the AppStream metainfo with a modalias line per USB model.
//
//   orvusb-package-files METAINFO_TEMPLATE OUT_DIR

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "global_var.h"
#include "screen/device_manager/headless_device_manager.h"
#include "screen/devices_browser/usb_access.h"
#include "utils/debug_console.h"

namespace {

// Closing before the stream is tested matters: buffered text may reach the disk no earlier than
// close(), so a full disk shows in the stream state just then. An existing file is truncated, but
// a missing directory is not created and counts as a failure.
bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "orvusb-package-files: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvusb-package-files METAINFO_TEMPLATE OUT_DIR\n");
    return 2;
  }
  setLogSink([](const std::string&) {});
  FlavorDefaults = OrvUsbDefaults();
  std::vector<UsbModel> models;
  try {
    models = usbModels(loadCatalogue());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvusb-package-files: %s\n", error.what());
    return 1;
  }
  if (models.empty()) {
    std::fprintf(stderr, "orvusb-package-files: the catalogue has no USB model\n");
    return 1;
  }

  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream metainfo;
  // Reading from a file that failed to open adds nothing here; the failure stays recorded in `in`
  // and is caught by the test below.
  metainfo << in.rdbuf();
  std::string text = metainfo.str();
  // The marker includes its line end, so the replacement takes over the whole rest of the line.
  // Since the template is read as binary, a CRLF after the marker would not match.
  const std::string marker = "@MODALIASES@\n";
  const std::size_t at = text.find(marker);
  if (!in || at == std::string::npos) {
    std::fprintf(stderr, "orvusb-package-files: %s has no @MODALIASES@ line\n", argv[1]);
    return 1;
  }
  text.replace(at, marker.size(), appstreamModaliases(models));

  const std::string out = argv[2];
  // The metainfo is attempted once the rule has been written; either failure gives exit status 1.
  const bool written = writeText(out + "/70-orvusb.rules", udevRule(models)) &&
                       writeText(out + "/org.orvusb.orvusb.metainfo.xml", text);
  return written ? 0 : 1;
}
