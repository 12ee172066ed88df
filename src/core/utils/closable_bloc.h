#pragma once
// Base of the event-driven controllers. Events and states are value types
// (usually a std::variant of small structs with a defaulted operator==); the
// state family provides `std::string describe(const State&)` found by ADL, the
// text form used in logs.
//
// add() queues an event; events are handled one at a time in arrival order,
// also when a handler adds another. emit() drops a state equal to the current
// one. Work that finishes later comes back through the Scheduler port and
// emits from there. After close() nothing is handled or delivered.

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "utils/bloc_observer.h"
#include "utils/debug_console.h"

template <class Event, class State>
class ClosableBloc {
 public:
  using Listener = std::function<void(const State&)>;

  ClosableBloc(State initial, std::string typeName)
      : state_(std::move(initial)), typeName_(std::move(typeName)) {}
  virtual ~ClosableBloc() = default;
  ClosableBloc(const ClosableBloc&) = delete;
  ClosableBloc& operator=(const ClosableBloc&) = delete;

  const State& state() const { return state_; }
  const std::string& typeName() const { return typeName_; }
  bool isClosed() const { return closed_; }

  void add(Event event) {
    if (closed_) return;
    queue_.push_back(std::move(event));
    if (handling_) return;
    handling_ = true;
    while (!queue_.empty() && !closed_) {
      Event next = std::move(queue_.front());
      queue_.pop_front();
      try {
        onEvent(next);
      } catch (const std::exception& error) {
        // A failure ends the handling of this one event only.
        logError(typeName_ + ": " + error.what(), "closable_bloc");
      }
    }
    handling_ = false;
  }

  // Returns an id for removeListener. Listeners hear every new state.
  int listen(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
  }
  void removeListener(int id) { listeners_.erase(id); }

  void close() {
    closed_ = true;
    queue_.clear();
    listeners_.clear();
  }

 protected:
  virtual void onEvent(const Event& event) = 0;

  void emit(State next) {
    if (closed_ || next == state_) return;
    if (BlocObserver* observer = globalBlocObserver()) {
      observer->onChange(typeName_, describe(state_), describe(next));
    }
    state_ = std::move(next);
    // Copy: a listener may remove itself or others while being told.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
      if (closed_) return;
      listener(state_);
    }
  }

 private:
  State state_;
  std::string typeName_;
  std::deque<Event> queue_;
  std::map<int, Listener> listeners_;
  int nextListenerId_ = 1;
  bool handling_ = false;
  bool closed_ = false;
};
