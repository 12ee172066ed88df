/*
 * Builds the widgets that the settings panels and their editor pages are made of. A panel
 * describes its lines as PanelRow data; TappableCard hands them to RowsColumn, which reuses its
 * widgets while the shape of the rows is unchanged and then sets only their values. Sliders and
 * switches have quiet setters for bringing a control up to date, while their signals report moves
 * and toggles. An editor page adds cards one after another above a trailing stretch, finishes with
 * addButtons(), and closes through the Navigator with a std::any that is empty on cancel.
 * openPage() is the way in, and its callback receives that std::any.
 */
#include "widgets/dsp_widgets/dsp_ui.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app_theme.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "utils/debug_console.h"
#include "widgets/material_icons.h"

namespace {

// The 150-wide block on the left of a panel: the name in bold 18 in the
// flavour's text colour on its primary colour (a small line may come under it).
QFrame* makeNameBlock(QWidget* parent, QLabel** nameOut) {
  auto* block = new QFrame(parent);
  block->setObjectName("nameBlock");
  block->setAttribute(Qt::WA_StyledBackground, true);
  block->setFixedWidth(150);
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(2);
  layout->addStretch(1);
  auto* label = new QLabel(block);
  label->setObjectName("nameLabel");
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(18);
  font.setBold(true);
  label->setFont(font);
  layout->addWidget(label);
  layout->addStretch(1);
  *nameOut = label;
  return block;
}

// The small line under a panel's name.
QLabel* addSubtitle(QFrame* block) {
  // The block's layout holds stretch (0), name (1), stretch (2). Inserting at index 2 puts the
  // line between the name and the lower stretch, so both texts stay centred as a group. A change
  // to the items in makeNameBlock has to keep this index right.
  auto* small = new QLabel(block);
  small->setObjectName("nameSubtitle");
  small->setAlignment(Qt::AlignCenter);
  QFont font = small->font();
  font.setPixelSize(10);
  small->setFont(font);
  static_cast<QVBoxLayout*>(block->layout())->insertWidget(2, small);
  return small;
}

QLabel* makeText(const QString& objectName, int pixelSize, bool selectable, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

void showToggleSymbol(QLabel* symbol, bool on, const QColor& colour) {
  // Skips loading the icon again when nothing changed. A new label has neither property yet, so
  // the first call gets through even for "off".
  if (symbol->property("on") == on && symbol->property("colour") == colour) return;
  symbol->setProperty("on", on);
  symbol->setProperty("colour", colour);
  // An "off" symbol is grey whatever colour the row carries; the row's colour shows only when it
  // is on.
  MaterialIcons::setLabelIcon(symbol, on ? "toggle_on" : "toggle_off", on ? colour : Colours::grey500, 36);
  symbol->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  symbol->setAccessibleDescription(DspUi::onOff(on));
}

// Rows of the same kinds and names show in the same widgets.
bool sameShape(const std::vector<DspUi::PanelRow>& a, const std::vector<DspUi::PanelRow>& b) {
  // The four-iterator form also returns false when the lengths differ. Size and selectability are
  // compared because only makeLine applies them; label, text, state, fraction, icon and colour are
  // left out because showValues sets them on each call.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DspUi::PanelRow& x, const DspUi::PanelRow& y) {
    return x.kind == y.kind && x.name == y.name && x.pixelSize == y.pixelSize && x.selectable == y.selectable;
  });
}

}  // namespace

namespace DspUi {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString formatMHz(double value) {
  // Infinity and NaN would come out of to_chars without a point or an exponent and then get a ".0"
  // added, so they leave here.
  if (!std::isfinite(value)) return QString::number(value);
  char buffer[64];
  // Without a format or precision, to_chars writes the shortest text that reads back to the same
  // double. That is far below 64 characters, so the error code needs no check.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string digits(buffer, result.ptr);
  // Text with an exponent is left alone: 100000 is written as "1e+05", and ".0" after it would no
  // longer be a number.
  if (digits.find_first_of(".e") == std::string::npos) digits += ".0";
  return qs(digits);
}

double clampFraction(double fraction) {
  // std::clamp would hand NaN back unchanged. Infinity also becomes 0 here, so a fraction spoiled
  // by a division by zero gives an empty bar, not a full one.
  if (!std::isfinite(fraction)) return 0.0;
  return std::clamp(fraction, 0.0, 1.0);
}

QFrame* makeCard(QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setAttribute(Qt::WA_StyledBackground, true);
  card->setObjectName("card");
  return card;
}


QComboBox* makeChoice(QWidget* parent) {
  auto* box = new QComboBox(parent);
  QFont font = box->font();
  font.setPixelSize(15);
  box->setFont(font);
  box->setMinimumHeight(34);
  box->setMaximumWidth(420);
  return box;
}

PanelRow PanelRow::textRow(const QString& name, const QString& label, const QString& text, int pixelSize,
                           bool selectable) {
  // Designated initializers must follow the order in which PanelRow declares its members, so
  // moving a member there means moving it in these factories too.
  return {.kind = Kind::text, .name = name, .label = label, .text = text, .pixelSize = pixelSize,
          .selectable = selectable};
}

PanelRow PanelRow::toggleRow(const QString& name, const QString& label, bool on, const QColor& colour) {
  return {.kind = Kind::toggle, .name = name, .label = label, .on = on, .colour = colour};
}

PanelRow PanelRow::barRow(const QString& name, const QString& label, double fraction, const QString& text,
                          const QString& icon, const QColor& colour) {
  // The fraction is stored as given; PercentBar::setBar limits it.
  return {.kind = Kind::bar, .name = name, .label = label, .text = text, .fraction = fraction, .icon = icon,
          .colour = colour};
}

// A hint stands where values are, and can be selected alike.
PanelRow PanelRow::hintLine(const QString& name, const QString& text) {
  return {.kind = Kind::hint, .name = name, .text = text, .selectable = true};
}

// All gaps may share one name because showValues returns for a gap before looking anything up by
// name.
PanelRow PanelRow::emptyLine() { return {.kind = Kind::gap, .name = "emptyLine"}; }

RowsColumn::RowsColumn(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(12, 6, 12, 6);
  layout_->setSpacing(2);
}

// shown_ and lines_ run in parallel: lines_[i] is the widget built for shown_[i]. shown_ is
// replaced last, since the shape test needs the rows of the previous call.
void RowsColumn::setRows(const std::vector<PanelRow>& rows) {
  if (!sameShape(rows, shown_)) {
    // Deleting a widget also takes it out of its layout, so layout_ needs no clearing of its own.
    // The old pointers are dropped right after, before new lines are added.
    for (QWidget* line : lines_) delete line;
    lines_.clear();
    for (const PanelRow& row : rows) {
      lines_.push_back(makeLine(row));
      layout_->addWidget(lines_.back());
    }
  }
  // Runs for new lines as well, because makeLine leaves labels and values blank.
  for (std::size_t i = 0; i < rows.size(); ++i) showValues(lines_[i], rows[i]);
  shown_ = rows;
}

int RowsColumn::rowCount() const {
  return static_cast<int>(std::count_if(shown_.begin(), shown_.end(), [](const PanelRow& row) {
    return row.kind != PanelRow::Kind::hint && row.kind != PanelRow::Kind::gap;
  }));
}

// Builds the widgets of one row without its values. The object names given here are the keys by
// which showValues finds the label and the value again, so both methods must change together.
QWidget* RowsColumn::makeLine(const PanelRow& row) {
  if (row.kind == PanelRow::Kind::gap) {
    auto* empty = new QWidget(this);
    empty->setObjectName(row.name);
    empty->setFixedHeight(24);
    return empty;
  }
  if (row.kind == PanelRow::Kind::hint) {
    // For a hint the line is the label itself, with no wrapper, which is what lets showValues cast
    // the line straight to QLabel.
    QLabel* hint = makeText(row.name, row.pixelSize, row.selectable, this);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hint->setMinimumHeight(60);
    return hint;
  }
  auto* line = new QWidget(this);
  line->setObjectName(row.name + "Row");
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* label = new QLabel(line);
  label->setObjectName(row.name + "Label");
  QFont font = label->font();
  font.setPixelSize(13);
  font.setBold(true);
  label->setFont(font);
  layout->addWidget(label, 2);
  const QString valueName = row.name + "Value";
  if (row.kind == PanelRow::Kind::bar) {
    auto* bar = new PercentBar(line);
    bar->setObjectName(valueName);
    layout->addWidget(bar, 3);
    return line;
  }
  // Texts and toggle symbols start where the value column starts.
  QLabel* value = row.kind == PanelRow::Kind::toggle ? new QLabel(line)
                                                      : makeText(QString(), row.pixelSize, row.selectable, line);
  // The value sits in a nested layout, but its parent widget is still the line, so the search
  // among direct children finds it.
  value->setObjectName(valueName);
  auto* cell = new QHBoxLayout();
  cell->addWidget(value);
  cell->addStretch(1);
  layout->addLayout(cell, 3);
  return line;
}

// The casts here are unchecked. They hold because setRows rebuilds the lines whenever a kind or
// name differs, so the widget is of the type makeLine chose for this row's kind.
void RowsColumn::showValues(QWidget* line, const PanelRow& row) {
  switch (row.kind) {
    case PanelRow::Kind::gap:
      return;
    case PanelRow::Kind::hint:
      static_cast<QLabel*>(line)->setText(row.text);
      return;
    default:
      break;
  }
  line->findChild<QLabel*>(row.name + "Label", Qt::FindDirectChildrenOnly)->setText(row.label);
  QWidget* value = line->findChild<QWidget*>(row.name + "Value", Qt::FindDirectChildrenOnly);
  // Screen readers name the value by its row's label.
  value->setAccessibleName(QString(row.label).remove(':').trimmed());
  if (row.kind == PanelRow::Kind::bar)
    static_cast<PercentBar*>(value)->setBar(row.fraction, row.text, row.icon, row.colour);
  else if (row.kind == PanelRow::Kind::toggle)
    showToggleSymbol(static_cast<QLabel*>(value), row.on, row.colour);
  else
    static_cast<QLabel*>(value)->setText(row.text);
}

PercentBar::PercentBar(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(24);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PercentBar::setBar(double fraction, const QString& text, const QString& iconName, const QColor& fill) {
  // Limiting comes before the comparison, so going from 1.0 to 1.2 counts as no change. It also
  // removes NaN, which never equals itself and would cause a repaint on each call.
  fraction = clampFraction(fraction);
  if (fraction == fraction_ && text == text_ && iconName == iconName_ && fill == fill_) return;
  fraction_ = fraction;
  text_ = text;
  iconName_ = iconName;
  fill_ = fill;
  setToolTip(text_);
  setAccessibleDescription(text_);
  update();
}

void PercentBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Leaves room for the outline inside the widget: at 160 x 24 the bar is 159 wide and 20 high,
  // starting 2 below the top.
  const QRectF bar = QRectF(rect()).adjusted(0, 2, -1, -2);
  QPainterPath outline;
  outline.addRoundedRect(bar, 4, 4);
  painter.fillPath(outline, Colours::grey200);
  painter.save();
  // The fill is a plain rectangle, so the clip cuts it to the rounded corners. It is lifted again
  // before the outline is drawn, or the outer half of that line would be cut off.
  painter.setClipPath(outline);
  QColor fill = fill_;
  // Half transparent, so the black text stays readable on a strong colour.
  fill.setAlpha(150);
  painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * fraction_, bar.height()), fill);
  painter.restore();
  painter.setPen(Colours::grey500);
  painter.drawPath(outline);
  QFont font = painter.font();
  font.setPixelSize(14);
  painter.setFont(font);
  painter.setPen(Colours::black);
  const QFontMetrics metrics(font);
  const int textWidth = metrics.horizontalAdvance(text_);
  const int iconSize = 16;
  const int total = textWidth + 4 + iconSize;
  // Centres text and icon as one group: with a bar 159 wide and a text of 60 the total is 80, and
  // the group starts at 39. A text too long for the bar starts 4 from the left edge and runs out
  // on the right; the tooltip still has it in full.
  const int left = static_cast<int>(bar.left() + std::max(4.0, (bar.width() - total) / 2.0));
  painter.drawText(QRect(left, static_cast<int>(bar.top()), textWidth + 2, static_cast<int>(bar.height())),
                   Qt::AlignVCenter | Qt::AlignLeft, text_);
  if (!iconName_.isEmpty()) {
    painter.drawPixmap(left + textWidth + 4, static_cast<int>(bar.center().y() - iconSize / 2.0),
                       MaterialIcons::pixmap(iconName_, Colours::black, iconSize, devicePixelRatioF()));
  }
}

ValueSlider::ValueSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTracking(true);
  setMinimumWidth(120);
  setTrackColour(Colours::blue);
  // Dragging, keys, wheel and dragTo all end in valueChanged, so this one connection turns them
  // into model units. Blocking the slider's signals therefore silences moved as well.
  connect(this, &QSlider::valueChanged, this, [this](int raw) { Q_EMIT moved(toPosition(raw)); });
}

void ValueSlider::setTrackColour(const QColor& colour) {
  // Setting a style sheet makes Qt style the widget afresh, which is worth avoiding on each
  // refresh. The test for an empty sheet lets the first call through whatever colour it brings.
  if (colour == trackColour_ && !styleSheet().isEmpty()) return;
  trackColour_ = colour;
  // The track's colour tells a state (red: a level beyond the safe range), so it is the slider's own.
  setStyleSheet(QString("QSlider::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }"
                        "QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }"
                        "QSlider::sub-page:horizontal:disabled { background: %3; }"
                        "QSlider::handle:horizontal { background: %1; width: 18px; height: 18px;"
                        " margin: -7px 0; border-radius: 9px; }"
                        "QSlider::handle:horizontal:disabled { background: %3; }")
                    .arg(colour.name(), Colours::grey400.name(), Colours::grey500.name()));
}

// Sets range and value together without emitting moved. The limits and divisions_ are stored first
// because steps() and toRaw() read them. For example, 0 to 60 with 12 divisions has a stop every
// 5, and a value of 27 lands on raw 5, which reads back as 25.
void ValueSlider::configure(double min, double max, std::optional<std::int64_t> divisions, double value) {
  min_ = min;
  max_ = std::max(min, max);
  divisions_ = 0;
  if (divisions && *divisions > 0 && max_ > min_) divisions_ = static_cast<int>(*divisions);
  // setRange can push the old value into the new range, and setValue changes it again; unblocked,
  // both would be reported as if the user had moved the slider.
  const QSignalBlocker quiet(this);
  if (max_ <= min_) {
    // An empty or reversed range leaves a single stop, and toPosition answers min_ for it.
    setRange(0, 0);
  } else if (divisions_ > 0) {
    setRange(0, divisions_);
    setSingleStep(1);
    // The lower limit matters for fewer than 10 divisions, where the integer division gives 0 and
    // paging would do nothing.
    setPageStep(std::max(1, divisions_ / 10));
  } else {
    setRange(0, steps());
    // 100 raw steps make one model unit, unless steps() has hit one of its limits. A range of 228
    // units has 22800 steps, so a page moves 2280 of them, or 22.8 units.
    setSingleStep(100);
    setPageStep(std::max(100, steps() / 10));
  }
  setValue(toRaw(value));
}

int ValueSlider::steps() const {
  if (divisions_ > 0) return divisions_;
  // At least 1, because toPosition divides by this: a range of 0.001 would round to 0 steps. The
  // upper limit keeps the result within an int; ranges above 100000 units get steps coarser than a
  // hundredth.
  return static_cast<int>(std::clamp(std::lround((max_ - min_) * 100.0), 1L, 10000000L));
}

double ValueSlider::toPosition(int raw) const {
  if (max_ <= min_) return min_;
  const double position = min_ + (max_ - min_) * raw / steps();
  // Keeps 55.0 from reading as 54.999999 before it is cut to an integer.
  return std::round(position * 1e6) / 1e6;
}

int ValueSlider::toRaw(double position) const {
  if (max_ <= min_) return 0;
  const double clamped = std::clamp(position, min_, max_);
  return static_cast<int>(std::lround((clamped - min_) / (max_ - min_) * steps()));
}

// Reads the stop the slider is on, which can differ from the value passed to configure.
double ValueSlider::position() const { return toPosition(value()); }

// Follows the path of a drag by hand: with tracking on, the new slider position becomes the value
// at once and moved is emitted. A target that rounds to the current stop reports nothing.
void ValueSlider::dragTo(double target) {
  setSliderDown(true);
  setSliderPosition(toRaw(target));
  setSliderDown(false);
}

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::setOn(bool on) {
  // Holds back toggled, so bringing the switch up to date does not call the handler given to
  // addSwitchCard. The repaint is no signal and still happens.
  const QSignalBlocker quiet(this);
  setChecked(on);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = isEnabled() ? Colours::blue : Colours::grey400;
  const QRectF track(6, height() / 2.0 - 7, width() - 12, 14);
  painter.setPen(Qt::NoPen);
  QColor trackColour = isChecked() ? accent : Colours::grey500;
  trackColour.setAlpha(isChecked() ? 130 : 110);
  painter.setBrush(trackColour);
  painter.drawRoundedRect(track, 7, 7);
  const double d = 22;
  // At the hinted size of 52 x 32 the thumb starts at x = 2 when off and at 52 - 22 - 2 = 28 when
  // on. Its shadow is the same circle one pixel lower, drawn first so that the thumb covers it.
  const double x = isChecked() ? width() - d - 2 : 2;
  painter.setBrush(Colours::shadow);
  painter.drawEllipse(QRectF(x, height() / 2.0 - d / 2 + 1, d, d));
  painter.setBrush(isChecked() ? accent : Colours::grey50);
  painter.drawEllipse(QRectF(x, height() / 2.0 - d / 2, d, d));
}

TappableCard::TappableCard(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_StyledBackground, true);
  setCursor(Qt::PointingHandCursor);
  setProperty("greyed", false);
  // Reached with Tab and opened with Enter or Space, like a button.
  setFocusPolicy(Qt::StrongFocus);
}

void TappableCard::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Q_EMIT tapped();
      return;
    default:
      // Other keys go to the base class, which leaves them unaccepted so that a parent can handle
      // them.
      QFrame::keyPressEvent(event);
  }
}

void TappableCard::setGreyed(bool greyed) { AppTheme::restyle(this, "greyed", greyed); }

void TappableCard::showPanel(const QString& name, const std::vector<PanelRow>& rows, const QString& subtitle) {
  // The block and the rows are built on the first call and kept. The subclass must have set a box
  // layout on the card by then, because the cast below is unchecked.
  if (rows_ == nullptr) {
    auto* row = static_cast<QBoxLayout*>(layout());
    row->setSpacing(0);
    block_ = makeNameBlock(this, &name_);
    row->addWidget(block_);
    rows_ = new RowsColumn(this);
    rows_->setObjectName("rows");
    row->addWidget(rows_, 1);
  }
  name_->setText(name);
  setAccessibleName(name);
  // The small line is made when a subtitle first appears. After that it is hidden, not deleted,
  // while the subtitle is empty.
  if (subtitle_ == nullptr && !subtitle.isEmpty()) subtitle_ = addSubtitle(block_);
  if (subtitle_ != nullptr) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
  }
  rows_->setRows(rows);
}

void TappableCard::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // Releasing outside the card gives up the tap, as with a button. The signal comes last, so
  // nothing here touches the card after its handlers have run.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

std::optional<std::int64_t> stepDivisions(std::int64_t min, std::int64_t max, std::int64_t step) {
  if (step == 0) return std::nullopt;
  // Integer division drops a remainder: 0 to 31 in steps of 2 gives 15. A step larger than the
  // range gives 0, which ValueSlider::configure treats as continuous, just like no value.
  return (max - min) / step;
}

DspEditorPage::DspEditorPage(const QString& title, QWidget* parent)
    : PageScaffold(parent), scroll_(new QScrollArea(this)) {
  appBar()->setTitle(title);
  scroll_->setObjectName("editorScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll_);
  content->setObjectName("editorContent");
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(16, 12, 16, 16);
  column_->setSpacing(10);
  // This stretch stays the last item of the column and keeps the cards at the top. Cards and
  // buttons are inserted just before it, at count() - 1.
  column_->addStretch(1);
  scroll_->setWidget(content);
  setBody(scroll_);
  // Escape leaves the editor as CANCEL does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &DspEditorPage::cancel);
}

QFrame* DspEditorPage::addCard(const QString& objectName, QVBoxLayout** layoutOut) {
  QFrame* card = makeCard(scroll_->widget());
  card->setObjectName(objectName);
  // Marks the frame for nameControlsByTheirTitles, since the object name set above replaces the
  // common "card".
  card->setProperty("editorCard", true);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(6);
  // With only the stretch present, count() is 1 and the card goes to index 0; the next goes to 1.
  // Cards thus stand in the order of the calls.
  column_->insertWidget(column_->count() - 1, card);
  if (layoutOut) *layoutOut = layout;
  return card;
}

QLabel* DspEditorPage::addTitle(QVBoxLayout* card, const QString& objectName) {
  auto* label = new QLabel(card->parentWidget());
  label->setObjectName(objectName);
  QFont font = label->font();
  font.setPixelSize(16);
  label->setFont(font);
  card->addWidget(label);
  return label;
}

void DspEditorPage::addSwitchRow(QVBoxLayout* card, QLabel* text, QWidget* control) {
  QFont font = text->font();
  font.setPixelSize(16);
  text->setFont(font);
  // The text goes in before the control, and nameByTitle depends on that order: it names a control
  // by a label it has already passed.
  auto* row = new QHBoxLayout();
  row->addWidget(text, 1);
  row->addWidget(control);
  card->addLayout(row);
}

QComboBox* DspEditorPage::addChoiceCard(const QString& cardName, QLabel** text, const QString& textName,
                                        const QString& choiceName, const std::vector<std::string>& choices) {
  QVBoxLayout* card = nullptr;
  QFrame* frame = addCard(cardName, &card);
  *text = addTitle(card, textName);
  QComboBox* box = makeChoice(frame);
  box->setObjectName(choiceName);
  card->addWidget(box);
  // Qt selects the first item when it is added to an empty list. No handler is connected yet at
  // this point; callers connect their own to the returned box.
  for (const std::string& choice : choices) box->addItem(QString::fromStdString(choice));
  return box;
}

ValueSlider* DspEditorPage::addSliderCard(const QString& cardName, QLabel** text, const QString& textName,
                                          const QString& sliderName, std::function<void(double)> onMove) {
  QVBoxLayout* card = nullptr;
  QFrame* frame = addCard(cardName, &card);
  *text = addTitle(card, textName);
  // Until configure() is called both limits are 0, so the slider reports 0 wherever it stands.
  auto* slider = new ValueSlider(frame);
  slider->setObjectName(sliderName);
  card->addWidget(slider);
  connect(slider, &ValueSlider::moved, this, std::move(onMove));
  return slider;
}

ToggleSwitch* DspEditorPage::addSwitchCard(const QString& cardName, QLabel** text, const QString& textName,
                                           const QString& switchName, std::function<void(bool)> onToggle) {
  QVBoxLayout* card = nullptr;
  QFrame* frame = addCard(cardName, &card);
  *text = new QLabel(frame);
  (*text)->setObjectName(textName);
  auto* toggle = new ToggleSwitch(frame);
  toggle->setObjectName(switchName);
  addSwitchRow(card, *text, toggle);
  // toggled also fires when code calls setChecked; setOn is the way to set the switch without
  // running onToggle.
  connect(toggle, &QAbstractButton::toggled, this, std::move(onToggle));
  return toggle;
}

void DspEditorPage::addButtons() {
  // A plain QWidget and not a QFrame, so the search for cards in nameControlsByTheirTitles passes
  // over the buttons.
  auto* row = new QWidget(scroll_->widget());
  row->setObjectName("editorButtons");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(16);
  auto* confirmButton = new QPushButton(MaterialIcons::icon("check", Colours::white, 24), qs(t().confirm), row);
  confirmButton->setObjectName("confirmButton");
  confirmButton->setIconSize(QSize(24, 24));
  auto* cancelButton = new QPushButton(qs(t().cancel), row);
  cancelButton->setObjectName("cancelButton");
  for (QPushButton* button : {confirmButton, cancelButton}) {
    button->setMinimumHeight(48);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = button->font();
    font.setPixelSize(18);
    font.setBold(true);
    button->setFont(font);
  }
  layout->addWidget(confirmButton);
  layout->addWidget(cancelButton);
  column_->insertWidget(column_->count() - 1, row);
  connect(confirmButton, &QPushButton::clicked, this, &DspEditorPage::confirm);
  connect(cancelButton, &QPushButton::clicked, this, &DspEditorPage::cancel);
  nameControlsByTheirTitles();
}

namespace {

// Makes `title` the buddy of every unnamed slider or switch after it in
// `layout`, so a screen reader names it by the text above it ("Input channel:
// E40 (622-630 MHz)"), which follows every change. (A drop-down list is named
// by its choice, as Qt does.)
void nameByTitle(QLayout* layout, QLabel*& title) {
  // Walks the items in the order they were added. The title is passed by reference, so a label
  // found in a nested row stays in force after the recursion returns, and a title above a row
  // reaches the controls inside it.
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QLayout* inner = item->layout()) {
      nameByTitle(inner, title);
      continue;
    }
    QWidget* widget = item->widget();
    // Stretches and spacings are items without a widget.
    if (widget == nullptr) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      title = label;
    } else if (title != nullptr && widget->accessibleName().isEmpty() &&
               (qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QAbstractButton*>(widget))) {
      title->setBuddy(widget);
    }
  }
}

}  // namespace

void DspEditorPage::nameControlsByTheirTitles() {
  for (QFrame* card : scroll_->widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!card->property("editorCard").toBool() || card->layout() == nullptr) continue;
    // Starts anew for each card, so a card without a label does not take the title of the one
    // before.
    QLabel* title = nullptr;
    nameByTitle(card->layout(), title);
  }
}

void DspEditorPage::confirm() { Navigator::popFrom(this, result()); }

void DspEditorPage::cancel() { Navigator::popFrom(this, std::any{}); }

QString DspEditorPage::discardQuestion() const { return qs(t().discard_changes); }

// Returns at once, before the user has answered: leave runs later if the answer is yes, and not at
// all otherwise.
void DspEditorPage::confirmLeave(std::function<void()> leave) {
  auto* ask = new QMessageBox(QMessageBox::Question, appBar()->title(), discardQuestion(), QMessageBox::NoButton, this);
  ask->setObjectName("discardQuestion");
  ask->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton* discard = ask->addButton(qs(t().yes), QMessageBox::AcceptRole);
  discard->setObjectName("discardYes");
  ask->addButton(qs(t().no), QMessageBox::RejectRole)->setObjectName("discardNo");
  // "No" is the default, so pressing Enter without reading keeps the edits.
  ask->setDefaultButton(qobject_cast<QPushButton*>(ask->buttons().last()));
  // With the page as context, the connection ends if the page is destroyed first, and leave is
  // then not called.
  connect(ask, &QMessageBox::buttonClicked, this, [discard, leave = std::move(leave)](QAbstractButton* chosen) {
    if (chosen == discard) leave();
  });
  ask->open();
}

void openPage(QWidget* from, const std::function<QWidget*(QWidget* parent)>& build,
              std::function<void(const std::any&)> onResult) {
  // The navigator is looked up before build runs, so no page is made that nothing would own. When
  // there is none, onResult is not called, not even with an empty result.
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr) {
    // Only reachable from a panel shown outside the application window.
    logError("no navigator to open the editor on", "dsp_device_manager_new");
    return;
  }
  navigator->push(build(navigator), std::move(onResult));
}

}  // namespace DspUi
