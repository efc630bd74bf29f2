#pragma once

// The signals that ask a program to end (SIGTERM at logout or shutdown, SIGHUP when its terminal
// goes, SIGINT for Ctrl-C), turned into a Qt signal on the main thread, so that the window can
// end the way its Exit command does: running conversions stopped and their outputs finalised.
//
// The handler only writes the signal's number into a socket pair (all a handler may safely do);
// a socket notifier reads it in the event loop. A second signal while the first is being handled
// ends the program the ordinary way, as when nothing catches it.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace corvell {

class TStopSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; one object at a time.
  explicit TStopSignals(QObject* parent = nullptr);
  // Puts back the handlers that were there before.
  ~TStopSignals() override;
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 signals:
  void received(int signal);

 private:
  void ReadSignals();

  QSocketNotifier* notifier_ = nullptr;
  struct sigaction previous_[3] = {};
};

}  // namespace corvell
