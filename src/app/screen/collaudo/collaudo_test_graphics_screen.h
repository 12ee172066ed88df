#pragma once
// The dialog gallery: the NFC waiting and result dialogs drawn in place, one
// under the other, for a visual check of their colours and pictures.

#include "route_arguments.h"
#include "widgets/page_scaffold.h"

class CollaudoTestGraphicsScreen : public PageScaffold {
  Q_OBJECT
 public:
  static inline const char* route = "collaudo-graphics";

  explicit CollaudoTestGraphicsScreen(const RouteArguments& arguments, QWidget* parent = nullptr);

  // The five dialogs, top to bottom.
  QList<QWidget*> dialogs() const { return dialogs_; }

 private:
  RouteArguments arguments_;
  QList<QWidget*> dialogs_;
};
