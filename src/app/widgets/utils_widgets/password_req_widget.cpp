/*
 * Asks for a numeric password in a modal dialog whose field is painted as a row of boxes.
 * PinCodeField filters keys and pastes, keeps the text in the underlying QLineEdit and draws a
 * mask for each digit. Each text change reaches PasswordReqWidget::onTextChanged, which stores the
 * number and accepts the dialog once enough digits are there. ask runs the dialog and returns that
 * number, or nothing when it was closed before.
 */
#include "widgets/utils_widgets/password_req_widget.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app_theme.h"
#include "i18n/strings.h"

namespace {
constexpr int kBoxSize = 64;  // at least 40 x 40
constexpr int kBoxGap = 20;   // at least 15
const QColor kFilledBorder(0x4C, 0xAF, 0x50);
const QColor kNextBorder(0x21, 0x96, 0xF3);
const QColor kToComeBorder(0x9E, 0x9E, 0x9E);
}  // namespace

PinCodeField::PinCodeField(int digits, QWidget* parent)
    : QLineEdit(parent), digits_(digits), slide_(new QVariantAnimation(this)) {
  setObjectName("pinCodeField");
  setMaxLength(digits_);
  // The validator also covers pasted text: with three digits, pasting "12a" is refused and leaves
  // the field as it was.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(digits_)), this));
  setEchoMode(QLineEdit::Password);  // no copy or cut of what was typed
  setInputMethodHints(Qt::ImhDigitsOnly);
  setFrame(false);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  QFont digitFont = font();
  digitFont.setPixelSize(45);
  setFont(digitFont);
  slide_->setDuration(160);
  slide_->setEasingCurve(QEasingCurve::Linear);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // textEdited comes from the user's edits, not from setText. Stopping first makes the slide begin
  // again from 0 when digits follow each other faster than it runs.
  connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
    slide_->stop();
    slide_->start();
  });
}

// With "12" typed in a field of three, boxes 0 and 1 are filled and box 2 is next; a full field
// has no next box.
PinCodeField::BoxState PinCodeField::boxState(int box) const {
  const int filled = static_cast<int>(text().size());
  if (box < filled) return BoxState::filled;
  if (box == filled) return BoxState::next;
  return BoxState::toCome;
}

// Three digits ask for 3 * 64 + 2 * 20 = 232 by 72 pixels.
QSize PinCodeField::sizeHint() const { return {digits_ * kBoxSize + (digits_ - 1) * kBoxGap, kBoxSize + 8}; }
QSize PinCodeField::minimumSizeHint() const { return sizeHint(); }

QRect PinCodeField::boxRect(int box) const {
  // The boxes are spread over the width, each at least kBoxSize wide.
  const int gap = std::max(kBoxGap, (width() - digits_ * kBoxSize) / std::max(1, digits_ - 1));
  const int total = digits_ * kBoxSize + (digits_ - 1) * gap;
  // At width 292 with three digits the gap is (292 - 192) / 2 = 50 and the row fills the width, so
  // left is 0. A single box has no gap to widen and is centred here instead.
  const int left = std::max(0, (width() - total) / 2);
  return {left + box * (kBoxSize + gap), (height() - kBoxSize) / 2, kBoxSize, kBoxSize};
}

void PinCodeField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const int filled = static_cast<int>(text().size());
  // An animation that is not running counts as finished, so the digits are drawn at rest.
  const double slide = slide_->state() == QAbstractAnimation::Running ? slide_->currentValue().toDouble() : 1.0;
  for (int i = 0; i < digits_; ++i) {
    const QRect box = boxRect(i);
    QPen pen;
    switch (boxState(i)) {
      case BoxState::filled: pen = QPen(kFilledBorder, 1); break;
      case BoxState::next: pen = QPen(kNextBorder, 3); break;
      case BoxState::toCome: pen = QPen(kToComeBorder, 1); break;
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset is half of the widest pen, 3, so that the thick border is not cut off at the box's
    // edge.
    painter.drawRoundedRect(QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    if (i < filled) {
      // Each digit is shown masked; the newest slides up into its box.
      QRect glyph = box;
      // At slide 0 the glyph starts 64 / 2 = 32 pixels low, and it reaches its place at slide 1.
      if (i == filled - 1) glyph.translate(0, static_cast<int>((1.0 - slide) * box.height() / 2));
      painter.setPen(Colours::black);
      QFont maskFont = font();
      maskFont.setPixelSize(30);
      painter.setFont(maskFont);
      painter.drawText(glyph, Qt::AlignCenter, QStringLiteral("\u25CF"));
    }
  }
}

// Replaces the standard menu of a line edit. exec blocks until the menu closes, so the menu can
// live on the stack.
void PinCodeField::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* paste = menu.addAction(tr("Paste"));
  paste->setObjectName("pasteAction");
  connect(paste, &QAction::triggered, this, &QLineEdit::paste);
  menu.exec(event->globalPos());
}

void PinCodeField::keyPressEvent(QKeyEvent* event) {
  // Digits go in at the end and Backspace takes the last one off; the only
  // shortcut is paste. Moving the cursor, selecting, copying and cutting are off.
  if (event->matches(QKeySequence::Paste)) {
    // Moves the cursor to the end and drops any selection, so the paste appends and cannot replace
    // digits already typed.
    end(false);
    paste();
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    end(false);
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString typed = event->text();
  // isDigit also accepts digits of other scripts; the limit of 128 leaves 0 to 9.
  if (typed.size() == 1 && typed.at(0).isDigit() && typed.at(0).unicode() < 128) {
    end(false);
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();  // leaves Escape to the dialog
    return;
  }
  // Swallows the remaining keys so that they neither edit the field nor reach the dialog.
  event->accept();
}

PasswordReqWidget::PasswordReqWidget(const QString& message, int digits, QWidget* parent)
    : QDialog(parent), _message(message), _digits(digits), field_(new PinCodeField(digits, this)) {
  setObjectName("passwordReqWidget");
  setWindowTitle(QString::fromStdString(t().passwordrequest));
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 24);
  layout->setSpacing(12);
  auto* title = new QLabel(QString::fromStdString(t().passwordrequest), this);
  title->setObjectName("passwordTitle");
  title->setAlignment(Qt::AlignCenter);
  QFont titleFont = title->font();
  titleFont.setPixelSize(22);
  titleFont.setBold(true);
  title->setFont(titleFont);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  auto* messageLabel = new QLabel(_message, this);
  messageLabel->setObjectName("passwordMessage");
  messageLabel->setAlignment(Qt::AlignCenter);
  QFont messageFont = messageLabel->font();
  messageFont.setPixelSize(16);
  messageLabel->setFont(messageFont);

  layout->addWidget(title);
  layout->addWidget(divider);
  layout->addWidget(messageLabel);
  layout->addWidget(field_, 0, Qt::AlignHCenter);
  auto* cancel = new QPushButton(QString::fromStdString(t().cancel), this);
  cancel->setObjectName("passwordCancel");
  // Push buttons in a dialog are auto-default, so Enter, which the field passes on, would
  // otherwise press Cancel.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  setMinimumWidth(360);

  connect(field_, &QLineEdit::textChanged, this, &PasswordReqWidget::onTextChanged);
}

void PasswordReqWidget::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Typing goes into the field at once, without a click.
  field_->setFocus(Qt::OtherFocusReason);
  // Asks for the focus again once the event loop runs, after the show event is done. With the
  // field as context the call is dropped if the field is gone by then.
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

// Runs on each text change and waits until _digits characters are there. "007" gives 7, as toInt
// reads base 10. result_ must be set before accept, because ask reads it as soon as exec returns.
void PasswordReqWidget::onTextChanged(const QString& text) {
  if (text.size() < _digits) return;
  _passcode = text.left(_digits).toInt();
  result_ = _passcode;
  field_->clearFocus();
  accept();
}

// The optional keeps a cancelled dialog apart from the password 000, which is returned as 0.
std::optional<int> PasswordReqWidget::ask(QWidget* parent, const QString& message) {
  PasswordReqWidget dialog(message, 3, parent);
  dialog.exec();
  return dialog.passcode();
}
