#pragma once
// What the main window tests share: a window over the runtime folder with its output going to a
// temporary folder, answers for the dialog service, the fixture files and screenshots.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_service.h"
#include "app/main_app.h"
#include "jobs/app_session.h"
#include "support/fixture_path.h"
#include "support/widgets.h"

namespace corvell {
class TVUVeruzi;
}

namespace corvell::test {

// Records every box and chooser and answers them in turn (OK, or the queued replies).
class TDialogRecorder {
 public:
  TDialogRecorder();

  void Queue(TDialogReply reply) { replies_.push_back(std::move(reply)); }
  void QueueAnswer(TDialogAnswer answer) { Queue({answer, {}}); }
  void QueuePaths(const QStringList& paths) { Queue({TDialogAnswer::Ok, paths}); }

  const std::vector<TDialogRequest>& Requests() const { return requests_; }
  std::vector<QString> Texts(TDialogKind kind) const;
  void Clear() { requests_.clear(); }

 private:
  std::vector<TDialogRequest> requests_;
  std::deque<TDialogReply> replies_;
  TDialogService::TScopedResponder responder_;
};

// The folder of the build that receives the screenshots.
QString ScreenshotDir();
void SaveScreenshot(QWidget& widget, const QString& name);
// True when the file opens as media with a duration.
bool ReadableMedia(const std::string& path);
// Where the slider's handle is drawn now.
QRect SliderHandle(const QSlider& slider);
// Holds the playing file's slider handle, drags it to `at` (a fraction of the slider's width)
// and checks while it is held: the picture stands still, the seek shows the time under the hand,
// and position reports leave the handle there. Then lets go and checks that playing goes on from
// there. `duration` in µs.
void DragWhilePlaying(TVUVeruzi& player, QSlider& slider, const QLabel& time, double at,
                      int64_t duration);
// Runs `open`, which shows a modal dialog and waits for it to close; `look` sees the dialog once
// it is up, and then it is rejected. False when no modal dialog came up.
bool LookAtModalDialog(const std::function<void()>& open,
                       const std::function<void(QDialog& dialog)>& look);
// Moves the pointer over the list's item `row` (the list sees a mouse move there).
void MovePointer(QListWidget* list, int row);

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new window; its output folder is OutputDir(). After UseSession() it keeps what it keeps
  // between runs in a session below the test's folder.
  TMainApp& Window();
  void UseSession();
  // Closes the window (and its session) as the program ends; the next Window() starts anew.
  void EndProgram();
  TStatePaths SessionPaths() const;
  std::string OutputDir() const { return output_; }
  QStringList OutputFiles() const;
  // Adds the fixtures through the add command's file dialog, and waits until they are probed.
  void AddFixtures(const std::vector<const char*>& names);
  // Waits until every row of the list is probed.
  bool WaitProbed();
  // Waits until what was added is listed (folders are walked and rows listed in batches, while
  // the window goes on).
  bool WaitListed();
  // Gives `profileId` to the selection through the floating picker, as the user picks it.
  void PickProfile(const std::string& profileId);
  // Waits until no run is active.
  bool WaitRunEnd(int seconds = 120);

  QTemporaryDir temp_;
  std::string output_;
  TDialogRecorder dialogs_;
  bool useSession_ = false;
  std::unique_ptr<TAppSession> session_;
  std::unique_ptr<TMainApp> window_;
  QByteArray savedDocuments_;
  QByteArray savedConfig_;
};

}  // namespace corvell::test
