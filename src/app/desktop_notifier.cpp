#include "app/desktop_notifier.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvell {

namespace {

// The program's name and its desktop entry's id, which is also the name of its icon in the
// icon theme.
const char kAppName[] = "corvell";
const char kAppId[] = "org.corvell.corvell";

}  // namespace

bool SessionBusAvailable() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

bool SendDesktopNotice(const TRunEndNotice& notice) {
  return SessionBusAvailable() && SendDesktopNotice(notice, QDBusConnection::sessionBus());
}

bool SendDesktopNotice(const TRunEndNotice& notice, const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout): a new
  // notification (replaces nothing), no actions, shown as long as the service's default.
  call << QString::fromLatin1(kAppName) << uint(0) << QString::fromLatin1(kAppId)
       << QString::fromStdString(notice.Summary) << QString::fromStdString(notice.Body)
       << QStringList()
       << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromLatin1(kAppId)}} << int(-1);
  return bus.send(call);
}

}  // namespace corvell
