// The splash window.
#include "app/load_form.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace corvell::test {
namespace {

TEST(LoadFormTest, ShowsItsPictureAndFadesOutWhenClosed) {
  // QPointer becomes null once the form is deleted, and the last wait depends on that; the form is
  // given the Resource folder under the working directory.
  QPointer<TLoadFm> splash = new TLoadFm(QDir::currentPath() + QStringLiteral("/Resource/"));
  splash->show();
  EXPECT_EQ(splash->size(), QSize(400, 260));
  EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
  const QList<QLabel*> labels = splash->findChildren<QLabel*>();
  int pictures = 0;
  bool brand = false;
  for (const QLabel* label : labels) {
    if (!label->pixmap().isNull()) {
      ++pictures;
      EXPECT_EQ(label->geometry(), splash->rect()) << "the picture fills the window";
    }
    // The zAzi label must exist but stay hidden while the picture is shown.
    if (label->text() == QStringLiteral("zAzi")) {
      brand = true;
      EXPECT_FALSE(label->isVisible());
    }
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_TRUE(brand);

  splash->FadeOutAndClose(50);
  // A short fade can finish before the first check, so either a lowered opacity or an already
  // deleted form counts as the fade having started.
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash->windowOpacity() < 1.0 || !splash; }, 30000));
  // Only deletion nulls the QPointer, so a form that is merely hidden after the fade fails here.
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 30000)) << "closed and freed";
}

}  // namespace
}  // namespace corvell::test
