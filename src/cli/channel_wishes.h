#pragma once
// The wanted channels of `orvusb-cli fill`: INPUT=CHANNELS operands, INPUT an
// input's name (case ignored), CHANNELS a comma-separated list of channels
// named as the plan names them or by number ("E21" or "21") and ranges
// ("24-26"). An input named twice asks for the channels of both. Throws
// UsageError saying which operand is wrong, or that one lists no channel.

#include <string>
#include <vector>

#include "models/filter_planner.h"

class OrvDeviceDsp;
class Plan;

std::vector<WantedChannels> parseChannelWishes(const std::vector<std::string>& operands,
                                               const OrvDeviceDsp& configuration, const Plan& plan);
