#pragma once
// The core's texts are UTF-8 std::string; the widgets take QString.

#include <QString>
#include <string>

inline QString q(const std::string& text) { return QString::fromStdString(text); }
