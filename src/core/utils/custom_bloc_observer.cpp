/*
 * Turns each reported state change into one info line holding the controller type and the text of
 * both states.
 */
#include "utils/custom_bloc_observer.h"

#include "utils/debug_console.h"

void CustomBlocObserver::onChange(const std::string& controllerType, const std::string& currentState,
                                  const std::string& nextState) {
  logInfo("CustomBlocObserver: " + controllerType + " Change { currentState: " + currentState +
              ", nextState: " + nextState + " }",
          "custom_bloc_observer");
}
