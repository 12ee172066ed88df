#pragma once
// Counts the style changes each widget receives while it lives: under the
// application style sheet, a widget built outside its final parent and moved
// in is styled again with everything inside it, once per move.

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <map>

class StyleChangeCount : public QObject {
 public:
  StyleChangeCount() { qApp->installEventFilter(this); }
  ~StyleChangeCount() override { qApp->removeEventFilter(this); }

  // The most style changes any of `widgets` received.
  int most(const QList<QWidget*>& widgets) const {
    int result = 0;
    for (const QWidget* widget : widgets) {
      const auto found = counts_.find(widget);
      if (found != counts_.end()) result = std::max(result, found->second);
    }
    return result;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::StyleChange) ++counts_[watched];
    return false;
  }

 private:
  std::map<const QObject*, int> counts_;
};
