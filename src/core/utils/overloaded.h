#pragma once
// One lambda per alternative, for std::visit over the controllers' states and events.

template <class... Cases>
struct Overloaded : Cases... {
  using Cases::operator()...;
};
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;
