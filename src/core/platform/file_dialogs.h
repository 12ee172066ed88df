#pragma once
#include <optional>
#include <string>

// The platform's file dialogs; each may give nothing when the user cancels.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual std::optional<std::string> saveFile(const std::string& title, const std::string& proposedName) = 0;
  virtual std::optional<std::string> openFile(const std::string& title) = 0;
  virtual std::optional<std::string> chooseDirectory(const std::string& title) = 0;
};
