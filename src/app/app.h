#pragma once
// The application object: the main window with the flavour's title and look,
// the navigation stack opened on the devices browser, and the observer that
// logs every controller's state changes.

#include <QMainWindow>
#include <memory>

#include "global_var.h"

class Navigator;
class QTranslator;
class CustomBlocObserver;

class App : public QMainWindow {
  Q_OBJECT
 public:
  explicit App(const CustomDefaults& customValues, QWidget* parent = nullptr);
  ~App() override;

  Navigator* navigator() const { return navigator_; }
  // Opens the screen of that route name over the devices browser, titled by
  // the name (the service and factory screens have no menu entry here).
  void openRoute(const QString& name);
  const CustomDefaults& customValues() const { return customValues_; }

 protected:
  // Edits neither written nor saved are not dropped without a question.
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTheme();
  void applyLocale();

  CustomDefaults customValues_;
  Navigator* navigator_;
  std::unique_ptr<CustomBlocObserver> observer_;
  std::unique_ptr<QTranslator> toolkitTranslator_;
  bool leaveConfirmed_ = false;
  bool iconApplied_ = false;
};
