#include "main_window_support.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/float_convert_form.h"
#include "app/skin.h"
#include "jobs/preview_slider.h"
#include "media/player/ff_play.h"
#include "media/probe/ff_decoder.h"
#include "profiles/profile_entities.h"

namespace corvell::test {

TDialogRecorder::TDialogRecorder()
    : responder_([this](const TDialogRequest& request) {
        requests_.push_back(request);
        if (replies_.empty()) {
          return TDialogReply{
              request.Kind == TDialogKind::OpenFiles || request.Kind == TDialogKind::ChooseFolder
                  ? TDialogAnswer::Cancel
                  : TDialogAnswer::Ok,
              {}};
        }
        TDialogReply reply = replies_.front();
        replies_.pop_front();
        return reply;
      }) {}

std::vector<QString> TDialogRecorder::Texts(TDialogKind kind) const {
  std::vector<QString> texts;
  for (const TDialogRequest& request : requests_) {
    if (request.Kind == kind) texts.push_back(request.Text);
  }
  return texts;
}

QString ScreenshotDir() {
  const QString dir = QStringLiteral(CORVELL_BINARY_DIR "/screenshots");
  QDir().mkpath(dir);
  return dir;
}

void SaveScreenshot(QWidget& widget, const QString& name) {
  const QString file = ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
  EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
}

bool LookAtModalDialog(const std::function<void()>& open,
                       const std::function<void(QDialog& dialog)>& look) {
  bool seen = false;
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    closer.stop();
    look(*dialog);
    seen = true;
    dialog->reject();
  });
  closer.start();
  open();
  return seen;
}

bool ReadableMedia(const std::string& path) {
  TFFDecoder probe;
  if (!probe.OpenFile(path)) return false;
  TFileStreamInfo info;
  probe.GetFileInfo(info);
  return info.Duration > 0;
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(temp_.isValid());
  // The default output folder follows the documents folder, and the window creates it.
  savedDocuments_ = qgetenv("XDG_DOCUMENTS_DIR");
  qputenv("XDG_DOCUMENTS_DIR", temp_.path().toUtf8());
  output_ = (temp_.path() + QStringLiteral("/Video Converter")).toStdString();
  // Each test starts from the settings of a first start; what one remembers stays its own.
  savedConfig_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", (temp_.path() + QStringLiteral("/config")).toUtf8());
}

void MainWindowTest::TearDown() {
  EndProgram();
  qApp->setStyleSheet(QString());
  for (const auto& [name, saved] : {std::pair{"XDG_DOCUMENTS_DIR", &savedDocuments_},
                                    std::pair{"XDG_CONFIG_HOME", &savedConfig_}}) {
    if (saved->isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, *saved);
    }
  }
}

TMainApp& MainWindowTest::Window() {
  if (!window_) {
    // With the program's skin, as it starts: the layout must hold under it. The skin comes after
    // the window, in the program's order: a style sheet that is already there when the window
    // is built keeps the window's font from its children.
    qApp->setStyleSheet(QString());
    if (useSession_ && !session_) session_ = std::make_unique<TAppSession>(SessionPaths());
    window_ = std::make_unique<TMainApp>(QDir::currentPath().toStdString() + "/", nullptr,
                                         session_.get());
    EXPECT_TRUE(LoadSkin(QDir::currentPath() + QStringLiteral("/Skin/")));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  return *window_;
}

void MainWindowTest::UseSession() {
  useSession_ = true;
}

void MainWindowTest::EndProgram() {
  window_.reset();
  session_.reset();
}

TStatePaths MainWindowTest::SessionPaths() const {
  return TStatePaths::Below(temp_.path().toStdString() + "/session");
}

QStringList MainWindowTest::OutputFiles() const {
  return QDir(QString::fromStdString(output_)).entryList(QDir::Files, QDir::Name);
}

void MainWindowTest::AddFixtures(const std::vector<const char*>& names) {
  QStringList paths;
  for (const char* name : names) paths << QString::fromStdString(FixturePath(name));
  dialogs_.QueuePaths(paths);
  Window().actAddFile->trigger();
  EXPECT_TRUE(WaitProbed());
}

bool MainWindowTest::WaitListed() {
  return QTest::qWaitFor([this] { return !Window().Adding(); }, 60000);
}

bool MainWindowTest::WaitProbed() {
  return QTest::qWaitFor(
      [this] { return !Window().Adding() && Window().List().ProbesPending() == 0; }, 60000);
}

void MainWindowTest::PickProfile(const std::string& profileId) {
  TMainApp& window = Window();
  window.PickerForEntry = false;
  window.actPopupCvtWnd->trigger();
  TFloatConvertForm* picker = window.Picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->isVisible());
  // As the user does: the pointer over a category shows its profiles, a click picks one.
  for (int category = 0; category < picker->lstCategory->count(); ++category) {
    MovePointer(picker->lstCategory, category);
    for (int row = 0; row < picker->lstProfile->count(); ++row) {
      if (picker->ProfileAt(row)->UniqueId != profileId) continue;
      picker->lstProfile->scrollToItem(picker->lstProfile->item(row));
      MovePointer(picker->lstProfile, row);
      QTest::mouseClick(picker->lstProfile->viewport(), Qt::LeftButton, {},
                        picker->lstProfile->visualItemRect(picker->lstProfile->item(row)).center());
      EXPECT_FALSE(picker->isVisible());
      return;
    }
  }
  ADD_FAILURE() << "no profile " << profileId << " in the picker";
}

void MovePointer(QListWidget* list, int row) {
  const QPoint at = list->visualItemRect(list->item(row)).center();
  QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list->viewport(), &move);
}

bool MainWindowTest::WaitRunEnd(int seconds) {
  return QTest::qWaitFor([this] { return !Window().List().Busy(); }, seconds * 1000);
}

// Where the slider's handle is drawn now.
QRect SliderHandle(const QSlider& slider) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = slider.orientation();
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.tickPosition = slider.tickPosition();
  option.tickInterval = slider.tickInterval();
  option.sliderPosition = slider.sliderPosition();
  option.sliderValue = slider.value();
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle,
                                        &slider);
}

// Holds the playing file's slider handle, drags it `dx` pixels and checks while it is held: the
// picture stands still, the seek shows the time under the hand, and position reports leave the
// handle there. Then lets go and checks that playing goes on from there. `duration` in µs.
void DragWhilePlaying(TVUVeruzi& player, QSlider& slider, const QLabel& time, double at,
                      int64_t duration) {
  constexpr int kWaitMs = 20000;
  ASSERT_FALSE(player.Paused());
  const QPoint grip = SliderHandle(slider).center();
  // Wherever playing has got to (forward or back): the seek lands well before the end.
  const int dx = int(slider.width() * at) - grip.x();
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, grip);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Paused(); }, kWaitMs));
  QTest::mouseMove(&slider, grip + QPoint(dx, 0));
  const int held = slider.value();
  ASSERT_NE(held, 0);
  const int64_t target = duration * held / slider.maximum();
  const QString shown = QString::fromStdString(PreviewTimeText(target));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // No time while a seek is under way.
        const int64_t at = player.Position();
        return at >= 0 && std::llabs(at - target) <= 45'000 && time.text() == shown;
      },
      kWaitMs))
      << player.Position() << " for " << target << ", label " << time.text().toStdString();
  EXPECT_EQ(slider.value(), held);
  EXPECT_TRUE(player.Paused());
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, grip + QPoint(dx, 0));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !player.Paused(); }, kWaitMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.Position() > target + 200'000; }, kWaitMs))
      << player.Position();
  EXPECT_LT(player.Position(), target + 2'000'000);
  EXPECT_GE(slider.value(), held);
}

}  // namespace corvell::test
