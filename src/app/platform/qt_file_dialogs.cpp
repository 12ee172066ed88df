/*
 * Asks the user for a file or folder through Qt's own dialogs and remembers where each kind of
 * choice was made. Each QtFileDialogs method sets up a dialog at startFolder() and passes it to
 * run(), which places it, blocks until it closes and stores the folder of an accepted choice. The
 * screens reach the dialogs through one process-wide holder that is filled on first use.
 */
#include "platform/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

namespace {

// Holds the installed dialogs; null means none yet, and fileDialogs() then creates the default.
std::shared_ptr<FileDialogs>& dialogsInstance() {
  static std::shared_ptr<FileDialogs> dialogs;
  return dialogs;
}

QString foldersStore() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/folders.ini"; }

// Configuration files (LOAD, SAVE) and PDFs (REPORT, PDF) each start where
// the user last went for that kind; the documents folder the first time.
QString startFolder(const QString& kind) {
  // A remembered folder may have been deleted or unmounted since, so it counts only while it still
  // exists.
  const QString last = QSettings(foldersStore(), QSettings::IniFormat).value(kind).toString();
  if (!last.isEmpty() && QDir(last).exists()) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return QDir(documents).exists() ? documents : QDir::homePath();
}

void rememberFolder(const QString& kind, const QString& folder) {
  QSettings(foldersStore(), QSettings::IniFormat).setValue(kind, folder);
}

// Runs the dialog over the active window, inside that window's screen; the
// keys go back to the window afterwards. The chosen path, or nothing.
std::optional<std::string> run(QFileDialog& dialog, const QString& kind, bool choosesFolder) {
  QWidget* parent = QApplication::activeWindow();
  // The flags are passed again because setParent would otherwise clear them and embed the dialog
  // in the window as a child widget.
  dialog.setParent(parent, dialog.windowFlags());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QScreen* screen = parent != nullptr ? parent->screen() : QApplication::primaryScreen();
  if (screen != nullptr) {
    const QRect room = screen->availableGeometry();
    // Nine tenths of the screen at most, at least 480x320, but never more than the screen itself.
    // In a 400x300 room, a large hint is cut to 360x270, raised to 480x320, then cut to 400x300.
    // The last bound also keeps the clamp ranges below from being inverted, which std::clamp
    // requires.
    const QSize size = dialog.sizeHint().boundedTo(room.size() * 9 / 10).expandedTo(QSize(480, 320)).boundedTo(room.size());
    dialog.resize(size);
    const QPoint centre = parent != nullptr ? parent->frameGeometry().center() : room.center();
    QRect placed(QPoint(), size);
    placed.moveCenter(centre);
    // QRect::right() is left + width - 1, hence the + 1. With a room from 0 to 1919 and a dialog
    // 800 wide, the largest left is 1120, which puts the dialog's last column at 1919.
    placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() - size.width() + 1));
    placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() - size.height() + 1));
    dialog.move(placed.topLeft());
  }
  const bool accepted = dialog.exec() == QDialog::Accepted;
  if (parent != nullptr) parent->activateWindow();
  if (!accepted || dialog.selectedFiles().isEmpty() || dialog.selectedFiles().first().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().first();
  // A chosen folder is remembered itself, a chosen file by the folder holding it. Cancelling
  // returns earlier, so the previous folder stays remembered.
  rememberFolder(kind, choosesFolder ? path : QFileInfo(path).absolutePath());
  return path.toStdString();
}

constexpr char kConfigurations[] = "configurations";
constexpr char kReports[] = "reports";

}  // namespace

std::optional<std::string> QtFileDialogs::saveFile(const std::string& title, const std::string& proposedName) {
  // Joining the name to the start folder sets both the folder shown and the file name filled in.
  QFileDialog dialog(nullptr, QString::fromStdString(title),
                     QDir(startFolder(kConfigurations)).filePath(QString::fromStdString(proposedName)));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  return run(dialog, kConfigurations, false);
}

std::optional<std::string> QtFileDialogs::openFile(const std::string& title) {
  QFileDialog dialog(nullptr, QString::fromStdString(title), startFolder(kConfigurations));
  dialog.setFileMode(QFileDialog::ExistingFile);
  return run(dialog, kConfigurations, false);
}

std::optional<std::string> QtFileDialogs::chooseDirectory(const std::string& title) {
  QFileDialog dialog(nullptr, QString::fromStdString(title), startFolder(kReports));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return run(dialog, kReports, true);
}

// The reference is to the installed object, so fetch it again after setFileDialogs rather than
// keeping it.
FileDialogs& fileDialogs() {
  auto& dialogs = dialogsInstance();
  if (!dialogs) dialogs = std::make_shared<QtFileDialogs>();
  return *dialogs;
}

void setFileDialogs(std::shared_ptr<FileDialogs> dialogs) { dialogsInstance() = std::move(dialogs); }
