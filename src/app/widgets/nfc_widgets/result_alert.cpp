/*
 * Builds a frameless modal card out of a title, a text and an icon stacked in one column, with a
 * row of buttons below. The constructor lays out everything except the buttons; the caller then
 * adds those with addButton(), and a click ends the dialog through done() with that button's code.
 * The background's brightness decides whether the white contents get a dark halo.
 */
#include "widgets/nfc_widgets/result_alert.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app_theme.h"
#include "widgets/material_icons.h"

namespace {

QLabel* whiteLabel(const QString& text, int pixelSize, const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setStyleSheet(
      QStringLiteral("color: %1; background: transparent; font-size: %2px;").arg(Colours::white.name()).arg(pixelSize));
  return label;
}

// White on a light colour (the yellow of an unknown device) needs a dark
// halo to stay legible; the texts keep their colour.
void outlineOnLightBackground(QWidget* widget, const QColor& background) {
  // Undoes the sRGB gamma so the weights below apply to linear light. Pure yellow comes to 0.2126
  // + 0.7152 = 0.93 and gets the halo; pure red comes to 0.21 and does not.
  const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  const double luminance = 0.2126 * linear(background.redF()) + 0.7152 * linear(background.greenF()) +
                           0.0722 * linear(background.blueF());
  if (luminance < 0.5) return;
  // A graphics effect can serve one widget at a time, and the widget takes ownership of it, so
  // each call makes a new one. With no offset the blur spreads evenly on all sides.
  auto* halo = new QGraphicsDropShadowEffect(widget);
  halo->setOffset(0, 0);
  halo->setBlurRadius(6);
  halo->setColor(Colours::halo);
  widget->setGraphicsEffect(halo);
}

}  // namespace

ResultAlert::ResultAlert(const QString& title, const QString& text, const QString& iconName,
                         const QColor& background, int titleSize, int textSize, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("resultAlert");
  // The dialog deletes itself once closed, so create it with new and do not touch the pointer
  // after a button has ended it.
  setAttribute(Qt::WA_DeleteOnClose);
  // Without a translucent window the area outside the card's rounded corners would be painted as
  // square corners.
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setWindowTitle(title);
  setProperty("background", background);

  // The card carries the colour, so its rounded corners are the dialog's.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new QFrame(this);
  card->setObjectName("resultAlertCard");
  card->setAttribute(Qt::WA_StyledBackground, true);
  // Selected by object name because QLabel is itself a QFrame: a plain QFrame rule would also give
  // the labels inside a background and rounded corners.
  card->setStyleSheet(QStringLiteral("QFrame#resultAlertCard { background: %1; border-radius: 15px; }")
                          .arg(background.name()));
  outer->addWidget(card);

  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(24, 24, 24, 12);
  column->setSpacing(0);
  QLabel* titleLabel = whiteLabel(title, titleSize, "resultAlertTitle", card);
  outlineOnLightBackground(titleLabel, background);
  column->addWidget(titleLabel);
  column->addSpacing(20);
  QLabel* textLabel = whiteLabel(text, textSize, "resultAlertText", card);
  outlineOnLightBackground(textLabel, background);
  column->addWidget(textLabel);
  column->addSpacing(20);
  auto* icon = new QLabel(card);
  icon->setObjectName("resultAlertIcon");
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet("background: transparent;");
  MaterialIcons::setLabelIcon(icon, iconName, Colours::white, 50);
  outlineOnLightBackground(icon, background);
  column->addWidget(icon, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(12);
  // Two stretches, one for each side of the buttons that addButton() puts between them.
  buttons_->addStretch(1);
  buttons_->addStretch(1);
  column->addLayout(buttons_);
  setMinimumWidth(320);
}

QPushButton* ResultAlert::addButton(const QString& text, const QString& objectName, int result) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(objectName);
  // Keeps QDialog from making the button its default, so Enter pressed elsewhere in the dialog
  // does not choose a result.
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty("resultButton", true);
  // Before the closing stretch, so the row stays centred.
  buttons_->insertWidget(buttons_->count() - 1, button);
  connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
  return button;
}

void ResultAlert::keyPressEvent(QKeyEvent* event) {
  // QDialog would answer Escape with reject(), closing the card with a result that belongs to no
  // button.
  if (event->key() == Qt::Key_Escape) return;  // only its buttons close it
  QDialog::keyPressEvent(event);
}
