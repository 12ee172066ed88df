#pragma once
// Channels as an installer types them: names as the plan gives them or
// numbers ("E21", "e5", "21"), ranges with a dash ("24-26", "44–46"),
// separated by commas, semicolons or spaces. A range never takes the DAB
// entry it passes over: DAB is wanted only when named.

#include <cstdint>
#include <string>
#include <vector>

struct LookUpTableElement;

struct ChannelList {
  std::vector<std::int64_t> channels;  // lookup indexes, as typed
  std::string wrong;                   // the first item that is no channel or range; empty when all are
  bool ok() const { return wrong.empty(); }
};

ChannelList parseChannelList(const std::string& text, const std::vector<LookUpTableElement>& table);

// The channels as an installer would type them: each run of adjacent channels
// as a range ("E21-E24, E30"), DAB alone. parseChannelList reads it back.
std::string channelListText(std::vector<std::int64_t> channels, const std::vector<LookUpTableElement>& table);
