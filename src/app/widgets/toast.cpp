/*
 * Shows a short message centred over a window and takes it away when its timer ends. showToast
 * looks among the window's direct children for a toast whose timer still runs and reuses it, or
 * else makes one. Toast::say then sets text and colour, places the toast and starts the timer,
 * whose end hides and deletes it. The window owns the toast, and the toast filters the window's
 * events to stay centred when it is resized.
 */
#include "widgets/toast.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "app_theme.h"
#include "global_var.h"
#include "widgets/material_icons.h"

namespace {

class Toast : public QFrame {
 public:
  explicit Toast(QWidget* window) : QFrame(window) {
    setObjectName("toast");
    // Mouse clicks pass through to the page underneath while the message shows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(12);
    const bool usb = FlavorDefaults.appFlavor.find("usb") != std::string::npos;
    auto* icon = new QLabel(this);
    icon->setObjectName("toastIcon");
    MaterialIcons::setLabelIcon(icon, usb ? "usb" : "nfc", Colours::white, 24);
    row->addWidget(icon);
    text_ = new QLabel(this);
    text_->setObjectName("toastText");
    text_->setWordWrap(true);
    row->addWidget(text_);
    window->installEventFilter(this);
    expiry_.setSingleShot(true);
    expiry_.setInterval(kToastDurationMs);
    connect(&expiry_, &QTimer::timeout, this, [this] {
      hide();
      deleteLater();
    });
  }

  // Says `text` for the toast's full time, also when it was saying something else.
  void say(const QString& text, bool success) {
    text_->setText(text);
    AppTheme::restyle(this, "success", success);
    place();
    show();
    raise();
    // Starting a running timer begins its interval again, so a replaced message does not shorten
    // the next one.
    expiry_.start();
  }
  // False once its time is over (it is then on its way out).
  bool saying() const { return expiry_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
  }

 private:
  void place() {
    auto* window = parentWidget();
    // A window 400 wide gives at most 352; below 168 the limit stays at 120.
    const int maxWidth = std::max(120, window->width() - 48);
    setMaximumWidth(maxWidth);
    adjustSize();
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
  }

  QLabel* text_;
  QTimer expiry_;
};

}  // namespace

void showToast(QWidget* context, const QString& text, bool success) {
  if (context == nullptr) return;
  QWidget* window = context->window();
  Toast* toast = nullptr;
  for (QObject* child : window->children()) {
    // An expired toast remains a child until the event loop deletes it, so one that is no longer
    // saying anything is passed over.
    if (auto* shown = dynamic_cast<Toast*>(child); shown != nullptr && shown->saying()) toast = shown;
  }
  // One toast at a time: a new message replaces the one shown.
  if (toast == nullptr) toast = new Toast(window);
  toast->say(text, success);
}
