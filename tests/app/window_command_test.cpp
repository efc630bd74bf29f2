// The desktop program's command line: what it is asked for, and that help, version and mistakes
// are answered without a display.
#include "app/window_command.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <string>
#include <vector>

namespace corvell::test {
namespace {

using TKind = TWindowCommand::TKind;

// Each case gives the argument list passed to ParseWindowCommand with the expected kind and paths;
// one loop checks them all, and a failure prints the arguments that caused it.
TEST(WindowCommandTest, TellsWhatWasAskedAndLeavesQtItsOwnOptions) {
  struct TCase {
    std::vector<std::string> Args;
    TKind Kind;
    std::vector<std::string> Paths;
  };
  const TCase cases[] = {
      {{}, TKind::Window, {}},
      {{"a.mp4", "folder"}, TKind::Window, {"a.mp4", "folder"}},
      {{"--verbose", "a.mp4"}, TKind::Window, {"a.mp4"}},
      {{"--help"}, TKind::Help, {}},
      {{"-h"}, TKind::Help, {}},
      {{"--version"}, TKind::Version, {}},
      {{"--check-start"}, TKind::CheckStart, {}},
      // Qt's options with their values are Qt's, in either spelling.
      {{"-platform", "offscreen", "a.mp4"}, TKind::Window, {"a.mp4"}},
      {{"--style=Fusion", "-reverse", "a.mp4"}, TKind::Window, {"a.mp4"}},
      {{"--check-start", "-platform", "offscreen"}, TKind::CheckStart, {}},
      // After "--" every argument is a file, dashes and all.
      {{"--", "--help", "-x.mp4"}, TKind::Window, {"--help", "-x.mp4"}},
      {{"-"}, TKind::Window, {"-"}},
      {{"--frobnicate"}, TKind::Error, {}},
      {{"a.mp4", "-x"}, TKind::Error, {}},
      {{"--help", "--version"}, TKind::Error, {}},
      {{"--check-start", "a.mp4"}, TKind::Error, {}},
  };
  for (const TCase& c : cases) {
    const TWindowCommand command = ParseWindowCommand(c.Args);
    std::string args;
    // Joins the arguments only for the failure message, e.g. {"a.mp4", "-x"} prints "a.mp4 -x ".
    for (const std::string& arg : c.Args) args += arg + " ";
    EXPECT_EQ(command.Kind, c.Kind) << args;
    // Verbose is expected only when the parse yields a window and "--verbose" comes first; in this
    // table it appears first or not at all, so the formula covers every case.
    EXPECT_EQ(command.Verbose,
              c.Kind == TKind::Window && !c.Args.empty() && c.Args.front() == "--verbose")
        << args;
    // For errors only a non-empty message is required; the paths are left unchecked.
    if (c.Kind == TKind::Error) {
      EXPECT_FALSE(command.Error.empty()) << args;
    } else {
      EXPECT_EQ(command.Paths, c.Paths) << args;
    }
  }
}

// The program itself, started as on a terminal of a machine without any display.
struct TRun {
  // Stays -1 when the run times out or does not end with a normal exit, so a status check then
  // fails.
  int Status = -1;
  QString Out, Err;
};

// Runs the built program with every display variable removed, so anything that needs a window
// cannot find one; it waits up to 60 s.
TRun RunWithoutDisplay(const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too, so an inherited setting such as offscreen cannot supply a platform.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    env.remove(QString::fromLatin1(name));
  }
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(CORVELL_GUI), args);
  TRun run;
  // On timeout the process is killed and waited for before returning, so no child outlives the
  // test; Out and Err stay empty.
  if (!program.waitForFinished(60000)) {
    program.kill();
    program.waitForFinished();
    return run;
  }
  // The exit code means something only after a normal exit, hence the check.
  run.Status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.Out = QString::fromUtf8(program.readAllStandardOutput());
  run.Err = QString::fromUtf8(program.readAllStandardError());
  return run;
}

TEST(WindowCommandTest, HelpVersionAndMistakesNeedNoDisplay) {
  const TRun version = RunWithoutDisplay({QStringLiteral("--version")});
  EXPECT_EQ(version.Status, 0) << version.Err.toStdString();
  // The version goes to standard output as the program name, a space, the version and one newline.
  EXPECT_EQ(version.Out, QStringLiteral("corvell " CORVELL_VERSION "\n"));
  EXPECT_EQ(QStringLiteral(CORVELL_VERSION), QStringLiteral("2.0.1"));

  const TRun help = RunWithoutDisplay({QStringLiteral("--help")});
  EXPECT_EQ(help.Status, 0) << help.Err.toStdString();
  // Help has to name the check-start option and both environment variables.
  for (const char* word : {"Usage: corvell", "--check-start", "XDG_DOCUMENTS_DIR", "LANG"}) {
    EXPECT_TRUE(help.Out.contains(QString::fromLatin1(word))) << word;
  }

  const TRun wrong = RunWithoutDisplay({QStringLiteral("--no-such-option")});
  // A mistake exits with status 2, leaves standard output empty and names the bad option on
  // standard error.
  EXPECT_EQ(wrong.Status, 2);
  EXPECT_TRUE(wrong.Out.isEmpty());
  EXPECT_TRUE(wrong.Err.contains(QStringLiteral("--no-such-option"))) << wrong.Err.toStdString();
}

}  // namespace
}  // namespace corvell::test
