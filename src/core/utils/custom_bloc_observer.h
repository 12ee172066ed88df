#pragma once
#include "utils/bloc_observer.h"

// Logs every state change of every controller at info level.
class CustomBlocObserver : public BlocObserver {
 public:
  void onChange(const std::string& controllerType, const std::string& currentState,
                const std::string& nextState) override;
};
