// The device manager's dialogs: an alert, a yes/no question, the wrong-device
// choice and the password entries.

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "app_theme.h"
#include "navigator.h"
#include "i18n/strings.h"
#include "qt_text.h"
#include "screen/device_manager/device_manager_screen.h"
#include "widgets/material_icons.h"
#include "widgets/utils_widgets/password_req_widget.h"

namespace {

// A dialog of the screen: once closed, the keys go back to the screen.
template <class Dialog = QDialog, class... Arguments>
Dialog* dialogFrame(QWidget* parent, const QString& objectName, Arguments&&... arguments) {
  // The parent goes last, after the forwarded arguments: with none this is QDialog(parent), while
  // the password entry gets (message, 3, parent). A dialog class used here needs a constructor in
  // that order.
  auto* dialog = new Dialog(std::forward<Arguments>(arguments)..., parent);
  dialog->setObjectName(objectName);
  // The dialog deletes itself after closing, so callers must not keep the pointer beyond its
  // finished signal.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  // Connected before the callers add their own handlers, and Qt runs them in that order: the
  // screen has its keys back before an answer is acted on, which may open another dialog.
  QObject::connect(dialog, &QDialog::finished, parent, [parent] { Navigator::takeKeys(parent); });
  return dialog;
}

QPushButton* blueButton(const QString& text, const QString& objectName, int pixelSize, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  button->setProperty("dialogButton", true);
  QFont font = button->font();
  font.setPixelSize(pixelSize);
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLabel* iconLabel(const QString& name, const QColor& colour, int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("dialogIcon");
  MaterialIcons::setLabelIcon(label, name, colour, size);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// Returns as soon as the alert is open and reports nothing back; code that must wait for the user
// needs one of the dialogs with a callback.
void DeviceManagerScreenV2::_showAlert(const QString& message) {
  QDialog* dialog = dialogFrame(this, "alertDialog");
  dialog->setProperty("roundDialog", true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* text = new QLabel(message, dialog);
  text->setObjectName("alertText");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(20);
  column->addWidget(iconLabel("warning", Colours::orange, 40, dialog));
  QPushButton* close = blueButton(q(t().close), "alertClose", 16, dialog);
  connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignRight);
  dialog->open();
}

// Returns before the question is answered. The answer reaches then through the dialog's finished
// signal, true for the yes button and false for anything else.
void DeviceManagerScreenV2::_showYesNoAlert(const QString& title, const QString& message, const QString& yes,
                                            const QString& no, const QString& iconName, Continue then) {
  QDialog* dialog = dialogFrame(this, "yesNoDialog");
  dialog->setProperty("roundDialog", true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName("yesNoTitle");
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* text = new QLabel(message, dialog);
  text->setObjectName("yesNoText");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(10);
  column->addWidget(iconLabel(iconName, toQColor(arguments_.customValues.colorPrimary), 40, dialog));
  auto* row = new QHBoxLayout;
  QPushButton* noButton = blueButton(no, "yesNoNo", 16, dialog);
  QPushButton* yesButton = blueButton(yes, "yesNoYes", 16, dialog);
  row->addWidget(noButton);
  row->addStretch(1);
  row->addWidget(yesButton);
  column->addLayout(row);
  // The buttons only end the dialog with a result. Calling then from finished alone gives one exit
  // for both buttons and the Escape key, so it is not called twice.
  connect(noButton, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(yesButton, &QPushButton::clicked, dialog, &QDialog::accept);
  // Closed any other way, the question counts as unanswered: nothing goes on.
  connect(dialog, &QDialog::finished, this, [then = std::move(then)](int result) { then(result == QDialog::Accepted); });
  dialog->open();
}

// Passes on the index of the pressed button, 1 for the second of three, or nothing when the dialog
// is closed without a choice. With an empty list there are no buttons, and closing gives nothing.
void DeviceManagerScreenV2::askChoice(const QString& message, const std::vector<QString>& choices,
                                      std::function<void(std::optional<std::size_t>)> then) {
  QDialog* dialog = dialogFrame(this, "choiceDialog");
  dialog->setProperty("roundDialog", true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* text = new QLabel(message, dialog);
  text->setObjectName("choiceText");
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(10);
  column->addWidget(iconLabel("warning", Colours::orange, 40, dialog));
  auto* row = new QHBoxLayout;
  // Shared by the button handlers and the finished handler, which run after this method has
  // returned; a local variable would be gone by then. It starts empty, meaning no choice.
  auto chosen = std::make_shared<std::optional<std::size_t>>();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    QPushButton* button = blueButton(choices[i], "choice" + QString::number(i), 16, dialog);
    // The first choice is the one the Enter key takes, so the order of the list matters to the
    // caller.
    if (i == 0) button->setDefault(true);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, dialog, [dialog, chosen, i] {
      *chosen = i;
      // accept() emits finished before it returns, and that handler reads the choice, so the index
      // has to be stored first.
      dialog->accept();
    });
  }
  column->addLayout(row);
  // The dialog's result code is ignored: the stored index alone tells a choice from a dismissal.
  connect(dialog, &QDialog::finished, this, [chosen, then = std::move(then)](int) { then(*chosen); });
  dialog->open();
}

// Gives then true only when the user chooses to go to the device that was found; the close button
// and Escape both give false.
void DeviceManagerScreenV2::_showAlert_withOptions(const std::string& requiredName, const std::string& foundName,
                                                   Continue then) {
  QDialog* dialog = dialogFrame(this, "wrongDeviceDialog");
  dialog->setProperty("roundDialog", true);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 12);
  auto* text = new QLabel(q(t().device_requested + "\n" + requiredName + "\n\n" + t().device_read + "\n" + foundName),
                          dialog);
  text->setObjectName("wrongDeviceText");
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(20);
  column->addWidget(iconLabel("highlight_off", Colours::black, 50, dialog));
  auto* row = new QHBoxLayout;
  QPushButton* go = blueButton(q(t().gotodevice + " " + foundName), "wrongDeviceGo", 18, dialog);
  QPushButton* close = blueButton(q(t().close), "wrongDeviceClose", 18, dialog);
  row->addWidget(go);
  row->addWidget(close);
  column->addLayout(row);
  connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(dialog, &QDialog::finished, this, [then = std::move(then)](int result) { then(result == QDialog::Accepted); });
  dialog->open();
}

// Hands over what passcode() holds however the dialog was closed, without looking at the result
// code.
void DeviceManagerScreenV2::askPassword(const QString& message, std::function<void(std::optional<int>)> then) {
  auto* dialog = dialogFrame<PasswordReqWidget>(this, "passwordDialog", message, 3);
  // Reading the dialog inside its own finished handler works because deletion on close is deferred
  // to the event loop.
  connect(dialog, &QDialog::finished, this,
          [dialog, then = std::move(then)](int) { then(dialog->passcode()); });
  dialog->open();
}

// Asks twice, the second entry opening from the first one's answer. The handler gets a password
// and a mismatch flag: 123 twice gives 123 and false, 123 then 124 gives no password and true, and
// leaving either entry empty gives the default value.
void DeviceManagerScreenV2::askNewPassword(NewPasswordHandler then) {
  askPassword(q(t().password_new), [this, then](std::optional<int> first) {
    if (!first) return then({});
    // The first entry is captured by value, since its dialog and handler may be gone when the
    // second answer comes.
    askPassword(q(t().password_repeat), [first, then](std::optional<int> second) {
      if (!second) return then({});
      // The flag is what lets the receiver tell two differing entries from an abandoned one, as
      // neither carries a password.
      if (*second != *first) return then({std::nullopt, true});
      then({*first, false});
    });
  });
}
