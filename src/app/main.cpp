// corvell: the desktop program. Shows the splash while the main window is built, then the main
// window; files and folders named on the command line are added to the list.
#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/load_form.h"
#include "app/main_app.h"
#include "app/preview_window.h"
#include "app/skin.h"
#include "app/window_command.h"
#include "jobs/app_session.h"
#include "jobs/exit_deadline.h"
#include "jobs/process_limits.h"
#include "jobs/translation.h"
#include "profiles/pf_data_adapter.h"

namespace {

constexpr int kSplashMs = 1000;
// How long an Exit may wait for the run to stop (its outputs finalised), and the program for its
// own end once the window has closed, before a stuck thread is no longer waited for.
constexpr std::chrono::seconds kStopDeadline{30};
constexpr std::chrono::seconds kQuitDeadline{10};

}  // namespace

int main(int argc, char** argv) {
  // Help, version and mistakes are answered before Qt starts: they need no display.
  const corvell::TWindowCommand command =
      corvell::ParseWindowCommand(std::vector<std::string>(argv + 1, argv + argc));
  switch (command.Kind) {
    case corvell::TWindowCommand::TKind::Help:
      std::fputs(corvell::WindowUsage().c_str(), stdout);
      return 0;
    case corvell::TWindowCommand::TKind::Version:
      std::fputs(corvell::WindowVersion().c_str(), stdout);
      return 0;
    case corvell::TWindowCommand::TKind::Error:
      std::fprintf(stderr, "corvell: %s\nTry 'corvell --help'.\n", command.Error.c_str());
      return 2;
    default:
      break;
  }
  corvell::RaiseOpenFileLimit();
  QApplication app(argc, argv);
  // Docks match the window to its launcher by the window's class (X11) or the desktop entry's
  // name (Wayland); the desktop entry says StartupWMClass=corvell.
  QApplication::setApplicationName(QStringLiteral("corvell"));
  QApplication::setDesktopFileName(QStringLiteral("org.corvell.corvell"));
  // Tasks that preview their pictures show them in the program's floating window.
  corvell::InstallPreviewWindowFactory();
  QStringList paths;
  for (const std::string& path : command.Paths) paths << QString::fromLocal8Bit(path.c_str());
  const QString appDir = QString::fromStdString(corvell::FindAppDir());
  // English for a desktop in English, the program's Chinese otherwise (also when the English
  // file is missing), with Qt's own dialogs and menus in Chinese beside it.
  corvell::InstallTranslation(QLocale::system(), appDir);

  // For installation checks: build the main window, say where its catalogue came from, and end.
  if (command.Kind == corvell::TWindowCommand::TKind::CheckStart) {
    corvell::TMainApp main(appDir.toStdString());
    int profiles = 0;
    for (const auto& category : main.Adapter().Service().General.Categories()) {
      profiles += int(category.Category->Profiles.size());
    }
    std::printf("%sProfile/: %d profiles\n", main.Adapter().AppDir().c_str(), profiles);
    return main.Adapter().Loaded() && profiles > 0 ? 0 : 1;
  }

  auto* splash = new corvell::TLoadFm(appDir + QStringLiteral("Resource/"));
  splash->show();
  splash->repaint();
  QApplication::processEvents();

  // Exit and the stop signals end the program even when a thread is stuck (in a read from a hung
  // drive, say): made before the window, so that it also watches the window's own end.
  corvell::TExitDeadline deadline;
  // The log file (and what else corvell keeps between runs) under the user's state folder.
  corvell::TAppSession session(corvell::TStatePaths::FromEnvironment());
  corvell::TMainApp main(appDir.toStdString(), nullptr, &session);
  // From here on a logout or Ctrl-C ends the program as Exit does, outputs finalised.
  main.InstallStopSignals();
  main.SetVerboseLog(command.Verbose);
  const auto exitStatus = [&main] { return main.StopSignal() ? 128 + main.StopSignal() : 0; };
  QObject::connect(&main, &corvell::TMainApp::exitBegun, &main, [&] {
    deadline.Arm(kStopDeadline, exitStatus(), [&main] { main.SaveListNow(); });
  });
  // The window has written the list when it closed.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &main,
                   [&] { deadline.Arm(kQuitDeadline, exitStatus()); });
  corvell::LoadSkin(appDir + QStringLiteral("Skin/"));

  // The main window comes up as the splash starts to fade, so the program always has a window.
  QTimer::singleShot(kSplashMs, &main, [&main, splash, paths] {
    main.show();
    splash->raise();
    splash->FadeOutAndClose();
    if (!paths.isEmpty()) main.AddPaths(paths);
  });
  const int status = QApplication::exec();
  // The shell's convention for a program ended by a signal, once the outputs are finalised.
  return main.StopSignal() ? 128 + main.StopSignal() : status;
}
