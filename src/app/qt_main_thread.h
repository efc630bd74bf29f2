#pragma once

// Lets the media components' main-thread calls run in Qt's event loop: a worker that queues a
// call wakes the loop, and the components' wait loops on the main thread process Qt's events.

namespace corvell {

// Safe to call more than once; needs a QCoreApplication.
void InstallQtMainThreadBridge();

}  // namespace corvell
