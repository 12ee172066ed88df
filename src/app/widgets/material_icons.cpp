#include "widgets/material_icons.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QStringList>

#include "utils/debug_console.h"

namespace {

struct LoadedFont {
  bool ok = false;
  QString family;
};

const LoadedFont& loadedFont() {
  static const LoadedFont loaded = [] {
    LoadedFont result;
    // Debian's fonts-material-design-icons-iconfont; look elsewhere under the
    // font folder in case another package placed it.
    QStringList candidates = {
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"};
    if (!QFile::exists(candidates.front())) {
      QDirIterator search("/usr/share/fonts", {"MaterialIcons-Regular.ttf", "MaterialIcons-Regular.otf"},
                          QDir::Files, QDirIterator::Subdirectories);
      while (search.hasNext()) candidates << search.next();
    }
    for (const QString& path : candidates) {
      if (!QFile::exists(path)) continue;
      const int id = QFontDatabase::addApplicationFont(path);
      if (id < 0) continue;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (families.isEmpty()) continue;
      result.ok = true;
      result.family = families.front();
      return result;
    }
    logWarning("Material Icons font not found; icons show letters", "material_icons");
    return result;
  }();
  return loaded;
}

}  // namespace

namespace MaterialIcons {

bool available() { return loadedFont().ok; }

QFont font(int pixelSize) {
  QFont result = loadedFont().ok ? QFont(loadedFont().family) : QGuiApplication::font();
  result.setPixelSize(pixelSize);
  result.setStyleStrategy(QFont::PreferAntialias);
  return result;
}

QString glyphText(const QString& name) {
  if (available() || name.isEmpty()) return name;
  return name.left(1).toUpper();
}

QPixmap pixmap(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio) {
  QPixmap canvas(QSize(pixelSize, pixelSize) * devicePixelRatio);
  canvas.setDevicePixelRatio(devicePixelRatio);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(colour);
  painter.setFont(font(available() ? pixelSize : pixelSize * 3 / 4));
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyphText(name));
  return canvas;
}

QIcon icon(const QString& name, const QColor& colour, int pixelSize) {
  QIcon result;
  result.addPixmap(pixmap(name, colour, pixelSize, 1.0));
  result.addPixmap(pixmap(name, colour, pixelSize, 2.0));
  return result;
}

void setLabelIcon(QLabel* label, const QString& name, const QColor& colour, int pixelSize) {
  label->setProperty("iconName", name);
  label->setPixmap(pixmap(name, colour, pixelSize, label->devicePixelRatioF()));
  label->setFixedSize(pixelSize, pixelSize);
  label->setAlignment(Qt::AlignCenter);
}

}  // namespace MaterialIcons
