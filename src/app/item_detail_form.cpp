/*
 * Builds a fixed-size tool dialog holding one borderless, read-only text box in dark red. Fill
 * puts an entry's information text into it, and ShowCentred shows it over its owner without
 * blocking the owner.
 */
#include "app/item_detail_form.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace corvell {

TItmDetailFM::TItmDetailFM(QWidget* owner) : QDialog(owner, Qt::Tool) {
  setObjectName(QStringLiteral("ItmDetailFM"));
  setWindowTitle(tr("媒体文件信息"));
  setFixedSize(kClientWidth, kClientHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("mmoDetail"));
  memo_->setFrameShape(QFrame::NoFrame);
  // Read only for the user, yet the text can be selected and copied.
  memo_->setReadOnly(true);
  memo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont font(QStringLiteral("Microsoft Sans Serif"));
  font.setPixelSize(12);
  memo_->setFont(font);
  QPalette palette = memo_->palette();
  palette.setColor(QPalette::Text, QColor(0x80, 0, 0));
  memo_->setPalette(palette);
  memo_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #800000; }"));
  // Until Fill is called the box shows this translated placeholder, while Fill itself shows the
  // untranslated "No Datas" for an empty text.
  memo_->setPlainText(tr("暂无信息"));
  layout->addWidget(memo_);
}

void TItmDetailFM::Fill(const QString& text) {
  memo_->setPlainText(text.isEmpty() ? QStringLiteral("No Datas") : text);
}

QString TItmDetailFM::Text() const {
  return memo_->toPlainText();
}

void TItmDetailFM::ShowCentred() {
  if (QWidget* owner = parentWidget()) {
    const QRect area = owner->frameGeometry();
    // Centres on the owner's frame, title bar included: half the dialog's size is taken off the
    // frame's centre to get the dialog's top-left corner.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
}

}  // namespace corvell
