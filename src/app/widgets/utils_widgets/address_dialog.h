#pragma once
// An address the desktop could not open (no web browser, no mail program):
// shown with what to do, selectable, and a button that copies it.

#include <QString>

class QWidget;

void showAddress(QWidget* parent, const QString& message, const QString& address);
