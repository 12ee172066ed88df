/*
 * Shows one filter slot as a panel and edits it on its own page. The panel reads the model's Slot,
 * turns table indexes into names and frequencies through SlotFacts, and marks overlaps and
 * channels outside the plan. A tap opens the editor on a copy; its result is written back to the
 * model, overlaps are checked again, and only then is the panel redrawn. In the editor the
 * handlers change the copy and call refresh(), which sets every control from it. Input, band and
 * input channel handlers also reset the output channel to the input channel.
 */
#include "widgets/dsp_widgets/slot_dsp_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "app_theme.h"
#include "i18n/strings.h"
#include "models/band_map.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "utils/debug_console.h"
#include "utils/layout_capabilities.h"
#include "widgets/material_icons.h"

using DspUi::formatMHz;
using DspUi::qs;

namespace {
constexpr char kTag[] = "SlotDspWidget";

// The "BW ..." texts index lists with model values; a value outside them is a
// fault of the description data and shows as "?" instead of ending the screen.
QString shiftString(const Slot::Item& item) {
  try {
    return qs(Slot::getShiftValueString(item.min, item.max, item.value));
  } catch (const std::exception& error) {
    logError(std::string("BW shift: ") + error.what(), kTag);
    return "?";
  }
}

QLabel* makeLabel(const QString& objectName, int pixelSize, QWidget* parent, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  label->setFont(font);
  return label;
}
}  // namespace

// Any index outside the table gives "?", so callers may pass a band's last channel without
// checking it first. Tests for the name "DAB" are then simply false.
std::string SlotFacts::channelName(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return "?";
  return table[static_cast<std::size_t>(index)].name;
}

double SlotFacts::frequency(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return 0.0;
  return table[static_cast<std::size_t>(index)].freq;
}

// A slot covers bandIndex + 1 channels, so a step of 8 with bandIndex 2 gives 24. The position
// relative to the DAB entry decides between the VHF and UHF step. On the DAB entry itself the
// width is the distance between the two DAB values, whatever bandIndex is, or 0 when there are
// fewer than two.
double SlotFacts::bandwidth(const Slot& slot) const {
  const double channels = static_cast<double>(slot.bandIndex + 1);
  if (slot.inIndex < plan.dab.index) return static_cast<double>(plan.vhf.freqStep) * channels;
  if (slot.inIndex > plan.dab.index) return static_cast<double>(plan.uhf.freqStep) * channels;
  return plan.dab.values.size() >= 2 ? plan.dab.values[1] - plan.dab.values[0] : 0.0;
}

// Distance from the first channel's frequency to the middle of the band. With a step of 8 and
// bandIndex 2 the channels lie at 0, 8 and 16 from the first, and 24 / 3 / 2 * 2 gives 8. A single
// channel gives 0.
double SlotFacts::spacing(const Slot& slot) const {
  const double channels = static_cast<double>(slot.bandIndex + 1);
  return bandwidth(slot) / channels / 2.0 * static_cast<double>(slot.bandIndex);
}

// ---------------------------------------------------------------- panel

SlotDspWidget::SlotDspWidget(Slot* slot, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                             std::vector<LookUpTableElement> table, std::function<void()> refresh, QWidget* parent)
    : DspUi::TappableCard(parent),
      slot_(slot),
      device_(std::move(device)),
      plan_(std::move(plan)),
      table_(std::move(table)),
      refresh_(std::move(refresh)) {
  setObjectName(QString("slotPanel%1").arg(slot_->id));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Order matters: createContent() adds to the layout set just above, and build() writes to the
  // labels it makes without testing them for null.
  createContent();
  build();
  connect(this, &DspUi::TappableCard::tapped, this, [this] {
    logInfo("tap on slot " + std::to_string(slot_->id), kTag);
    _showSetupDialog();
  });
}

// Swaps the data and redraws with the widgets already there; the refresh callback from the
// constructor stays in use.
void SlotDspWidget::rebind(Slot* slot, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                           std::vector<LookUpTableElement> table) {
  slot_ = slot;
  device_ = std::move(device);
  plan_ = std::move(plan);
  table_ = std::move(table);
  build();
}

void SlotDspWidget::createContent() {
  auto* row = new QHBoxLayout();
  // The cast holds because the constructor installed a QHBoxLayout before calling this.
  static_cast<QBoxLayout*>(layout())->addLayout(row);
  row->setContentsMargins(8, 8, 12, 8);
  row->setSpacing(12);

  // Left: the input's name on light blue, or "--" on grey.
  block_ = new QFrame(this);
  block_->setObjectName("inputBlock");
  block_->setFixedSize(100, 50);
  block_->setAttribute(Qt::WA_StyledBackground, true);
  auto* blockLayout = new QVBoxLayout(block_);
  blockLayout->setContentsMargins(4, 0, 4, 0);
  inputName_ = makeLabel("inputName", 16, block_, true);
  inputName_->setAlignment(Qt::AlignCenter);
  blockLayout->addWidget(inputName_);
  row->addWidget(block_);

  // Middle: two title lines and the subtitle.
  auto* texts = new QVBoxLayout();
  texts->setSpacing(1);
  title_ = makeLabel("slotTitle", 15, this, true);
  title2_ = makeLabel("slotTitle2", 13, this);
  subtitle_ = makeLabel("slotSubtitle", 13, this);
  texts->addWidget(title_);
  texts->addWidget(title2_);
  texts->addWidget(subtitle_);
  // The texts take all spare width, as the blocks on both sides have a fixed size.
  row->addLayout(texts, 1);

  // Right: "#n", or a warning triangle when the slot overlaps another or its
  // channels are not in the plan; the triangle says why.
  disc_ = new QLabel(this);
  disc_->setObjectName("slotDisc");
  disc_->setFixedSize(36, 36);
  disc_->setAlignment(Qt::AlignCenter);
  QFont font = disc_->font();
  font.setPixelSize(13);
  font.setBold(true);
  disc_->setFont(font);
  row->addWidget(disc_);
}

// The widgets stay; only texts change, and style sheets only when a colour
// does (re-styling is what costs when a whole list is shown again).
void SlotDspWidget::build() {
  const Slot& slot = *slot_;
  const bool enabled = slot.enable;
  if (shownEnabled_ != enabled) {
    shownEnabled_ = enabled;
    setGreyed(!enabled);
    AppTheme::restyle(block_, "greyed", !enabled);
  }
  // inNum is used as a position in the device's input list; a number outside it shows "?".
  const bool knownInput = slot.inNum >= 0 && slot.inNum < static_cast<std::int64_t>(device_->inputs.size());
  inputName_->setText(enabled ? (knownInput ? qs(device_->inputs[static_cast<std::size_t>(slot.inNum)].name) : "?")
                              : QStringLiteral("--"));

  title2_->setVisible(enabled);
  if (!enabled) {
    title_->setText(qs(t().notassigned));
    subtitle_->setText(qs(t().taptoassign));
  } else {
    showChannels(slot);
  }

  // A disabled slot shows no warning, even if its stored channels are outside the plan or its
  // overlap flag is still set.
  const QString warning = enabled ? warningText(slot) : QString();
  AppTheme::restyle(disc_, "mark", !enabled ? "off" : (!warning.isEmpty() ? "warning" : "filter"));
  QStringList said;
  // A hidden title2_ keeps the text of the last enabled state, so it must be left out here for a
  // disabled slot.
  for (const QString& part : {title_->text(), enabled ? title2_->text() : QString(), subtitle_->text(), warning}) {
    if (!part.isEmpty()) said << part;
  }
  const QString description = said.join(". ");
  // Written only when the text differs, so building the same panel again leaves the accessible
  // texts alone.
  if (description != accessibleDescription()) {
    setAccessibleName(qs(t().slot + " " + std::to_string(slot.id + 1)));
    setAccessibleDescription(description);
  }
  disc_->setToolTip(warning);
  disc_->setAccessibleDescription(warning);
  disc_->setProperty("warning", !warning.isEmpty());
  // A QLabel holds either a pixmap or a text, and setting one clears the other, so the disc needs
  // no reset when a warning comes or goes.
  if (!warning.isEmpty()) {
    disc_->setPixmap(MaterialIcons::pixmap("warning", Colours::white, 22, devicePixelRatioF()));
  } else {
    disc_->setText("#" + QString::number(slot.id + 1));
  }
}

// An enabled filter's channels and frequencies, and its band width.
void SlotDspWidget::showChannels(const Slot& slot) {
  const SlotFacts facts{plan_, table_};
  const double inFreq = facts.frequency(slot.inIndex);
  const double outFreq = facts.frequency(slot.outIndex);
  const double bandwidth = facts.bandwidth(slot);
  const double spacing = facts.spacing(slot);
  const std::string nameIn = facts.channelName(slot.inIndex);
  const std::int64_t b = slot.bandIndex;
  // With inIndex 10 and bandIndex 2 the title names entries 10 and 12. The second line gives the
  // middle of the band on both sides, which is why the spacing is added to the first channel's
  // frequency.
  if (b > 0) {
    title_->setText(qs(nameIn + "<->" + facts.channelName(slot.inIndex + b) + " --> " +
                       facts.channelName(slot.outIndex) + "<->" + facts.channelName(slot.outIndex + b)));
    title2_->setText(formatMHz(inFreq + spacing) + "MHz -> " + formatMHz(outFreq + spacing) + "MHz");
  } else {
    title_->setText(qs(nameIn + " -> " + facts.channelName(slot.outIndex)));
    // DAB shows the two limits of its block instead of a conversion from input to output. With
    // fewer than two values the table's frequency is used.
    if (nameIn == "DAB" && plan_.dab.values.size() >= 2)
      title2_->setText(formatMHz(plan_.dab.values[0]) + "<->" + formatMHz(plan_.dab.values[1]) + "MHz");
    else
      title2_->setText(formatMHz(inFreq) + "MHz -> " + formatMHz(outFreq) + "MHz");
  }
  // Tested first, so on layouts with shift flags even a DAB slot shows its shift text rather than
  // its width in MHz.
  if (layoutCapabilities(device_->cfgversion).slotShiftFlags() && slot.flags) {
    subtitle_->setText(qs(t().bw) + ": " + shiftString(slot.flags->bwshift));
  } else if (nameIn == "DAB") {
    subtitle_->setText(qs(t().bw) + ": " + formatMHz(bandwidth) + "MHz");
  } else {
    // bandIndex also selects the mux count from the device's list; outside that list the count
    // shows as "?", while the width is still computed.
    const bool known = b >= 0 && b < static_cast<std::int64_t>(device_->slotAvailableBands.size());
    const QString mux = known ? QString::number(device_->slotAvailableBands[static_cast<std::size_t>(b)]) : "?";
    subtitle_->setText(qs(t().bw) + ": " + formatMHz(bandwidth) + "MHz (" + mux + " " + qs(t().mux) + ")");
  }
}

QString SlotDspWidget::warningText(const Slot& slot) const {
  QStringList lines;
  // Highest entry touched by either side: input 30, output 32 and bandIndex 2 give 34. The plan's
  // upper limit itself is still allowed.
  const std::int64_t last = std::max(slot.inIndex, slot.outIndex) + slot.bandIndex;
  if (std::min(slot.inIndex, slot.outIndex) < 0 || last > plan_.uhf.upper) {
    lines << qs(fill(t().plan_lacks_mark, {t().slot + " " + std::to_string(slot.id + 1)}));
  }
  if (slot.overlap.value_or(false)) {
    // The pairs count filters from 1 while slot.id counts from 0, so id 3 looks for 4. The slot
    // may stand on either side of a pair, and each partner gets its own line.
    for (const OrvDeviceDsp::SlotOverlap& overlap : device_->slotOverlaps()) {
      if (overlap.first != slot.id + 1 && overlap.second != slot.id + 1) continue;
      const std::int64_t other = overlap.first == slot.id + 1 ? overlap.second : overlap.first;
      lines << qs(fill(t().overlap_mark, {std::to_string(other), overlap.channel}));
    }
    // Marked without a partner filter: the DAB input's pass switch holds band III.
    if (lines.isEmpty()) lines << qs(fill(t().overlap_mark, {"DAB", "DAB"}));
  }
  return lines.join('\n');
}

void SlotDspWidget::_showSetupDialog() {
  const Slot& slot = *slot_;
  logInfo("Modifing Slot index=" + std::to_string(slot.id) + " bandIndex=" + std::to_string(slot.bandIndex) +
              " enable=" + (slot.enable ? "true" : "false") + " inIndex=" + std::to_string(slot.inIndex) +
              " inNum=" + std::to_string(slot.inNum) + " outIndex=" + std::to_string(slot.outIndex),
          kTag);
  const auto editor = [&](QWidget* parent) { return new SlotDetailScreen(slot, device_, plan_, table_, parent); };
  // The callback keeps its own copies of everything it needs, because the panel may be deleted or
  // bound to another slot while the editor is open. The result goes to the slot that was opened.
  QPointer<SlotDspWidget> self(this);
  Slot* target = slot_;
  std::shared_ptr<OrvDeviceDsp> device = device_;
  std::function<void()> refresh = refresh_;
  DspUi::openPage(this, editor, [self, target, device, refresh](const std::any& result) {
    // A result that holds no Slot gives null here and leaves the model untouched.
    const Slot* edited = std::any_cast<Slot>(&result);
    if (edited == nullptr) return;
    target->bandIndex = edited->bandIndex;
    target->enable = edited->enable;
    target->inIndex = edited->inIndex;
    target->inNum = edited->inNum;
    target->outIndex = edited->outIndex;
    // Shift flags are taken over only under the device conditions for which the editor offers
    // them; for other devices the model's flags stay as they were.
    if (device->type == OrvDeviceType::DSPUSB && device->supportUBflags.value_or(false)) target->flags = edited->flags;
    // Runs after all fields are written, since it must see the new channels, and before build(),
    // which shows the overlap flag. The owner's refresh comes last and runs even when this panel
    // is gone.
    device->checkSlotsOverlap();
    if (self) self->build();
    if (refresh) refresh();
  });
}

// ---------------------------------------------------------------- editor

SlotDetailScreen::SlotDetailScreen(const Slot& slot, std::shared_ptr<OrvDeviceDsp> device, Plan plan,
                                   std::vector<LookUpTableElement> table, QWidget* parent)
    : DspUi::DspEditorPage(qs(t().slot) + " " + QString::number(slot.id + 1), parent),
      _slot(Slot::from(slot)),
      device_(std::move(device)),
      plan_(std::move(plan)),
      table_(std::move(table)),
      _settingVisible(slot.enable) {
  setObjectName("slotDetailScreen");
  const Extras::Fir& fir = device_->extras.fir;
  // The filter choice is looked up here only for the log; refreshShifts() reads it again when it
  // needs it.
  const bool firKnown = fir.value >= 0 && fir.value < static_cast<std::int64_t>(fir.availables.size());
  const std::string firChoice = firKnown ? fir.availables[static_cast<std::size_t>(fir.value)] : std::string();
  logInfo("initState: bw=" + firChoice, kTag);

  // This list comes from getAvailableInputs(), so a row in it need not equal the position in
  // device_->inputs. Choices are therefore matched by name.
  for (const Input* input : device_->getAvailableInputs()) inputChoices_ << qs(input->name);

  // The LTE filter of the slot's input (or the one set for all) bounds the band.
  lteLimit_ = device_->lteLimitFor(_slot.inNum, plan_);

  addEnableCard();
  addInputCard();
  // The band width, when the device offers more than one.
  if (device_->slotAvailableBands.size() >= 2) addBandCard();
  addChannelCard();
  // The flags must be present as well, because the shift sliders' handlers dereference them
  // without a test.
  if (device_->type == OrvDeviceType::DSPUSB && device_->supportUBflags.value_or(false) && _slot.flags) {
    addShiftCard();
  } else if (device_->type == OrvDeviceType::DSPUSB) {
    // A USB device without shift flags: an empty line where the adjustments go.
    auto* empty = new QWidget(column()->parentWidget());
    empty->setObjectName("adjustEmptyLine");
    empty->setFixedHeight(8);
    column()->insertWidget(column()->count() - 1, empty);
  }
  strip_ = new BandMapWidget(column()->parentWidget());
  strip_->setObjectName("bandStrip");
  strip_->setHighlighted(_slot.id + 1);
  // Put at position 0, so the strip stands above the cards although it is made after them.
  column()->insertWidget(0, strip_);
  addButtons();
  // Needs all cards and the strip to exist. The copy for comparison is taken after it, so setting
  // up the page does not count as a change.
  refresh();
  opened_ = _slot;
}

QString SlotDetailScreen::discardQuestion() const {
  return qs(fill(t().discard_filter_changes, {std::to_string(_slot.id + 1)}));
}

void SlotDetailScreen::addEnableCard() {
  QVBoxLayout* card = nullptr;
  addCard("enableCard", &card);
  auto* row = new QHBoxLayout();
  auto* label = new QLabel(qs(t().enable) + ":", card->parentWidget());
  label->setObjectName("enableLabel");
  QFont font = label->font();
  font.setPixelSize(16);
  label->setFont(font);
  enableSwitch_ = new DspUi::ToggleSwitch(card->parentWidget());
  enableSwitch_->setObjectName("enableSwitch");
  row->addWidget(label);
  row->addStretch(1);
  row->addWidget(enableSwitch_);
  card->addLayout(row);
  connect(enableSwitch_, &QAbstractButton::toggled, this, &SlotDetailScreen::onEnable);
}

void SlotDetailScreen::addInputCard() {
  QVBoxLayout* card = nullptr;
  inputCard_ = addCard("inputCard", &card);
  inputText_ = addTitle(card, "inputText");
  inputChoice_ = DspUi::makeChoice(inputCard_);
  inputChoice_->setObjectName("inputChoice");
  inputChoice_->addItems(inputChoices_);
  card->addWidget(inputChoice_);
  // QComboBox sends activated only for a choice by the user, so setCurrentIndex() in refresh()
  // does not lead back into this handler.
  connect(inputChoice_, &QComboBox::activated, this,
          [this](int index) { onInputChosen(inputChoice_->itemText(index)); });
}

void SlotDetailScreen::addBandCard() {
  QVBoxLayout* card = nullptr;
  bandCard_ = addCard("bandCard", &card);
  bandText_ = addTitle(card, "bandText");
  bandSlider_ = new DspUi::ValueSlider(bandCard_);
  bandSlider_->setObjectName("bandSlider");
  card->addWidget(bandSlider_);
  // The slider's position is the bandIndex itself, not the mux count shown in the title.
  connect(bandSlider_, &DspUi::ValueSlider::moved, this, &SlotDetailScreen::onBandMoved);
}

// The input and output channel rows.
void SlotDetailScreen::addChannelCard() {
  QVBoxLayout* card = nullptr;
  channelCard_ = addCard("channelCard", &card);
  inChannelText_ = addTitle(card, "inChannelText");
  inSlider_ = new DspUi::ValueSlider(channelCard_);
  inSlider_->setObjectName("inSlider");
  card->addWidget(inSlider_);
  outChannelText_ = addTitle(card, "outChannelText");
  outSlider_ = new DspUi::ValueSlider(channelCard_);
  outSlider_->setObjectName("outSlider");
  card->addWidget(outSlider_);
  outNote_ = new QLabel(channelCard_);
  outNote_->setObjectName("outChannelNote");
  outNote_->setWordWrap(true);
  card->addWidget(outNote_);
  connect(inSlider_, &DspUi::ValueSlider::moved, this, &SlotDetailScreen::onInputChannelMoved);
  connect(outSlider_, &DspUi::ValueSlider::moved, this, &SlotDetailScreen::onOutputChannelMoved);
}

// The shift adjustments of USB devices: band width, frequency, level.
void SlotDetailScreen::addShiftCard() {
  QVBoxLayout* card = nullptr;
  adjustCard_ = addCard("adjustCard", &card);
  // The slider and label members are passed by reference so that they can be filled in here. The
  // apply function is copied into the connection because it is called long after this method
  // returns.
  const auto addShift = [&](DspUi::ValueSlider*& slider, QLabel*& text, const char* textName, const char* sliderName,
                            auto apply) {
    text = addTitle(card, textName);
    slider = new DspUi::ValueSlider(adjustCard_);
    slider->setObjectName(sliderName);
    card->addWidget(slider);
    connect(slider, &DspUi::ValueSlider::moved, this, [this, apply](double v) {
      apply(*_slot.flags, v);
      refresh();
    });
  };
  addShift(bwAdjSlider_, bwAdjText_, "bwAdjText", "bwAdjSlider",
           [](Slot::Flags& flags, double v) { flags.bwshift.value = std::llround(v); });
  // Frequency and level drop the fraction towards zero, so 1.9 gives 1 and -1.9 gives -1. The band
  // width above rounds to the nearest step instead, where 1.9 gives 2.
  addShift(freqAdjSlider_, freqAdjText_, "freqAdjText", "freqAdjSlider",
           [](Slot::Flags& flags, double v) { flags.fshift.value = static_cast<std::int64_t>(std::trunc(v)); });
  addShift(levAdjSlider_, levAdjText_, "levAdjText", "levAdjSlider",
           [](Slot::Flags& flags, double v) { flags.levshift.value = static_cast<std::int64_t>(std::trunc(v)); });
}

// Returns null for a position outside the list. The pointer leads into the device's own vector, so
// use it at once and do not store it.
const Input* SlotDetailScreen::inputAt(std::int64_t position) const {
  if (position < 0 || position >= static_cast<std::int64_t>(device_->inputs.size())) return nullptr;
  return &device_->inputs[static_cast<std::size_t>(position)];
}

// Without a known input the type is UNDEFINED, and the channel limits are then asked for that
// type.
InputType SlotDetailScreen::slotInputType() const {
  const Input* input = inputAt(_slot.inNum);
  return input ? input->type : InputType::UNDEFINED;
}

QString SlotDetailScreen::channelText(const std::string& label, std::int64_t index) const {
  const SlotFacts facts{plan_, table_};
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on `"-" + std::string`.
  std::string text = label;
  text += ": ";
  text += facts.channelName(index);
  // A band names its first and last channel: index 5 with bandIndex 2 names entries 5 and 7. The
  // span in brackets treats a negative bandIndex as 0.
  if (_slot.bandIndex > 0) {
    text += '-';
    text += facts.channelName(index + _slot.bandIndex);
  }
  text += " (";
  text += spanText(channelsSpan(plan_, index, std::max<std::int64_t>(_slot.bandIndex, 0)));
  text += ')';
  return qs(text);
}

void SlotDetailScreen::onEnable(bool on) {
  // Switching on asks the device for the input's next channel. If the input is unknown or the call
  // throws, the old input channel stays. Switching off keeps the channels but returns the three
  // shifts to their zero positions.
  if (on) {
    const Input* input = inputAt(_slot.inNum);
    try {
      if (input) _slot.inIndex = device_->getNextCH(*input, device_->type);
    } catch (const std::exception& error) {
      logError(std::string("getNextCH: ") + error.what(), kTag);
    }
    // Runs whether or not a new channel was found, so a newly enabled filter starts with equal
    // input and output channels.
    _slot.outIndex = _slot.inIndex;
  } else if (_slot.flags) {
    _slot.flags->bwshift.value = _slot.flags->bwshift.zero;
    _slot.flags->fshift.value = _slot.flags->fshift.zero;
    _slot.flags->levshift.value = _slot.flags->levshift.zero;
  }
  _slot.enable = on;
  // refresh() hides the other cards while this is false, so it has to be set before that call.
  _settingVisible = on;
  logInfo(std::string("slot enable=") + (on ? "true" : "false"), kTag);
  refresh();
}

void SlotDetailScreen::onInputChosen(const QString& name) {
  // Must come first: slotInputType() below looks up the input through the new inNum.
  _slot.inNum = device_->getInputIdFromName(name.toStdString());
  const InputType type = slotInputType();
  const double low = Slot::getMinChannels(plan_, type);
  const double high = Slot::getMaxChannels(plan_, type);
  // Brings the channel into the new input's range: with limits 5 and 40, channel 2 becomes 5 and
  // channel 45 becomes 40. A channel already inside is kept.
  if (static_cast<double>(_slot.inIndex) < low) _slot.inIndex = static_cast<std::int64_t>(low);
  if (static_cast<double>(_slot.inIndex) > high) _slot.inIndex = static_cast<std::int64_t>(high);
  _slot.outIndex = _slot.inIndex;
  refresh();
}

void SlotDetailScreen::onBandMoved(double position) {
  // The slider delivers a fractional position; the nearest whole one is the wanted bandIndex.
  const std::int64_t band = std::llround(position);
  const auto low = static_cast<std::int64_t>(Slot::getMinChannels(plan_, slotInputType()));
  // A wider band keeps its first channel where it can, else moves down to fit.
  const std::optional<std::int64_t> start =
      Slot::fitBand(plan_, _slot.inIndex, _slot.inIndex + 1, band, low, lteLimit_, device_->supportDAB);
  // Width and first channel change together or not at all. If no place fits, both stay, and
  // refresh() moves the slider back to the old width.
  if (start) {
    _slot.bandIndex = band;
    _slot.inIndex = *start;
  }
  // Done even when the new width was refused, so touching this slider ends any shift between input
  // and output.
  _slot.outIndex = _slot.inIndex;
  refresh();
}

void SlotDetailScreen::onInputChannelMoved(double position) {
  const auto low = static_cast<std::int64_t>(Slot::getMinChannels(plan_, slotInputType()));
  const std::optional<std::int64_t> start = Slot::fitBand(plan_, std::llround(position), _slot.inIndex,
                                                          _slot.bandIndex, low, lteLimit_, device_->supportDAB);
  // Without a fitting place both channels stay and refresh() puts the slider back. Otherwise the
  // output follows the input, so a separate output channel has to be chosen after the input.
  if (start) {
    _slot.inIndex = *start;
    _slot.outIndex = *start;
  }
  refresh();
}

void SlotDetailScreen::onOutputChannelMoved(double position) {
  double v = position;
  // Steps over the DAB entry: if that is 12, position 12.3 becomes 13.3 and is stored as 13. An
  // ordinary filter's output thus does not land on DAB by this slider.
  if (std::llround(v) == plan_.dab.index) v = v + 1;
  _slot.outIndex = std::llround(v);
  logInfo("CHout value=" + std::to_string(_slot.outIndex), kTag);
  refresh();
}

// Sets every control from _slot. Handlers change _slot first and then call this, which also
// returns a slider to its old place after a refused move.
void SlotDetailScreen::refresh() {
  const SlotFacts facts{plan_, table_};
  const bool isDab = facts.channelName(_slot.inIndex) == "DAB";

  enableSwitch_->setOn(_slot.enable);
  // Built from the device together with the working copy, so the strip follows the edit before
  // anything is written to the model.
  if (strip_) strip_->setMap(BandMap::buildWith(*device_, plan_, _slot));
  // The band and shift cards are not made for every device, so their pointers may be null.
  for (QFrame* card : {inputCard_, bandCard_, channelCard_, adjustCard_})
    if (card) card->setVisible(_settingVisible);

  const Input* input = inputAt(_slot.inNum);
  const QString inputName = input ? qs(input->name) : QString();
  inputText_->setText(qs(t().input) + ": " + inputName);
  // A name missing from the list gives -1, which leaves the combo box without a selection.
  inputChoice_->setCurrentIndex(static_cast<int>(inputChoices_.indexOf(inputName)));

  if (bandSlider_) refreshBand(facts, isDab);
  refreshChannels(isDab);
  if (bwAdjSlider_ && _slot.flags) refreshShifts();
}

void SlotDetailScreen::refreshBand(const SlotFacts& facts, bool isDab) {
  const std::int64_t band = _slot.bandIndex;
  const auto& bands = device_->slotAvailableBands;
  const bool known = band >= 0 && band < static_cast<std::int64_t>(bands.size());
  bandText_->setText(qs(t().band_width) + ": " +
                     (known ? QString::number(bands[static_cast<std::size_t>(band)]) : QString("?")) + " " +
                     qs(t().mux) + ", " + formatMHz(facts.bandwidth(_slot)) + " MHz");
  // A band stays off DAB, inside the plan and at or below the LTE limit: it is
  // moved to fit as it widens (a DAB filter is one entry wide).
  const bool usable = band > 0 || !isDab;
  const auto entries = static_cast<std::int64_t>(bands.size());
  // With four widths the slider runs from 0 to 3 in 3 divisions, one position for each bandIndex.
  // A DAB filter gets a range of 0 to 0 and a disabled slider, as it cannot be widened.
  if (usable)
    bandSlider_->configure(0, static_cast<double>(entries - 1), entries - 1, static_cast<double>(band));
  else
    bandSlider_->configure(0, 0, std::nullopt, 0);
  bandSlider_->setEnabled(usable);
}

void SlotDetailScreen::refreshChannels(bool isDab) {
  const std::int64_t band = _slot.bandIndex;
  // Input channel: from the band's lowest channel to the LTE limit less the band.
  const InputType type = slotInputType();
  const double low = Slot::getMinChannels(plan_, type);
  const double high = Slot::getMaxChannels(plan_, type);
  // The last channel of the band must stay within the limit: a limit of 48 and bandIndex 2 allow a
  // first channel up to 46.
  const double inMax = static_cast<double>(lteLimit_ - band);
  // An index outside the input's range puts only the slider's thumb at the lowest channel. The
  // text still shows the stored index, and _slot is not changed.
  const double inShown = (static_cast<double>(_slot.inIndex) < low || static_cast<double>(_slot.inIndex) > high)
                             ? low
                             : static_cast<double>(_slot.inIndex);
  inChannelText_->setText(channelText(t().input_channel, _slot.inIndex));
  inSlider_->configure(low, inMax, static_cast<std::int64_t>(inMax - low), inShown);

  // Output channel: a band is never shifted and DAB stays on DAB.
  outChannelText_->setText(channelText(t().output_channel, _slot.outIndex));
  const double outLow = static_cast<double>(plan_.vhf.lower);
  const double outHigh = static_cast<double>(plan_.uhf.upper - band);
  // For a single channel this equals shownSteps, since the band takes nothing off the upper end.
  const std::int64_t outSteps = plan_.uhf.upper - plan_.vhf.lower;
  const auto shownSteps = static_cast<std::int64_t>(outHigh - outLow);  // the inactive slider sits on a channel
  // The slider greys out only with the reason next to it.
  QString why;
  // DAB is tested before the width, so its thumb always sits on the plan's DAB entry, whatever
  // outIndex holds. Only the single-channel case leaves the reason empty, and an empty reason is
  // what enables the slider and hides the note.
  if (isDab) {
    outSlider_->configure(outLow, outHigh, shownSteps, static_cast<double>(plan_.dab.index));
    why = qs(t().out_fixed_dab);
  } else if (band == 0) {
    outSlider_->configure(outLow, outHigh, outSteps, static_cast<double>(_slot.outIndex));
  } else {
    // A band held shifted (by the unit or the description) is shown and kept where it is.
    outSlider_->configure(outLow, outHigh, shownSteps, static_cast<double>(_slot.outIndex));
    why = _slot.outIndex == _slot.inIndex ? qs(t().out_fixed_band) : qs(t().out_fixed_shifted);
  }
  outSlider_->setEnabled(why.isEmpty());
  outNote_->setText(why);
  outNote_->setVisible(!why.isEmpty());
}

void SlotDetailScreen::refreshShifts() {
  // The caller has checked that the flags are present.
  const Slot::Flags& flags = *_slot.flags;
  bwAdjText_->setText("BW ADJ: " + shiftString(flags.bwshift));
  // Two divisions give three positions: the minimum, the middle and the maximum.
  bwAdjSlider_->configure(static_cast<double>(flags.bwshift.min), static_cast<double>(flags.bwshift.max), 2,
                          static_cast<double>(flags.bwshift.value));
  const Extras::Fir& fir = device_->extras.fir;
  const bool firAuto = fir.value >= 0 && fir.value < static_cast<std::int64_t>(fir.availables.size()) &&
                       fir.availables[static_cast<std::size_t>(fir.value)] == "AUTO";
  // While the device's filter choice is "AUTO" the band width shift is shown but cannot be moved.
  bwAdjSlider_->setEnabled(!firAuto);
  freqAdjText_->setText("FREQ ADJ: " + qs(Slot::getShiftValue(flags.fshift.min, flags.fshift.max, flags.fshift.zero,
                                                              flags.fshift.value, 125, "KHz")));
  freqAdjSlider_->configure(static_cast<double>(flags.fshift.min), static_cast<double>(flags.fshift.max), std::nullopt,
                            static_cast<double>(flags.fshift.value));
  levAdjText_->setText("LEV ADJ: " + qs(Slot::getShiftValue(flags.levshift.min, flags.levshift.max,
                                                            flags.levshift.zero, flags.levshift.value, 1, "dB")));
  levAdjSlider_->configure(static_cast<double>(flags.levshift.min), static_cast<double>(flags.levshift.max),
                           std::nullopt, static_cast<double>(flags.levshift.value));
  // A level shift of 7 keeps the normal track colour; from 8 on it turns red. The colour is set on
  // each refresh, so it returns when the level is lowered.
  levAdjSlider_->setTrackColour(flags.levshift.value > 7 ? Colours::red : toQColor(FlavorDefaults.colorPrimary));
}
