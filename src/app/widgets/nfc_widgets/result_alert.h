#pragma once
// The outcome of a service operation (reader test, bridge identification): a
// coloured card with a title, a text, a large white icon and blue buttons.
// It cannot be dismissed: only its buttons close it, each with its own result
// code (finished(int) tells which).

#include <QColor>
#include <QDialog>
#include <QString>

class QHBoxLayout;
class QPushButton;

class ResultAlert : public QDialog {
  Q_OBJECT
 public:
  ResultAlert(const QString& title, const QString& text, const QString& iconName, const QColor& background,
              int titleSize, int textSize, QWidget* parent = nullptr);

  // A blue button that closes the dialog with `result`; buttons stand in the
  // order they are added.
  QPushButton* addButton(const QString& text, const QString& objectName, int result);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QHBoxLayout* buttons_;
};
