/*
 * Builds the dialogs that accompany an NFC operation: one to wait with, holding an optional
 * spinning ring, picture and cancel button, and one that reports an outcome. Both set their
 * colours through style sheets and swallow Escape, so closing them is left to the caller. A cancel
 * click does not close the waiting dialog; it runs a callback or sends an event to an NfcBloc,
 * which is either set directly or found by walking up the widget parents.
 */
#include "screen/nfc/bloc_nfc.h"

#include "widgets/nfc_widgets/wait_alert.h"

#include <QBuffer>
#include <QPixmapCache>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "i18n/strings.h"
#include "platform/asset_images.h"
#include "utils/debug_console.h"
#include "widgets/material_icons.h"

namespace {
constexpr char kTag[] = "WaitAlertWidget";

QLabel* centredLabel(const QString& text, int pixelSize, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  label->setStyleSheet(QString("color: %1; background: transparent;").arg(colour.name()));
  return label;
}

// A style sheet, so the application's own sheet for dialogs does not win. It
// names the dialog's class, not its object name, which callers may change
// (white text on the application's white would leave a blank window).
void paintBackground(QDialog* dialog, const QColor& background) {
  // Lets the style sheet paint the background of a QDialog subclass. The leading dot in the
  // selector matches that exact class, so child widgets keep their own look. Called from a
  // constructor, metaObject() names the class under construction; a class derived from it would
  // not match the rule.
  dialog->setAttribute(Qt::WA_StyledBackground, true);
  dialog->setStyleSheet(
      QString(".%1 { background: %2; }").arg(QString::fromLatin1(dialog->metaObject()->className()), background.name()));
}
}  // namespace

// The search starts with the context itself and ends at the first provider, even if that one
// returns null. The cast is dynamic because NfcBlocProvider is no QWidget; a null context gives
// null.
NfcBloc* findNfcBloc(const QWidget* context) {
  for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
    if (const auto* provider = dynamic_cast<const NfcBlocProvider*>(widget)) return provider->nfcBloc();
  }
  return nullptr;
}

ProgressRing::ProgressRing(const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour), spin_(new QVariantAnimation(this)) {
  setObjectName("progressRing");
  setFixedSize(44, 44);
  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  spin_->setDuration(1200);
  // A loop count of -1 repeats until the ring is destroyed. Each new value only schedules a
  // repaint; paintEvent() reads the angle from the animation.
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  spin_->start();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour_, 4, Qt::SolidLine, Qt::RoundCap));
  // The 4 px inset leaves room for the 4 px pen, half of which falls outside the line it follows;
  // the edge would be clipped otherwise.
  const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
  // drawArc counts in sixteenths of a degree, counter-clockwise, so the minus sign makes the ring
  // turn clockwise. At 90 degrees the start is -1440; the span of 270 * 16 leaves a quarter of the
  // circle open.
  const int start = static_cast<int>(-spin_->currentValue().toDouble() * 16);
  painter.drawArc(ring, start, 270 * 16);
}

namespace {

// The picture as the dialog shows it, decoded and scaled once: the dialog
// opens at every press of an NFC operation.
QPixmap waitPicture(const std::string& path) {
  const QString key = "waitAlert:" + QString::fromStdString(path);
  QPixmap picture;
  // The cache may drop entries when it is full; the picture is then simply decoded and scaled
  // again.
  if (QPixmapCache::find(key, &picture)) return picture;
  picture = assetPixmap(path);
  // Pictures are only ever made smaller: one 400 px high becomes 220, one 150 px high stays at
  // 150.
  if (!picture.isNull()) picture = picture.scaledToHeight(std::min(picture.height(), 220), Qt::SmoothTransformation);
  QPixmapCache::insert(key, picture);
  return picture;
}

}  // namespace

// The context serves as the dialog's parent and as the starting point for finding the controller.
// The pointer is kept apart from the parent, so the lookup still works from it if the dialog is
// later embedded elsewhere.
WaitAlert::WaitAlert(const QString& title, const QString& message, bool showProgress, const QColor& background,
                     const QColor& textColour, const QString& image, QWidget* context)
    : QDialog(context), context_(context) {
  setObjectName("waitAlert");
  logInfo("BUILD Wait Alert Widget", kTag);
  setWindowTitle(title);
  paintBackground(this, background);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  QLabel* titleLabel = centredLabel(title, 24, textColour, this);
  titleLabel->setObjectName("waitTitle");
  layout->addWidget(titleLabel);
  QLabel* messageLabel = centredLabel(message, 16, textColour, this);
  messageLabel->setObjectName("waitMessage");
  layout->addWidget(messageLabel);
  if (showProgress) layout->addWidget(new ProgressRing(textColour, this), 0, Qt::AlignHCenter);

  if (image != "none") {
    auto* picture = new QLabel(this);
    picture->setObjectName("waitImage");
    picture->setAlignment(Qt::AlignCenter);
    const std::string path = image.toStdString();
    if (image.endsWith(".gif", Qt::CaseInsensitive)) {
      // QMovie reads its frames from the buffer while it plays, so buffer and movie both belong to
      // the label and live as long as it does. The data has to be set before the buffer is opened.
      auto* buffer = new QBuffer(picture);
      buffer->setData(assetBytes(path));
      buffer->open(QIODevice::ReadOnly);
      auto* movie = new QMovie(buffer, QByteArray(), picture);
      // A picture that cannot be loaded leaves the label empty, but the cancel button below is
      // still added.
      if (movie->isValid()) {
        picture->setMovie(movie);
        movie->start();
      }
    } else {
      const QPixmap pixmap = waitPicture(path);
      if (!pixmap.isNull()) picture->setPixmap(pixmap);
    }
    layout->addWidget(picture);
    cancel_ = new QPushButton(MaterialIcons::icon("arrow_back", textColour, 36), QString(), this);
    cancel_->setObjectName("cancelButton");
    cancel_->setIconSize(QSize(36, 36));
    cancel_->setFixedSize(56, 56);
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    cancel_->setStyleSheet(QString("QPushButton { border: 3px solid %1; border-radius: 28px; background: transparent; }")
                               .arg(textColour.name()));
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    QLabel* cancelText = centredLabel(QString::fromStdString(t().comeback), 16, textColour, this);
    cancelText->setObjectName("cancelText");
    layout->addWidget(cancelText);
    connect(cancel_, &QPushButton::clicked, this, &WaitAlert::cancelOperation);
  }
  setMinimumWidth(360);
}

void WaitAlert::cancelOperation() {
  logError("OP Canceled by user", kTag);
  // The callback replaces the controller entirely: when one is set, no event is sent.
  if (onCancel_) return onCancel_();
  // Looked up at the click, not at construction, so a controller set or a parent changed in
  // between is taken into account. If none is found the click has no effect beyond the log entry.
  NfcBloc* bloc = bloc_ ? bloc_ : findNfcBloc(context_);
  // The dialog stays until its caller reacts to the controller's next state.
  if (bloc) bloc->add(NfcEvent_OpCanceledByUser{});
}

void WaitAlert::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return;  // only the caller closes it
  QDialog::keyPressEvent(event);
}

// Both texts are black whatever the background, so pass a light colour. There is no button here:
// the code that opens the alert has to close it as well.
GeneralAlert::GeneralAlert(const QString& title, const QString& message, const QColor& background,
                           const QString& iconName, const QColor& iconColour, QWidget* parent)
    : QDialog(parent) {
  setObjectName("generalAlert");
  logInfo("BUILD General Alert Widget", kTag);
  setWindowTitle(title);
  paintBackground(this, background);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  QLabel* titleLabel = centredLabel(title, 22, Colours::black, this);
  titleLabel->setObjectName("alertTitle");
  // font() gives the label's current font, size included, so only the weight changes when the copy
  // is set back.
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  layout->addWidget(titleLabel);
  QLabel* messageLabel = centredLabel(message, 16, Colours::black, this);
  messageLabel->setObjectName("alertMessage");
  layout->addWidget(messageLabel);
  auto* icon = new QLabel(this);
  icon->setObjectName("alertIcon");
  MaterialIcons::setLabelIcon(icon, iconName, iconColour, 60);
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  setMinimumWidth(320);
}

void GeneralAlert::keyPressEvent(QKeyEvent* event) {
  // QDialog would otherwise take Escape as reject() and close the alert before its caller does.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}
