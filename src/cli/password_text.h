#pragma once
// The password a user types for a locked unit: one line, a number from 0 to
// 999, blanks around it allowed, leading zeros too ("0432" is 432). Anything
// else is no entry, never a guess.

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

std::optional<std::int64_t> parsePassword(const std::optional<std::string>& line);

// The first line of `in` as a password (--password-stdin).
std::optional<std::int64_t> readPasswordLine(std::istream& in);
