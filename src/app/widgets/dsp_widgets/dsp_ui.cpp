#include "widgets/dsp_widgets/dsp_ui.h"

#include <QHBoxLayout>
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
// flavour's text colour on its primary colour, an optional small line under it.
QWidget* makeNameBlock(const QString& name, QWidget* parent, const QString& subtitle) {
  auto* block = new QFrame(parent);
  block->setObjectName("nameBlock");
  block->setAttribute(Qt::WA_StyledBackground, true);
  block->setFixedWidth(150);
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(2);
  layout->addStretch(1);
  auto* label = new QLabel(name, block);
  label->setObjectName("nameLabel");
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(18);
  font.setBold(true);
  label->setFont(font);
  layout->addWidget(label);
  if (!subtitle.isEmpty()) {
    auto* small = new QLabel(subtitle, block);
    small->setObjectName("nameSubtitle");
    small->setAlignment(Qt::AlignCenter);
    QFont smallFont = small->font();
    smallFont.setPixelSize(10);
    small->setFont(smallFont);
    layout->addWidget(small);
  }
  layout->addStretch(1);
  return block;
}

}  // namespace

namespace DspUi {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString formatMHz(double value) {
  if (!std::isfinite(value)) return QString::number(value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string digits(buffer, result.ptr);
  if (digits.find_first_of(".e") == std::string::npos) digits += ".0";
  return qs(digits);
}

double clampFraction(double fraction) {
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

QLabel* makeToggleSymbol(bool on, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setProperty("on", on);
  MaterialIcons::setLabelIcon(label, on ? "toggle_on" : "toggle_off", on ? colour : Colours::grey500, 36);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setAccessibleDescription(on ? "ON" : "OFF");
  return label;
}

RowsColumn::RowsColumn(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(12, 6, 12, 6);
  layout_->setSpacing(2);
}

QWidget* RowsColumn::addRow(const QString& name, const QString& label, QWidget* value) {
  auto* row = new QWidget(this);
  row->setObjectName(name + "Row");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* labelWidget = new QLabel(label, row);
  labelWidget->setObjectName(name + "Label");
  QFont font = labelWidget->font();
  font.setPixelSize(13);
  font.setBold(true);
  labelWidget->setFont(font);
  value->setParent(row);
  value->setObjectName(name + "Value");
  // Screen readers name the value by its row's label.
  value->setAccessibleName(QString(label).remove(':').trimmed());
  layout->addWidget(labelWidget, 2);
  if (qobject_cast<QLabel*>(value) != nullptr) {
    // Texts and toggle symbols start where the value column starts.
    auto* cell = new QHBoxLayout();
    cell->addWidget(value);
    cell->addStretch(1);
    layout->addLayout(cell, 3);
  } else {
    layout->addWidget(value, 3);
  }
  layout_->addWidget(row);
  ++rows_;
  return row;
}

void RowsColumn::addEmptyLine() {
  auto* empty = new QWidget(this);
  empty->setObjectName("emptyLine");
  empty->setFixedHeight(24);
  layout_->addWidget(empty);
}

PercentBar::PercentBar(double fraction, const QString& text, const QString& iconName, const QColor& fill,
                       QWidget* parent)
    : QWidget(parent), fraction_(clampFraction(fraction)), text_(text), iconName_(iconName), fill_(fill) {
  setMinimumHeight(24);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip(text_);
  setAccessibleDescription(text_);
}

void PercentBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = QRectF(rect()).adjusted(0, 2, -1, -2);
  QPainterPath outline;
  outline.addRoundedRect(bar, 4, 4);
  painter.fillPath(outline, Colours::grey200);
  painter.save();
  painter.setClipPath(outline);
  QColor fill = fill_;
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
  connect(this, &QSlider::valueChanged, this, [this](int raw) { Q_EMIT moved(toPosition(raw)); });
}

void ValueSlider::setTrackColour(const QColor& colour) {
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

void ValueSlider::configure(double min, double max, std::optional<std::int64_t> divisions, double value) {
  min_ = min;
  max_ = std::max(min, max);
  divisions_ = 0;
  if (divisions && *divisions > 0 && max_ > min_) divisions_ = static_cast<int>(*divisions);
  const QSignalBlocker quiet(this);
  if (max_ <= min_) {
    setRange(0, 0);
  } else if (divisions_ > 0) {
    setRange(0, divisions_);
    setSingleStep(1);
    setPageStep(std::max(1, divisions_ / 10));
  } else {
    setRange(0, steps());
    setSingleStep(100);
    setPageStep(std::max(100, steps() / 10));
  }
  setValue(toRaw(value));
}

int ValueSlider::steps() const {
  if (divisions_ > 0) return divisions_;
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

double ValueSlider::position() const { return toPosition(value()); }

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
      QFrame::keyPressEvent(event);
  }
}

void TappableCard::setGreyed(bool greyed) { AppTheme::restyle(this, "greyed", greyed); }

QHBoxLayout* TappableCard::freshContent(const std::string& shown, const QString& name, const QString& subtitle) {
  if (content_ != nullptr && shown == shown_) return nullptr;
  shown_ = shown;
  if (content_ != nullptr) {
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  layout()->addWidget(content_);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(makeNameBlock(name, content_, subtitle));
  setAccessibleName(name);
  return row;
}

void TappableCard::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

std::optional<std::int64_t> stepDivisions(std::int64_t min, std::int64_t max, std::int64_t step) {
  if (step == 0) return std::nullopt;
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
  card->setProperty("editorCard", true);
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(6);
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
  for (const std::string& choice : choices) box->addItem(QString::fromStdString(choice));
  return box;
}

ValueSlider* DspEditorPage::addSliderCard(const QString& cardName, QLabel** text, const QString& textName,
                                          const QString& sliderName, std::function<void(double)> onMove) {
  QVBoxLayout* card = nullptr;
  QFrame* frame = addCard(cardName, &card);
  *text = addTitle(card, textName);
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
  connect(toggle, &QAbstractButton::toggled, this, std::move(onToggle));
  return toggle;
}

void DspEditorPage::addButtons() {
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
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QLayout* inner = item->layout()) {
      nameByTitle(inner, title);
      continue;
    }
    QWidget* widget = item->widget();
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
    QLabel* title = nullptr;
    nameByTitle(card->layout(), title);
  }
}

void DspEditorPage::confirm() { Navigator::popFrom(this, result()); }

void DspEditorPage::cancel() { Navigator::popFrom(this, std::any{}); }

void openPage(QWidget* from, const std::function<QWidget*(QWidget* parent)>& build,
              std::function<void(const std::any&)> onResult) {
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr) {
    // Only reachable from a panel shown outside the application window.
    logError("no navigator to open the editor on", "dsp_device_manager_new");
    return;
  }
  navigator->push(build(navigator), std::move(onResult));
}

}  // namespace DspUi
