/*
 * Turns asset files into bytes, pixmaps and icons; both picture functions read through assetBytes.
 * A standard exception from the store stops there and becomes a logged warning and empty bytes,
 * which the picture functions pass on as a null result.
 */
#include "platform/asset_images.h"

#include <QBuffer>
#include <QImageReader>
#include <exception>

#include "platform/asset_store.h"
#include "utils/debug_console.h"

QByteArray assetBytes(const std::string& path) {
  // An empty path means there is no asset to load, so it gives empty bytes without a warning.
  if (path.empty()) return {};
  try {
    const std::string bytes = assetStore().loadString(path);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  } catch (const std::exception& error) {
    logWarning(std::string("Asset not available: ") + error.what(), "asset_images");
    return {};
  }
}

QPixmap assetPixmap(const std::string& path) {
  QPixmap picture;
  const QByteArray bytes = assetBytes(path);
  // A failed read was already logged by assetBytes, so this warning is kept for bytes that do not
  // decode.
  if (!bytes.isEmpty() && !picture.loadFromData(bytes)) {
    logWarning("Not a picture: " + path, "asset_images");
  }
  return picture;
}

QIcon assetIcon(const std::string& path, std::initializer_list<int> sizes) {
  QByteArray bytes = assetBytes(path);
  QIcon icon;
  for (const int size : sizes) {
    // Reading moves the buffer's position, so each size gets a fresh buffer and reader that start
    // at the first byte.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) continue;
    icon.addPixmap(QPixmap::fromImage(image));
  }
  if (icon.isNull() && !bytes.isEmpty()) logWarning("Not a picture: " + path, "asset_images");
  return icon;
}
