#pragma once
// What every route receives: the app-bar title, the flavour record and, for
// the device manager, the chosen catalogue entry.

#include <QString>
#include <memory>

#include "global_var.h"

class OrvDevice;

struct RouteArguments {
  // "title": shown in the app bar of the browser and of the test screens.
  QString title;
  // "customValues": the flavour record; the one chosen at start-up.
  CustomDefaults customValues = FlavorDefaults;
  // "device": present only for "device_manager".
  std::shared_ptr<OrvDevice> device;
};

// A route by name with its arguments.
struct RouteSettings {
  QString name;
  RouteArguments arguments;
};

// The route names.
namespace Routes {
inline const QString devicesBrowser = QStringLiteral("devices_browser");
inline const QString deviceManager = QStringLiteral("device_manager");
inline const QString dspCollaudo = QStringLiteral("dsp-collaudo");
inline const QString dspCollaudoExtraValues = QStringLiteral("dsp-collaudo-extravalues");
inline const QString collaudoGraphics = QStringLiteral("collaudo-graphics");
inline const QString testNfc = QStringLiteral("test-nfc");
inline const QString testBrdg = QStringLiteral("test-brdg");
}  // namespace Routes
