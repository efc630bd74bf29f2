#include "app/load_form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>

namespace corvell {

TLoadFm::TLoadFm(const QString& resourceDir)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("LoadFm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  picture_ = new QLabel(this);
  picture_->setGeometry(0, 0, kWidth, kHeight);
  picture_->setScaledContents(true);
  picture_->setPixmap(QPixmap(resourceDir + QStringLiteral("splash.png")));
  lblBrand_ = new QLabel(QStringLiteral("zAzi"), this);
  lblBrand_->setObjectName(QStringLiteral("lblBrand"));
  lblBrand_->hide();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
  }
}

void TLoadFm::FadeOutAndClose(int fadeMs) {
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(fadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
  fade->start();
}

}  // namespace corvell
