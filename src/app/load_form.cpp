/*
 * Builds the splash window: a frameless splash-screen widget with a scaled picture filling it, two
 * labels over the picture and one hidden label, all centred on the primary screen. FadeOutAndClose
 * animates the window's opacity from 1 to 0 and then closes the window, which also deletes it
 * because of WA_DeleteOnClose.
 */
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
  // The picture carries no words: the product line and the note are the desktop's language.
  const auto text = [this](const char* name, const QString& caption, QRect at, int pixels,
                           bool bold, QColor colour) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(at);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    // The transparent background lets the picture show through, and colour.name() writes the
    // colour as "#rrggbb", so white becomes "#ffffff".
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(colour.name()));
    return label;
  };
  lblTitle_ =
      text("lblTitle", tr("视频转换器 2.0.1"), QRect(140, 108, 250, 36), 24, true, Qt::white);
  lblStarting_ = text("lblStarting", tr("正在启动..."), QRect(20, 220, 360, 24), 13, false,
                      QColor(200, 215, 235));
  lblBrand_ = new QLabel(QStringLiteral("zAzi"), this);
  lblBrand_->setObjectName(QStringLiteral("lblBrand"));
  lblBrand_->hide();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
  }
}

void TLoadFm::FadeOutAndClose(int fadeMs) {
  // The animation is a child of the window, so it is deleted along with the window when close
  // deletes it.
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(fadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
  fade->start();
}

}  // namespace corvell
