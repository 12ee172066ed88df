#pragma once
// The navigation stack of the main window. Pages are widgets; the top one is
// shown. A page can hand a result back to whoever pushed it: the pusher gives
// a handler to push(), the page passes the result to pop(). An empty std::any
// means "closed without a result" (also when a page is replaced or the stack
// is torn down).

#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <any>
#include <functional>
#include <vector>

#include "route_arguments.h"

// A page that may hold work not kept anywhere yet (edits neither written nor
// saved) asks before it is left.
class LeaveGuard {
 public:
  virtual ~LeaveGuard() = default;
  virtual bool holdsUnsavedWork() const = 0;
  // Asks the user; `leave` runs only when they agree.
  virtual void confirmLeave(std::function<void()> leave) = 0;
};

class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  using ResultHandler = std::function<void(const std::any& result)>;

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  // The navigator a widget lives in (the page itself or any of its children,
  // dialogs included); nullptr when there is none.
  static Navigator* of(const QWidget* widget);
  // The page of the stack that holds `widget` (or is it); nullptr outside.
  static QWidget* pageOf(const QWidget* widget);

  // Puts a page on top; the navigator owns it from now on.
  void push(QWidget* page, ResultHandler onResult = {});
  // Builds the page with RouteGenerator and puts it on top.
  QWidget* pushNamed(const QString& name, const RouteArguments& arguments, ResultHandler onResult = {});
  // Puts a page in place of the top one, which closes without a result.
  void replace(QWidget* page, ResultHandler onResult = {});
  QWidget* replaceNamed(const QString& name, const RouteArguments& arguments, ResultHandler onResult = {});
  // Closes the top page and hands `result` to its pusher. The first page
  // stays: popping it does nothing and answers false.
  bool pop(std::any result = {});
  // pop() for the page that contains `widget`, only when it is the top one.
  static bool popFrom(const QWidget* widget, std::any result = {});

  // Runs `leave` at once, or once the user agreed when the page that holds
  // `widget` holds unsaved work.
  static void leaveThen(const QWidget* widget, std::function<void()> leave);
  // Gives the keyboard to `widget` and its window, so that its shortcuts
  // answer at once (after a dialog or a page above it has closed).
  static void takeKeys(QWidget* widget);
  // A page of the stack that holds unsaved work; nullptr when none does.
  LeaveGuard* pageWithUnsavedWork() const;

  bool canPop() const { return entries_.size() > 1; }
  int depth() const { return static_cast<int>(entries_.size()); }
  QWidget* top() const;
  QWidget* pageAt(int index) const;

 Q_SIGNALS:
  // After every push, replace or pop.
  void stackChanged();

 private:
  struct Entry {
    QPointer<QWidget> page;
    ResultHandler onResult;
  };
  void dropTop(std::any result);

  std::vector<Entry> entries_;
};
