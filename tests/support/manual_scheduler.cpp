#include "manual_scheduler.h"
