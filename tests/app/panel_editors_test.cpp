// The input, output and extras panels and their editors.
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "dsp_editor_fixture.h"

#include <QMessageBox>
#include <functional>
#include "widgets/dsp_widgets/extras_dsp_widget.h"
#include "widgets/dsp_widgets/input_dsp_widget.h"
#include "widgets/dsp_widgets/output_dsp_widget.h"
#include "widgets/dsp_widgets/slot_dsp_widget.h"

using fixture::Host;
using fixture::slotList;

namespace {
// Drives the input, output and extras panels the way a user does and checks both the on-screen
// text and the device model behind it. A test takes a device from the fixture, adjusts it if
// needed, adds a panel to a Host, taps it to open its editor, then acts on whatever page is on top
// and leaves by cancel, confirm or the back arrow. Input edits reach the model at once, while
// output and extras edits wait for confirm, apart from the reset after the automatic filter shape
// is accepted. Panel contents are mostly polled after an editor closes, because the panel shows
// new values only once events have run.
struct InputCase {
  Host host;
  // The panel holds a raw pointer to one element of this device's inputs vector, so a test must
  // not resize that vector once the panel exists.
  std::shared_ptr<OrvDeviceDsp> device;
  InputDspWidget* panel = nullptr;
  // Counted by a callback that captures this, so an InputCase must stay where it was constructed
  // and not be copied or moved.
  int refreshes = 0;

  // The input argument is an index into the device's inputs and is not range checked. The prepare
  // hook runs before the plan and the panel are made, so both see the altered device.
  InputCase(const std::string& id, std::size_t input, const std::function<void(OrvDeviceDsp&)>& prepare = {})
      : device(fixture::device(id)) {
    // Calling an empty std::function throws, so the default argument has to be skipped here.
    if (prepare) prepare(*device);
    const Plan plan = fixture::currentPlan(*device);
    // The look-up table comes from the same plan object that is passed beside it, which keeps the
    // two consistent.
    panel = host.add(new InputDspWidget(&device->inputs[input], device, plan, plan.buildLookUpTable(),
                                        [this] { ++refreshes; }, OrvUsbDefaults()));
  }
  // Gives null when the page on top after the tap is not an input editor. It can be called again
  // once the previous editor has closed, which is how the refresh count is stepped.
  InputDetailScreen* open() {
    fixture::tap(panel);
    return qobject_cast<InputDetailScreen*>(host.top());
  }
};

// Answers the next modal question with the named button, or closes it.
void answerNextQuestion(const QString& button) {
  // Must be called before the action that raises the question. That action blocks inside the
  // dialog's own event loop, and the zero timer queued here fires in that loop, when the dialog is
  // already up.
  QTimer::singleShot(0, [button] {
    QWidget* dialog = QApplication::activeModalWidget();
    QVERIFY(dialog != nullptr);
    // An empty name stands for dismissing the question without choosing either answer.
    if (button.isEmpty()) {
      dialog->close();
      return;
    }
    // The argument is the button's object name, not its caption.
    auto* pressed = dialog->findChild<QPushButton*>(button);
    QVERIFY(pressed != nullptr);
    pressed->click();
  });
}
}  // namespace

// There are no data members: each test makes its own Host and asks the fixture for its device, so
// no test relies on what another one did.
class PanelEditorsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // ------------------------------------------------------------- input
  void inputChangesSurviveCancel() {
    InputCase c("210", 0);
    QVERIFY(c.panel->findChild<QWidget*>("dcValue")->property("on") == false);
    auto* editor = c.open();
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->appBar()->title(), QString("Input VHF"));
    QTest::mouseClick(c.host.onTop<QAbstractButton>("dcSwitch"), Qt::LeftButton);
    QCOMPARE(c.host.text("dcText"), QString("DC: ON"));
    c.host.drag("thresSlider", 71);
    // The model changes at once, before the editor closes.
    QCOMPARE(c.device->inputs[0].dc.value, true);
    QCOMPARE(c.device->inputs[0].thres.value, 71);
    c.host.press("cancelButton");
    // Depth 1 means only the page with the panel is left, so the editor has really closed.
    QCOMPARE(c.host.navigator->depth(), 1);
    // Cancel does not roll back: the switch and the threshold of 71 keep the values written while
    // the editor was open.
    QCOMPARE(c.device->inputs[0].dc.value, true);
    QCOMPARE(c.device->inputs[0].thres.value, 71);
    QCOMPARE(c.refreshes, 1);
    // The child is looked up again on each poll instead of being kept in a pointer, because the
    // refreshed panel may hold a different widget under that name. The null check covers a poll
    // that finds none.
    QTRY_VERIFY(c.panel->findChild<QWidget*>("dcValue") != nullptr &&
                c.panel->findChild<QWidget*>("dcValue")->property("on") == true);
    // Every way out refreshes the list.
    c.open();
    c.host.press("appBarBackButton");
    QCOMPARE(c.refreshes, 2);
    c.open();
    c.host.press("confirmButton");
    QCOMPARE(c.refreshes, 3);
  }

  // Each row gives the model's type, range and step, the slider expected from them, and one drag
  // with the value it must store. AMPLIF and LEVEL are shown negated, so a model range of 0..max
  // becomes a slider from -max to 0.
  void attenuationControls_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("sliderMin");
    QTest::addColumn<double>("sliderMax");
    QTest::addColumn<int>("divisions");
    QTest::addColumn<double>("dragTo");
    QTest::addColumn<int>("value");
    // Divisions are the range over the step: (20 - 0) / 2 = 10. The drag to 0.0 goes to the right
    // end of the mirrored slider and stores 0.
    QTest::newRow("AMPLIF -20..0 in 10") << int(InputAttenuationType::AMPLIF) << 0 << 20 << 2 << -20.0 << 0.0 << 10
                                         << 0.0 << 0;
    // The position is negated on its way to the model: -25.0 on the slider is stored as 25.
    QTest::newRow("LEVEL mirrored") << int(InputAttenuationType::LEVEL) << 0 << 30 << 1 << -30.0 << 0.0 << 30 << -25.0
                                    << 25;
    // ATTEN is not mirrored, so 7.0 on the slider is stored as 7.
    QTest::newRow("ATTEN plain") << int(InputAttenuationType::ATTEN) << 0 << 20 << 1 << 0.0 << 20.0 << 20 << 7.0 << 7;
    // A step of 0 cannot divide the range, so 0 divisions are expected, and the drag to 12.0
    // stores 12.
    QTest::newRow("step 0 is continuous") << int(InputAttenuationType::ATTEN) << 0 << 20 << 0 << 0.0 << 20.0 << 0
                                          << 12.0 << 12;
  }
  void attenuationControls() {
    QFETCH(int, type);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(double, sliderMin);
    QFETCH(double, sliderMax);
    QFETCH(int, divisions);
    QFETCH(double, dragTo);
    QFETCH(int, value);
    // Overrides the attenuation of input 1 before the panel is built, so one device serves every
    // row.
    InputCase c("210", 1, [&](OrvDeviceDsp& d) {
      Input::Attenuation& att = d.inputs[1].att;
      att.type = static_cast<InputAttenuationType>(type);
      att.min = min;
      att.max = max;
      att.step = step;
      // Starting halfway makes every drag a real change: the rows start at 10, 15, 10 and 10 and
      // must end at 0, 25, 7 and 12.
      att.value = (min + max) / 2;
    });
    c.open();
    auto* slider = c.host.onTop<DspUi::ValueSlider>("attSlider");
    QVERIFY(slider != nullptr);
    QCOMPARE(slider->minimumValue(), sliderMin);
    QCOMPARE(slider->maximumValue(), sliderMax);
    QCOMPARE(slider->divisions(), divisions);
    c.host.drag("attSlider", dragTo);
    QCOMPARE(c.device->inputs[1].att.value, std::int64_t(value));
    // The expected text is a prefix chosen by type plus the model's own visual value. This checks
    // that label and model agree, not how the number is formatted. The prefix for AMPLIF is the
    // shorter "AMPLI: ".
    QCOMPARE(c.host.text("attText"),
             QString(type == int(InputAttenuationType::ATTEN) ? "ATTEN: " : type == int(InputAttenuationType::LEVEL)
                                                                                 ? "LEVEL: "
                                                                                 : "AMPLI: ") +
                 QString::fromStdString(c.device->inputs[1].att.GetVisualValue()));
  }

  void onOffAttenuation() {
    // 210's FM input: ONOFF at its maximum is off.
    InputCase c("210", 2, [](OrvDeviceDsp& d) { d.inputs[2].att.value = d.inputs[2].att.max; });
    QCOMPARE(c.panel->findChild<QWidget*>("attValue")->property("on").toBool(), false);
    c.open();
    auto* toggle = c.host.onTop<QAbstractButton>("attSwitch");
    QVERIFY(!toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    // On is stored as the minimum, the reverse of what the switch position might suggest, since
    // the maximum stands for off.
    QCOMPARE(c.device->inputs[2].att.value, c.device->inputs[2].att.min);
  }

  void bandInputHasNoSlotList() {
    InputCase c("210", 3);  // DAB input: BAND, with a DAB switch
    c.open();
    QVERIFY(c.host.onTop<QWidget>("slotList") == nullptr);
    QVERIFY(c.host.onTop<QWidget>("addFilterButton") == nullptr);
    QVERIFY(c.host.onTop<QWidget>("slotsHeading") == nullptr);
    QTest::mouseClick(c.host.onTop<QAbstractButton>("dabSwitch"), Qt::LeftButton);
    // The DAB switch of an input is reached through a pointer-like member, and input 1 below is
    // the counterpart that shows no card for it.
    QCOMPARE(c.device->inputs[3].switchdab->value, true);
    QCOMPARE(c.host.text("dabText"), QString("DAB: ON"));
    // An input without a DAB switch has no DAB card and an empty panel line.
    InputCase plain("210", 1);
    QVERIFY(plain.panel->findChild<QWidget*>("emptyLine") != nullptr);
    plain.open();
    QVERIFY(plain.host.onTop<QWidget>("dabCard") == nullptr);
    QVERIFY(plain.host.onTop<QWidget>("slotList") != nullptr);
  }

  void addFilter() {
    InputCase c("210", 1);
    auto* editor = c.open();
    const int before = static_cast<int>(editor->slotPanels().size());
    QCOMPARE(before, 3);  // slots 1, 2 and 3 take UHF channels
    auto* button = qobject_cast<QPushButton*>(c.host.onTop<QWidget>("addFilterButton"));
    QCOMPARE(button->toolTip(), QString("Add Filter"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(editor->slotPanels().size(), before + 1);
    // Adding a filter enables an existing entry of the device's slot list and does not append one.
    // The reference is taken after the click, so it shows the slot as the editor left it.
    const Slot& added = slotList(*c.device)[5];  // the first disabled slot
    QVERIFY(added.enable);
    // The new slot belongs to the input whose editor is open, here index 1.
    QCOMPARE(added.inNum, 1);
    // A new filter starts without conversion: it goes out on the channel it came in on.
    QCOMPARE(added.inIndex, added.outIndex);
    // The list ends with the new slot, in view.
    QCOMPARE(editor->slotPanels().last()->slot(), &slotList(*c.device)[5]);
    auto* bar = editor->findChild<QScrollArea*>("editorScroll")->verticalScrollBar();
    // Polled because the scroll range grows only after the layout has taken in the new slot panel.
    QTRY_COMPARE(bar->value(), bar->maximum());
  }

  void addFilterWithNoFreeSlot() {
    InputCase c("210", 1, [](OrvDeviceDsp& d) {
      // With every slot enabled there is none left for the button to take.
      for (Slot& slot : slotList(d)) slot.enable = true;
    });
    auto* editor = c.open();
    const auto before = editor->slotPanels().size();
    // A copy of the whole list, since a reference would change along with the model and the
    // comparison below would prove nothing.
    const std::vector<Slot> model = slotList(*c.device);
    QTest::mouseClick(c.host.onTop<QAbstractButton>("addFilterButton"), Qt::LeftButton);
    QCOMPARE(editor->slotPanels().size(), before);
    for (std::size_t i = 0; i < model.size(); ++i) {
      QCOMPARE(slotList(*c.device)[i].inNum, model[i].inNum);
      QCOMPARE(slotList(*c.device)[i].inIndex, model[i].inIndex);
      QCOMPARE(slotList(*c.device)[i].outIndex, model[i].outIndex);
    }
  }

  void lteChoiceSteersAddFilter() {
    // 210 is a DSPUSB device: LTE value 1 ("5G") limits a UHF input to index5G.
    InputCase c("210", 1, [](OrvDeviceDsp& d) { slotList(d)[3].outIndex = 50; });
    c.open();
    c.host.choose("lteChoice", "5G");
    // The choice is in the model before any confirm, so the filter added next is already bound by
    // it.
    QCOMPARE(c.device->inputs[1].lte.value, 1);
    QCOMPARE(c.host.text("lteText"), QString("LTE: 5G"));
    QTest::mouseClick(c.host.onTop<QAbstractButton>("addFilterButton"), Qt::LeftButton);
    // Taken again from the device after the edit, so the expected index comes from its present
    // state.
    const Plan plan = fixture::currentPlan(*c.device);
    // Slot 5 is again the one that gets enabled, now placed at the index the LTE choice sets.
    QCOMPARE(slotList(*c.device)[5].inIndex, plan.lte.index5G);
  }

  void slotEditedFromTheInputEditor() {
    InputCase c("210", 1);
    auto* editor = c.open();
    SlotDspWidget* first = editor->slotPanels().first();
    // The slot editor opens on top of the input editor, so the next click and the confirm act on
    // the slot's page and leave the input editor open.
    fixture::tap(first);
    QVERIFY(qobject_cast<SlotDetailScreen*>(c.host.top()) != nullptr);
    QTest::mouseClick(c.host.onTop<QAbstractButton>("enableSwitch"), Qt::LeftButton);
    c.host.press("confirmButton");
    QCOMPARE(c.host.top(), static_cast<QWidget*>(editor));
    // The disabled slot leaves the input's list.
    QTRY_COMPARE(editor->slotPanels().size(), 2);
  }

  // ------------------------------------------------------------- output
  void outputCancelLeavesTheModelUnchanged() {
    Host host;
    auto device = fixture::device("210");
    auto* panel = host.add(new OutputDspWidget(&device->outputs[0], device, OrvUsbDefaults()));
    QCOMPARE(panel->findChild<QLabel*>("nameSubtitle")->text(), QString("Plan CCIR"));
    // A full copy, compared later with operator==, so a cancelled edit that leaked into any
    // compared field would show.
    const Output before = device->outputs[0];
    fixture::tap(panel);
    auto* editor = qobject_cast<OutputDetailScreen*>(host.top());
    QVERIFY(editor != nullptr);
    // LEVEL 0..25 step 1: a mirrored slider of 25 steps.
    auto* att = host.onTop<DspUi::ValueSlider>("attSlider");
    QCOMPARE(att->minimumValue(), -25.0);
    QCOMPARE(att->maximumValue(), 0.0);
    QCOMPARE(att->divisions(), 25);
    host.drag("attSlider", 0);
    // Slope and VHF attenuation are stored as positive numbers and shown negative: 6 reads "-6dB".
    // Their sliders are not mirrored, unlike the level slider above.
    host.drag("slopeSlider", 6);
    host.drag("vhfSlider", 9);
    // The edits live in the editor's working copy until confirm. The device's output is compared
    // only after cancel.
    QCOMPARE(editor->workingCopy().att.value, 0);
    QCOMPARE(host.text("slopeText"), QString("SLOPE: -6dB"));
    QCOMPARE(host.text("vhfText"), QString("VHF ATT: -9dB"));
    host.press("cancelButton");
    QVERIFY(device->outputs[0] == before);
    auto* bar = panel->findChild<DspUi::PercentBar*>("attValue");
    QCOMPARE(bar->text(), QString::fromStdString(before.att.GetVisualValue()));

    // CONFIRM copies the three values back and rebuilds the panel.
    fixture::tap(panel);
    // The drags are repeated because the cancelled editor took its working copy with it.
    host.drag("attSlider", 0);
    host.drag("slopeSlider", 6);
    host.drag("vhfSlider", 9);
    host.press("confirmButton");
    QCOMPARE(device->outputs[0].att.value, 0);
    QCOMPARE(device->outputs[0].slope.value, 6);
    QCOMPARE(device->outputs[0].attvhf.value, 9);
    // A level of 0 is the top of the mirrored range, so the bar is full, at a fraction of 1.0.
    QTRY_COMPARE(panel->findChild<DspUi::PercentBar*>("attValue")->fraction(), 1.0);
  }

  void outputWithoutSettings() {
    Host host;
    auto device = fixture::device("210");
    // The four flags are cleared before the panel is built: three remove the setting rows and
    // cards, and the plan flag removes the subtitle.
    device->outputs[0].att.userChange = false;
    device->outputs[0].slope.support = false;
    device->outputs[0].attvhf.userChange = false;
    device->extras.plans.userChange = false;
    auto* panel = host.add(new OutputDspWidget(&device->outputs[0], device, OrvUsbDefaults()));
    QCOMPARE(panel->findChild<DspUi::RowsColumn*>("rows")->rowCount(), 0);
    QVERIFY(panel->findChild<QLabel*>("nameSubtitle") == nullptr);
    fixture::tap(panel);
    QVERIFY(host.onTop<QWidget>("attCard") == nullptr);
    QVERIFY(host.onTop<QWidget>("slopeCard") == nullptr);
    QVERIFY(host.onTop<QWidget>("vhfCard") == nullptr);
    // The editor still opens with nothing to edit, and confirm is still there.
    QVERIFY(host.onTop<QWidget>("confirmButton") != nullptr);
  }

  // ------------------------------------------------------------- extras
  void extrasCancelLeavesTheModelUnchanged() {
    Host host;
    auto device = fixture::device("212");
    const Extras before = device->extras;
    // The inputs are copied as well because the extras editor also writes threshold and LTE values
    // into them.
    const std::vector<Input> inputs = device->inputs;
    auto* panel = host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults()));
    fixture::tap(panel);
    auto* editor = qobject_cast<ExtrasDetailScreen*>(host.top());
    QVERIFY(editor != nullptr);
    host.choose("remoteChoice", "24V");
    host.choose("lteChoice", "4G");
    host.drag("thresSlider", 70);
    QTest::mouseClick(host.onTop<QAbstractButton>("agcSwitch"), Qt::LeftButton);
    QTest::mouseClick(host.onTop<QAbstractButton>("monitorSwitch"), Qt::LeftButton);
    host.choose("planChoice", "OIRT");
    // The threshold is carried beside the extras in the result, not inside them, as confirm may
    // have to hand it on to the inputs.
    QCOMPARE(editor->currentResult().thresValue, 70);
    // "OIRT" is stored as plan value 2, while the panel shows it by name.
    QCOMPARE(editor->currentResult().extras.plans.value, 2);
    QCOMPARE(host.text("agcText"), QString("FAST AGC: ON"));
    host.press("cancelButton");
    QVERIFY(device->extras == before);
    QVERIFY(device->inputs == inputs);
    QCOMPARE(panel->findChild<QLabel*>("planValue")->text(), QString("CCIR"));
    // The same changes confirmed land in the order given.
    fixture::tap(panel);
    host.choose("remoteChoice", "24V");
    host.choose("planChoice", "OIRT");
    QTest::mouseClick(host.onTop<QAbstractButton>("monitorSwitch"), Qt::LeftButton);
    host.press("confirmButton");
    QCOMPARE(device->extras.remoteDC.value, 1);
    QCOMPARE(device->extras.plans.value, 2);
    QCOMPARE(device->extras.monitor.value, true);
    QTRY_COMPARE(panel->findChild<QLabel*>("planValue")->text(), QString("OIRT"));
  }

  // The back arrow asks before the output's or the extras' edits are dropped; unchanged, it just goes.
  void backWithChangesAsks() {
    // Each case pairs a panel factory with one edit that makes the editor differ from the model;
    // the name appears when a check fails.
    struct Case {
      const char* what;
      std::function<QWidget*(Host&, std::shared_ptr<OrvDeviceDsp>)> panel;
      std::function<void(Host&)> edit;
    };
    const Case cases[] = {
        {"output",
         [](Host& host, auto device) { return host.add(new OutputDspWidget(&device->outputs[0], device, OrvUsbDefaults())); },
         [](Host& host) { host.drag("slopeSlider", 6); }},
        {"extras",
         [](Host& host, auto device) { return host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults())); },
         [](Host& host) { host.drag("thresSlider", 70); }},
    };
    for (const Case& c : cases) {
      Host host;
      auto device = fixture::device("212");
      QWidget* panel = c.panel(host, device);
      fixture::tap(panel);
      // With no edits the back arrow returns to depth 1 at once, without a question.
      host.press("appBarBackButton");
      QVERIFY2(host.navigator->depth() == 1, c.what);
      fixture::tap(panel);
      c.edit(host);
      host.press("appBarBackButton");
      // This question does not block: press has already returned while the box is still open, so
      // it is found and answered directly and needs no answerNextQuestion.
      auto* question = host.top()->findChild<QMessageBox*>("discardQuestion");
      QVERIFY2(question != nullptr && question->isVisible(), c.what);
      QCOMPARE(question->text(), QString("Discard the changes?"));
      QTest::mouseClick(question->findChild<QAbstractButton*>("discardYes"), Qt::LeftButton);
      // Polled because the editor closes as a result of the answer, possibly in a later event.
      QTRY_VERIFY2(host.navigator->depth() == 1, c.what);
    }
  }

  void thresholdOutOfRangeOpensAt55() {
    Host host;
    auto device = fixture::device("210");
    // The stored 80 lies above the maximum of 70, so the editor opens at 55 instead of clamping to
    // 70.
    device->extras.threshold.value = 80;
    device->extras.threshold.max = 70;
    auto* panel = host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults()));
    fixture::tap(panel);
    QCOMPARE(host.text("thresText"), QString("THRES: 55 dBuV"));
    host.press("confirmButton");
    // Confirming without touching the slider is enough to store the replacement value.
    QCOMPARE(device->extras.threshold.value, 55);
    // singleSet: every input takes it.
    for (const Input& input : device->inputs) QCOMPARE(input.thres.value, 55);
  }

  void singleSetLte() {
    Host host;
    auto device = fixture::device("210");
    auto* panel = host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults()));
    QCOMPARE(panel->findChild<QLabel*>("lteValue")->text(), QString("OFF"));
    fixture::tap(panel);
    // The stored values do not follow the generation number: "4G" is 2 and "5G" is 1, with 0 for
    // off.
    host.choose("lteChoice", "4G");
    host.press("confirmButton");
    for (const Input& input : device->inputs) QCOMPARE(input.lte.value, 2);
    QTRY_COMPARE(panel->findChild<QLabel*>("lteValue")->text(), QString("4G"));

    // Not set once for all: only the input at takefrom changes.
    Host other;
    auto single = fixture::device("210");
    // Changed before the panel is built. The choice then reaches input 1 only, and input 0 stays
    // at 0.
    single->extras.lte.singleSet = false;
    auto* singlePanel = other.add(new ExtrasDspWidget(&single->extras, single, OrvUsbDefaults()));
    fixture::tap(singlePanel);
    other.choose("lteChoice", "5G");
    other.press("confirmButton");
    QCOMPARE(single->inputs[1].lte.value, 1);
    QCOMPARE(single->inputs[0].lte.value, 0);
  }

  void remoteSupplyStoresThePosition() {
    Host host;
    auto device = fixture::device("212");  // 12 V and 24 V
    auto* panel = host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults()));
    fixture::tap(panel);
    auto* box = host.onTop<QComboBox>("remoteChoice");
    QCOMPARE(box->itemText(1), QString("24V"));
    host.choose("remoteChoice", "24V");
    QCOMPARE(host.text("remoteText"), QString("REMOTE SUPPLY: 24V"));
    host.press("confirmButton");
    // The stored number is the position in the choice box, so "24V" gives 1 and not 24.
    QCOMPARE(device->extras.remoteDC.value, 1);
  }

  void autoFilterShapeQuestion() {
    // 212: DSPUSB with "AUTO" and "MAN", currently MAN; every slot has flags.
    Host host;
    auto device = fixture::device("212");
    // Every slot starts at 4 so that a reset, or the lack of one, can be seen.
    for (Slot& slot : slotList(*device)) slot.flags->bwshift.value = 4;
    auto* panel = host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults()));
    fixture::tap(panel);
    // NO: the manual shape instead, nothing reset.
    answerNextQuestion("noButton");
    host.choose("firChoice", "AUTO");
    QCOMPARE(host.text("firText"), QString("FILTER SHAPE: MAN"));
    QCOMPARE(slotList(*device)[0].flags->bwshift.value, 4);
    // Closed without an answer: unchanged.
    answerNextQuestion(QString());
    host.choose("firChoice", "AUTO");
    QCOMPARE(host.text("firText"), QString("FILTER SHAPE: MAN"));
    QCOMPARE(slotList(*device)[0].flags->bwshift.value, 4);
    // YES: AUTO, and every slot's BW shift is reset at once, even if cancelled.
    answerNextQuestion("yesButton");
    host.choose("firChoice", "AUTO");
    QCOMPARE(host.text("firText"), QString("FILTER SHAPE: AUTO"));
    host.press("cancelButton");
    // Cancel drops the AUTO choice itself, so the filter shape keeps its stored value of 1, which
    // is MAN.
    QCOMPARE(device->extras.fir.value, 1);
    // The reset was written straight to the device's slots, so cancel does not undo it. Each slot
    // is compared with its own zero value, which need not be the number 0.
    for (const Slot& slot : slotList(*device)) QCOMPARE(slot.flags->bwshift.value, slot.flags->bwshift.zero);
  }

  void dabSwitch() {
    // 213: new library, DAB slot 31 (disabled in the description).
    Host host;
    auto device = fixture::device("213");
    auto* panel = host.add(new ExtrasDspWidget(&device->extras, device, OrvUsbDefaults()));
    QVERIFY(panel->dabRowVisible());
    QVERIFY(!panel->dabState());
    // A copy, unlike the reference taken further down, so it keeps the slot as it was before the
    // toggling.
    const Slot before = slotList(*device)[31];
    // Cancel after toggling: nothing changes, also on the next opening.
    fixture::tap(panel);
    QTest::mouseClick(host.onTop<QAbstractButton>("dabSwitch"), Qt::LeftButton);
    host.press("cancelButton");
    QVERIFY(slotList(*device)[31] == before);
    fixture::tap(panel);
    // The new editor takes its switch from the model, so the cancelled toggle has left no trace.
    QVERIFY(!host.onTop<QAbstractButton>("dabSwitch")->isChecked());
    // On: the DAB slot on the first plan's DAB entry, band 0, first VHF input.
    QTest::mouseClick(host.onTop<QAbstractButton>("dabSwitch"), Qt::LeftButton);
    host.press("confirmButton");
    const Slot& dab = slotList(*device)[31];
    // The expected index is read from the first plan in the fixture and not written as a number,
    // so the test follows the plan data.
    const std::int64_t dabIndex = fixture::plans()->plans.front().dab.index;
    QVERIFY(dab.enable);
    QCOMPARE(dab.inNum, 0);
    QCOMPARE(dab.bandIndex, 0);
    QCOMPARE(dab.inIndex, dabIndex);
    QCOMPARE(dab.outIndex, dabIndex);
    QVERIFY(panel->dabState());
    QTRY_VERIFY(panel->findChild<QWidget*>("dabValue") && panel->findChild<QWidget*>("dabValue")->property("on") == true);
    // Off: disabled again.
    fixture::tap(panel);
    QVERIFY(host.onTop<QAbstractButton>("dabSwitch")->isChecked());
    QTest::mouseClick(host.onTop<QAbstractButton>("dabSwitch"), Qt::LeftButton);
    host.press("confirmButton");
    QVERIFY(!slotList(*device)[31].enable);

    // Partly assigned (state off): switching off leaves the slots alone.
    slotList(*device)[31].enable = true;
    // An enabled slot alone does not count as on: it must also sit on the DAB index, and 20 is not
    // that index.
    slotList(*device)[31].inIndex = 20;
    fixture::tap(panel);
    QVERIFY(!host.onTop<QAbstractButton>("dabSwitch")->isChecked());
    // The switch already stands at off and is not touched, so confirm must not take it as an order
    // to disable slot 31.
    host.press("confirmButton");
    QVERIFY(slotList(*device)[31].enable);
    QCOMPARE(slotList(*device)[31].inIndex, 20);

    // Without the new library there is no DAB row.
    Host old;
    auto plain = fixture::device("210");
    auto* plainPanel = old.add(new ExtrasDspWidget(&plain->extras, plain, OrvUsbDefaults()));
    QVERIFY(plainPanel->findChild<QWidget*>("dabRow") == nullptr);
  }
};

// Supplies main with a QApplication. The moc include after it is needed because a class with
// Q_OBJECT is declared in this source file.
QTEST_MAIN(PanelEditorsTest)
#include "panel_editors_test.moc"
