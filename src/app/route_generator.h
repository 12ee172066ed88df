#pragma once
// Builds the page of a route by its name. Every page carries the name of the
// route table entry it was built for in its "routeName" property; the error
// page of an unknown name carries an empty one. A page built inside the widget
// that will hold it is styled once: under the application style sheet, every
// widget moved to a new parent is restyled with all it contains.

#include <QString>
#include <QWidget>

#include "route_arguments.h"

class RouteGenerator {
 public:
  static QWidget* generateRoute(const RouteSettings& settings, QWidget* parent = nullptr);
  // The route table entry a page was built for; empty for the error page.
  static QString routeNameOf(const QWidget* page);
  // The page shown for a name that is not in the table.
  static QWidget* errorScreen(QWidget* parent = nullptr);
};
