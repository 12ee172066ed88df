// The slot panel and the slot editor: working on a copy, the channel rules
// of the sliders, copying back on CONFIRM.
#include "dsp_editor_fixture.h"
#include "i18n/strings.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "widgets/dsp_widgets/slot_dsp_widget.h"

#include <QAccessible>
#include <QMessageBox>

using fixture::Host;

namespace {
// Drives one filter's panel and its editor as a user would, then checks the working copy, the
// texts and the model behind them. A case loads a device description, lets the test alter it, and
// puts the panel on a test window. A tap on the panel opens the editor, whose controls change a
// working copy. CONFIRM is expected to carry that copy into the model and call the refresh counter
// once, while leaving otherwise keeps the model as it was. The panel is given a pointer into the
// device's slot list and a callback on this object, so neither may move during a case.
struct SlotCase {
  Host host;
  std::shared_ptr<OrvDeviceDsp> device;
  Plan plan;
  SlotDspWidget* panel = nullptr;
  int refreshes = 0;

  // The order matters: prepare runs first, so a plan or channel it sets is seen when the plan is
  // picked and the overlaps are marked, and the panel is built last, from a model that is already
  // complete. An alteration made later would miss all three steps.
  SlotCase(const std::string& id, std::size_t slotIndex, const std::function<void(OrvDeviceDsp&)>& prepare = {})
      : device(fixture::device(id)) {
    if (prepare) prepare(*device);
    plan = fixture::currentPlan(*device);
    device->checkSlotsOverlap();
    panel = host.add(new SlotDspWidget(&fixture::slotList(*device)[slotIndex], device, plan, plan.buildLookUpTable(),
                                       [this] { ++refreshes; }));
  }
  // Gives the live slot of the model, not the editor's copy. A test that needs the old values has
  // to copy them out before it presses CONFIRM.
  Slot& slot(std::size_t index) { return fixture::slotList(*device)[index]; }
  // Returns null when the tap brought up some other page or none, because qobject_cast gives null
  // for a foreign type.
  SlotDetailScreen* open() {
    fixture::tap(panel);
    return qobject_cast<SlotDetailScreen*>(host.top());
  }
  DspUi::ValueSlider* slider(const QString& name) { return host.onTop<DspUi::ValueSlider>(name); }
};

// Everything but the overlap mark, which only the checks set.
void compareChannels(const Slot& a, const Slot& b) {
  QCOMPARE(a.enable, b.enable);
  QCOMPARE(a.inNum, b.inNum);
  QCOMPARE(a.inIndex, b.inIndex);
  QCOMPARE(a.outIndex, b.outIndex);
  QCOMPARE(a.bandIndex, b.bandIndex);
  QVERIFY(a.flags == b.flags);
}
}  // namespace

// Each test builds its own SlotCase, so no edit carries over to another test. The two functions
// ending in _data fill tables, and Qt Test runs the function of the same name once for each row.
class SlotEditorTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Filter numbers are the slot index plus one, so index 1 shows as #2. The second title line
  // gives the middle of the band: E24 and E25 span 494 to 510 MHz, hence 502.0.
  void panelTexts() {
    // 210: CCIR, slot 1 is a two-channel UHF band E24<->E25 kept in place.
    SlotCase c("210", 1);
    auto* title = c.panel->findChild<QLabel*>("slotTitle");
    QCOMPARE(title->text(), QString("E24<->E25 --> E24<->E25"));
    QCOMPARE(c.panel->findChild<QLabel*>("slotTitle2")->text(), QString("502.0MHz -> 502.0MHz"));
    QCOMPARE(c.panel->findChild<QLabel*>("slotSubtitle")->text(), QString("BW: 16.0MHz (2 Mux)"));
    QCOMPARE(c.panel->findChild<QLabel*>("slotDisc")->text(), QString("#2"));
    QCOMPARE(c.panel->findChild<QLabel*>("inputName")->text(), QString("UHF"));

    // 212 ("versione5"): the subtitle names the BW shift.
    SlotCase v5("212", 0);
    QCOMPARE(v5.panel->findChild<QLabel*>("slotTitle")->text(), QString("E09 -> E09"));
    QCOMPARE(v5.panel->findChild<QLabel*>("slotTitle2")->text(), QString("205.5MHz -> 205.5MHz"));
    QCOMPARE(v5.panel->findChild<QLabel*>("slotSubtitle")->text(), QString("BW: STANDARD/AUTO"));

    // A disabled slot.
    SlotCase off("210", 31);
    QCOMPARE(off.panel->findChild<QLabel*>("slotTitle")->text(), QString("NOT ASSIGNED"));
    QCOMPARE(off.panel->findChild<QLabel*>("slotSubtitle")->text(), QString("tap to assign"));
    QCOMPARE(off.panel->findChild<QLabel*>("inputName")->text(), QString("--"));
    QCOMPARE(off.panel->property("greyed").toBool(), true);
  }

  // There are three ways out without a result: CANCEL, the back arrow and Escape. Only the back
  // arrow asks, and only once something was edited.
  void cancelLeavesTheModelUnchanged() {
    SlotCase c("212", 2);
    const Slot before = c.slot(2);
    SlotDetailScreen* editor = c.open();
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->objectName(), QString("slotDetailScreen"));
    QCOMPARE(editor->appBar()->title(), QString("Filter 3"));
    c.host.drag("inSlider", 30);
    c.host.drag("outSlider", 40);
    c.host.drag("bwAdjSlider", 4);
    c.host.drag("freqAdjSlider", 12);
    c.host.drag("levAdjSlider", 13);
    c.host.choose("inputChoice", "VHF/UHF");
    // Makes sure the drags really reached the working copy. Without this, an editor that ignored
    // its sliders would pass the comparison with the old slot below.
    QVERIFY(!(editor->workingCopy() == before));
    QCOMPARE(editor->workingCopy().flags->levshift.value, 13);
    c.host.press("cancelButton");
    QCOMPARE(c.host.navigator->depth(), 1);
    compareChannels(c.slot(2), before);
    QCOMPARE(c.refreshes, 0);

    // The back arrow gives no result either, but asks first once the filter was edited.
    const auto question = [&c] { return c.host.top()->findChild<QMessageBox*>("discardQuestion"); };
    c.open();
    c.host.press("appBarBackButton");  // unchanged: no question
    QCOMPARE(c.host.navigator->depth(), 1);
    c.open();
    c.host.drag("levAdjSlider", 3);
    c.host.press("appBarBackButton");
    // The question comes up through the event loop, so the check has to be retried instead of made
    // once.
    QTRY_VERIFY(question() != nullptr && question()->isVisible());
    QCOMPARE(question()->text(), QString("Discard the changes to filter 3?"));
    QTest::mouseClick(question()->findChild<QAbstractButton*>("discardNo"), Qt::LeftButton);
    QCOMPARE(c.host.navigator->depth(), 2);  // still editing
    QCOMPARE(qobject_cast<SlotDetailScreen*>(c.host.top())->workingCopy().flags->levshift.value, 3);
    c.host.press("appBarBackButton");
    QTRY_VERIFY(question() != nullptr && question()->isVisible());
    QTest::mouseClick(question()->findChild<QAbstractButton*>("discardYes"), Qt::LeftButton);
    QTRY_COMPARE(c.host.navigator->depth(), 1);
    compareChannels(c.slot(2), before);

    // Escape stays CANCEL: no question.
    c.open();
    c.host.drag("levAdjSlider", 3);
    // Qt has a focus widget only while one of its windows is active, so the window is activated
    // before Escape is sent to whatever holds the focus.
    c.host.window.activateWindow();
    QTRY_VERIFY(c.host.window.isActiveWindow());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : c.host.top(), Qt::Key_Escape);
    QTRY_COMPARE(c.host.navigator->depth(), 1);
    compareChannels(c.slot(2), before);
  }

  void adjustmentTexts() {
    SlotCase c("212", 0);
    c.open();
    QCOMPARE(c.host.text("bwAdjText"), QString("BW ADJ: STANDARD/AUTO"));
    QCOMPARE(c.host.text("freqAdjText"), QString("FREQ ADJ: 0KHz"));
    // The slider holds raw steps with 8 as the middle, and each step is 125 kHz: 10 gives (10 - 8)
    // * 125 = +250, and 7 gives -125.
    c.host.drag("freqAdjSlider", 10);
    QCOMPARE(c.host.text("freqAdjText"), QString("FREQ ADJ: +250KHz"));
    c.host.drag("freqAdjSlider", 7);
    QCOMPARE(c.host.text("freqAdjText"), QString("FREQ ADJ: -125KHz"));
    QVERIFY(c.slider("freqAdjSlider")->isContinuous());
    QCOMPARE(c.slider("bwAdjSlider")->divisions(), 2);
    // The level shift turns red above 7 steps.
    c.host.drag("levAdjSlider", 9);
    QCOMPARE(c.slider("levAdjSlider")->trackColour(), QColor(0xF4, 0x43, 0x36));
    QCOMPARE(c.host.text("levAdjText"), QString("LEV ADJ: +1dB"));
    c.host.drag("levAdjSlider", 7);
    QCOMPARE(c.slider("levAdjSlider")->trackColour(), QColor::fromRgba(FlavorDefaults.colorPrimary));
    c.host.press("confirmButton");
    // 212 is a DSPUSB device with supportUBflags: the shifts are taken over.
    QCOMPARE(c.slot(0).flags->fshift.value, 7);
    QCOMPARE(c.slot(0).flags->levshift.value, 7);
    QCOMPARE(c.refreshes, 1);

    // With the filter shape on AUTO the BW adjustment is not usable.
    SlotCase autoFir("212", 0, [](OrvDeviceDsp& d) { d.extras.fir.value = 0; });
    autoFir.open();
    QVERIFY(!autoFir.slider("bwAdjSlider")->isEnabled());
    QVERIFY(autoFir.slider("freqAdjSlider")->isEnabled());
  }

  void switchingOffGreysAndZeroesShifts() {
    // The shifts start off their zero positions, so that the zeroing done by CONFIRM on a filter
    // switched off can be seen.
    SlotCase c("212", 3, [](OrvDeviceDsp& d) {
      fixture::slotList(d)[3].flags->bwshift.value = 4;
      fixture::slotList(d)[3].flags->fshift.value = 3;
      fixture::slotList(d)[3].flags->levshift.value = 12;
    });
    const Slot before = c.slot(3);
    c.open();
    auto* toggle = c.host.onTop<QAbstractButton>("enableSwitch");
    QVERIFY(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!c.host.onTop<QWidget>("channelCard")->isVisible());
    QVERIFY(!c.host.onTop<QWidget>("adjustCard")->isVisible());
    c.host.press("confirmButton");
    const Slot& after = c.slot(3);
    QCOMPARE(after.enable, false);
    // Switching off keeps the input and both channels. Only the enable mark and the three shifts
    // change.
    QCOMPARE(after.inIndex, before.inIndex);
    QCOMPARE(after.outIndex, before.outIndex);
    QCOMPARE(after.inNum, before.inNum);
    QCOMPARE(after.flags->bwshift.value, after.flags->bwshift.zero);
    QCOMPARE(after.flags->fshift.value, after.flags->fshift.zero);
    QCOMPARE(after.flags->levshift.value, after.flags->levshift.zero);
    QCOMPARE(c.panel->property("greyed").toBool(), true);
    QTRY_COMPARE(c.panel->findChild<QLabel*>("slotTitle")->text(), QString("NOT ASSIGNED"));

    // Without supportUBflags the flags stay the model's own.
    SlotCase noFlags("212", 3, [](OrvDeviceDsp& d) {
      d.supportUBflags = false;
      fixture::slotList(d)[3].flags->fshift.value = 3;
    });
    noFlags.open();
    QVERIFY(noFlags.host.onTop<QWidget>("bwAdjSlider") == nullptr);
    QTest::mouseClick(noFlags.host.onTop<QAbstractButton>("enableSwitch"), Qt::LeftButton);
    noFlags.host.press("confirmButton");
    QCOMPARE(noFlags.slot(3).enable, false);
    QCOMPARE(noFlags.slot(3).flags->fshift.value, 3);
  }

  // The warning mark says why: the other filter and the shared channel, or a
  // channel the plan lacks.
  void warningMarkExplainsItself() {
    // Indexes 2 and 5 are filters 3 and 6. Both go out on index 50, which is E62 because UHF
    // starts with E21 at index 9. The mark itself comes from the overlap check in the SlotCase
    // constructor.
    SlotCase overlap("210", 2, [](OrvDeviceDsp& d) {
      fixture::slotList(d)[2].enable = fixture::slotList(d)[5].enable = true;
      fixture::slotList(d)[2].outIndex = fixture::slotList(d)[5].outIndex = 50;  // E62
    });
    auto* disc = overlap.panel->findChild<QLabel*>("slotDisc");
    QVERIFY(disc->property("warning").toBool());
    QCOMPARE(disc->toolTip(), QString("Filter 6 also uses E62 on the output"));

    SlotCase planLess("210", 2, [](OrvDeviceDsp& d) {
      // The plan has to be set in this step, as the constructor reads it right afterwards. Index
      // 48 would be E60 in the longer CCIR plan, which lies past the E48 at which this one ends.
      d.extras.plans.value = 1;  // CCIR 700 ends at E48
      fixture::slotList(d)[2].enable = true;
      fixture::slotList(d)[2].inIndex = fixture::slotList(d)[2].outIndex = 48;
    });
    disc = planLess.panel->findChild<QLabel*>("slotDisc");
    QVERIFY(disc->property("warning").toBool());
    QCOMPARE(disc->toolTip(), QString("Filter 3 is not in this channel plan: change the filter or the plan before WRITE"));
  }

  void switchingOnAssignsTheNextChannel() {
    SlotCase c("210", 31);
    c.open();
    QVERIFY(!c.host.onTop<QWidget>("channelCard")->isVisible());
    QTest::mouseClick(c.host.onTop<QAbstractButton>("enableSwitch"), Qt::LeftButton);
    QVERIFY(c.host.onTop<QWidget>("channelCard")->isVisible());
    const auto* editor = qobject_cast<SlotDetailScreen*>(c.host.top());
    // Asked after the switch was clicked, yet the new channel is still only in the working copy,
    // so the model gives the same answer as it did before the click.
    const std::int64_t next = c.device->getNextCH(c.device->inputs[0], c.device->type);
    QCOMPARE(editor->workingCopy().inIndex, next);
    QCOMPARE(editor->workingCopy().outIndex, next);
  }

  // The editor's strip of the band map highlights the edited filter and follows its sliders.
  void bandStripFollowsTheEditedFilter() {
    SlotCase c("210", 3);
    auto* editor = c.open();
    BandMapWidget* strip = editor->bandStrip();
    QVERIFY(strip != nullptr && strip->isVisible());
    QCOMPARE(strip->highlighted(), std::optional<std::int64_t>(4));
    // Returns an empty filter when number 4 is not on the strip, so the comparison fails on an
    // empty text and nothing is read from a missing entry.
    const auto filterFour = [&] {
      for (const BandMapFilter& filter : strip->map().filters) {
        if (filter.number == 4) return filter;
      }
      return BandMapFilter{};
    };
    QCOMPARE(filterFour().inChannels, std::string("E40-E42"));
    // Index 20 is E32, and a band of three reaches E34. With 8 MHz per channel counted from E21 at
    // 470 MHz, that gives 558 to 582 MHz.
    c.host.drag("inSlider", 20);
    QCOMPARE(filterFour().inChannels, std::string("E32-E34"));
    QCOMPARE(filterFour().in, (MhzSpan{558, 582}));
  }

  void aBandIsNeverShifted() {
    // 210 slot 3: UHF E40<->E42 (three channels) put out on E42.
    SlotCase c("210", 3);
    c.open();
    auto* out = c.slider("outSlider");
    // A band wider than one channel has no output of its own to choose. The slider is locked but
    // still shows where the band goes out.
    QVERIFY(!out->isEnabled());
    // Held shifted by the description: shown where it goes out, and said why it stays.
    QCOMPARE(out->position(), double(c.slot(3).outIndex));
    QCOMPARE(c.host.text("inChannelText"), QString("Input channel: E40-E42 (622-646 MHz)"));
    QCOMPARE(c.host.text("outChannelText"), QString("Output channel: E42-E44 (638-662 MHz)"));
    QVERIFY(c.host.onTop<QLabel>("outChannelNote")->isVisible());
    QCOMPARE(c.host.text("outChannelNote"), QString::fromStdString(t().out_fixed_shifted));
    // Moving the input ends the shift that came with the description: the output now follows to
    // the same index, and the note changes from the shifted wording to the one for a plain band.
    c.host.drag("inSlider", 40);
    const auto* editor = qobject_cast<SlotDetailScreen*>(c.host.top());
    QCOMPARE(editor->workingCopy().inIndex, 40);
    QCOMPARE(editor->workingCopy().outIndex, 40);
    QVERIFY(!c.slider("outSlider")->isEnabled());
    QCOMPARE(c.slider("outSlider")->position(), 40.0);
    QCOMPARE(c.host.text("outChannelNote"), QString::fromStdString(t().out_fixed_band));

    // One mux wide: the output moves, and nothing is said.
    SlotCase single("210", 0);
    single.open();
    QVERIFY(single.slider("outSlider")->isEnabled());
    QVERIFY(!single.host.onTop<QLabel>("outChannelNote")->isVisible());
  }

  // Assistive tools name the panel and each editor control by what the eye
  // reads: the panel's filter and channels, a slider by the title above it,
  // which follows every move.
  void panelAndControlsCarryTheirNames() {
    const auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    SlotCase c("210", 3);
    QCOMPARE(name(c.panel), QString("Filter 4"));
    QVERIFY(c.panel->accessibleDescription().startsWith("E40<->E42 --> E42<->E44"));
    c.open();
    QCOMPARE(name(c.slider("inSlider")), QString("Input channel: E40-E42 (622-646 MHz)"));
    QCOMPARE(name(c.slider("outSlider")), QString("Output channel: E42-E44 (638-662 MHz)"));
    QCOMPARE(name(c.host.top()->findChild<QWidget*>("enableSwitch")), QString("Enable:"));
    c.host.drag("inSlider", 30);
    // Index 30 is E42, so a name still holding E40 would be the one given when the editor was
    // opened.
    QVERIFY(!name(c.slider("inSlider")).contains("E40"));
    QCOMPARE(name(c.slider("inSlider")), c.host.text("inChannelText"));
  }

  // Moving a band of any width: never over the DAB entry, never past the LTE
  // limit, never past the plan's last channel.
  void inputSliderChannelRules_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("lte");  // 210: 0 OFF, 1 5G (E48), 2 4G (E60)
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("bandIndex");
    QTest::addColumn<int>("dragTo");
    QTest::addColumn<int>("expected");
    // CCIR: VHF 0..7, DAB 8, UHF 9..57 (E21..E69).
    QTest::newRow("supportDAB false skips DAB upwards") << "212" << 0 << 0 << 3 << 0 << 8 << 9;
    QTest::newRow("supportDAB true may take DAB") << "210" << 0 << 0 << 3 << 0 << 8 << 8;
    // A band of two starting at 7 would cover 7 and DAB at 8, so it is moved to 9, the first UHF
    // channel.
    QTest::newRow("band of 2 ending on DAB starts above it") << "210" << 0 << 0 << 3 << 1 << 7 << 9;
    QTest::newRow("band of 2 dragged onto DAB from below lands above it") << "210" << 0 << 0 << 3 << 1 << 8 << 9;
    // Coming down from 20, the band passes to the lower side of DAB: four channels ending at 7
    // start at 4.
    QTest::newRow("band of 4 dragged onto DAB from above lands below it") << "210" << 0 << 0 << 20 << 3 << 8 << 4;
    QTest::newRow("band of 3 over DAB from below jumps above") << "210" << 0 << 0 << 3 << 2 << 7 << 9;
    QTest::newRow("band elsewhere stays") << "210" << 0 << 0 << 3 << 1 << 5 << 5;
    // The 4G limit is E60, index 48, so four channels start at 48 - 3 = 45. The 5G row works the
    // same way from E48, index 36: 36 - 3 = 33.
    QTest::newRow("band of 4 under 4G ends on E60") << "210" << 1 << 2 << 30 << 3 << 47 << 45;
    QTest::newRow("band of 4 under 5G ends on E48") << "210" << 1 << 1 << 20 << 3 << 57 << 33;
    QTest::newRow("band of 4 ends on the plan's last channel") << "210" << 1 << 0 << 30 << 3 << 57 << 54;
    QTest::newRow("band of 3 at the plan's end") << "210" << 1 << 0 << 30 << 2 << 56 << 55;
  }
  void inputSliderChannelRules() {
    QFETCH(QString, device);
    QFETCH(int, slot);
    QFETCH(int, lte);
    QFETCH(int, startAt);
    QFETCH(int, bandIndex);
    QFETCH(int, dragTo);
    QFETCH(int, expected);
    SlotCase c(device.toStdString(), static_cast<std::size_t>(slot), [&](OrvDeviceDsp& d) {
      for (Input& input : d.inputs) input.lte.value = lte;
      Slot& edited = fixture::slotList(d)[static_cast<std::size_t>(slot)];
      edited.bandIndex = bandIndex;
      // Input and output start out equal, so the case does not begin as a shifted band, and both
      // can be held against one expected value.
      edited.inIndex = edited.outIndex = startAt;
    });
    c.open();
    c.host.drag("inSlider", dragTo);
    const auto* editor = qobject_cast<SlotDetailScreen*>(c.host.top());
    QCOMPARE(editor->workingCopy().inIndex, std::int64_t(expected));
    QCOMPARE(editor->workingCopy().outIndex, std::int64_t(expected));
    // The last channel of the band counts against the limit, not the first.
    QVERIFY(editor->workingCopy().inIndex + bandIndex <= editor->lteLimit());
  }

  // Widening a band keeps its first channel where it fits, else moves it down.
  void widenedBandStaysInside_data() {
    QTest::addColumn<int>("lte");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("widenTo");
    QTest::addColumn<int>("expected");
    // From 48 a band of four would reach 51, past the limit at 48, so it moves down to 45 to 48.
    QTest::newRow("at the 4G limit") << 2 << 48 << 3 << 45;
    QTest::newRow("on the plan's last channel") << 0 << 57 << 3 << 54;
    // From 6 a band of four would cover 6 to 9 and take in DAB at 8. It moves down to 4 to 7 and
    // does not jump above.
    QTest::newRow("just below DAB") << 0 << 6 << 3 << 4;
    QTest::newRow("room enough") << 0 << 20 << 3 << 20;
  }
  void widenedBandStaysInside() {
    QFETCH(int, lte);
    QFETCH(int, startAt);
    QFETCH(int, widenTo);
    QFETCH(int, expected);
    SlotCase c("210", 0, [&](OrvDeviceDsp& d) {
      for (Input& input : d.inputs) input.lte.value = lte;
      Slot& edited = fixture::slotList(d)[0];  // on the VHF input: every channel is open to it
      edited.bandIndex = 0;
      edited.inIndex = edited.outIndex = startAt;
    });
    auto* editor = c.open();
    c.host.drag("bandSlider", widenTo);
    QCOMPARE(editor->workingCopy().bandIndex, std::int64_t(widenTo));
    QCOMPARE(editor->workingCopy().inIndex, std::int64_t(expected));
    QCOMPARE(editor->workingCopy().outIndex, std::int64_t(expected));
  }

  void lteSettingLimitsTheInputSlider() {
    // LTE set once for all inputs, taken from input 1; "4G" stops at E60.
    SlotCase c("210", 1, [](OrvDeviceDsp& d) { d.inputs[1].lte.value = 2; });
    auto* editor = c.open();
    QCOMPARE(editor->lteLimit(), c.plan.lte.index4G);
    auto* in = c.slider("inSlider");
    // The filter is two channels wide, so its first channel stops one below the limit: 47 for a
    // limit of 48.
    QCOMPARE(in->maximumValue(), double(c.plan.lte.index4G - 1));
    c.host.drag("inSlider", 57);
    QCOMPARE(editor->workingCopy().inIndex, c.plan.lte.index4G - 1);
    // At the limit a single channel may sit on it; widened, the band moves down.
    c.host.drag("bandSlider", 0);
    c.host.drag("inSlider", double(c.plan.lte.index4G));
    QCOMPARE(editor->workingCopy().inIndex, c.plan.lte.index4G);
    c.host.drag("bandSlider", 1);
    QCOMPARE(editor->workingCopy().inIndex, c.plan.lte.index4G - 1);
  }

  // DAB is a single plan entry 66 MHz wide, so the panel shows its edges and not a middle
  // frequency. Neither its output nor its band width can be changed.
  void dabSlot() {
    SlotCase c("210", 0, [](OrvDeviceDsp& d) {
      fixture::slotList(d)[0].inIndex = 8;
      fixture::slotList(d)[0].outIndex = 8;
    });
    QCOMPARE(c.panel->findChild<QLabel*>("slotTitle2")->text(), QString("174.0<->240.0MHz"));
    QCOMPARE(c.panel->findChild<QLabel*>("slotSubtitle")->text(), QString("BW: 66.0MHz"));
    c.open();
    QCOMPARE(c.host.text("inChannelText"), QString("Input channel: DAB (174-240 MHz)"));
    QCOMPARE(c.host.text("outChannelText"), QString("Output channel: DAB (174-240 MHz)"));
    QVERIFY(!c.slider("outSlider")->isEnabled());
    QCOMPARE(c.slider("outSlider")->position(), 8.0);
    QVERIFY(!c.slider("bandSlider")->isEnabled());
  }

  void outputSliderSkipsDab() {
    SlotCase c("210", 2);
    auto* editor = c.open();
    // Index 8 is DAB, which the output slider must not stop on; it comes to rest on 9, the first
    // UHF channel.
    c.host.drag("outSlider", 8);
    QCOMPARE(editor->workingCopy().outIndex, 9);
    c.host.drag("outSlider", 3);
    QCOMPARE(editor->workingCopy().outIndex, 3);
    QCOMPARE(editor->workingCopy().inIndex, c.slot(2).inIndex);
    c.host.press("confirmButton");
    QCOMPARE(c.slot(2).outIndex, 3);
  }

  void inputChoiceClampsTheChannel() {
    // A UHF slot moved to the VHF input lands on the last VHF channel's maximum.
    SlotCase c("210", 2);
    auto* editor = c.open();
    c.host.choose("inputChoice", "VHF");
    QCOMPARE(editor->workingCopy().inNum, 0);
    // The expected value is taken from the model's own limit for the VHF input, so it follows the
    // plan and is not a fixed number.
    QCOMPARE(editor->workingCopy().inIndex, std::int64_t(Slot::getMaxChannels(c.plan, InputType::VHF)));
    QCOMPARE(editor->workingCopy().outIndex, editor->workingCopy().inIndex);
    QCOMPARE(c.host.text("inputText"), QString("Input: VHF"));
  }

  void bandCard() {
    SlotCase several("210", 2);
    several.open();
    QVERIFY(several.host.onTop<QWidget>("bandCard") != nullptr);
    QCOMPARE(several.host.text("bandText"), QString("Band width: 1 Mux, 8.0 MHz"));
    // The slider counts from 0, so 2 means three channels of 8 MHz, 24 in all. Its three divisions
    // give four positions, for one to four channels.
    several.host.drag("bandSlider", 2);
    QCOMPARE(several.host.text("bandText"), QString("Band width: 3 Mux, 24.0 MHz"));
    QCOMPARE(several.slider("bandSlider")->divisions(), 3);
    // 210 is on USB without shift flags: an empty line instead of the adjustments.
    QVERIFY(several.host.onTop<QWidget>("adjustCard") == nullptr);
    QVERIFY(several.host.onTop<QWidget>("adjustEmptyLine") != nullptr);
    SlotCase single("212", 2);
    single.open();
    QVERIFY(single.host.onTop<QWidget>("bandCard") == nullptr);
    // A device that is not on USB has no adjustment card.
    SlotCase nfc("101", 2);
    nfc.open();
    QVERIFY(nfc.host.onTop<QWidget>("adjustCard") == nullptr);
  }
};

QTEST_MAIN(SlotEditorTest)
#include "slot_editor_test.moc"
