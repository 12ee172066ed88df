// Takes the screenshots the README shows and a reviewer looks at: the device
// manager with its band map, its FILL and HISTORY dialogs and a filter's editor with its strip, at a given
// window size and language, from the model's default configuration.
//
//   orvusb-screenshots OUT_DIR WIDTHxHEIGHT LANGUAGE(en|fr|it) [MODEL_ID]

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <cstdio>

#include "app.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "no_reader_nfc_tag_service.h"
#include "route_arguments.h"
#include "screen/device_manager/device_manager_screen.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "utils/nfc_helper.h"
#include "route_generator.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "widgets/dsp_widgets/fill_filters_dialog.h"
#include "screen/device_manager/unit_history_dialog.h"
#include "utils/channel_plans.h"

namespace {

bool save(QWidget* window, const QString& path) {
  QTest::qWait(300);  // layouts and first paints settle
  const bool saved = window->grab().save(path);
  std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: orvusb-screenshots OUT_DIR WIDTHxHEIGHT LANGUAGE [MODEL_ID]\n");
    return 2;
  }
  const QString out = argv[1];
  const QStringList size = QString(argv[2]).split('x');
  const QString language = argv[3];
  const int model = argc > 4 ? QString(argv[4]).toInt() : 210;
  if (size.size() != 2) return 2;
  QDir().mkpath(out);

  LocaleSettings::useDeviceLocale(language.toStdString());
  FlavorDefaults = OrvUsbDefaults();
  NfcHelper::setService(std::make_shared<NoReaderNfcTagService>());
  App app(FlavorDefaults);
  app.resize(size[0].toInt(), size[1].toInt());
  app.show();
  if (!QTest::qWaitForWindowExposed(&app)) return 1;
  const QString prefix = out + "/" + language + "-" + argv[2] + "-";
  bool ok = save(&app, prefix + "devices.png");

  RouteArguments arguments;
  arguments.customValues = FlavorDefaults;
  arguments.device = std::make_shared<OrvDevice>("DSP 5E USB", model, OrvDeviceType::DSPUSB);
  auto* screen = qobject_cast<DeviceManagerScreen*>(app.navigator()->pushNamed(Routes::deviceManager, arguments));
  if (screen == nullptr || screen->screen()->settingsList() == nullptr) return 1;
  ok = save(&app, prefix + "device-manager.png") && ok;

  // FILL with a site's channel list, one channel too high for the LTE setting.
  screen->screen()->fillFilters();
  if (auto* fill = screen->screen()->findChild<FillFiltersDialog*>("fillDialog")) {
    if (QLineEdit* uhf = fill->channelsField("UHF")) uhf->setText("21, 24, 25, 26, 33, 41, 44-46");
    if (QLineEdit* vhf = fill->channelsField("VHF")) vhf->setText("E5, E8");
    if (QLineEdit* aux = fill->channelsField("AUX")) aux->setText("40, 70");
    QTest::qWait(100);
    ok = save(fill, prefix + "fill.png") && ok;
    fill->reject();
  }

  // HISTORY of a unit written twice: what each write found and left.
  if (const auto shown = screen->screen()->model()) {
    const auto plans = std::make_shared<Channel_Plans>(Channel_Plans::getFromJsonAsset());
    OrvDeviceDsp found = *shown;
    found.inputs.at(1).att.value = 3;
    found.slots.at(3).outIndex += 1;
    OrvDeviceDsp left = *shown;
    std::vector<KeptConfiguration> kept;
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 17;
    when.tm_hour = 10;
    when.tm_min = 15;
    const auto entry = [&when](const char* path, HistoryKind kind) {
      HistoryEntry made;
      made.path = path;
      made.when = when;
      made.kind = kind;
      return made;
    };
    kept.push_back({entry("b", HistoryKind::left), left});
    kept.push_back({entry("a", HistoryKind::found), found});
    auto* history = new UnitHistoryDialog(kept, left, plans, std::make_shared<CFG_versions>(CFG_versions::getFromJsonAsset()),
                                          FlavorDefaults, screen);
    history->setAttribute(Qt::WA_DeleteOnClose);
    history->list()->setCurrentRow(1);
    history->show();
    QTest::qWait(400);  // the preview fills in a panel per turn
    ok = save(history, prefix + "history.png") && ok;
    history->close();
  }

  // The editor of the first filter on the map, with its strip.
  BandMapWidget* map = screen->screen()->settingsList()->bandMap();
  if (map != nullptr && !map->map().filters.empty()) {
    Q_EMIT map->filterClicked(map->map().filters.back().number);
    ok = save(&app, prefix + "filter-editor.png") && ok;
  }
  return ok ? 0 : 1;
}
