/*
 * Shows one input as a panel of rows and edits it, together with its filters, on a page. The
 * editor works on the shared Input itself: a control writes its value there and refresh() redraws
 * the cards. When the page closes, the panel's callback runs the owner's refresh function and
 * rebuilds the rows. Adding or changing a filter runs checkSlotsOverlap() on the device first and
 * slotListBuilder() after it.
 */
#include "widgets/dsp_widgets/input_dsp_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "i18n/strings.h"
#include "utils/debug_console.h"
#include "widgets/dsp_widgets/slot_dsp_widget.h"
#include "widgets/material_icons.h"

using DspUi::qs;
using DspUi::onOff;

namespace {
constexpr char kTag[] = "InputDspWidget";

// Types other than ATTEN and LEVEL, ONOFF included, share the last label.
QString attLabel(InputAttenuationType type) {
  if (type == InputAttenuationType::ATTEN) return "ATTEN: ";
  if (type == InputAttenuationType::LEVEL) return "LEVEL: ";
  return "AMPLI: ";
}

// Display texts index lists with model values; a value outside them is a
// fault of the description data and shows as "?".
QString visual(const Input::Attenuation& att) {
  try {
    return qs(att.GetVisualValue());
  } catch (const std::exception& error) {
    logError(std::string("attenuation text: ") + error.what(), kTag);
    return "?";
  }
}

QString thresText(const Input::Threshold& thres) { return qs(thres.GetVisualValue()); }

// An input stores only the index of its LTE choice; the names are in the device-wide extras. An
// index outside that list gives "?".
std::string lteText(const OrvDeviceDsp& device, std::int64_t index) {
  const auto& availables = device.extras.lte.availables;
  if (index < 0 || index >= static_cast<std::int64_t>(availables.size())) return "?";
  return availables[static_cast<std::size_t>(index)];
}

}  // namespace

// ---------------------------------------------------------------- panel

InputDspWidget::InputDspWidget(Input* input, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                               std::vector<LookUpTableElement> table, std::function<void()> refresh,
                               const CustomDefaults& customization, QWidget* parent)
    : DspUi::TappableCard(parent),
      input_(input),
      device_(std::move(device)),
      plan_(std::move(plan)),
      table_(std::move(table)),
      refresh_(std::move(refresh)),
      customization_(customization) {
  setObjectName(QString("inputPanel%1").arg(input_->id));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  connect(this, &DspUi::TappableCard::tapped, this, [this] {
    logInfo("tap on input " + input_->name, kTag);
    _showSetupDialog();
  });
}

// input_ is a plain pointer that the panel does not own, so it is replaced together with the
// device, the plan and the table before build() reads them.
void InputDspWidget::rebind(Input* input, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                            std::vector<LookUpTableElement> table) {
  input_ = input;
  device_ = std::move(device);
  plan_ = std::move(plan);
  table_ = std::move(table);
  build();
}

void InputDspWidget::build() {
  using DspUi::PanelRow;
  const Input& in = *input_;
  const QColor primary = toQColor(customization_.colorPrimary);
  std::vector<PanelRow> rows;
  if (in.dc.support && in.dc.userChange) rows.push_back(PanelRow::toggleRow("dc", "DC:", in.dc.value, primary));
  if (in.att.support && in.att.userChange) {
    if (in.att.type == InputAttenuationType::ONOFF) {
      // For an ONOFF attenuation max stands for off, and any other value shows as on.
      rows.push_back(PanelRow::toggleRow("att", attLabel(in.att.type), in.att.value != in.att.max, primary));
    } else {
      const double ratio = in.att.max != 0 ? static_cast<double>(in.att.value) / static_cast<double>(in.att.max) : 0.0;
      // ATTEN fills the bar with its value, the other types run the opposite way. A value of 5
      // with max 20 gives 0.25 for ATTEN and 0.75 for LEVEL. With max 0 the ratio is set to 0 to
      // avoid the division.
      const double fraction = in.att.type == InputAttenuationType::ATTEN ? ratio : 1.0 - ratio;
      rows.push_back(PanelRow::barRow("att", attLabel(in.att.type), fraction, visual(in.att), "bar_chart", primary));
    }
  }
  // Without a DAB switch an empty line takes its place, so the threshold bar below keeps its
  // position.
  if (in.switchdab)
    rows.push_back(PanelRow::toggleRow("dab", "DAB:", in.switchdab->value, primary));
  else
    rows.push_back(PanelRow::emptyLine());
  if (in.thres.support && in.thres.userChange) {
    // Measured from 0 and not from min: 60 with max 80 fills 0.75 of the bar whatever min is.
    const double fraction =
        in.thres.max != 0 ? static_cast<double>(in.thres.value) / static_cast<double>(in.thres.max) : 0.0;
    rows.push_back(
        PanelRow::barRow("thres", qs(t().thres) + ":", fraction, thresText(in.thres), "tune", Colours::blue));
  }
  showPanel(qs(in.name), rows);
}

void InputDspWidget::_showSetupDialog() {
  const auto editor = [&](QWidget* parent) {
    return new InputDetailScreen(input_, device_, plan_, table_, customization_, parent);
  };
  QPointer<InputDspWidget> self(this);
  // Copied out of the panel, because the callback may run after the panel is gone and the owner
  // still has to be refreshed.
  std::function<void()> refresh = refresh_;
  DspUi::openPage(this, editor, [self, refresh](const std::any& result) {
    // The editor changed the model directly: the list shows it whichever way it was left.
    if (result.has_value()) logInfo("Input _showSetupDialog -> Update Main Menu with modified values", kTag);
    if (refresh) refresh();
    // Tested only after refresh(), since the owner's function may itself remove this panel.
    if (self) self->build();
  });
}

// ---------------------------------------------------------------- editor

InputDetailScreen::InputDetailScreen(Input* input, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                                     std::vector<LookUpTableElement> table, const CustomDefaults& customization,
                                     QWidget* parent)
    : DspUi::DspEditorPage(qs(t().input) + " " + qs(input->name), parent),
      _input(input),
      _device(std::move(device)),
      _chplan(std::move(plan)),
      _lookuptable(std::move(table)),
      customization_(customization),
      _lte(input->lte.value),
      _thereIsDabSwitch(input->switchdab && input->switchdab->support) {
  setObjectName("inputDetailScreen");
  const Input& in = *_input;
  if (in.dc.support && in.dc.userChange) {
    dcSwitch_ = addSwitchCard("dcCard", &dcText_, "dcText", "dcSwitch", [this](bool on) {
      _input->dc.value = on;
      refresh();
    });
  }
  if (in.att.support && in.att.userChange) addAttenuationCard();
  // True only when switchdab exists and is supported, which is why the handler and refresh()
  // dereference it without a test. It must not be reset while the page is open.
  if (_thereIsDabSwitch) {
    dabSwitch_ = addSwitchCard("dabCard", &dabText_, "dabText", "dabSwitch", [this](bool on) {
      _input->switchdab->value = on;
      logInfo("dab switch is: " + onOff(on).toStdString(), kTag);
      refresh();
    });
  }
  if (in.thres.support && in.thres.userChange) {
    thresSlider_ = addSliderCard("thresCard", &thresText_, "thresText", "thresSlider", [this](double position) {
      // Fractions are dropped, so a position of 54.9 stores 54.
      _input->thres.value = static_cast<std::int64_t>(std::trunc(position));
      refresh();
    });
  }
  if (in.lte.support && in.lte.userChange) {
    lteChoice_ = addChoiceCard("lteCard", &lteText_, "lteText", "lteChoice", _device->extras.lte.availables);
    connect(lteChoice_, &QComboBox::activated, this, [this](int index) {
      // _lte repeats the input's value for refresh(), so both have to be set together.
      _lte = index;
      _input->lte.value = index;
      refresh();
    });
  }
  addButtons();
  // addFilterList() inserts above the column's last item, so its place after addButtons() decides
  // where the list lands. A BAND input gets no list, and slotList_ stays null for it.
  if (in.type != InputType::BAND) addFilterList();
  refresh();
}

void InputDetailScreen::addAttenuationCard() {
  QVBoxLayout* card = nullptr;
  QFrame* frame = addCard("attCard", &card);
  attText_ = new QLabel(frame);
  attText_->setObjectName("attText");
  if (_input->att.type == InputAttenuationType::ONOFF) {
    attSwitch_ = new DspUi::ToggleSwitch(frame);
    attSwitch_->setObjectName("attSwitch");
    addSwitchRow(card, attText_, attSwitch_);
    connect(attSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
      // On stores min and off stores max, matching the test against max in build() and refresh().
      _input->att.value = on ? _input->att.min : _input->att.max;
      refresh();
    });
    return;
  }
  QFont font = attText_->font();
  font.setPixelSize(16);
  attText_->setFont(font);
  card->addWidget(attText_);
  attSlider_ = new DspUi::ValueSlider(frame);
  attSlider_->setObjectName("attSlider");
  card->addWidget(attSlider_);
  connect(attSlider_, &DspUi::ValueSlider::moved, this, [this](double position) {
    // A mirrored slider runs from -max to -min. With min 0 and max 20, a position of -5.5 is cut
    // to -5 and stored as 5.
    const auto cut = static_cast<std::int64_t>(std::trunc(position));
    // AMPLIF, LEVEL and VALUES4 run mirrored: right lowers the value.
    _input->att.value = _input->att.type == InputAttenuationType::ATTEN ? cut : -cut;
    refresh();
  });
}

// The input's filters under the editor, and the floating button that adds one.
void InputDetailScreen::addFilterList() {
  auto* heading = new QLabel(qs(t().slots), column()->parentWidget());
  heading->setObjectName("slotsHeading");
  QFont font = heading->font();
  font.setPixelSize(20);
  heading->setFont(font);
  // count() - 1 is the place just before the last item. The list is inserted the same way
  // afterwards and so ends up under the heading.
  column()->insertWidget(column()->count() - 1, heading);
  slotList_ = new QWidget(column()->parentWidget());
  slotList_->setObjectName("slotList");
  auto* listLayout = new QVBoxLayout(slotList_);
  listLayout->setContentsMargins(0, 0, 0, 64);  // room for the floating button
  listLayout->setSpacing(8);
  column()->insertWidget(column()->count() - 1, slotList_);

  addFilter_ = new QPushButton(MaterialIcons::icon("add", Colours::white, 32), QString(), this);
  addFilter_->setObjectName("addFilterButton");
  addFilter_->setToolTip(qs(t().addslot));
  addFilter_->setFixedSize(64, 64);
  addFilter_->setIconSize(QSize(32, 32));
  setFloatingButton(addFilter_);
  connect(addFilter_, &QPushButton::clicked, this, &InputDetailScreen::addFilter);
  slotListBuilder();
}

void InputDetailScreen::refresh() {
  const Input& in = *_input;
  if (dcSwitch_) {
    dcText_->setText("DC: " + onOff(in.dc.value));
    dcSwitch_->setOn(in.dc.value);
  }
  // The card has either a switch or a slider but its text in both cases, so the three pointers are
  // tested separately.
  if (attText_) attText_->setText(attLabel(in.att.type) + visual(in.att));
  if (attSwitch_) attSwitch_->setOn(in.att.value != in.att.max);
  if (attSlider_) {
    // The else branch swaps and negates the limits to match the handler in addAttenuationCard():
    // min 0, max 20 and value 5 give a slider from -20 to 0 standing at -5.
    const auto divisions = DspUi::stepDivisions(in.att.min, in.att.max, in.att.step);
    if (in.att.type == InputAttenuationType::ATTEN)
      attSlider_->configure(static_cast<double>(in.att.min), static_cast<double>(in.att.max), divisions,
                            static_cast<double>(in.att.value));
    else
      attSlider_->configure(static_cast<double>(-in.att.max), static_cast<double>(-in.att.min), divisions,
                            static_cast<double>(-in.att.value));
  }
  if (dabSwitch_) {
    dabText_->setText("DAB: " + onOff(in.switchdab->value));
    dabSwitch_->setOn(in.switchdab->value);
  }
  if (thresSlider_) {
    thresText_->setText(qs(t().thres) + ": " + thresText(in.thres));
    thresSlider_->configure(static_cast<double>(in.thres.min), static_cast<double>(in.thres.max), std::nullopt,
                            static_cast<double>(in.thres.value));
  }
  if (lteChoice_) {
    lteText_->setText(qs("LTE: " + lteText(*_device, _lte)));
    lteChoice_->setCurrentIndex(static_cast<int>(_lte));
  }
}

// Only direct children are returned, which is what slotListBuilder() puts there. Without a filter
// list the result is empty.
QList<SlotDspWidget*> InputDetailScreen::slotPanels() const {
  if (!slotList_) return {};
  return slotList_->findChildren<SlotDspWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

void InputDetailScreen::slotListBuilder() {
  if (!slotList_) return;
  auto* listLayout = static_cast<QVBoxLayout*>(slotList_->layout());
  // Old panels are detached at once but deleted later, because code of one of them may still be on
  // the call stack. Without setParent(nullptr), slotPanels() would find them again until the
  // deletion happens.
  for (SlotDspWidget* old : slotPanels()) {
    listLayout->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  QPointer<InputDetailScreen> self(this);
  std::shared_ptr<OrvDeviceDsp> device = _device;
  for (Slot* slot : _device->getSlotsOfInput(*_input)) {
    // The callback holds its own share of the device, so the overlap check works even when the
    // page has gone; only the rebuild needs the page.
    auto changed = [self, device] {
      logInfo("Changed slot", kTag);
      device->checkSlotsOverlap();
      // Rebuilding right here would take away the panel whose callback is still running, so it
      // waits for the event loop. self is tested again because the page may close in between.
      if (self) QTimer::singleShot(0, self, [self] { if (self) self->slotListBuilder(); });
    };
    listLayout->addWidget(
        new SlotDspWidget(slot, _device, _chplan, _lookuptable, changed, slotList_));
  }
}

void InputDetailScreen::addFilter() {
  // A failure to assign a slot is logged and goes no further, so the overlap check and the rebuild
  // run in either case.
  try {
    _device->assignFreeSlot(*_input, _device->type);
  } catch (const std::exception& error) {
    logError(std::string("assignFreeSlot: ") + error.what(), kTag);
  }
  _device->checkSlotsOverlap();
  slotListBuilder();
  // Bring the new slot, the last of the list, into view.
  QTimer::singleShot(0, this, [this] {
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
  });
}
