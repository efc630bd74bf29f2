#pragma once

// Hands a notice to the desktop's notification service (org.freedesktop.Notifications) on the
// session bus, with the program's icon. The call is sent without waiting for an answer: without
// a session bus or a notification service the notice is simply lost, and nothing else changes.

#include <QDBusConnection>

#include "jobs/run_end_notice.h"

namespace corvell {

// False when the notice could not even be sent (no bus); a missing service is not seen here.
bool SendDesktopNotice(const TRunEndNotice& notice,
                       const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace corvell
