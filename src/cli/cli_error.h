#pragma once
// A device or data error of orvusb-cli (exit status 1); the message says what to do.

#include "screen/device_manager/headless_device_manager.h"

using CliError = HeadlessError;
