/*
 * Proposes filters for the channels typed per input and previews them before anything is applied.
 * The constructor copies the configuration, builds one field per available input and calls
 * propose() once; later edits and the gaps box call it again. propose() parses the fields, plans
 * the filters, puts them into a fresh copy and updates the band map, the status and APPLY. The
 * caller's configuration is not touched: applyRequested tells the caller to act, and proposal()
 * holds the outcome.
 */
#include "widgets/dsp_widgets/fill_filters_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_theme.h"
#include "i18n/strings.h"
#include "models/band_map.h"
#include "models/channel_list.h"
#include "qt_text.h"
#include "widgets/dsp_widgets/band_map_widget.h"

FillFiltersDialog::FillFiltersDialog(const OrvDeviceDsp& configuration, const Plan& plan, QWidget* parent)
    : QDialog(parent),
      shown_(configuration),
      plan_(plan),
      table_(plan.buildLookUpTable()),
      proposal_(configuration),
      gaps_(new QCheckBox(q(t().fill_allow_gaps), this)),
      preview_(new BandMapWidget(this)),
      status_(new QLabel(this)),
      apply_(nullptr) {
  setObjectName("fillDialog");
  setWindowTitle(q(t().fill_title));
  auto* column = new QVBoxLayout(this);
  auto* intro = new QLabel(q(t().fill_intro), this);
  intro->setWordWrap(true);
  column->addWidget(intro);

  auto* form = new QFormLayout;
  // lines_ keeps these pointers, so they are taken from shown_, the dialog's own copy, and not
  // from the argument. shown_ must not be reassigned while they are in use.
  for (const Input* input : shown_.getAvailableInputs()) {
    auto* field = new QLineEdit(this);
    field->setObjectName("fillChannels" + q(input->name));
    field->setPlaceholderText(q(t().fill_placeholder));
    field->setClearButtonEnabled(true);
    // What the input's filters pass now: adding a multiplex is typing one channel.
    std::vector<std::int64_t> passed;
    for (const Slot& slot : shown_.slots) {
      if (!slot.enable || slot.inNum != input->id) continue;
      // The range includes both ends: inIndex 21 with bandIndex 2 gives 21, 22 and 23. max()
      // treats a negative bandIndex as 0, so the slot still counts for one channel.
      for (std::int64_t channel = slot.inIndex; channel <= slot.inIndex + std::max<std::int64_t>(slot.bandIndex, 0); ++channel) {
        passed.push_back(channel);
      }
    }
    // Set before textChanged is connected; otherwise propose() would run with lines_ incomplete
    // and apply_ still null.
    field->setText(q(channelListText(passed, table_)));
    auto* label = new QLabel(q(acceptedChannelsText(shown_, plan_, *input)), this);
    label->setBuddy(field);
    form->addRow(label, field);
    lines_.push_back({input, field});
    connect(field, &QLineEdit::textChanged, this, &FillFiltersDialog::propose);
  }
  column->addLayout(form);
  gaps_->setObjectName("fillAllowGaps");
  connect(gaps_, &QCheckBox::toggled, this, &FillFiltersDialog::propose);
  column->addWidget(gaps_);

  preview_->setObjectName("fillPreview");
  column->addWidget(preview_);
  status_->setObjectName("fillStatus");
  status_->setWordWrap(true);
  // The messages can quote what was typed, and plain text keeps Qt from reading it as markup.
  status_->setTextFormat(Qt::PlainText);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(status_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(q(t().cancel), QDialogButtonBox::RejectRole)->setObjectName("fillCancel");
  apply_ = buttons->addButton(q(t().fill_apply), QDialogButtonBox::AcceptRole);
  apply_->setObjectName("fillApply");
  apply_->setDefault(true);
  // APPLY only emits the signal and leaves the dialog open; closing it after that is up to the
  // receiver.
  connect(buttons, &QDialogButtonBox::accepted, this, &FillFiltersDialog::applyRequested);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  setMinimumWidth(640);
  if (!lines_.empty()) lines_.front().field->setFocus();
  // Must come last, since propose() uses apply_, which is null until the button box has made it.
  propose();
}

QLineEdit* FillFiltersDialog::channelsField(const QString& input) const {
  for (const Line& line : lines_) {
    // Case does not matter, so "uhf" finds the field of an input named "UHF".
    if (q(line.input->name).compare(input, Qt::CaseInsensitive) == 0) return line.field;
  }
  return nullptr;
}

void FillFiltersDialog::propose() {
  std::vector<WantedChannels> wanted;
  std::vector<std::string> problems;
  for (const Line& line : lines_) {
    const ChannelList list = parseChannelList(line.field->text().toStdString(), table_);
    AppTheme::restyle(line.field, "invalid", !list.ok());
    if (!list.ok()) problems.push_back(fill(t().fill_wrong_channel, {list.wrong, line.input->name, plan_.name}));
    // Channels the parser returned are planned even if the same field also has a wrong one, so the
    // preview keeps showing them while the problem blocks APPLY.
    if (!list.channels.empty()) wanted.push_back({line.input->id, list.channels});
  }
  filters_ = planFilters(shown_, plan_, wanted, gaps_->isChecked());
  problems.insert(problems.end(), filters_.unplaced.begin(), filters_.unplaced.end());
  // Starting again from shown_ keeps the filters of earlier keystrokes from piling up.
  proposal_ = shown_;
  applyFilterPlan(proposal_, filters_);
  preview_->setMap(BandMap::build(proposal_, plan_));

  QString text;
  for (const std::string& problem : problems) text += (text.isEmpty() ? "" : "\n") + q(problem);
  // One problem in any field, or no filter at all, is enough to disable APPLY.
  const bool placed = problems.empty() && !filters_.filters.empty();
  if (problems.empty()) {
    text = filters_.filters.empty()
               ? q(t().fill_nothing)
               : q(fill(t().fill_count, {std::to_string(filters_.filters.size()), std::to_string(shown_.slots.size())}));
  }
  status_->setText(text);
  AppTheme::restyle(status_, "problem", !problems.empty());
  apply_->setEnabled(placed);
  apply_->setToolTip(placed ? QString() : q(t().fill_apply_blocked));
}
