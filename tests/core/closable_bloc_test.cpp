/*
 * Exercises an event-driven state holder through a small counter bloc: events are added, handled
 * one after another, and the states emitted on the way reach listeners and a global observer. The
 * tests fix when a state is passed on, how a failing handler is contained and what closing stops.
 * A last test covers rounding in the elapsed-time helper.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "utils/closable_bloc.h"
#include "utils/time_span.h"

namespace {

// The defaulted comparisons make the state variant comparable, which is needed to recognise a
// repeated state.
struct Idle {
  bool operator==(const Idle&) const = default;
};
struct Counting {
  int value = 0;
  bool operator==(const Counting&) const = default;
};
using CounterState = std::variant<Idle, Counting>;
std::string describe(const CounterState& state) {
  return std::holds_alternative<Idle>(state) ? "Idle" : "Counting(" + std::to_string(std::get<Counting>(state).value) + ")";
}

struct Set {
  int value;
};
struct SetTwiceThenChain {};
struct Fail {};
using CounterEvent = std::variant<Set, SetTwiceThenChain, Fail>;

// Records each Set and chain event before emitting, so a test can tell a handled event from a
// delivered state.
class CounterBloc : public ClosableBloc<CounterEvent, CounterState> {
 public:
  CounterBloc() : ClosableBloc(Idle{}, "CounterBloc") {}
  std::vector<std::string> handled;

 protected:
  void onEvent(const CounterEvent& event) override {
    if (auto* set = std::get_if<Set>(&event)) {
      handled.push_back("set " + std::to_string(set->value));
      emit(Counting{set->value});
    } else if (std::holds_alternative<SetTwiceThenChain>(event)) {
      handled.push_back("chain");
      add(Set{7});  // queued behind this event, not handled inside it
      emit(Counting{5});
      // Emits the same value twice within one event; listeners must hear it once.
      emit(Counting{5});
    } else {
      throw std::runtime_error("broken");
    }
  }
};

struct RecordingObserver : BlocObserver {
  std::vector<std::string> changes;
  void onChange(const std::string& type, const std::string& from, const std::string& to) override {
    changes.push_back(type + ": " + from + " -> " + to);
  }
};

}  // namespace

TEST(ClosableBloc, EqualStatesAreNotEmittedAgain) {
  CounterBloc bloc;
  RecordingObserver observer;
  // The observer is a local object behind a global pointer, so the pointer has to be cleared
  // before this test returns.
  setGlobalBlocObserver(&observer);
  std::vector<std::string> heard;
  bloc.listen([&](const CounterState& state) { heard.push_back(describe(state)); });

  bloc.add(Set{1});
  bloc.add(Set{1});
  bloc.add(SetTwiceThenChain{});
  setGlobalBlocObserver(nullptr);

  // Set{7} was added before Counting(5) was emitted, yet its state comes last because it waits for
  // its turn. Idle is missing since listening does not replay the current state.
  EXPECT_EQ(heard, (std::vector<std::string>{"Counting(1)", "Counting(5)", "Counting(7)"}));
  // Both Set{1} events were handled: duplicates are dropped as states, not as events.
  EXPECT_EQ(bloc.handled, (std::vector<std::string>{"set 1", "set 1", "chain", "set 7"}));
  EXPECT_EQ(observer.changes.front(), "CounterBloc: Idle -> Counting(1)");
  EXPECT_EQ(observer.changes.size(), 3u);
}

TEST(ClosableBloc, AFailureEndsOnlyThatEvent) {
  CounterBloc bloc;
  // The exception thrown by the handler must not come out of add().
  bloc.add(Fail{});
  bloc.add(Set{3});
  EXPECT_EQ(bloc.state(), CounterState(Counting{3}));
}

TEST(ClosableBloc, NothingIsDeliveredAfterClose) {
  CounterBloc bloc;
  int heard = 0;
  bloc.listen([&](const CounterState&) { ++heard; });
  bloc.close();
  // Adding after close is allowed and has no effect: the handler is not run and the state stays as
  // it was.
  bloc.add(Set{9});
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(bloc.state(), CounterState(Idle{}));
  EXPECT_TRUE(bloc.handled.empty());
}

TEST(TimeSpan, WholeMillisecondsTruncatedTowardZero) {
  using namespace std::chrono;
  const steady_clock::time_point start{};
  EXPECT_EQ(Time_GetPassed(start, start + microseconds(1999)), 1);
  EXPECT_EQ(Time_GetPassed(start, start + microseconds(999)), 0);
  // -1.999 ms becomes -1; rounding down would give -2.
  EXPECT_EQ(Time_GetPassed(start + microseconds(1999), start), -1);
}
