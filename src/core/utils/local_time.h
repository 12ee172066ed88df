#pragma once
// The local date and time now, as the file names and reports print it.

#include <ctime>

std::tm localNow();
