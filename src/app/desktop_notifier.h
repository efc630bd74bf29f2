#pragma once

// Hands a notice to the desktop's notification service (org.freedesktop.Notifications) on the
// session bus, with the program's icon. The call is sent without waiting for an answer: without
// a session bus or a notification service the notice is simply lost, and nothing else changes.

#include <QDBusConnection>

#include "jobs/run_end_notice.h"

namespace corvell {

// Whether this process has a session bus to reach: its address in DBUS_SESSION_BUS_ADDRESS, or
// the socket that a user's session keeps at $XDG_RUNTIME_DIR/bus (where the bus library looks
// without an address).
bool SessionBusAvailable();

// On the session bus; without one, Qt's D-Bus is not even started (it would start a thread of
// its own only to fail). False when the notice could not be sent; a missing service is not seen
// here.
bool SendDesktopNotice(const TRunEndNotice& notice);
// On the given bus connection.
bool SendDesktopNotice(const TRunEndNotice& notice, const QDBusConnection& bus);

}  // namespace corvell
