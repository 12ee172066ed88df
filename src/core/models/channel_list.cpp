/*
 * Converts between typed channel lists and lookup indexes. parseChannelList cuts the text into
 * items with itemsOf, resolves each end of an item through channelIndex and expands ranges by
 * index, stopping at the first item it cannot resolve. channelListText goes the other way, from
 * indexes to names and ranges. Both use isDab to keep the DAB entry out of ranges that would
 * merely pass over it.
 */
#include "models/channel_list.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "utils/channel_plans.h"

namespace {

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// A channel's name split into its letters and its number ("E05" → "E", 5).
std::pair<std::string, long> lettersAndNumber(const std::string& name) {
  const auto digits = name.find_first_of("0123456789");
  if (digits == std::string::npos) return {name, -1};
  const std::string number = name.substr(digits);
  const bool whole = std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
  // -1 means no usable number: no digits, something after the digits ("E5A"), or six digits or
  // more, which keeps std::stol within range.
  return {name.substr(0, digits), whole && number.size() < 6 ? std::stol(number) : -1};
}

// The lookup index of a channel by its name (case and leading zeros
// ignored) or its number.
std::optional<std::int64_t> channelIndex(const std::string& text, const std::vector<LookUpTableElement>& table) {
  const std::string wanted = upper(text);
  if (wanted.empty()) return std::nullopt;
  const auto [letters, number] = lettersAndNumber(wanted);
  // The first entry that matches in table order wins, so a bare "21" takes the first channel
  // numbered 21 whatever its letters.
  for (const LookUpTableElement& element : table) {
    const std::string name = upper(element.name);
    if (name == wanted) return element.index;
    const auto [nameLetters, nameNumber] = lettersAndNumber(name);
    if (number >= 0 && number == nameNumber && (letters.empty() || letters == nameLetters)) return element.index;
  }
  return std::nullopt;
}

// The items of the list: a dash (an en dash too) binds its neighbours, so
// "24 - 26" stays one range.
std::vector<std::string> itemsOf(const std::string& text) {
  static const std::string enDash = "\xE2\x80\x93";
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::string bound;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An en dash is three bytes in UTF-8; the index skips two here and the loop's own step skips
    // the third.
    if (text.compare(i, enDash.size(), enDash) == 0) {
      c = '-';
      i += enDash.size() - 1;
    }
    if (c == '-') {
      while (!bound.empty() && blank(bound.back())) bound.pop_back();
    } else if (blank(c) && !bound.empty() && bound.back() == '-') {
      continue;
    }
    bound += c;
  }
  std::vector<std::string> items;
  std::string item;
  // The added blank closes the last item. "24 – 26, E30" yields "24-26" and "E30"; repeated
  // separators yield no empty items.
  for (const char c : bound + ' ') {
    if (c == ',' || c == ';' || blank(c)) {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

bool isDab(std::int64_t index, const std::vector<LookUpTableElement>& table) {
  return std::any_of(table.begin(), table.end(),
                     [index](const LookUpTableElement& element) { return element.index == index && element.name == "DAB"; });
}

}  // namespace

ChannelList parseChannelList(const std::string& text, const std::vector<LookUpTableElement>& table) {
  ChannelList list;
  for (const std::string& item : itemsOf(text)) {
    // A range a-b; a lone channel otherwise.
    const auto dash = item.find('-', 1);
    // The dash is sought from the second character, so "-5" is tried as a lone name, not as a
    // range with an empty start.
    const std::optional<std::int64_t> first = channelIndex(item.substr(0, dash), table);
    const std::optional<std::int64_t> last = dash == std::string::npos ? first : channelIndex(item.substr(dash + 1), table);
    // A reversed range or an open one such as "24-" is wrong too. Channels of the items before it
    // stay in the list.
    if (!first || !last || *last < *first) {
      list.wrong = item;
      return list;
    }
    for (std::int64_t channel = *first; channel <= *last; ++channel) {
      // A range passes over the DAB entry between band III and UHF: DAB is taken only when named.
      const bool named = channel == *first || channel == *last;
      if (named || !isDab(channel, table)) list.channels.push_back(channel);
    }
  }
  return list;
}

std::string channelListText(std::vector<std::int64_t> channels, const std::vector<LookUpTableElement>& table) {
  // The run search below compares neighbours, so it needs ascending indexes without duplicates.
  std::sort(channels.begin(), channels.end());
  channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
  const auto name = [&table](std::int64_t index) {
    for (const LookUpTableElement& element : table) {
      if (element.index == index) return element.name;
    }
    return std::to_string(index);
  };
  std::string text;
  for (std::size_t i = 0; i < channels.size();) {
    std::size_t last = i;
    // DAB neither starts nor joins a run, since reading a range back would drop a DAB entry inside
    // it.
    if (!isDab(channels[i], table)) {
      while (last + 1 < channels.size() && channels[last + 1] == channels[last] + 1 && !isDab(channels[last + 1], table)) ++last;
    }
    text += (text.empty() ? "" : ", ") + name(channels[i]);
    if (last > i) text += "-" + name(channels[last]);
    i = last + 1;
  }
  return text;
}
