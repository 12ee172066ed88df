#pragma once
// The dialogs shown while a link operation runs (WaitAlert) and when one has
// finished (GeneralAlert). Neither has a close or OK button: the caller closes
// them. WaitAlert can also sit embedded in a page (setWindowFlags(Qt::Widget)).

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>

#include "app_theme.h"

class NfcBloc;
class QLabel;
class QPushButton;
class QVariantAnimation;

// A screen that owns an NfcBloc lets the dialogs above it find the controller.
class NfcBlocProvider {
 public:
  virtual ~NfcBlocProvider() = default;
  virtual NfcBloc* nfcBloc() const = 0;
};

// The NfcBloc of the nearest NfcBlocProvider among `context` and its parents.
NfcBloc* findNfcBloc(const QWidget* context);

// A spinning progress ring.
class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  ProgressRing(const QColor& colour, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  QVariantAnimation* spin_;
};

class WaitAlert : public QDialog {
  Q_OBJECT
 public:
  // `image` names a picture under assets/ or is "none" (no picture and no
  // cancel button). The cancel button tells the NfcBloc found from `context`.
  WaitAlert(const QString& title, const QString& message, bool showProgress, const QColor& background,
            const QColor& textColour, const QString& image, QWidget* context);

  // Uses this controller instead of looking one up from the context.
  void setNfcBloc(NfcBloc* bloc) { bloc_ = bloc; }
  // CANCEL runs this instead of telling a controller.
  void setOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void cancelOperation();

  QWidget* context_;
  NfcBloc* bloc_ = nullptr;
  std::function<void()> onCancel_;
  QPushButton* cancel_ = nullptr;
};

class GeneralAlert : public QDialog {
  Q_OBJECT
 public:
  GeneralAlert(const QString& title, const QString& message, const QColor& background = Colours::white,
               const QString& iconName = "check_circle_outline", const QColor& iconColour = Colours::green,
               QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
