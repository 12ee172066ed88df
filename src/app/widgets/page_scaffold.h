#pragma once
// The frame of a page: an app bar in the primary colour, the body, an
// optional bottom bar, an optional floating button in the bottom-right corner
// and an optional side menu that slides over the page.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "widgets/drawer_menu_generator.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

class AppBar : public QWidget {
  Q_OBJECT
 public:
  explicit AppBar(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  void setCenterTitle(bool centered);
  // The leading button (menu or back); hidden when `iconName` is empty.
  void setLeading(const QString& iconName, const QString& objectName);
  QToolButton* leadingButton() const { return leading_; }
  // Adds an icon button at the right end; it gets `objectName`.
  QToolButton* addAction(const QString& iconName, const QString& objectName, const QString& toolTip = {});
  QLabel* titleLabel() const { return title_; }
  QSize sizeHint() const override { return {360, kHeight}; }

  static constexpr int kHeight = 56;

 Q_SIGNALS:
  void leadingClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  QToolButton* leading_;
  QLabel* title_;
  QWidget* actions_;
  bool centered_ = false;
};

class PageScaffold : public QWidget {
  Q_OBJECT
 public:
  explicit PageScaffold(QWidget* parent = nullptr);

  AppBar* appBar() const { return appBar_; }
  // The scaffold takes ownership of everything it is given.
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }
  void setBottomBar(QWidget* bar);
  void setFloatingButton(QWidget* button);
  // With a side menu the app bar leads with a menu button; without one it
  // leads with a back button while the page can be popped. The menu is built
  // the first time it is needed: most pages are never asked for it, and
  // building it (logo, icons, styling) is a large part of opening a page.
  using DrawerBuilder = std::function<DrawerMenu*()>;
  void setDrawer(DrawerBuilder builder);
  // The side menu, built now if it was not yet; nullptr without one.
  DrawerMenu* drawer();
  void openDrawer();
  void closeDrawer();
  bool isDrawerOpen() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateLeading();
  void placeOverlays();

  AppBar* appBar_;
  QVBoxLayout* layout_;
  QWidget* body_ = nullptr;
  QWidget* bottomBar_ = nullptr;
  QPointer<QWidget> floating_;
  QWidget* scrim_ = nullptr;
  DrawerBuilder drawerBuilder_;
  QPointer<DrawerMenu> drawer_;
};
