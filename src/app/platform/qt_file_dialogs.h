#pragma once
#include <memory>

#include "platform/file_dialogs.h"

// The desktop's file dialogs; an empty choice counts as cancelled. Each
// opens where the user last went for its kind (configuration files, or the
// folder of PDFs), remembered across runs, and fits the window's screen.
class QtFileDialogs : public FileDialogs {
 public:
  std::optional<std::string> saveFile(const std::string& title, const std::string& proposedName) override;
  std::optional<std::string> openFile(const std::string& title) override;
  std::optional<std::string> chooseDirectory(const std::string& title) override;
};

// The dialogs the screens use; QtFileDialogs unless a test installed others.
FileDialogs& fileDialogs();
// nullptr goes back to the desktop dialogs.
void setFileDialogs(std::shared_ptr<FileDialogs> dialogs);
