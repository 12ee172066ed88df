#pragma once
#include <string>

// Told about every state change of every controller. The application installs
// CustomBlocObserver, which logs; tests may install their own.
class BlocObserver {
 public:
  virtual ~BlocObserver() = default;
  virtual void onChange(const std::string& controllerType, const std::string& currentState,
                        const std::string& nextState) = 0;
};

// The process-wide observer; nullptr means nobody observes.
BlocObserver* globalBlocObserver();
void setGlobalBlocObserver(BlocObserver* observer);
