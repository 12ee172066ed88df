/*
 * Keeps a list of pages with their result handlers in step with the widgets of the stack, the last
 * entry being the page shown. Named routes are built by RouteGenerator and then take the same path
 * as ready-made pages. Closing a page first takes its entry off the list, then shows the page
 * below, and only then calls the handler, so a handler finds the stack already settled. Closed
 * pages are deleted later, from the event loop, since the call often comes from one of their own
 * slots.
 */
#include "navigator.h"

#include <QTimer>

#include <utility>

#include "route_generator.h"

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName("navigator"); }

Navigator::~Navigator() {
  // Pages go with the stack; nobody waits for their results any more.
  for (Entry& entry : entries_) entry.onResult = nullptr;
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) return navigator;
  }
  return nullptr;
}

// The widget is also the timer's context, so the call is dropped if it is destroyed first.
void Navigator::takeKeys(QWidget* widget) {
  if (widget == nullptr) return;
  // Once the closing dialog has let the window go.
  QTimer::singleShot(0, widget, [widget] {
    if (!widget->isVisible()) return;
    widget->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
  });
}

// Climbs until the parent is a navigator: pages are its direct children, so that widget is the
// page.
QWidget* Navigator::pageOf(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<Navigator*>(w->parentWidget()) != nullptr) return const_cast<QWidget*>(w);
  }
  return nullptr;
}

// Outside a navigator pageOf() gives nullptr, the cast keeps it null, and `leave` runs at once.
void Navigator::leaveThen(const QWidget* widget, std::function<void()> leave) {
  auto* guard = dynamic_cast<LeaveGuard*>(pageOf(widget));
  if (guard != nullptr && guard->holdsUnsavedWork()) {
    guard->confirmLeave(std::move(leave));
    return;
  }
  leave();
}

// Searches from the bottom of the stack, covered pages included, and returns the first match.
LeaveGuard* Navigator::pageWithUnsavedWork() const {
  for (const Entry& entry : entries_) {
    auto* guard = dynamic_cast<LeaveGuard*>(entry.page.data());
    if (guard != nullptr && guard->holdsUnsavedWork()) return guard;
  }
  return nullptr;
}

QWidget* Navigator::top() const { return entries_.empty() ? nullptr : entries_.back().page.data(); }

QWidget* Navigator::pageAt(int index) const {
  if (index < 0 || index >= depth()) return nullptr;
  return entries_[static_cast<std::size_t>(index)].page.data();
}

void Navigator::push(QWidget* page, ResultHandler onResult) {
  addWidget(page);
  entries_.push_back({page, std::move(onResult)});
  setCurrentWidget(page);
  Q_EMIT stackChanged();
}

QWidget* Navigator::pushNamed(const QString& name, const RouteArguments& arguments, ResultHandler onResult) {
  QWidget* page = RouteGenerator::generateRoute({name, arguments}, this);
  push(page, std::move(onResult));
  return page;
}

void Navigator::replace(QWidget* page, ResultHandler onResult) {
  if (entries_.empty()) {
    push(page, std::move(onResult));
    return;
  }
  Entry old = std::move(entries_.back());
  entries_.pop_back();
  addWidget(page);
  entries_.push_back({page, std::move(onResult)});
  setCurrentWidget(page);
  if (old.page) {
    removeWidget(old.page);
    old.page->deleteLater();
  }
  if (old.onResult) old.onResult(std::any{});
  Q_EMIT stackChanged();
}

QWidget* Navigator::replaceNamed(const QString& name, const RouteArguments& arguments, ResultHandler onResult) {
  QWidget* page = RouteGenerator::generateRoute({name, arguments}, this);
  replace(page, std::move(onResult));
  return page;
}

bool Navigator::pop(std::any result) {
  if (!canPop()) return false;
  dropTop(std::move(result));
  return true;
}

bool Navigator::popFrom(const QWidget* widget, std::any result) {
  Navigator* navigator = of(widget);
  if (navigator == nullptr || !navigator->canPop()) return false;
  // A late call from a covered page must not close the page above it.
  if (pageOf(widget) != navigator->top()) return false;
  return navigator->pop(std::move(result));
}

void Navigator::dropTop(std::any result) {
  Entry old = std::move(entries_.back());
  entries_.pop_back();
  if (QWidget* below = top()) setCurrentWidget(below);
  if (old.page) {
    removeWidget(old.page);
    // The page may be the caller (a button slot on it); delete it later.
    old.page->deleteLater();
  }
  // The handler may push or pop in turn; top() is read afresh afterwards, so the keys go to
  // whichever page it left on top.
  if (old.onResult) old.onResult(result);
  // The keys (the page's shortcuts among them) go to the page shown again.
  if (QWidget* below = top()) takeKeys(below);
  Q_EMIT stackChanged();
}
