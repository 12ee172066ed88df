/*
 * Holds the one process-wide observer pointer; setting it replaces the previous one.
 */
#include "utils/bloc_observer.h"

namespace {
BlocObserver* observerInstance = nullptr;
}

BlocObserver* globalBlocObserver() { return observerInstance; }
void setGlobalBlocObserver(BlocObserver* observer) { observerInstance = observer; }
