#pragma once
#include <QObject>
#include <QString>
#include <functional>

// The application's version string ("1.0.0"), fixed at build time.
QString applicationVersion();
// Delivers the version from the event loop, as a platform query would; nothing
// is delivered once `context` is gone.
void queryApplicationVersion(QObject* context, std::function<void(const QString& version)> done);
