#include "app/video_item_frame.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "jobs/bitmap_image.h"
#include "jobs/conversion_list.h"
#include "jobs/list_item.h"

namespace corvell {

namespace {

// The thumbnail's box: the row's picture area inside its one-pixel border.
constexpr int kThumbWidth = kThumbnailWidth;
constexpr int kThumbHeight = kThumbnailHeight;
constexpr int kButtonSize = 18;

const QColor kNormalColor(0xF7, 0xF9, 0xFB);
const QColor kSelectedColor(0xCB, 0xE1, 0xF8);
const QColor kRowLineColor(0xD5, 0xDB, 0xE2);

QIcon LoadIcon(const QString& file) {
  return QIcon(QPixmap(file));
}

}  // namespace

TRowPictures TRowPictures::Load(const std::string& appDir) {
  const QString folder = QString::fromStdString(appDir) + "Resource/";
  TRowPictures pictures;
  pictures.Profile = QPixmap(folder + "mp4.png");
  pictures.Delete = LoadIcon(folder + "list/row_delete.png");
  pictures.Up = LoadIcon(folder + "list/row_up.png");
  pictures.Down = LoadIcon(folder + "list/row_down.png");
  pictures.EffectSet = LoadIcon(folder + "list/effect_set.png");
  pictures.EffectNone = LoadIcon(folder + "list/effect_none.png");
  return pictures;
}

TThumbnailBox::TThumbnailBox(QWidget* parent) : QWidget(parent) {}

void TThumbnailBox::SetImage(QImage image) {
  image_ = std::move(image);
  update();
}

QRect TThumbnailBox::DrawnRect() const {
  TRect drawn;
  if (image_.isNull() ||
      !LetterboxRect(image_.width(), image_.height(), {0, 0, width(), height()}, drawn)) {
    return {};
  }
  return QRect(drawn.Left, drawn.Top, drawn.Right - drawn.Left, drawn.Bottom - drawn.Top);
}

void TThumbnailBox::paintEvent(QPaintEvent*) {
  // Without a picture (audio files, a frame that could not be decoded) the box stays empty.
  const QRect target = DrawnRect();
  if (target.isEmpty()) return;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image_);
}

TVidoeItemFrm::TVidoeItemFrm(TListItem& item, TConversionList& list, const TRowPictures& pictures,
                             const TColumnWidths& columns, QWidget* parent)
    : QFrame(parent), item_(&item), list_(list), pictures_(pictures), columns_(columns) {
  setObjectName(QString::fromStdString(item.Key()));
  setFixedHeight(kRowHeight);
  setAutoFillBackground(true);
  QPalette line = palette();
  line.setColor(QPalette::Window, kRowLineColor);
  setPalette(line);

  spnlVideoItem = new QFrame(this);
  spnlVideoItem->setObjectName("spnlVideoItem");
  spnlVideoItem->setAutoFillBackground(true);

  auto label = [this](const char* name, const QString& text, Qt::Alignment align) {
    auto* l = new QLabel(text, spnlVideoItem);
    l->setObjectName(name);
    l->setAlignment(align);
    return l;
  };
  const Qt::Alignment centred = Qt::AlignCenter;
  lblSourceName = label("lblSourceName", tr("未知"), Qt::AlignLeft | Qt::AlignVCenter);
  lblLength = label("lblLength", tr("[未知]"), centred);
  lblStatu = label("lblStatu", tr("未转换"), centred);
  lblExt = label("lblExt", tr("未知"), centred);
  lblSize_C = label("lblSize_C", tr("未知"), centred);
  lblProfileName = label("lblProfileName", tr("请选择转换方案"), Qt::AlignLeft | Qt::AlignVCenter);
  lblProfileName->setWordWrap(true);

  auto button = [this](const char* name, const QString& hint, const QIcon& icon) {
    auto* b = new QToolButton(spnlVideoItem);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  btnDel = button("btnDel", tr("移除"), pictures_.Delete);
  btnUp = button("btnUp", tr("上移"), pictures_.Up);
  btnDown = button("btnDown", tr("下移"), pictures_.Down);
  btnPopupEffect = button("btnPopupEffect", tr("编辑特效"), pictures_.EffectNone);
  btnDel->hide();
  btnUp->hide();
  btnDown->hide();

  spnlImgBorder = new QFrame(spnlVideoItem);
  spnlImgBorder->setObjectName("spnlImgBorder");
  spnlImgBorder->setFrameShape(QFrame::Box);
  imgSlit = new TThumbnailBox(spnlImgBorder);
  imgSlit->setObjectName("imgSlit");
  imgSlit->setToolTip(tr("点击查看媒体信息"));
  imgSlit->setCursor(Qt::PointingHandCursor);

  imgProfile = new QLabel(spnlVideoItem);
  imgProfile->setObjectName("imgProfile");
  imgProfile->setPixmap(pictures_.Profile);
  imgProfile->setScaledContents(true);
  imgProfile->setToolTip(tr("选择转换方案"));
  imgProfile->setCursor(Qt::PointingHandCursor);

  sprgrsbrCvt = new QProgressBar(spnlVideoItem);
  sprgrsbrCvt->setObjectName("sprgrsbrCvt");
  sprgrsbrCvt->setRange(0, 100);
  sprgrsbrCvt->setFormat("%p%");
  sprgrsbrCvt->setAlignment(Qt::AlignCenter);
  sprgrsbrCvt->hide();

  // A press anywhere on the row selects it; the buttons keep their own clicks.
  for (QWidget* child : {static_cast<QWidget*>(spnlVideoItem), static_cast<QWidget*>(lblSourceName),
                         static_cast<QWidget*>(lblLength), static_cast<QWidget*>(lblStatu),
                         static_cast<QWidget*>(lblExt), static_cast<QWidget*>(lblSize_C),
                         static_cast<QWidget*>(lblProfileName),
                         static_cast<QWidget*>(spnlImgBorder), static_cast<QWidget*>(imgSlit),
                         static_cast<QWidget*>(imgProfile), static_cast<QWidget*>(sprgrsbrCvt)}) {
    child->installEventFilter(this);
  }

  connect(btnDel, &QToolButton::clicked, this, [this] {
    if (item_) list_.RemoveRow(item_);
  });
  connect(btnUp, &QToolButton::clicked, this, [this] {
    if (item_) list_.MoveUp(item_);
  });
  connect(btnDown, &QToolButton::clicked, this, [this] {
    if (item_) list_.MoveDown(item_);
  });
  // The editor edits the current entry: this row becomes the current one before it opens.
  connect(btnPopupEffect, &QToolButton::clicked, this, [this] {
    if (item_ && list_.MakeCurrent(item_->Key())) emit effectEditorRequested();
  });

  PlaceControls();
  Refresh();
}

void TVidoeItemFrm::Detach() {
  item_ = nullptr;
  hide();
}

QString TVidoeItemFrm::SkinSection() const {
  return spnlVideoItem->property("skinSection").toString();
}

void TVidoeItemFrm::ApplyLook(bool selected) {
  const QString section = selected ? "DRAGBAR" : "COLHEADER";
  if (SkinSection() == section) return;
  // The skin's style sheet may style the two sections; without one the palette shows them.
  spnlVideoItem->setProperty("skinSection", section);
  QPalette look = spnlVideoItem->palette();
  look.setColor(QPalette::Window, selected ? kSelectedColor : kNormalColor);
  spnlVideoItem->setPalette(look);
  spnlVideoItem->style()->unpolish(spnlVideoItem);
  spnlVideoItem->style()->polish(spnlVideoItem);
}

void TVidoeItemFrm::Refresh() {
  if (!item_) return;
  const TRowView& view = item_->View();
  sourceName_ = QString::fromStdString(view.SourceName);
  lblSourceName->setToolTip(sourceName_);
  ShowSourceName();
  lblLength->setText(QString::fromStdString(view.Length));
  lblExt->setText(QString::fromStdString(view.Ext));
  lblSize_C->setText(QString::fromStdString(view.SizeC));
  // The row's texts come translated from the list's logic.
  lblStatu->setText(QString::fromStdString(view.Statu));
  lblProfileName->setText(QString::fromStdString(view.ProfileName));
  imgProfile->setToolTip(QString::fromStdString(view.ProfileHint));
  imgProfile->setEnabled(view.ProfileEnabled);
  // A file that could not be probed says why where a failed task does.
  if (!view.ProbeError.empty()) lblStatu->setToolTip(QString::fromStdString(view.ProbeError));
  sprgrsbrCvt->setValue(view.GaugePercent);
  // The state column is laid out anew only when the gauge comes or goes.
  const bool placeAgain = sprgrsbrCvt->isVisibleTo(this) != view.GaugeVisible;
  sprgrsbrCvt->setVisible(view.GaugeVisible);
  if (view.GaugeVisible) btnDel->hide();
  btnPopupEffect->setIcon(view.EffectImage == 6 ? pictures_.EffectSet : pictures_.EffectNone);
  btnPopupEffect->setToolTip(QString::fromStdString(view.EffectHint));
  if (view.HasThumbnail && !thumbnailShown_) {
    // The row draws its thumbnail once.
    thumbnailShown_ = true;
    std::lock_guard g(item_->Thumbnail().Canvas());
    imgSlit->SetImage(BitmapToImage(item_->Thumbnail()));
  }
  ApplyLook(view.Selected);
  if (placeAgain) PlaceControls();
}

void TVidoeItemFrm::SetColumns(const TColumnWidths& columns) {
  if (columns == columns_) return;
  columns_ = columns;
  PlaceControls();
}

void TVidoeItemFrm::SetStateHint(const QString& hint) {
  lblStatu->setToolTip(hint);
}

QString TVidoeItemFrm::StateHint() const {
  return lblStatu->toolTip();
}

void TVidoeItemFrm::PlaceControls() {
  std::array<int, 8> x{};
  for (size_t i = 0; i < columns_.size(); ++i) x[i + 1] = x[i] + columns_[i];
  const int h = kRowHeight - 1;  // the last line of the row is its separator
  spnlVideoItem->setGeometry(0, 0, width(), h);

  // Preview column: the arrows, the thumbnail in its border, the effect button.
  btnUp->setGeometry(2, 6, kButtonSize, kButtonSize);
  btnDown->setGeometry(2, h - 6 - kButtonSize, kButtonSize, kButtonSize);
  spnlImgBorder->setGeometry(21, (h - kThumbHeight - 2) / 2, kThumbWidth + 2, kThumbHeight + 2);
  imgSlit->setGeometry(1, 1, kThumbWidth, kThumbHeight);
  btnPopupEffect->setGeometry(x[1] - kButtonSize - 1, (h - kButtonSize) / 2, kButtonSize,
                              kButtonSize);

  lblSourceName->setGeometry(x[1] + 4, 0, columns_[1] - 8, h);
  lblExt->setGeometry(x[2], 0, columns_[2], h);
  lblLength->setGeometry(x[3], 0, columns_[3], h);
  const int picture = 32;
  imgProfile->setGeometry(x[4] + 4, (h - picture) / 2, picture, picture);
  lblProfileName->setGeometry(x[4] + picture + 8, 0, columns_[4] - picture - 12, h);
  lblSize_C->setGeometry(x[5], 0, columns_[5], h);

  // State column: the text alone, or the text above the gauge; the delete button at its top
  // right. The list's scroll bar may take the end of the column: the column ends with the row.
  const int state = std::max(40, std::min(columns_[6], width() - x[6]));
  if (sprgrsbrCvt->isVisibleTo(this)) {
    lblStatu->setGeometry(x[6], 4, state, 20);
    sprgrsbrCvt->setGeometry(x[6] + 6, 27, state - 12, 16);
  } else {
    lblStatu->setGeometry(x[6], 0, state, h);
  }
  btnDel->setGeometry(x[6] + state - kButtonSize - 2, 2, kButtonSize, kButtonSize);
  ShowSourceName();
}

void TVidoeItemFrm::ShowSourceName() {
  lblSourceName->setText(lblSourceName->fontMetrics().elidedText(sourceName_, Qt::ElideMiddle,
                                                                 lblSourceName->width()));
}

void TVidoeItemFrm::Press(Qt::KeyboardModifiers modifiers) {
  if (!item_) return;
  unsigned shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  // The list shows the outcome through the row's look (and those of the rows it unselected).
  list_.RowClicked(item_->Key(), shift, &item_->Info());
}

bool TVidoeItemFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    // Taken here, so that it does not reach the row again through the parents; the release
    // still goes to the pressed control.
    Press(static_cast<QMouseEvent*>(event)->modifiers());
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && item_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    const bool inside = widget->rect().contains(mouse->position().toPoint());
    // A Ctrl press may have just unselected the row: its pictures act on it all the same, so
    // it becomes the current row again before they do.
    if (mouse->button() == Qt::LeftButton && inside) {
      if (watched == imgSlit && list_.MakeCurrent(item_->Key())) {
        emit infoRequested(QString::fromStdString(item_->Info().InfoText));
      } else if (watched == imgProfile && imgProfile->isEnabled() &&
                 list_.MakeCurrent(item_->Key())) {
        emit profilePickerRequested(imgProfile->mapToGlobal(QPoint(imgProfile->width(), -18)));
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

void TVidoeItemFrm::mousePressEvent(QMouseEvent* event) {
  Press(event->modifiers());
  QFrame::mousePressEvent(event);
}

void TVidoeItemFrm::enterEvent(QEnterEvent* event) {
  ShowHoverButtons(true);
  QFrame::enterEvent(event);
}

void TVidoeItemFrm::leaveEvent(QEvent* event) {
  ShowHoverButtons(false);
  QFrame::leaveEvent(event);
}

void TVidoeItemFrm::ShowHoverButtons(bool shown) {
  // A row that is converting cannot be removed: its delete button stays hidden.
  btnDel->setVisible(shown && item_ && !item_->View().GaugeVisible);
  btnUp->setVisible(shown);
  btnDown->setVisible(shown);
}

void TVidoeItemFrm::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlaceControls();
}

}  // namespace corvell
