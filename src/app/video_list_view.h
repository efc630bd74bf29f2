#pragma once

// The conversion list's rows on screen: an item view over the TListModel whose delegate paints
// each row (thumbnail, effect button, name, format, duration, profile picture and name, output
// size, state or gauge, and the up, down and delete buttons while the pointer is over the row)
// and whose hit areas forward presses to the TConversionList. No row has a widget of its own.
// The rules stay in the list: the view only draws what the model says and says what was pressed.

#include <QIcon>
#include <QListView>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStyledItemDelegate>
#include <array>
#include <string>

namespace corvell {

class TConversionList;
class TListModel;

// The pictures every row shows, read once from the "Resource" folder below the program folder.
struct TRowPictures {
  QPixmap Profile, ProfileDisabled;  // "mp4.png" at the row's size, and its disabled look
  QIcon Delete, Up, Down;
  QIcon EffectSet, EffectNone;  // effect button images 6 and 7
  static TRowPictures Load(const std::string& appDir);
};

// Widths of the list's seven columns, left to right.
using TColumnWidths = std::array<int, 7>;

// The parts of a row that answer a press.
enum class TRowArea { None, Row, Thumbnail, Effect, Profile, Up, Down, Delete };

class TVideoRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 52;

  TVideoRowDelegate(TListModel& model, const TRowPictures& pictures, QObject* parent);

  void SetColumns(const TColumnWidths& columns) { columns_ = columns; }
  const TColumnWidths& Columns() const { return columns_; }
  // Where a part lies in a row of that width; empty for None.
  QRect AreaRect(TRowArea area, int rowWidth) const;
  // The part of the row under `inRow` (row coordinates). The buttons shown while the pointer is
  // over the row count only then; the delete button never while the row converts.
  TRowArea AreaAt(const QPoint& inRow, int rowWidth, const QModelIndex& index) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Presses and releases on a row: a press anywhere but on a button selects as the list says;
  // a button or picture acts on its own row when it is released over the part it was pressed on.
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // Each part's own hint.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 signals:
  void infoRequested(const QString& text);
  void profilePickerRequested(const QPoint& globalPos);
  void effectEditorRequested();
  // A row was pressed (the view keeps its keyboard position there).
  void rowPressed(int row, Qt::KeyboardModifiers modifiers);

 private:
  void PaintRow(QPainter& p, const QRect& r, const QModelIndex& index, bool hovered,
                const QWidget* widget) const;
  void Released(TRowArea area, const std::string& key, const QStyleOptionViewItem& option);

  TListModel& model_;
  const TRowPictures& pictures_;
  TColumnWidths columns_{};
  // The part and row a press went to, until its release.
  TRowArea pressedArea_ = TRowArea::None;
  std::string pressedKey_;
};

class TVideoListView : public QListView {
  Q_OBJECT
 public:
  TVideoListView(TListModel& model, TVideoRowDelegate& delegate, QWidget* parent);

  TListModel& Model() const { return model_; }
  // Where a part of a model row lies in the viewport.
  QRect AreaRect(int row, TRowArea area) const;
  // The row the keyboard is at: the last one pressed or moved to; -1 before any.
  int KeyboardRow() const;

 signals:
  // The remove key was pressed.
  void removeRequested();
  // Enter on a row: its media information text.
  void infoRequested(const QString& text);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Forward(QMouseEvent* event);
  void MoveTo(int row, Qt::KeyboardModifiers modifiers);
  int RowsPerPage() const;

  TListModel& model_;
  TVideoRowDelegate& delegate_;
  // The row a Shift range from the keyboard starts from, by key (rows move and go).
  std::string anchor_;
};

}  // namespace corvell
