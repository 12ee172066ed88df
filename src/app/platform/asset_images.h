#pragma once
// Pictures and animations shipped under assets/, read through the AssetStore
// like every other data file.

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <initializer_list>
#include <string>

// The file's bytes; empty (and a warning in the log) when it cannot be read.
QByteArray assetBytes(const std::string& path);
// The picture; a null pixmap when the file is missing or not an image.
QPixmap assetPixmap(const std::string& path);
// A drawing (SVG, or any picture) rendered at each of the square sizes only;
// a null icon when the file is missing or not an image.
QIcon assetIcon(const std::string& path, std::initializer_list<int> sizes);
