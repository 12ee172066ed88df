#pragma once
// The side menu of the main screens: a header with the logo, the entries the
// flavour offers, a mail button for support, and the version line.

#include <QFrame>
#include <QString>
#include <QStringList>

#include "route_arguments.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QAbstractButton;

class DrawerMenu : public QFrame {
  Q_OBJECT
 public:
  DrawerMenu(QWidget* context, const RouteArguments& arguments, QWidget* parent = nullptr);

  // The entry titles, top to bottom.
  QStringList entryTitles() const;
  QAbstractButton* entryButton(const QString& title) const;
  QAbstractButton* mailButton() const { return mailButton_; }
  QLabel* versionLabel() const { return version_; }

  static constexpr int kWidth = 304;

 Q_SIGNALS:
  // The menu wants to be closed (after an entry was tapped).
  void closeRequested();

 private:
  QWidget* logoHeader();
  QScrollArea* entryList();
  QHBoxLayout* mailRow();
  void addEntry(const QString& title, const QString& iconName, const QString& objectName, const QString& route,
                const QString& routeTitle);
  void openEntry(const QString& title, const QString& route, const QString& routeTitle);
  void mailSupport();

  QWidget* context_;
  RouteArguments arguments_;
  QWidget* entries_;
  QAbstractButton* mailButton_ = nullptr;
  QLabel* version_ = nullptr;
};

class DrawerMenuGenerator {
 public:
  // `context` is the calling screen (the menu pushes routes on its
  // navigator); `arguments` are its route arguments, whose "customValues"
  // go on to the routes the menu opens.
  static DrawerMenu* generateDrawer(QWidget* context, const RouteArguments& arguments);
};
