// The notification at the end of a run, on a session bus of the test's own (dbus-daemon
// --session) with a notification service of its own: the main window's run ends while another
// window is active and the service receives one notice with the run's counts and the program's
// icon; a run that ends under the user's eyes sends nothing; without a service the run ends as
// it always does.
#include "app/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/run_end_notice.h"
#include "jobs/translation.h"
#include "main_window_support.h"

namespace corvell::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kDeadlineMs = 60000;

// A session bus for this process alone; the program's connection (QDBusConnection::sessionBus)
// finds it through DBUS_SESSION_BUS_ADDRESS, which is set before anything connects.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    daemon_ = std::make_unique<QProcess>();
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon_->waitForStarted(kDeadlineMs)) << "dbus-daemon does not start";
    while (!daemon_->canReadLine()) {
      ASSERT_TRUE(daemon_->waitForReadyRead(kDeadlineMs)) << "dbus-daemon gives no address";
    }
    Address = QString::fromUtf8(daemon_->readLine().trimmed());
    ASSERT_FALSE(Address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toUtf8());
  }
  void TearDown() override {
    daemon_->terminate();
    daemon_->waitForFinished(kDeadlineMs);
  }

  static inline QString Address;

 private:
  std::unique_ptr<QProcess> daemon_;
};

// What a desktop's notification service offers, recording each call in the order it came.
class NotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    QString appName;
    uint replacesId;
    QString appIcon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout;
  };
  std::vector<Notice> notices;
  std::vector<std::string> calls;

 public slots:
  uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expireTimeout) {
    notices.push_back({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    calls.push_back("Notify");
    return uint(notices.size());
  }
  QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    calls.push_back("GetServerInformation");
    vendor = QStringLiteral("corvell tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("test service");
  }
};

class DesktopNotifierTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_FALSE(PrivateSessionBus::Address.isEmpty());
    // The window first, as the program has it: the media libraries are loaded before anything
    // connects to the bus.
    Window();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no private session bus";
  }
  void TearDown() override {
    if (serviceBus_) {
      serviceBus_->unregisterObject(kPath);
      serviceBus_->unregisterService(kService);
      QDBusConnection::disconnectFromBus(serviceBus_->name());
      serviceBus_.reset();
    }
    MainWindowTest::TearDown();
  }

  // The service on a connection of its own, so that the program's notice really crosses the bus.
  void StartService() {
    serviceBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(PrivateSessionBus::Address, QStringLiteral("service")));
    ASSERT_TRUE(serviceBus_->isConnected());
    ASSERT_TRUE(serviceBus_->registerObject(kPath, &service_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus_->registerService(kService));
  }

  // Returns once everything the program sent on its connection before now has reached the
  // service: a bus delivers one connection's messages in the order they were sent, so the
  // answer to one more call on that connection comes after them.
  void CatchUp() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, kService, QStringLiteral("GetServerInformation"));
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, kDeadlineMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, kDeadlineMs));
    ASSERT_FALSE(pending.isError()) << pending.error().message().toStdString();
  }

  // Rows of `names`, all selected, with `profileId`.
  void Prepare(const std::vector<const char*>& names, const std::string& profileId) {
    AddFixtures(names);
    ASSERT_EQ(Window().List().Rows().size(), names.size());
    Window().actSelectAll->trigger();
    PickProfile(profileId);
    dialogs_.Clear();
  }

  // Another of the program's windows takes the focus, as when the user works elsewhere.
  void LookElsewhere() {
    other_.setWindowTitle(QStringLiteral("elsewhere"));
    other_.show();
    other_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other_, kDeadlineMs));
    ASSERT_FALSE(Window().isActiveWindow());
  }

  void LookAtTheWindow() {
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), kDeadlineMs));
  }

  void ConvertAndWait() {
    ASSERT_TRUE(Window().actConvert->isEnabled());
    Window().actConvert->trigger();
    ASSERT_TRUE(WaitRunEnd(kDeadlineMs / 1000));
    // The window is as every run leaves it.
    EXPECT_FALSE(Window().actCvtPause->isEnabled());
    EXPECT_FALSE(Window().actCvtStop->isEnabled());
    EXPECT_EQ(TMainApp::ImageIndex(Window().actCvtPause), TMainApp::kPauseImage);
  }

  NotificationService service_;
  std::unique_ptr<QDBusConnection> serviceBus_;
  QWidget other_;
};

TEST_F(DesktopNotifierTest, ARunThatEndsUnseenSendsOneNoticeWithItsCounts) {
  Prepare({kH264Aac, kFlvVideo}, "zazi.h264.480p");
  StartService();
  // A frame size no encoder opens: that entry fails.
  Window().List().Rows().front()->Info().VSize = "64000x64000";
  LookElsewhere();
  ConvertAndWait();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service_.notices.empty(); }, kDeadlineMs))
      << "no notice came";
  CatchUp();
  EXPECT_EQ(service_.calls, (std::vector<std::string>{"Notify", "GetServerInformation"}))
      << "one notice for one run";
  ASSERT_EQ(service_.notices.size(), 1u);
  const NotificationService::Notice& notice = service_.notices[0];
  EXPECT_EQ(notice.appName, QStringLiteral("corvell"));
  EXPECT_EQ(notice.replacesId, 0u);
  EXPECT_EQ(notice.appIcon, QStringLiteral("org.corvell.corvell"));
  EXPECT_EQ(notice.summary, QStringLiteral("转换结束"));
  EXPECT_EQ(notice.body, QStringLiteral("转换完成 1 个, 失败 1 个, 已终止 0 个"));
  EXPECT_TRUE(notice.actions.isEmpty());
  EXPECT_EQ(notice.hints.value(QStringLiteral("desktop-entry")).toString(),
            QStringLiteral("org.corvell.corvell"));
  EXPECT_EQ(notice.expireTimeout, -1);
  // The failed entry's message box is shown as always.
  EXPECT_EQ(dialogs_.Texts(TDialogKind::Warning).size(), 1u);
}

TEST_F(DesktopNotifierTest, ARunThatEndsUnderTheUsersEyesSendsNothing) {
  Prepare({kAudioMp3}, "zazi.aac");
  StartService();
  LookAtTheWindow();
  ConvertAndWait();
  CatchUp();
  EXPECT_EQ(service_.calls, std::vector<std::string>{"GetServerInformation"});
}

TEST_F(DesktopNotifierTest, WithoutANotificationServiceTheRunEndsAsAlways) {
  ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
  Prepare({kAudioMp3}, "zazi.aac");
  LookElsewhere();
  ConvertAndWait();
  EXPECT_EQ(OutputFiles().size(), 1);
  EXPECT_TRUE(dialogs_.Requests().empty());
}

// Where the program looks for a session bus before it starts Qt's D-Bus at all.
TEST(SessionBusTest, FoundByItsAddressOrBySessionSocket) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QTemporaryDir withBus;
  ASSERT_TRUE(withBus.isValid());
  QFile socket(withBus.path() + QStringLiteral("/bus"));
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
  struct Case {
    const char* what;
    QByteArray address, runtimeDir;
    bool available;
  };
  const Case cases[] = {
      {"an address", "unix:path=/run/user/1000/bus", "", true},
      {"the session's socket", "", withBus.path().toUtf8(), true},
      {"a runtime folder without a socket", "", runtime.path().toUtf8(), false},
      {"neither", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
    qputenv("XDG_RUNTIME_DIR", c.runtimeDir);
    EXPECT_EQ(SessionBusAvailable(), c.available);
  }
  for (const auto& [name, value] :
       {std::pair{"DBUS_SESSION_BUS_ADDRESS", address}, std::pair{"XDG_RUNTIME_DIR", runtimeDir}}) {
    if (value.isNull()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
}

TEST(RunEndNoticeTextTest, AnEnglishDesktopReadsTheNoticeInEnglish) {
  const QString appDir = QDir::currentPath() + QStringLiteral("/");
  ASSERT_TRUE(InstallTranslation(QLocale(QLocale::English, QLocale::UnitedStates), appDir));
  const std::optional<TRunEndNotice> notice = RunEndNotice({3, 1, 2}, false);
  InstallTranslation(QLocale(QLocale::Chinese, QLocale::China), appDir);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->Summary, "Conversions ended");
  EXPECT_EQ(notice->Body, "3 finished, 1 failed, 2 stopped");
}

}  // namespace
}  // namespace corvell::test

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Google Test owns its environments.
  ::testing::AddGlobalTestEnvironment(
      std::make_unique<corvell::test::PrivateSessionBus>().release());
  return RUN_ALL_TESTS();
}

#include "desktop_notifier_test.moc"
