/*
 * Turns a route name into a widget by walking a small static table that pairs names with factory
 * functions. The factories are instances of one template, so a screen can join the table once it
 * can be constructed from the route's arguments and a parent. generateRoute stamps the finished
 * page with a property and routeNameOf reads that stamp back, so both rely on the same property
 * key.
 */
#include "route_generator.h"

#include <QLabel>
#include <array>
#include <utility>

#include "utils/debug_console.h"
#include "widgets/page_scaffold.h"

// The screens of the route table are included here.
#include "screen/collaudo/collaudo_dsp_screen.h"
#include "screen/collaudo/collaudo_extra_values_screen.h"
#include "screen/collaudo/collaudo_test_graphics_screen.h"
#include "screen/device_manager/device_manager_screen.h"
#include "screen/devices_browser/devices_browser_screen.h"
#include "screen/test_nfc/test_nfc.h"
#include "screen/test_nfc/test_nfc_brdg.h"

namespace {

using ScreenFactory = QWidget* (*)(const RouteArguments&, QWidget*);

// Each screen is built from the route's arguments, unchanged.
template <class Screen>
QWidget* build(const RouteArguments& arguments, QWidget* parent) {
  return new Screen(arguments, parent);
}

struct RouteEntry {
  QString name;
  ScreenFactory factory;
};

// In table order; the first equal name wins.
const std::array<RouteEntry, 7>& routeTable() {
  // Filled on the first call and then shared by later ones.
  static const std::array<RouteEntry, 7> table = {{
      {Routes::devicesBrowser, build<DevicesBrowserScreen>},
      {Routes::deviceManager, build<DeviceManagerScreen>},
      {Routes::dspCollaudo, build<CollaudoDspScreen>},
      {Routes::dspCollaudoExtraValues, build<CollaudoExtraValuesScreen>},
      {Routes::collaudoGraphics, build<CollaudoTestGraphicsScreen>},
      {Routes::testNfc, build<TestNfcScreen>},
      {Routes::testBrdg, build<TestBrdgScreen>},
  }};
  return table;
}

constexpr const char* kRouteNameProperty = "routeName";

}  // namespace

// The match is exact and case-sensitive: "Test-NFC" does not find "test-nfc" and ends at the error
// page. Each call builds a new page, and with a null parent the caller has to take ownership of
// it.
QWidget* RouteGenerator::generateRoute(const RouteSettings& settings, QWidget* parent) {
  logInfo("RouteGenerator.generateRoute -> " + settings.name.toStdString(), "route_generator");
  for (const RouteEntry& entry : routeTable()) {
    if (entry.name != settings.name) continue;
    QWidget* page = entry.factory(settings.arguments, parent);
    page->setProperty(kRouteNameProperty, entry.name);
    return page;
  }
  QWidget* page = errorScreen(parent);
  page->setProperty(kRouteNameProperty, QString());
  return page;
}

QString RouteGenerator::routeNameOf(const QWidget* page) {
  // An unset property also converts to an empty string, so an empty result can mean a null page,
  // the error page or a widget that was not built here.
  return page != nullptr ? page->property(kRouteNameProperty).toString() : QString();
}

QWidget* RouteGenerator::errorScreen(QWidget* parent) {
  auto* page = new PageScaffold(parent);
  page->setObjectName("errorScreen");
  page->appBar()->setTitle("ERROR");
  page->appBar()->setCenterTitle(true);
  auto* text = new QLabel("Screen Not Found!");
  text->setObjectName("errorScreenText");
  text->setAlignment(Qt::AlignCenter);
  page->setBody(text);
  return page;
}
