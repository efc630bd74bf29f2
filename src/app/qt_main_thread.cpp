/*
 * Binds the media components' main-thread machinery to Qt; the calling thread becomes their main
 * thread.
 */
#include "app/qt_main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "media/base/main_thread.h"

namespace corvell {

void InstallQtMainThreadBridge() {
  SetMainThread();
  // A queued call runs CheckSynchronize later, inside the application's event loop.
  SetMainThreadWakeup([] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { CheckSynchronize(); }, Qt::QueuedConnection);
  });
  SetPumpMessagesHook([] { QCoreApplication::processEvents(); });
}

}  // namespace corvell
