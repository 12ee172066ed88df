/*
 * Shows the device-wide settings as a panel of rows and edits them on a page of cards. A tap opens
 * the editor on a copy of the extras; a control changes that copy, or a value held beside it, and
 * refresh() then redraws the cards from those values. When the page hands back a result, apply()
 * writes it into the extras, the inputs and the DAB slots and rebuilds the panel. One step skips
 * this path: a yes to the filter shape question changes the slots of the shared device straight
 * away.
 */
#include "widgets/dsp_widgets/extras_dsp_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "i18n/strings.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "widgets/material_icons.h"

// The model's field `slots` is also a Qt keyword macro; this file uses only the field.
#undef slots

using DspUi::qs;
using DspUi::onOff;

namespace {
constexpr char kTag[] = "ExtrasDspWidget";

// Model indices are signed, so a negative one is refused before it could turn into a huge size_t.
// With three entries, 0 to 2 pass while -1 and 3 fail.
template <class List>
bool validIndex(const List& list, std::int64_t index) {
  return index >= 0 && index < static_cast<std::int64_t>(list.size());
}

// An index outside the list gives "?" instead of an out-of-range access, so odd device data still
// yields a readable row.
std::string entry(const std::vector<std::string>& list, std::int64_t index) {
  return validIndex(list, index) ? list[static_cast<std::size_t>(index)] : std::string("?");
}

// The LTE choice of the input the setting is taken from.
std::int64_t lteOfTakeFrom(const OrvDeviceDsp& device) {
  // takefrom is the position of an input, not an LTE choice. When it points at no input the result
  // is 0, the first entry of the choice list.
  const std::int64_t from = device.extras.lte.takefrom;
  return validIndex(device.inputs, from) ? device.inputs[static_cast<std::size_t>(from)].lte.value : 0;
}

// An exception from GetVisualValue() is logged and becomes "?", so it cannot escape into build()
// or refresh(), which run inside constructors and Qt handlers.
QString remoteText(const Extras::RemoteDC& remote) {
  try {
    return qs(remote.GetVisualValue());
  } catch (const std::exception& error) {
    logError(std::string("remote supply text: ") + error.what(), kTag);
    return "?";
  }
}


std::optional<std::int64_t> firstDabIndex(const OrvDeviceDsp& device) {
  // The pointer is tested before the list behind it, and front() on an empty list would be
  // undefined. Further plans are not looked at.
  if (!device.plans || device.plans->plans.empty()) return std::nullopt;
  return device.plans->plans.front().dab.index;
}
}  // namespace

// One failing slot settles the answer. With DAB entry 12 and slotdab {6, 7}, slot 6 at 12/12 and
// slot 7 at 12/13 give false, as does an index that names no slot. An empty slotdab never enters
// the loop and gives true once support and a first plan are there.
bool extrasDabState(const OrvDeviceDsp& device) {
  if (!device.newLib.support) return false;
  const std::optional<std::int64_t> dab = firstDabIndex(device);
  if (!dab) return false;
  for (std::int64_t index : device.newLib.slotdab) {
    if (!validIndex(device.slots, index)) return false;
    const Slot& slot = device.slots[static_cast<std::size_t>(index)];
    if (!slot.enable || slot.inIndex != *dab || slot.outIndex != *dab) return false;
  }
  return true;
}

std::optional<bool> _showYesNoAlert(QWidget* parent, const QString& title, const QString& message,
                                    const QString& yesText, const QString& noText) {
  QDialog dialog(parent);
  dialog.setObjectName("yesNoAlert");
  dialog.setWindowTitle(title);
  dialog.setAttribute(Qt::WA_StyledBackground, true);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(24, 20, 24, 12);
  auto* titleLabel = new QLabel(title, &dialog);
  titleLabel->setObjectName("yesNoTitle");
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  QFont titleFont = titleLabel->font();
  titleFont.setPixelSize(20);
  titleFont.setBold(true);
  titleLabel->setFont(titleFont);
  auto* messageLabel = new QLabel(message, &dialog);
  messageLabel->setObjectName("yesNoMessage");
  messageLabel->setAlignment(Qt::AlignCenter);
  QFont messageFont = messageLabel->font();
  messageFont.setPixelSize(20);
  messageLabel->setFont(messageFont);
  auto* ruler = new QLabel(&dialog);
  MaterialIcons::setLabelIcon(ruler, "straighten", Colours::blue, 40);
  layout->addWidget(titleLabel);
  layout->addSpacing(6);
  layout->addWidget(messageLabel);
  layout->addSpacing(10);
  layout->addWidget(ruler, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout();
  auto* no = new QPushButton(noText, &dialog);
  no->setObjectName("noButton");
  auto* yes = new QPushButton(yesText, &dialog);
  yes->setObjectName("yesButton");
  for (QPushButton* button : {no, yes}) {
    QFont font = button->font();
    font.setPixelSize(20);
    button->setFont(font);
    button->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // one of them. With this off, Enter alone gives no answer.
    button->setAutoDefault(false);
    button->setProperty("textButton", true);
  }
  buttons->addWidget(no);
  buttons->addStretch(1);
  buttons->addWidget(yes);
  layout->addLayout(buttons);
  // Stays empty until a button is clicked, so Escape or closing the window returns nothing. The
  // handlers capture locals by reference, which holds because exec() blocks until the dialog is
  // done.
  std::optional<bool> answer;
  QObject::connect(yes, &QPushButton::clicked, &dialog, [&] {
    answer = true;
    dialog.accept();
  });
  QObject::connect(no, &QPushButton::clicked, &dialog, [&] {
    // No also ends in accept(): the dialog's result code is not read, and the value in answer
    // alone tells yes from no.
    answer = false;
    dialog.accept();
  });
  dialog.setMinimumWidth(360);
  dialog.exec();
  return answer;
}

// ---------------------------------------------------------------- panel

ExtrasDspWidget::ExtrasDspWidget(Extras* extras, std::shared_ptr<OrvDeviceDsp> device,
                                 const CustomDefaults& customization, QWidget* parent)
    : DspUi::TappableCard(parent), extras_(extras), device_(std::move(device)), customization_(customization) {
  setObjectName("extrasPanel");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  connect(this, &DspUi::TappableCard::tapped, this, [this] {
    logInfo("tap on extras", kTag);
    _showSetupDialog();
  });
}

bool ExtrasDspWidget::dabRowVisible() const { return device_->newLib.support; }

// extras_ is a plain pointer the panel does not own, so it must stay valid until the next
// rebind(). Both members are replaced before build(), which reads them together.
void ExtrasDspWidget::rebind(Extras* extras, std::shared_ptr<OrvDeviceDsp> device) {
  extras_ = extras;
  device_ = std::move(device);
  build();
}

// A setting gets a row only when the device supports it and the user may change it. DAB follows
// newLib.support alone, and its state is worked out from the slots instead of being read from the
// extras.
void ExtrasDspWidget::build() {
  using DspUi::PanelRow;
  const Extras& ex = *extras_;
  const bool dabVisible = dabRowVisible();
  const QColor primary = toQColor(customization_.colorPrimary);
  std::vector<PanelRow> rows;
  if (ex.plans.support && ex.plans.userChange)
    rows.push_back(PanelRow::textRow("plan", qs(t().plan) + ":", qs(entry(ex.plans.availables, ex.plans.value))));
  if (ex.remoteDC.support && ex.remoteDC.userChange)
    rows.push_back(PanelRow::textRow("remote", qs(t().remotesupp) + ":", remoteText(ex.remoteDC)));
  // The text comes from the extras' list, but the index into it is held by an input, so a change
  // made to that input shows here at the next build().
  if (ex.lte.support && ex.lte.userChange)
    rows.push_back(PanelRow::textRow("lte", "LTE:", qs(entry(ex.lte.availables, lteOfTakeFrom(*device_)))));
  if (ex.threshold.support && ex.threshold.userChange)
    rows.push_back(PanelRow::textRow("thres", qs(t().thres) + ": ", QString::number(ex.threshold.value) + "dBuV"));
  if (ex.fastagc.support && ex.fastagc.userChange)
    rows.push_back(PanelRow::toggleRow("fastagc", qs(t().fastagc) + ":", ex.fastagc.value, primary));
  if (ex.monitor.support && ex.monitor.userChange)
    rows.push_back(PanelRow::toggleRow("monitor", qs(t().monitor) + ":", ex.monitor.value, primary));
  if (ex.fir.support && ex.fir.userChange)
    rows.push_back(PanelRow::textRow("fir", qs(t().filtershape) + ":", qs(entry(ex.fir.availables, ex.fir.value))));
  if (dabVisible) rows.push_back(PanelRow::toggleRow("dab", "DAB:", extrasDabState(*device_), primary));
  showPanel(qs(t().extras), rows);
}

void ExtrasDspWidget::_showSetupDialog() {
  // Taken before the page opens, because apply() has to tell DAB being switched off from DAB
  // having been off all along.
  const bool dabAtOpen = dabRowVisible() && extrasDabState(*device_);
  const auto editor = [&](QWidget* parent) { return new ExtrasDetailScreen(*extras_, device_, dabAtOpen, parent); };
  // The panel may be destroyed while the page is open. The QPointer then turns null and the result
  // is dropped instead of being written through a dangling pointer.
  QPointer<ExtrasDspWidget> self(this);
  DspUi::openPage(this, editor, [self, dabAtOpen](const std::any& result) {
    // The pointer form of any_cast returns null, and does not throw, when the result is empty or
    // of another type; the model then stays as it was.
    const auto* edited = std::any_cast<ExtraDialogResult>(&result);
    if (edited == nullptr || !self) return;
    self->apply(*edited, dabAtOpen);
  });
}

// Values go back one by one, so the lists, limits and support flags in the extras are not replaced
// by the editor's copy. The order is extras, inputs, DAB slots, and build() comes last so that the
// rows read the finished state.
void ExtrasDspWidget::apply(const ExtraDialogResult& r, bool dabStateAtOpen) {
  logInfo("Extras _showSetupDialog -> Update Main Menu with modified values", kTag);
  OrvDeviceDsp& device = *device_;
  Extras& ex = *extras_;
  ex.fastagc.value = r.extras.fastagc.value;
  ex.monitor.value = r.extras.monitor.value;
  ex.remoteDC.value = r.extras.remoteDC.value;
  ex.fir.value = r.extras.fir.value;
  ex.threshold.value = r.thresValue;
  // The counterpart of lteOfTakeFrom(): the choice returns to the input it was read from. With
  // takefrom 1, the input at position 1 gets it even when singleSet is off.
  if (validIndex(device.inputs, r.extras.lte.takefrom))
    device.inputs[static_cast<std::size_t>(r.extras.lte.takefrom)].lte.value = r.lteValue;
  ex.plans.value = r.extras.plans.value;
  for (std::size_t i = 0; i < device.inputs.size(); ++i) {
    Input& input = device.inputs[i];
    // singleSet makes one choice hold for all inputs. Without it, only the input written above
    // takes the LTE choice, and the inputs keep their own thresholds.
    if (ex.lte.support && ex.lte.singleSet) {
      input.lte.value = r.lteValue;
      logInfo("Input " + std::to_string(i) + " (" + input.name + ") with lte=" + std::to_string(r.lteValue), kTag);
    }
    if (ex.threshold.support && ex.threshold.singleSet) {
      input.thres.value = r.thresValue;
      logInfo("Input " + std::to_string(i) + " (" + input.name + ") with thres=" + std::to_string(r.thresValue),
              kTag);
    }
  }
  if (r.dab) {
    // The first VHF or VHFUHF input in list order feeds the DAB slots; when there is none, 0
    // remains.
    std::int64_t vhfInput = 0;
    for (std::size_t i = 0; i < device.inputs.size(); ++i) {
      if (device.inputs[i].type == InputType::VHF || device.inputs[i].type == InputType::VHFUHF) {
        vhfInput = static_cast<std::int64_t>(i);
        break;
      }
    }
    const std::optional<std::int64_t> dab = firstDabIndex(device);
    for (std::int64_t index : device.newLib.slotdab) {
      if (!validIndex(device.slots, index)) continue;
      Slot& slot = device.slots[static_cast<std::size_t>(index)];
      slot.enable = true;
      slot.inNum = vhfInput;
      // A slot spans inIndex to inIndex + bandIndex, so 0 limits it to a single entry.
      slot.bandIndex = 0;
      // Input and output get the same entry because extrasDabState() asks for both; if they
      // differed, the toggle would read off at the next build().
      if (dab) slot.inIndex = slot.outIndex = *dab;
    }
  } else if (dabStateAtOpen) {
    // Reached only when DAB went from on to off. If it was off when the editor opened, a listed
    // slot may be enabled on other channels, and it is left alone.
    for (std::int64_t index : device.newLib.slotdab)
      if (validIndex(device.slots, index)) device.slots[static_cast<std::size_t>(index)].enable = false;
  }
  build();
}

// ---------------------------------------------------------------- editor

ExtrasDetailScreen::ExtrasDetailScreen(const Extras& extras, std::shared_ptr<OrvDeviceDsp> device, bool dabState,
                                       QWidget* parent)
    : DspUi::DspEditorPage(qs(t().extras), parent),
      _extras(Extras::from(extras)),
      device_(std::move(device)),
      dab_(dabState) {
  setObjectName("extrasDetailScreen");
  _lteValue = lteOfTakeFrom(*device_);
  _thresValue = extras.threshold.value;
  // A threshold outside the limits is replaced by 55. With limits 20 to 80, a stored 90 opens as
  // 55 while 80 stays 80.
  if (_thresValue < extras.threshold.min || _thresValue > extras.threshold.max) _thresValue = 55;
  logInfo("_ExtrasDetailScreenState.initState with lte=" + std::to_string(_lteValue) +
              " thres=" + std::to_string(_thresValue),
          kTag);
  initDropBox();
  refresh();
  // Taken last, so edited() compares with the values as first shown. A threshold corrected above
  // therefore does not count as an edit by itself.
  opened_ = currentResult();
}

// Creates controls under the same conditions as the rows in build(). The pointers of the others
// stay null, and refresh() relies on that to skip them.
void ExtrasDetailScreen::initDropBox() {
  const Extras& ex = _extras;
  if (ex.remoteDC.support && ex.remoteDC.userChange) addRemoteSupplyCard();
  if (ex.lte.support && ex.lte.userChange) {
    lteChoice_ = addChoiceCard("lteCard", &lteText_, "lteText", "lteChoice", ex.lte.availables);
    // activated is emitted for a choice made by the user and not for setCurrentIndex(), so
    // refresh() can set the box without ending up here again.
    connect(lteChoice_, &QComboBox::activated, this, [this](int index) {
      _lteValue = index;
      refresh();
    });
  }
  if (ex.threshold.support && ex.threshold.userChange) {
    thresSlider_ = addSliderCard("thresCard", &thresText_, "thresText", "thresSlider", [this](double position) {
      // The slider reports a double; trunc() drops the fraction, so 55.9 is stored as 55.
      _thresValue = static_cast<std::int64_t>(std::trunc(position));
      refresh();
    });
  }
  if (ex.fastagc.support && ex.fastagc.userChange) {
    agcSwitch_ = addSwitchCard("agcCard", &agcText_, "agcText", "agcSwitch", [this](bool on) {
      _extras.fastagc.value = on;
      refresh();
    });
  }
  if (ex.monitor.support && ex.monitor.userChange) {
    monitorSwitch_ = addSwitchCard("monitorCard", &monitorText_, "monitorText", "monitorSwitch", [this](bool on) {
      _extras.monitor.value = on;
      refresh();
    });
  }
  if (ex.fir.support && ex.fir.userChange) {
    firChoice_ = addChoiceCard("firCard", &firText_, "firText", "firChoice", ex.fir.availables);
    connect(firChoice_, &QComboBox::activated, this, &ExtrasDetailScreen::onFilterShapeChosen);
  }
  if (ex.plans.support && ex.plans.userChange) {
    planChoice_ = addChoiceCard("planCard", &planText_, "planText", "planChoice", ex.plans.availables);
    connect(planChoice_, &QComboBox::activated, this, [this](int index) {
      _extras.plans.value = index;
      refresh();
    });
  }
  // DAB has no field in the extras. It lives in dab_ until apply() turns it into slot settings.
  if (device_->newLib.support) {
    dabSwitch_ = addSwitchCard("dabCard", &dabText_, "dabText", "dabSwitch", [this](bool on) {
      dab_ = on;
      refresh();
    });
  }
  addButtons();
}

void ExtrasDetailScreen::addRemoteSupplyCard() {
  QVBoxLayout* card = nullptr;
  QFrame* frame = addCard("remoteCard", &card);
  remoteText_ = addTitle(card, "remoteText");
  remoteChoice_ = DspUi::makeChoice(frame);
  remoteChoice_->setObjectName("remoteChoice");
  card->addWidget(remoteChoice_);
  // remoteDC.value is a position in availables, not a voltage, so the item carries its voltage as
  // data and the handler looks it up. With {0, 12, 18}, choosing "12V" stores 1.
  for (std::int64_t volts : _extras.remoteDC.availables) {
    remoteChoice_->addItem(QString::number(volts) + "V", QVariant::fromValue<qlonglong>(volts));
  }
  connect(remoteChoice_, &QComboBox::activated, this, [this](int index) {
    const qlonglong volts = remoteChoice_->itemData(index).toLongLong();
    const auto& list = _extras.remoteDC.availables;
    // The first match ends the search, so a voltage listed twice resolves to its earlier position.
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == volts) {
        _extras.remoteDC.value = static_cast<std::int64_t>(i);
        break;
      }
    }
    refresh();
  });
}

// AUTO on a DSPUSB device asks first. Yes resets the slots' bwshift values and stores AUTO, no
// stores the index from getBwManIndex() instead, and closing the question stores nothing. Other
// shapes and devices skip the question.
void ExtrasDetailScreen::onFilterShapeChosen(int index) {
  std::int64_t n = index;
  const auto& shapes = _extras.fir.availables;
  if (device_->type == OrvDeviceType::DSPUSB && validIndex(shapes, n) && shapes[static_cast<std::size_t>(n)] == "AUTO") {
    const std::optional<bool> answer =
        _showYesNoAlert(this, qs(t().cancelallbw), qs(t().tocontinue), qs(t().yes), qs(t().no));
    logInfo(std::string("Result is: ") + (answer ? (*answer ? "true" : "false") : "null"), kTag);
    // The box already displays AUTO at this point; refresh() puts it back to the index still held
    // in _extras.fir.value.
    if (!answer) {
      refresh();  // no answer: the shape stays as it was
      return;
    }
    if (*answer) {
      // Takes effect at once, also if the editor is then cancelled.
      logInfo("Reset all BW flags!", kTag);
      // These are the slots of the shared device, not of a copy. Slots without flags are passed
      // over, and each shift returns to its own zero field, which need not be the number 0.
      for (Slot& slot : device_->slots)
        if (slot.flags) slot.flags->bwshift.value = slot.flags->bwshift.zero;
    } else {
      n = device_->getBwManIndex();
    }
  }
  _extras.fir.value = n;
  refresh();
}

// Text and control are both set from the held values and never from each other, so they agree
// after any handler. Handlers must change the value first and call this afterwards.
void ExtrasDetailScreen::refresh() {
  const Extras& ex = _extras;
  if (remoteChoice_) {
    remoteText_->setText(qs(t().remotesupp) + ": " + remoteText(ex.remoteDC));
    remoteChoice_->setCurrentIndex(static_cast<int>(ex.remoteDC.value));
  }
  if (lteChoice_) {
    lteText_->setText(qs("LTE: " + entry(ex.lte.availables, _lteValue)));
    lteChoice_->setCurrentIndex(static_cast<int>(_lteValue));
  }
  if (thresSlider_) {
    thresText_->setText(qs(t().thres) + ": " + QString::number(_thresValue) + " dBuV");
    // No divisions are passed, so the slider may report fractions; the handler's trunc() makes
    // them whole.
    thresSlider_->configure(static_cast<double>(ex.threshold.min), static_cast<double>(ex.threshold.max),
                            std::nullopt, static_cast<double>(_thresValue));
  }
  if (agcSwitch_) {
    agcText_->setText(qs(t().fastagc) + ": " + onOff(ex.fastagc.value));
    agcSwitch_->setOn(ex.fastagc.value);
  }
  if (monitorSwitch_) {
    monitorText_->setText(qs(t().monitor) + ": " + onOff(ex.monitor.value));
    monitorSwitch_->setOn(ex.monitor.value);
  }
  if (firChoice_) {
    firText_->setText(qs(t().filtershape) + ": " + qs(entry(ex.fir.availables, ex.fir.value)));
    firChoice_->setCurrentIndex(static_cast<int>(ex.fir.value));
  }
  if (planChoice_) {
    planText_->setText(qs(t().plan) + ": " + qs(entry(ex.plans.availables, ex.plans.value)));
    planChoice_->setCurrentIndex(static_cast<int>(ex.plans.value));
  }
  if (dabSwitch_) {
    dabText_->setText("DAB: " + onOff(dab_));
    dabSwitch_->setOn(dab_);
  }
}
