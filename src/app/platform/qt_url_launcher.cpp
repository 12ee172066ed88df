/*
 * Passes URIs to the desktop's handlers, through a process-wide launcher created on first use.
 */
#include "platform/qt_url_launcher.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool QtUrlLauncher::launch(const std::string& uri) {
  const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
  // Text such as "notes.txt" parses as a valid relative URL, so the scheme is checked as well
  // before anything is opened.
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  return QDesktopServices::openUrl(url);
}

namespace {
std::shared_ptr<UrlLauncher>& launcherInstance() {
  static std::shared_ptr<UrlLauncher> launcher;
  return launcher;
}
}  // namespace

UrlLauncher& urlLauncher() {
  auto& launcher = launcherInstance();
  if (!launcher) launcher = std::make_shared<QtUrlLauncher>();
  return *launcher;
}

void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { launcherInstance() = std::move(launcher); }
