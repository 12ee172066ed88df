#pragma once
// Answers the device manager's new-password dialogs: the first entry, then the
// repeat (or Escape on the repeat when there is none).

#include <QPointer>
#include <QTest>

#include "shown_widgets.h"
#include "widgets/utils_widgets/password_req_widget.h"

inline PasswordReqWidget* visiblePasswordDialog(QWidget* screen) {
  return shownChild<PasswordReqWidget>(screen, "passwordDialog");
}

inline void typeNewPassword(QWidget* screen, const char* first, const char* second) {
  QTRY_VERIFY(visiblePasswordDialog(screen) != nullptr);
  QPointer<PasswordReqWidget> asked = visiblePasswordDialog(screen);
  QTest::keyClicks(asked->field(), first);
  QTRY_VERIFY(!asked || !asked->isVisible());
  QTRY_VERIFY(visiblePasswordDialog(screen) != nullptr);
  PasswordReqWidget* again = visiblePasswordDialog(screen);
  if (second != nullptr) {
    QTest::keyClicks(again->field(), second);
  } else {
    QTest::keyClick(again, Qt::Key_Escape);
  }
}
