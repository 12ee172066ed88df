#pragma once
// The three-digit password dialog. It closes itself as soon as the third digit
// is typed and hands back the number (leading zeros allowed, 0..999); closed
// any other way it hands back nothing.

#include <QDialog>
#include <QLineEdit>
#include <optional>

class QLabel;
class QVariantAnimation;

// The digit field: a line edit drawn as one box per digit. It takes digits
// only, masks what is typed and offers paste as its only menu entry.
class PinCodeField : public QLineEdit {
  Q_OBJECT
 public:
  enum class BoxState { filled, next, toCome };

  explicit PinCodeField(int digits, QWidget* parent = nullptr);
  int digits() const { return digits_; }
  BoxState boxState(int box) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect boxRect(int box) const;
  int digits_;
  QVariantAnimation* slide_;
};

class PasswordReqWidget : public QDialog {
  Q_OBJECT
 public:
  PasswordReqWidget(const QString& message, int digits = 3, QWidget* parent = nullptr);

  // Runs the dialog modally and returns the entered number, if any.
  static std::optional<int> ask(QWidget* parent, const QString& message);

  std::optional<int> passcode() const { return result_; }
  PinCodeField* field() const { return field_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onTextChanged(const QString& text);

  QString _message;
  int _digits;
  int _passcode = 0;
  std::optional<int> result_;
  PinCodeField* field_;
};
