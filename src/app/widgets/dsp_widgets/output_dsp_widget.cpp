/*
 * Shows an output's attenuation, slope and VHF attenuation as panel rows, and edits them on a page
 * of their own. A tap on the panel opens the editor, which holds its own copy of the Output. When
 * the page hands back an Output, the three values are written into the model and the panel is
 * built again. Inside the editor each handler changes only the copy and then calls refresh(),
 * which sets texts, switch and sliders from it.
 */
#include "widgets/dsp_widgets/output_dsp_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "i18n/strings.h"
#include "utils/debug_console.h"

using DspUi::qs;

namespace {
constexpr char kTag[] = "OutputDspWidget";

// The slope's text serves for the VHF attenuation too: "-" value "dB".
QString slopeText(std::int64_t value) { return "-" + QString::number(value) + "dB"; }

// Gives the filled part of a bar: 5 of 20 is 0.25. The casts keep this from being an integer
// division, and a maximum of 0 gives an empty bar.
double ratio(std::int64_t value, std::int64_t max) {
  return max != 0 ? static_cast<double>(value) / static_cast<double>(max) : 0.0;
}
}  // namespace

OutputDspWidget::OutputDspWidget(Output* output, std::shared_ptr<OrvDeviceDsp> device,
                                 const CustomDefaults& customization, QWidget* parent)
    : DspUi::TappableCard(parent), output_(output), device_(std::move(device)), customization_(customization) {
  // The name is taken from the id once; rebind() leaves it as it is.
  setObjectName(QString("outputPanel%1").arg(output_->id));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  connect(this, &DspUi::TappableCard::tapped, this, [this] {
    logInfo("tap on output " + output_->name, kTag);
    _showSetupDialog();
  });
}

// The tap handler reads output_ when it runs, so after this call a tap opens the new output
// without connecting again.
void OutputDspWidget::rebind(Output* output, std::shared_ptr<OrvDeviceDsp> device) {
  output_ = output;
  device_ = std::move(device);
  build();
}

void OutputDspWidget::build() {
  using DspUi::PanelRow;
  const Output& out = *output_;
  const Extras::Plans& plans = device_->extras.plans;
  // The plan's value is an index into the list of names; outside that list the line reads "Plan
  // ?".
  const bool planKnown = plans.value >= 0 && plans.value < static_cast<std::int64_t>(plans.availables.size());
  const std::string planName = planKnown ? plans.availables[static_cast<std::size_t>(plans.value)] : "?";
  const QString planLine = plans.support && plans.userChange ? "Plan " + qs(planName) : QString();
  const QColor primary = toQColor(customization_.colorPrimary);
  std::vector<PanelRow> rows;
  if (out.att.support && out.att.userChange) {
    const QString label = qs(out.att.GetHeader());
    if (out.att.type == OutputAttenuationType::ONOFF) {
      // The maximum is the "off" position: with a range of 0 to 20, a value of 0 shows on and 20
      // shows off.
      rows.push_back(PanelRow::toggleRow("att", label, out.att.value != out.att.max, primary));
    } else {
      const double r = ratio(out.att.value, out.att.max);
      // Types other than ATTEN fill the bar the other way round: 5 of 20 fills 0.25 for ATTEN but
      // 0.75 for the rest.
      rows.push_back(PanelRow::barRow("att", label, out.att.type == OutputAttenuationType::ATTEN ? r : 1.0 - r,
                                      qs(out.att.GetVisualValue()), "bar_chart", primary));
    }
  }
  if (out.slope.support && out.slope.userChange)
    rows.push_back(PanelRow::barRow("slope", qs(t().slope) + ":", ratio(out.slope.value, out.slope.max),
                                    qs(out.slope.GetVisualValue()), "bar_chart", primary));
  if (out.attvhf.support && out.attvhf.userChange)
    rows.push_back(PanelRow::barRow("vhfatt", qs(t().vhfatt) + ":", ratio(out.attvhf.value, out.attvhf.max),
                                    slopeText(out.attvhf.value), "bar_chart", primary));
  showPanel(qs(t().out_panel), rows, planLine);
}

void OutputDspWidget::_showSetupDialog() {
  const auto editor = [&](QWidget* parent) { return new OutputDetailScreen(*output_, parent); };
  // The callback may run after this panel is gone. The target is therefore fixed when the page
  // opens, a later rebind() does not redirect it, and only the redraw depends on self. The
  // captured keep is not read; it holds the device alive as long as the callback exists.
  QPointer<OutputDspWidget> self(this);
  Output* target = output_;
  std::shared_ptr<OrvDeviceDsp> keep = device_;
  DspUi::openPage(this, editor, [self, target, keep](const std::any& result) {
    // The pointer form of any_cast gives null for an empty result or another type, so such a
    // result changes nothing.
    const Output* edited = std::any_cast<Output>(&result);
    if (edited == nullptr) return;
    logInfo("Output _showSetupDialog -> Update Main Menu with modified values", kTag);
    target->att.value = edited->att.value;
    target->slope.value = edited->slope.value;
    target->attvhf.value = edited->attvhf.value;
    if (self) self->build();
  });
}

OutputDetailScreen::OutputDetailScreen(const Output& output, QWidget* parent)
    : DspUi::DspEditorPage(qs(t().output) + " " + qs(output.name), parent), _output(Output::from(output)) {
  setObjectName("outputDetailScreen");
  QVBoxLayout* card = nullptr;
  const Output& out = _output;
  if (out.att.support && out.att.userChange) {
    QFrame* frame = addCard("attCard", &card);
    attText_ = addTitle(card, "attText");
    if (out.att.type == OutputAttenuationType::ONOFF) {
      attSwitch_ = new DspUi::ToggleSwitch(frame);
      attSwitch_->setObjectName("attSwitch");
      card->addWidget(attSwitch_);
      connect(attSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        // Must agree with refresh(), which shows the switch on whenever the value is not the
        // maximum.
        _output.att.value = on ? _output.att.min : _output.att.max;
        refresh();
      });
    } else {
      attSlider_ = new DspUi::ValueSlider(frame);
      attSlider_->setObjectName("attSlider");
      card->addWidget(attSlider_);
      connect(attSlider_, &DspUi::ValueSlider::moved, this, [this](double position) {
        // Drops the fraction towards zero, so 7.9 becomes 7 and, on a mirrored slider, -7.9
        // becomes -7 and is stored as 7.
        const auto cut = static_cast<std::int64_t>(std::trunc(position));
        // AMPLIF and LEVEL run mirrored: right lowers the value.
        _output.att.value = _output.att.type == OutputAttenuationType::ATTEN ? cut : -cut;
        refresh();
      });
    }
  }
  if (out.slope.support && out.slope.userChange) {
    slopeSlider_ = addSliderCard("slopeCard", &slopeText_, "slopeText", "slopeSlider", [this](double position) {
      _output.slope.value = static_cast<std::int64_t>(std::trunc(position));
      refresh();
    });
  }
  if (out.attvhf.support && out.attvhf.userChange) {
    vhfSlider_ = addSliderCard("vhfCard", &vhfText_, "vhfText", "vhfSlider", [this](double position) {
      _output.attvhf.value = static_cast<std::int64_t>(std::trunc(position));
      refresh();
    });
  }
  addButtons();
  refresh();
  // This is what edited() compares with; taken last, so nothing done while the page is set up
  // counts as an edit.
  opened_ = _output;
}

// Cards are made only for settings the user may change, so each pointer is tested before use.
void OutputDetailScreen::refresh() {
  const Output& out = _output;
  if (attText_) attText_->setText(qs(out.att.GetHeader() + out.att.GetVisualValue()));
  if (attSwitch_) attSwitch_->setOn(out.att.value != out.att.max);
  if (attSlider_) {
    const auto divisions = DspUi::stepDivisions(out.att.min, out.att.max, out.att.step);
    // The mirrored types swap and negate the limits: 0 to 20 becomes -20 to 0, and a value of 5
    // sits at -5. The slider handler negates the position again, so both places must change
    // together.
    if (out.att.type == OutputAttenuationType::ATTEN)
      attSlider_->configure(static_cast<double>(out.att.min), static_cast<double>(out.att.max), divisions,
                            static_cast<double>(out.att.value));
    else
      attSlider_->configure(static_cast<double>(-out.att.max), static_cast<double>(-out.att.min), divisions,
                            static_cast<double>(-out.att.value));
  }
  if (slopeSlider_) {
    slopeText_->setText(qs(t().slope) + ": " + qs(out.slope.GetVisualValue()));
    slopeSlider_->configure(static_cast<double>(out.slope.min), static_cast<double>(out.slope.max), std::nullopt,
                            static_cast<double>(out.slope.value));
  }
  if (vhfSlider_) {
    vhfText_->setText(qs(t().vhfatt) + ": " + slopeText(out.attvhf.value));
    vhfSlider_->configure(static_cast<double>(out.attvhf.min), static_cast<double>(out.attvhf.max), std::nullopt,
                          static_cast<double>(out.attvhf.value));
  }
}
