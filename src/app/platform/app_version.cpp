/*
 * Hands out the version string compiled in through ORV_APP_VERSION, either at once or from a
 * zero-delay timer, so the callback does not run inside the caller's own call.
 */
#include "platform/app_version.h"

#include <QTimer>

#ifndef ORV_APP_VERSION
#error "ORV_APP_VERSION comes from the project version in src/app/CMakeLists.txt"
#endif

QString applicationVersion() { return QStringLiteral(ORV_APP_VERSION); }

void queryApplicationVersion(QObject* context, std::function<void(const QString& version)> done) {
  QTimer::singleShot(0, context, [done = std::move(done)] { done(applicationVersion()); });
}
