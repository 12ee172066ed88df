// The settings list: grouped panels in the order of the model's rows, the
// pinned heading, hidden DAB slots, rebuilds; and the info panel.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app_theme.h"
#include "dsp_editor_fixture.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "utils/cfg_versions.h"
#include "widgets/dsp_widgets/band_map_painter.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "widgets/dsp_widgets/info_dsp_widget.h"
#include "widgets/dsp_widgets/input_dsp_widget.h"
#include "widgets/dsp_widgets/output_dsp_widget.h"
#include "widgets/dsp_widgets/slot_dab_widget.h"
#include "widgets/dsp_widgets/slot_dsp_widget.h"

using fixture::Host;
using fixture::slotList;

namespace {
struct ListCase {
  Host host;
  std::shared_ptr<OrvDeviceDsp> device;
  DeviceDspManager* list;

  explicit ListCase(const std::string& id, const std::function<void(OrvDeviceDsp&)>& prepare = {})
      : device(fixture::device(id)) {
    if (prepare) prepare(*device);
    list = host.add(new DeviceDspManager(device, fixture::plans(), std::make_shared<const CFG_versions>(),
                                         OrvUsbDefaults()));
    host.window.resize(800, 600);
    QCoreApplication::processEvents();
  }
  template <class W>
  QList<W*> panels() const {
    QList<W*> found;
    for (QWidget* widget : list->elementWidgets())
      if (auto* panel = qobject_cast<W*>(widget)) found << panel;
    return found;
  }
  // The panel of slot `id` (a SlotDspWidget or the hidden placeholder).
  QWidget* slotElement(std::int64_t id) const {
    const auto elements = list->elementWidgets();
    const auto slotsStart = elements.size() - static_cast<qsizetype>(slotList(*device).size());
    return elements[slotsStart + id];
  }
  void rebuildNow() {
    const int builds = list->buildCount();
    list->refreshSlotsList();
    QTRY_VERIFY(list->buildCount() > builds);
  }
};

bool warns(QWidget* panel) {
  auto* disc = panel->findChild<QLabel*>("slotDisc");
  return disc != nullptr && disc->property("warning").toBool();
}
// The style sheet colours the mark by this: "off", "filter" or "warning" (red).
QString discMark(QWidget* panel) { return panel->findChild<QLabel*>("slotDisc")->property("mark").toString(); }

struct InfoCase {
  QWidget host;
  InfoDspWidget* panel;
  explicit InfoCase(const Info& info) : panel(new InfoDspWidget(info, &host)) {}
  QString value(const QString& row) const {
    auto* label = panel->findChild<QLabel*>(row + "Value");
    return label ? label->text() : QString("<none>");
  }
};
}  // namespace

class SettingsListTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The band card maps every enabled filter; clicking one opens its editor,
  // a confirmed edit redraws it, and its toggle folds it away.
  void bandMapShowsTheFiltersAndOpensTheirEditors() {
    ListCase c("210", [](OrvDeviceDsp& d) { slotList(d)[2].outIndex = 3; });
    BandMapWidget* map = c.list->bandMap();
    QVERIFY(map->isVisible());
    std::size_t enabled = 0;
    for (const Slot& slot : slotList(*c.device)) enabled += slot.enable ? 1 : 0;
    QCOMPARE(map->map().filters.size(), enabled);
    QCOMPARE(map->map().overlapGroups, (std::vector<std::vector<std::int64_t>>{{1, 3}}));
    // Both are seen: on the output they lie on two sub-lanes, and the map grew for it.
    const QRect one = map->barRect(1, BandMapWidget::Lane::output);
    const QRect three = map->barRect(3, BandMapWidget::Lane::output);
    QVERIFY(!one.isEmpty() && !three.isEmpty());
    QVERIFY(!one.intersects(three));
    QVERIFY(map->height() >= int(BandMapPainter::heightOf(map->map())));
    const QRect bar = map->barRect(3, BandMapWidget::Lane::input);
    QVERIFY(!bar.isEmpty());
    QTest::mouseClick(map, Qt::LeftButton, {}, bar.center());
    auto* editor = qobject_cast<SlotDetailScreen*>(c.host.top());
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->workingCopy().id, std::int64_t(2));
    c.host.drag("outSlider", 25);
    c.host.press("confirmButton");
    QTRY_VERIFY(map->map().overlapGroups.empty());

    c.list->bandMapToggle()->click();
    QVERIFY(!map->isVisible());
  }

  // Screen readers get each value by its row's name, with its value.
  void panelValuesCarryAccessibleNamesAndValues() {
    ListCase c("210");
    InputDspWidget* vhf = c.panels<InputDspWidget>().front();
    auto* att = vhf->findChild<QWidget*>("attValue");
    QVERIFY(att != nullptr);
    QCOMPARE(att->accessibleName(), QString("ATTEN"));
    QCOMPARE(att->accessibleDescription(), QString("-0dB"));
    auto* dc = vhf->findChild<QWidget*>("dcValue");
    QVERIFY(dc != nullptr);
    QCOMPARE(dc->accessibleName(), QString("DC"));
    QCOMPARE(dc->accessibleDescription(), QString("OFF"));
  }

  void groupsInOrder() {
    ListCase c("210");
    QCOMPARE(c.list->headingTexts(),
             QStringList({"<Info>", "<Inputs>", "<Output>", "<Extras>", "<Filters>"}));
    // Every supported input has a panel; 211's DAB input is not supported.
    QCOMPARE(c.panels<InputDspWidget>().size(), 5);
    ListCase partial("211");
    QCOMPARE(partial.panels<InputDspWidget>().size(), 2 + 1);
    QCOMPARE(partial.panels<SlotDspWidget>().size(), 32);
    QCOMPARE(c.list->pinnedHeading(), QString("<Info>"));
  }

  void pinnedHeadingFollowsTheScroll() {
    ListCase c("210");
    QScrollBar* bar = c.list->scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QWidget* firstSlot = c.slotElement(0);
    bar->setValue(firstSlot->y() + 4);
    QCOMPARE(c.list->pinnedHeading(), QString("<Filters>"));
    bar->setValue(0);
    QCOMPARE(c.list->pinnedHeading(), QString("<Info>"));
  }

  void scrollPositionSurvivesRebuilds() {
    ListCase c("210");
    QScrollBar* bar = c.list->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    QVERIFY(kept > 0);
    c.rebuildNow();
    QTRY_COMPARE(bar->value(), kept);
    // New parameters, same list: same place.
    c.list->setParameters(c.device, fixture::plans(), std::make_shared<const CFG_versions>(), OrvUsbDefaults());
    QTRY_COMPARE(bar->value(), kept);
    QCOMPARE(c.list->pinnedHeading(), QString("<Filters>"));
  }

  void hiddenDabSlot() {
    // 213: new library, slot 31 reserved for DAB.
    auto onDab = [](OrvDeviceDsp& d) {
      Slot& dab = slotList(d)[31];
      dab.enable = true;
      dab.inIndex = dab.outIndex = 8;
    };
    ListCase c("213", onDab);
    QVERIFY(qobject_cast<SlotDabWidget*>(c.slotElement(31)) != nullptr);
    QCOMPARE(c.slotElement(31)->height(), 0);
    QVERIFY(qobject_cast<SlotDspWidget*>(c.slotElement(30)) != nullptr);
    // Moved off the DAB entry: shown again at the next rebuild.
    slotList(*c.device)[31].outIndex = 20;
    c.rebuildNow();
    QVERIFY(qobject_cast<SlotDspWidget*>(c.slotElement(31)) != nullptr);
    // Disabled: shown.
    slotList(*c.device)[31].outIndex = 8;
    slotList(*c.device)[31].enable = false;
    c.rebuildNow();
    QVERIFY(qobject_cast<SlotDspWidget*>(c.slotElement(31)) != nullptr);

    // Without the new library every slot has a panel, whatever its channels.
    ListCase old("213", [&](OrvDeviceDsp& d) {
      onDab(d);
      d.newLib.support = false;
    });
    QCOMPARE(old.panels<SlotDspWidget>().size(), 32);
    // A plan index past the list falls back to the first plan.
    ListCase fallback("213", [&](OrvDeviceDsp& d) {
      onDab(d);
      d.extras.plans.value = 99;
    });
    QVERIFY(qobject_cast<SlotDabWidget*>(fallback.slotElement(31)) != nullptr);
  }

  // Under the application's style sheet a panel takes its look from its
  // state: a red mark for a warning, grey mark and card for a filter off.
  void panelsTakeTheirColoursFromTheStyleSheet() {
    qApp->setStyleSheet(AppTheme::styleSheet(OrvUsbDefaults()));
    {
      ListCase c("210", [](OrvDeviceDsp& d) {
        slotList(d)[1].enable = false;
        slotList(d)[2].enable = true;
        slotList(d)[2].outIndex = slotList(d)[0].outIndex;
      });
      const auto pixel = [](QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); };
      const auto disc = [&c](int id) { return c.slotElement(id)->findChild<QLabel*>("slotDisc"); };
      QCOMPARE(discMark(c.slotElement(0)), QString("warning"));
      QCOMPARE(pixel(disc(0), {18, 3}), Colours::red);
      QCOMPARE(discMark(c.slotElement(1)), QString("off"));
      QCOMPARE(pixel(disc(1), {18, 3}), Colours::grey400);
      QWidget* off = c.slotElement(1);
      QCOMPARE(pixel(off, {off->width() - 5, off->height() / 2}), Colours::grey300);
    }
    qApp->setStyleSheet({});
  }

  void overlapMarksInEveryPanelAtOnce() {
    // 210: slot 2 put out on slot 0's channel.
    ListCase c("210", [](OrvDeviceDsp& d) { slotList(d)[2].outIndex = 3; });
    QVERIFY(warns(c.slotElement(0)));
    QVERIFY(warns(c.slotElement(2)));
    QVERIFY(!warns(c.slotElement(1)));
    QCOMPARE(discMark(c.slotElement(0)), QString("warning"));
    // Edit slot 2 back onto a free channel: both marks go at once.
    fixture::tap(c.slotElement(2));
    QVERIFY(qobject_cast<SlotDetailScreen*>(c.host.top()) != nullptr);
    c.host.drag("outSlider", 25);
    c.host.press("confirmButton");
    QTRY_VERIFY(!warns(c.slotElement(0)));
    QVERIFY(!warns(c.slotElement(2)));
    QCOMPARE(discMark(c.slotElement(0)), QString("filter"));
    QCOMPARE(c.slotElement(2)->findChild<QLabel*>("slotDisc")->text(), QString("#3"));
    // And back: the mark returns on both.
    fixture::tap(c.slotElement(2));
    c.host.drag("outSlider", 3);
    c.host.press("confirmButton");
    QTRY_VERIFY(warns(c.slotElement(0)));
    QVERIFY(warns(c.slotElement(2)));
  }

  void infoPanel() {
    Info blank;
    blank.name = "Info";
    blank.serial = 1234;
    InfoCase empty(blank);
    QCOMPARE(empty.panel->findChild<QLabel*>("readToGetInfo")->text(), QString("Do a Read to get Infos"));
    QVERIFY(empty.panel->findChild<QWidget*>("serialRow") == nullptr);

    Info read = blank;
    read.hw = 0;
    read.fw = 23;
    read.serial = 0;
    read.barcode = "AB12?";
    read.psw_usr = 777;
    InfoCase partly(read);
    QCOMPARE(partly.value("hw"), QString("?"));
    QCOMPARE(partly.value("fw"), QString("2.3"));
    QCOMPARE(partly.value("serial"), QString("?"));
    QVERIFY(partly.panel->findChild<QWidget*>("barcodeRow") == nullptr);
    QVERIFY(partly.panel->findChild<QWidget*>("readToGetInfo") == nullptr);

    read.hw = 105;
    read.fw = 12;
    read.serial = 4711;
    read.barcode = "ORV0001234";
    InfoCase full(read);
    QCOMPARE(full.value("hw"), QString("1.0"));
    QCOMPARE(full.value("fw"), QString("1.2"));
    QCOMPARE(full.value("serial"), QString("4711"));
    QCOMPARE(full.value("barcode"), QString("ORV0001234"));
    QCOMPARE(full.value("lock"), QString("Locked"));
    read.psw_usr = 0;
    read.psw_gbl = 902;  // the global password alone locks nothing
    QCOMPARE(InfoCase(read).value("lock"), QString("Not locked"));
    read.psw_usr = 777;
    // The passwords are nowhere on the panel.
    for (const QLabel* label : full.panel->findChildren<QLabel*>()) QVERIFY(!label->text().contains("777"));
  }

  // Shown again, a panel keeps the widgets of the rows it still has and sets
  // their values; rows that come or go are made or taken away at once.
  void panelsShownAgainKeepTheirRowWidgets() {
    Info blank;
    blank.name = "Info";
    InfoCase c(blank);
    Info read = blank;
    read.hw = 105;
    read.fw = 23;
    read.serial = 4711;
    read.barcode = "ORV0001234";
    c.panel->rebind(read);
    QVERIFY(c.panel->findChild<QWidget*>("readToGetInfo") == nullptr);
    auto* fw = c.panel->findChild<QLabel*>("fwValue");
    QVERIFY(fw != nullptr);
    QCOMPARE(fw->text(), QString("2.3"));
    read.fw = 12;
    c.panel->rebind(read);
    QCOMPARE(c.panel->findChild<QLabel*>("fwValue"), fw);
    QCOMPARE(fw->text(), QString("1.2"));
    c.panel->rebind(blank);
    QVERIFY(c.panel->findChild<QWidget*>("fwValue") == nullptr);
    QVERIFY(c.panel->findChild<QWidget*>("readToGetInfo") != nullptr);

    ListCase list("210");
    InputDspWidget* vhf = list.panels<InputDspWidget>().front();
    auto* att = vhf->findChild<DspUi::PercentBar*>("attValue");
    auto* dc = vhf->findChild<QLabel*>("dcValue");
    Input& input = list.device->inputs.front();
    input.att.value = input.att.max;
    input.dc.value = true;
    list.rebuildNow();
    QCOMPARE(list.panels<InputDspWidget>().front(), vhf);
    QCOMPARE(vhf->findChild<DspUi::PercentBar*>("attValue"), att);
    QCOMPARE(att->fraction(), 1.0);
    QCOMPARE(att->accessibleDescription(), QString::fromStdString(input.att.GetVisualValue()));
    QCOMPARE(vhf->findChild<QLabel*>("dcValue"), dc);
    QCOMPARE(dc->accessibleDescription(), QString("ON"));

    // The output's name block says the plan now in use.
    list.device->extras.plans.value = 2;
    list.rebuildNow();
    auto* output = list.panels<OutputDspWidget>().front();
    QCOMPARE(output->findChild<QLabel*>("nameSubtitle")->text(), QString("Plan OIRT"));
  }
};

QTEST_MAIN(SettingsListTest)
#include "settings_list_test.moc"
