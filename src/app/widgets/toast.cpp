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
  Toast(QWidget* window, const QString& text, bool success) : QFrame(window) {
    setObjectName("toast");
    setProperty("success", success);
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
    auto* label = new QLabel(text, this);
    label->setObjectName("toastText");
    label->setWordWrap(true);
    row->addWidget(label);
    window->installEventFilter(this);
    place();
    show();
    raise();
    QTimer::singleShot(kToastDurationMs, this, [this] {
      hide();
      deleteLater();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
  }

 private:
  void place() {
    auto* window = parentWidget();
    const int maxWidth = std::max(120, window->width() - 48);
    setMaximumWidth(maxWidth);
    adjustSize();
    move((window->width() - width()) / 2, (window->height() - height()) / 2);
  }
};

}  // namespace

void showToast(QWidget* context, const QString& text, bool success) {
  if (context == nullptr) return;
  QWidget* window = context->window();
  for (QObject* child : window->children()) {
    if (auto* previous = dynamic_cast<Toast*>(child)) {
      previous->setObjectName(QString());
      previous->hide();
      previous->deleteLater();
    }
  }
  new Toast(window, text, success);
}
