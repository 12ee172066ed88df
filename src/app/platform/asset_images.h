#pragma once
// Pictures and animations shipped under assets/, read through the AssetStore
// like every other data file.

#include <QByteArray>
#include <QPixmap>
#include <string>

// The file's bytes; empty (and a warning in the log) when it cannot be read.
QByteArray assetBytes(const std::string& path);
// The picture; a null pixmap when the file is missing or not an image.
QPixmap assetPixmap(const std::string& path);
