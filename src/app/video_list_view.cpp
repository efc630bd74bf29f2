/*
 * Paints the conversion list's rows and turns the user's input on them into calls on the
 * TConversionList. TRowPictures loads the shared images once. TVideoRowDelegate lays out each row
 * from the column widths, paints it from the TListModel's roles, and maps presses, releases and
 * tooltip requests to list calls or signals. TVideoListView hosts the delegate, hands its mouse
 * events to it and handles the keyboard. ColumnEdges, StateWidth and AreaRect give the same
 * rectangles, in row coordinates with the row's top-left at 0,0, to painting, hit testing and
 * tooltips, and selection lives in the list, reached through RowClicked.
 */
#include "app/video_list_view.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QToolTip>
#include <algorithm>
#include <mutex>
#include <utility>

#include "jobs/bitmap_image.h"
#include "jobs/conversion_list.h"
#include "jobs/list/list_model.h"
#include "jobs/list_item.h"

namespace corvell {

namespace {

// Sizes of the square buttons, the menu icons and the profile picture; AreaRect places each part
// from these and the inner row height of 51.
constexpr int kButtonSize = 18;
constexpr int kIconSize = 16;
constexpr int kPictureSize = 32;
// The last pixel line of a row is its separator.
constexpr int kInnerHeight = TVideoRowDelegate::kRowHeight - 1;

// The unselected row fill, the selected row's gradient from top to bottom, and the separator
// colour that also shows through as the row's last pixel line.
const QColor kNormalColor(0xF7, 0xF9, 0xFB);
const QColor kSelectedTop(0xD6, 0xE4, 0xF6);
const QColor kSelectedBottom(0xBC, 0xD2, 0xEF);
const QColor kRowLineColor(0xD5, 0xDB, 0xE2);

// A missing or unreadable file gives a null pixmap and so an empty icon, which paints nothing.
QIcon LoadIcon(const QString& file) {
  return QIcon(QPixmap(file));
}

// The left edge of each column, and the end of the last.
std::array<int, 8> ColumnEdges(const TColumnWidths& columns) {
  // x[0] stays 0 and each entry adds one width; with the widths 108, 160, 60, 80, 166, 68, 100 the
  // edges are 0, 108, 268, 328, 408, 574, 642, 742.
  std::array<int, 8> x{};
  for (size_t i = 0; i < columns.size(); ++i) x[i + 1] = x[i] + columns[i];
  return x;
}

// The state column ends with the row when the list's scroll bar takes its end.
int StateWidth(const TColumnWidths& columns, int rowWidth) {
  // With the edges above, a 730-pixel row gives min(100, 730 - 642) = 88; a 660-pixel row gives
  // 18, raised to the floor of 40. Before SetColumns all widths are 0.
  return std::max(40, std::min(columns[6], rowWidth - ColumnEdges(columns)[6]));
}

// The thumbnail's box inside its one-pixel border.
QRect ThumbnailBox() {
  // The box is vertically centred in the 51-pixel inner height, leaving one pixel above and below
  // for the border that PaintRow draws.
  return QRect(22, (kInnerHeight - kThumbnailHeight - 2) / 2 + 1, kThumbnailWidth,
               kThumbnailHeight);
}

// Only valid for input events; the callers pass mouse events.
Qt::KeyboardModifiers Modifiers(const QEvent* event) {
  return static_cast<const QInputEvent*>(event)->modifiers();
}

// Translates Qt's modifiers into the ssShift and ssCtrl flags that RowClicked takes; any other
// modifier is dropped.
unsigned ShiftState(Qt::KeyboardModifiers modifiers) {
  unsigned shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

}  // namespace

TRowPictures TRowPictures::Load(const std::string& appDir) {
  // appDir is joined as is, so it must already end with a path separator.
  const QString folder = QString::fromStdString(appDir) + "Resource/";
  TRowPictures pictures;
  QPixmap profile(folder + "mp4.png");
  // If the picture is missing, Profile and ProfileDisabled both stay null and the row's profile
  // picture draws as nothing.
  if (!profile.isNull()) {
    // Forced to 32 by 32 whatever the file's aspect, so it fills the Profile area exactly.
    pictures.Profile =
        profile.scaled(kPictureSize, kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QStyleOption option;
    option.palette = QApplication::palette();
    // The disabled look is made by the application style from the scaled picture, not read from a
    // file.
    pictures.ProfileDisabled =
        QApplication::style()->generatedIconPixmap(QIcon::Disabled, pictures.Profile, &option);
  }
  pictures.Delete = LoadIcon(folder + "list/row_delete.png");
  pictures.Up = LoadIcon(folder + "list/row_up.png");
  pictures.Down = LoadIcon(folder + "list/row_down.png");
  pictures.EffectSet = LoadIcon(folder + "list/effect_set.png");
  pictures.EffectNone = LoadIcon(folder + "list/effect_none.png");
  return pictures;
}

// The delegate keeps references to the model and the pictures; both must outlive it.
TVideoRowDelegate::TVideoRowDelegate(TListModel& model, const TRowPictures& pictures,
                                     QObject* parent)
    : QStyledItemDelegate(parent), model_(model), pictures_(pictures) {}

QRect TVideoRowDelegate::AreaRect(TRowArea area, int rowWidth) const {
  // Every case works in row coordinates; the buttons' y values are measured inside the 51-pixel
  // inner height.
  const std::array<int, 8> x = ColumnEdges(columns_);
  const int h = kInnerHeight;
  const int state = StateWidth(columns_, rowWidth);
  switch (area) {
    case TRowArea::None:
      return {};
    case TRowArea::Row:
      return QRect(0, 0, rowWidth, kRowHeight);
    case TRowArea::Thumbnail:
      return ThumbnailBox();
    case TRowArea::Effect:
      // Flush against the preview column's right edge: with a first column of 108 the button
      // covers x 89 to 106, y 16 to 33.
      return QRect(x[1] - kButtonSize - 1, (h - kButtonSize) / 2, kButtonSize, kButtonSize);
    case TRowArea::Profile:
      // Four pixels into the profile column: with its edge at 408 the picture covers x 412 to 443,
      // y 9 to 40.
      return QRect(x[4] + 4, (h - kPictureSize) / 2, kPictureSize, kPictureSize);
    case TRowArea::Up:
      return QRect(2, 6, kButtonSize, kButtonSize);
    case TRowArea::Down:
      // Mirrors Up: Up starts 6 pixels below the top and Down ends 6 pixels above the separator,
      // at y 27.
      return QRect(2, h - 6 - kButtonSize, kButtonSize, kButtonSize);
    case TRowArea::Delete:
      // Right-aligned inside the state column's current width, so it follows StateWidth as the row
      // narrows.
      return QRect(x[6] + state - kButtonSize - 2, 2, kButtonSize, kButtonSize);
  }
  return {};
}

TRowArea TVideoRowDelegate::AreaAt(const QPoint& inRow, int rowWidth,
                                   const QModelIndex& index) const {
  // Points outside the full row height, separator included, hit nothing.
  if (!QRect(0, 0, rowWidth, kRowHeight).contains(inRow)) return TRowArea::None;
  const bool gauge = index.data(TListModel::GaugeVisibleRole).toBool();
  // The buttons lie over the rest: they come first.
  if (!gauge && AreaRect(TRowArea::Delete, rowWidth).contains(inRow)) {
    return TRowArea::Delete;
  }
  // The first part whose rectangle holds the point wins, in this order; a point on no part is the
  // row itself.
  for (TRowArea area :
       {TRowArea::Up, TRowArea::Down, TRowArea::Effect, TRowArea::Thumbnail, TRowArea::Profile}) {
    if (AreaRect(area, rowWidth).contains(inRow)) return area;
  }
  return TRowArea::Row;
}

QSize TVideoRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // As narrow as can be: the list stretches its rows to its width.
  return QSize(1, kRowHeight);
}

void TVideoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  painter->save();
  // After the translation PaintRow and AreaRect share row coordinates; restore undoes it for the
  // next row.
  painter->translate(option.rect.topLeft());
  PaintRow(*painter, QRect(0, 0, option.rect.width(), kRowHeight), index,
           option.state & QStyle::State_MouseOver, option.widget);
  painter->restore();
}

void TVideoRowDelegate::PaintRow(QPainter& p, const QRect& r, const QModelIndex& index,
                                 bool hovered, const QWidget* widget) const {
  // All drawing goes into the inner height; the line left under it is the separator.
  const int w = r.width(), h = kInnerHeight;
  const std::array<int, 8> x = ColumnEdges(columns_);
  const bool gauge = index.data(TListModel::GaugeVisibleRole).toBool();
  const QPalette palette = widget ? widget->palette() : QApplication::palette();

  // The background: the skin's two looks, the separator line under them.
  p.fillRect(QRect(0, 0, w, kRowHeight), kRowLineColor);
  // The list's selection is read from the model's role, not from the view, whose own selection is
  // off.
  if (index.data(TListModel::SelectedRole).toBool()) {
    QLinearGradient selected(0, 0, 0, h);
    selected.setColorAt(0, kSelectedTop);
    selected.setColorAt(1, kSelectedBottom);
    p.fillRect(QRect(0, 0, w, h), selected);
  } else {
    p.fillRect(QRect(0, 0, w, h), kNormalColor);
  }

  // Preview column: the thumbnail in its border, the effect button, the arrows while hovered.
  const QRect box = ThumbnailBox();
  p.setPen(palette.color(QPalette::WindowText));
  p.drawRect(box.adjusted(-1, -1, 0, 0));
  // Rows without a thumbnail keep only the empty border.
  if (const TListItem* row = model_.Row(index.row()); row && row->View().HasThumbnail) {
    QImage image;
    {
      // The lock covers only the conversion to a QImage; the drawing below uses the returned image
      // outside it.
      std::lock_guard g(row->Thumbnail().Canvas());
      image = BitmapToImage(row->Thumbnail());
    }
    TRect drawn;
    // LetterboxRect gives the picture's place relative to the box; if it fails, nothing but the
    // border is drawn.
    if (!image.isNull() &&
        LetterboxRect(image.width(), image.height(), {0, 0, box.width(), box.height()}, drawn)) {
      p.fillRect(box, Qt::black);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRect(box.x() + drawn.Left, box.y() + drawn.Top, drawn.Right - drawn.Left,
                        drawn.Bottom - drawn.Top),
                  image);
    }
  }
  auto icon = [&](const QIcon& picture, TRowArea area, QIcon::Mode mode = QIcon::Normal) {
    picture.paint(&p, AreaRect(area, w), Qt::AlignCenter, mode);
  };
  // Image 6 means an effect is set; any other value shows the no-effect picture.
  icon(index.data(TListModel::EffectImageRole).toInt() == 6 ? pictures_.EffectSet
                                                            : pictures_.EffectNone,
       TRowArea::Effect);
  if (hovered) {
    icon(pictures_.Up, TRowArea::Up);
    icon(pictures_.Down, TRowArea::Down);
    // A row that is converting cannot be removed: it offers no delete button.
    if (!gauge) icon(pictures_.Delete, TRowArea::Delete);
  }

  // The texts, each in its column.
  p.setPen(palette.color(QPalette::WindowText));
  // Taken before any text is drawn so the gauge below uses the same font metrics.
  const QFontMetrics metrics = p.fontMetrics();
  // Four pixels of padding each side; long names lose their middle so both ends of the file name
  // stay visible.
  const QRect name(x[1] + 4, 0, columns_[1] - 8, h);
  p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
             metrics.elidedText(index.data(TListModel::NameRole).toString(), Qt::ElideMiddle,
                                name.width()));
  p.drawText(QRect(x[2], 0, columns_[2], h), Qt::AlignCenter,
             index.data(TListModel::FormatRole).toString());
  p.drawText(QRect(x[3], 0, columns_[3], h), Qt::AlignCenter,
             index.data(TListModel::LengthRole).toString());
  const bool profileEnabled = index.data(TListModel::ProfileEnabledRole).toBool();
  p.drawPixmap(AreaRect(TRowArea::Profile, w),
               profileEnabled ? pictures_.Profile : pictures_.ProfileDisabled);
  // The profile name starts right of the picture and wraps within what is left of the column.
  p.drawText(QRect(x[4] + kPictureSize + 8, 0, columns_[4] - kPictureSize - 12, h),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             index.data(TListModel::ProfileNameRole).toString());
  p.drawText(QRect(x[5], 0, columns_[5], h), Qt::AlignCenter,
             index.data(TListModel::OutputSizeRole).toString());

  // State column: the text alone, or the text above the gauge.
  const int state = StateWidth(columns_, w);
  // The state column uses StateWidth, so its text centres in what is visible when the scroll bar
  // takes the row's end.
  const QString stateText = index.data(TListModel::StateRole).toString();
  if (!gauge) {
    p.drawText(QRect(x[6], 0, state, h), Qt::AlignCenter, stateText);
    return;
  }
  // With the gauge the text moves to y 4 to 24 and the bar sits at y 27 to 43, both inside the
  // 51-pixel inner height.
  p.drawText(QRect(x[6], 4, state, 20), Qt::AlignCenter, stateText);
  QStyleOptionProgressBar bar;
  bar.rect = QRect(x[6] + 6, 27, state - 12, 16);
  bar.palette = palette;
  bar.fontMetrics = metrics;
  bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
  bar.minimum = 0;
  bar.maximum = 100;
  // The style draws the gauge; the percent text is built here from the same value.
  bar.progress = index.data(TListModel::GaugePercentRole).toInt();
  bar.text = QStringLiteral("%1%").arg(bar.progress);
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ProgressBar, &bar, &p, widget);
}

bool TVideoRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Only presses and releases are handled; returning false leaves every other event to the default
  // handling.
  const bool press = event->type() == QEvent::MouseButtonPress;
  if (!press && event->type() != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  TListItem* row = model_.Row(index.row());
  if (!row) return false;
  // option.rect is in viewport coordinates; subtracting its top-left gives the row coordinates
  // AreaAt expects.
  const QPoint inRow = mouse->position().toPoint() - option.rect.topLeft();
  const TRowArea area = AreaAt(inRow, option.rect.width(), index);
  if (press) {
    // Remembered for any button, but only a left-button release acts on it.
    pressedArea_ = area;
    pressedKey_ = row->Key();
    // The buttons keep their presses; anywhere else a press selects as the list says.
    if (area == TRowArea::Up || area == TRowArea::Down || area == TRowArea::Delete ||
        area == TRowArea::Effect) {
      return true;
    }
    const Qt::KeyboardModifiers modifiers = Modifiers(event);
    model_.List().RowClicked(row->Key(), ShiftState(modifiers), &row->Info());
    emit rowPressed(index.row(), modifiers);
    return true;
  }
  // Both values are cleared on every release, so a later release without a press of its own finds
  // None and does nothing.
  const TRowArea pressed = std::exchange(pressedArea_, TRowArea::None);
  const std::string key = std::exchange(pressedKey_, std::string());
  // Matching by key rather than by index keeps the check right if rows moved or went between press
  // and release.
  if (mouse->button() == Qt::LeftButton && pressed == area && key == row->Key()) {
    Released(area, key, option);
  }
  return true;
}

void TVideoRowDelegate::Released(TRowArea area, const std::string& key,
                                 const QStyleOptionViewItem& option) {
  TConversionList& list = model_.List();
  // The row is looked up again by key because the press may have changed the list.
  TListItem* row = list.FindRow(key);
  if (!row) return;
  // A Ctrl press may have just unselected the row: its pictures act on it all the same, so it
  // becomes the current row again before they do.
  switch (area) {
    case TRowArea::Up:
      list.MoveUp(row);
      return;
    case TRowArea::Down:
      list.MoveDown(row);
      return;
    case TRowArea::Delete:
      list.RemoveRow(row);
      return;
    case TRowArea::Effect:
      // The editor edits the current entry: this row becomes the current one before it opens.
      if (list.MakeCurrent(key)) emit effectEditorRequested();
      return;
    case TRowArea::Thumbnail:
      if (list.MakeCurrent(key)) emit infoRequested(QString::fromStdString(row->Info().InfoText));
      return;
    case TRowArea::Profile: {
      // A disabled profile picture, or a row that cannot become current, opens no picker.
      if (!row->View().ProfileEnabled || !list.MakeCurrent(key)) return;
      // The picker opens at the picture's right edge, 18 pixels above its top.
      const QRect picture =
          AreaRect(TRowArea::Profile, option.rect.width()).translated(option.rect.topLeft());
      const QWidget* widget = option.widget;
      // A picture at viewport x 412, y 9 in a 52-pixel row at the top gives the point (444, -9),
      // mapped to screen coordinates when the viewport is known.
      const QPoint at(picture.x() + picture.width(), picture.y() - 18);
      emit profilePickerRequested(widget ? widget->mapToGlobal(at) : at);
      return;
    }
    case TRowArea::None:
    case TRowArea::Row:
      return;
  }
}

bool TVideoRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Anything but a tooltip request goes to the default handling.
  if (!event || !view || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QPoint inRow = event->pos() - option.rect.topLeft();
  const std::array<int, 8> x = ColumnEdges(columns_);
  QString hint;
  switch (AreaAt(inRow, option.rect.width(), index)) {
    case TRowArea::Thumbnail:
      hint = tr("点击查看媒体信息");
      break;
    case TRowArea::Effect:
      hint = index.data(TListModel::EffectHintRole).toString();
      break;
    case TRowArea::Profile:
      hint = index.data(TListModel::ProfileHintRole).toString();
      break;
    case TRowArea::Up:
      hint = tr("上移");
      break;
    case TRowArea::Down:
      hint = tr("下移");
      break;
    case TRowArea::Delete:
      hint = tr("移除");
      break;
    case TRowArea::Row:
      // Over the row itself only the file-name column, x 108 to 267 with the widths above, and the
      // state column from 642 have a hint.
      if (inRow.x() >= x[1] && inRow.x() < x[2]) {
        hint = index.data(TListModel::NameRole).toString();
      } else if (inRow.x() >= x[6]) {
        // The output of the row's task, or why it failed or could not be opened.
        hint = index.data(TListModel::StateHintRole).toString();
      }
      break;
    case TRowArea::None:
      break;
  }
  // An empty hint hides any tooltip still showing; returning true keeps the default tooltip from
  // appearing.
  if (hint.isEmpty()) {
    QToolTip::hideText();
  } else {
    // Passing the row's rectangle keeps the tooltip up only while the pointer stays in that row.
    QToolTip::showText(event->globalPos(), hint, view->viewport(), option.rect);
  }
  return true;
}

TVideoListView::TVideoListView(TListModel& model, TVideoRowDelegate& delegate, QWidget* parent)
    : QListView(parent), model_(model), delegate_(delegate) {
  // The view holds no model or delegate of its own; both must outlive it.
  setModel(&model_);
  setItemDelegate(&delegate_);
  setUniformItemSizes(true);
  // The view keeps no selection of its own: the list's selection is painted from the model's role.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  // The column's background shows where there are no rows, as it did behind the rows.
  viewport()->setAutoFillBackground(false);
  // The scroll wheel and arrows move by half a row, 26 pixels.
  verticalScrollBar()->setSingleStep(TVideoRowDelegate::kRowHeight / 2);
  connect(&delegate_, &TVideoRowDelegate::rowPressed, this,
          [this](int row, Qt::KeyboardModifiers modifiers) {
            // NoUpdate moves the keyboard row to the pressed row without selecting anything in the
            // view.
            selectionModel()->setCurrentIndex(model_.index(row), QItemSelectionModel::NoUpdate);
            if (!(modifiers & Qt::ShiftModifier)) {
              // A Shift press keeps the earlier anchor, so later Shift keys extend from where the
              // range began.
              anchor_ = model_.index(row).data(TListModel::KeyRole).toString().toStdString();
            }
          });
}

QRect TVideoListView::AreaRect(int row, TRowArea area) const {
  const QRect rect = visualRect(model_.index(row));
  // A row that has no place in the viewport yields an empty rectangle.
  if (rect.isNull()) return {};
  return delegate_.AreaRect(area, rect.width()).translated(rect.topLeft());
}

bool TVideoListView::Forward(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return false;
  QStyleOptionViewItem option;
  // The option is filled as the view would for painting, so the delegate hit-tests the same
  // rectangles it drew.
  initViewItemOption(&option);
  option.rect = visualRect(index);
  option.widget = viewport();
  return delegate_.editorEvent(event, &model_, option, index);
}

void TVideoListView::mousePressEvent(QMouseEvent* event) {
  // Presses go to the rows' parts only: the list keeps the selection, not the view.
  if (!Forward(event)) event->accept();
}

void TVideoListView::mouseReleaseEvent(QMouseEvent* event) {
  if (!Forward(event)) event->accept();
}

void TVideoListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press like the first.
  QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                    event->globalPosition(), event->button(), event->buttons(), event->modifiers());
  // Passed through mousePressEvent, so the second press is matched with the release that follows
  // it like any other press.
  mousePressEvent(&press);
}

int TVideoListView::KeyboardRow() const {
  return currentIndex().isValid() ? currentIndex().row() : -1;
}

int TVideoListView::RowsPerPage() const {
  // A viewport 260 pixels high gives 5 rows; one lower than a row still gives 1.
  return std::max(1, viewport()->height() / TVideoRowDelegate::kRowHeight);
}

void TVideoListView::MoveTo(int row, Qt::KeyboardModifiers modifiers) {
  // Clamps past-the-end moves to the first or last row; callers make sure the model has rows.
  row = std::clamp(row, 0, model_.rowCount() - 1);
  TListItem* target = model_.Row(row);
  if (!target) return;
  TConversionList& list = model_.List();
  const QModelIndex index = model_.index(row);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  scrollTo(index);
  // The keyboard row and scroll position move in every case; only the selection depends on the
  // modifiers.
  if (modifiers & Qt::ControlModifier) return;  // Ctrl moves without selecting
  if ((modifiers & Qt::ShiftModifier) && list.FindRow(anchor_)) {
    // The range runs from where the keys started, whichever way they went since.
    TListItem* anchor = list.FindRow(anchor_);
    // A plain click on the anchor followed by a Shift click on the target leaves the list's range
    // from the anchor to the target.
    list.RowClicked(anchor->Key(), 0, &anchor->Info());
    list.RowClicked(target->Key(), ssShift, &target->Info());
    return;
  }
  // A plain move, or Shift with its anchor gone, selects the target alone and makes it the new
  // anchor.
  list.RowClicked(target->Key(), 0, &target->Info());
  anchor_ = target->Key();
}

void TVideoListView::keyPressEvent(QKeyEvent* event) {
  const int rows = model_.rowCount();
  const int at = KeyboardRow();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Select all and delete come before the empty-list check, so they still reach the list when it
  // has no rows.
  if (event->matches(QKeySequence::SelectAll)) {
    model_.List().SelectAll();
    return;
  }
  if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete) {
    emit removeRequested();
    return;
  }
  if (rows == 0) {
    QListView::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
      // With no keyboard row yet, every moving key but End starts at the first row.
      MoveTo(at < 0 ? 0 : at - 1, modifiers);
      return;
    case Qt::Key_Down:
      MoveTo(at < 0 ? 0 : at + 1, modifiers);
      return;
    case Qt::Key_PageUp:
      MoveTo(at < 0 ? 0 : at - RowsPerPage(), modifiers);
      return;
    case Qt::Key_PageDown:
      MoveTo(at < 0 ? 0 : at + RowsPerPage(), modifiers);
      return;
    case Qt::Key_Home:
      MoveTo(0, modifiers);
      return;
    case Qt::Key_End:
      MoveTo(rows - 1, modifiers);
      return;
    case Qt::Key_Space:
      if (TListItem* row = model_.Row(at < 0 ? 0 : at)) {
        // Ctrl+Space adds the row to the selection or takes it out; Space selects it alone.
        model_.List().RowClicked(row->Key(), ShiftState(modifiers & Qt::ControlModifier),
                                 &row->Info());
        anchor_ = row->Key();
      }
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Acts only when Row finds a row at the keyboard position and the list lets it become
      // current.
      if (TListItem* row = model_.Row(at); row && model_.List().MakeCurrent(row->Key())) {
        emit infoRequested(QString::fromStdString(row->Info().InfoText));
      }
      return;
    default:
      // Typing searches nothing here: the keys go on to the window.
      event->ignore();
  }
}

}  // namespace corvell
