#pragma once
// One row of the general values screen: the setting's name on a light blue
// block, the value to send, an entry field (or a message) and the buttons
// that send it to or read it from the device.

#include "screen/collaudo/general_value.h"

#include <QFrame>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class GeneralValueWidget : public QFrame {
  Q_OBJECT
 public:
  using Action = std::function<void(GeneralValueWidget& row)>;

  // The row and the params belong to the screen and outlive the widget.
  GeneralValueWidget(GeneralValue& row, GeneralParams& params, Action selectAction, QWidget* parent = nullptr);

  GeneralValue& row() const { return _row; }
  GeneralParams& params() const { return _generalParams; }

  // The entry field's text becomes the value under the row's limits.
  void submit();
  // Both buttons run this.
  void _selectAction();
  void setMessage(const QString& message);
  // Shows the value again (the GBL_PSW row follows the params, masked).
  void refresh();

  QLineEdit* entry() const { return entry_; }
  QPushButton* sendButton() const { return send_; }
  QPushButton* getButton() const { return get_; }
  QLabel* valueLabel() const { return value_; }
  QLabel* messageLabel() const { return message_; }

 Q_SIGNALS:
  // The value changed through the entry field.
  void valueSubmitted();

 private:
  QLabel* makeHeader();
  QHBoxLayout* makeEntryLine();
  QHBoxLayout* makeButtons();

  GeneralValue& _row;
  GeneralParams& _generalParams;
  Action action_;
  QLabel* value_ = nullptr;
  QLineEdit* entry_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* get_ = nullptr;
};
