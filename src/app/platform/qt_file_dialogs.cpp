#include "platform/qt_file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace {

std::optional<std::string> chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

QWidget* dialogParent() { return QApplication::activeWindow(); }

std::shared_ptr<FileDialogs>& dialogsInstance() {
  static std::shared_ptr<FileDialogs> dialogs;
  return dialogs;
}

}  // namespace

std::optional<std::string> QtFileDialogs::saveFile(const std::string& title, const std::string& proposedName) {
  return chosen(QFileDialog::getSaveFileName(dialogParent(), QString::fromStdString(title),
                                             QString::fromStdString(proposedName)));
}

std::optional<std::string> QtFileDialogs::openFile(const std::string& title) {
  return chosen(QFileDialog::getOpenFileName(dialogParent(), QString::fromStdString(title)));
}

std::optional<std::string> QtFileDialogs::chooseDirectory(const std::string& title) {
  return chosen(QFileDialog::getExistingDirectory(dialogParent(), QString::fromStdString(title)));
}

FileDialogs& fileDialogs() {
  auto& dialogs = dialogsInstance();
  if (!dialogs) dialogs = std::make_shared<QtFileDialogs>();
  return *dialogs;
}

void setFileDialogs(std::shared_ptr<FileDialogs> dialogs) { dialogsInstance() = std::move(dialogs); }
