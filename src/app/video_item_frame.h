#pragma once

// One row of the conversion list on screen: shows what its TListItem says and forwards the
// user's presses and button clicks to the TConversionList. It holds no rule of its own.

#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <array>
#include <string>

class QLabel;
class QProgressBar;
class QToolButton;

namespace corvell {

class TConversionList;
class TListItem;

// The pictures every row shows, read once from the "Resource" folder below the program folder.
struct TRowPictures {
  QPixmap Profile;  // "mp4.png"
  QIcon Delete, Up, Down;
  QIcon EffectSet, EffectNone;  // effect button images 6 and 7
  static TRowPictures Load(const std::string& appDir);
};

// The thumbnail: the row's picture drawn inside the box with the bands the row computes.
class TThumbnailBox : public QWidget {
  Q_OBJECT
 public:
  explicit TThumbnailBox(QWidget* parent);
  void SetImage(QImage image);
  // Where the picture is drawn inside the box; empty when there is none.
  QRect DrawnRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

class TVidoeItemFrm : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 52;
  // Widths of the list's seven columns, left to right.
  using TColumnWidths = std::array<int, 7>;

  TVidoeItemFrm(TListItem& item, TConversionList& list, const TRowPictures& pictures,
                const TColumnWidths& columns, QWidget* parent);

  // Null once the row has left the list (the frame is then on its way out).
  TListItem* Item() const { return item_; }
  // The row left the list: the frame forgets it and shows nothing more.
  void Detach();
  // Copies the row's texts and looks into the controls.
  void Refresh();
  void SetColumns(const TColumnWidths& columns);
  // The state text's hint: the output file of the row's task, or why it failed; under the
  // output's name, how much of a source that ended early was converted.
  void SetStateHint(const QString& hint);
  QString StateHint() const;

  // The selected look ("DRAGBAR") or the normal one ("COLHEADER").
  QString SkinSection() const;

 signals:
  // The thumbnail was clicked: the entry's media information text.
  void infoRequested(const QString& text);
  // The profile picture was clicked: where the picker opens (screen coordinates).
  void profilePickerRequested(const QPoint& globalPos);
  void effectEditorRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Press(Qt::KeyboardModifiers modifiers);
  void ShowHoverButtons(bool shown);
  void PlaceControls();
  void ShowSourceName();
  void ApplyLook(bool selected);

  TListItem* item_;
  TConversionList& list_;
  const TRowPictures& pictures_;
  TColumnWidths columns_;
  bool thumbnailShown_ = false;
  QString sourceName_;

  QFrame* spnlVideoItem;
  QLabel* lblSourceName;
  QLabel* lblLength;
  QLabel* lblStatu;
  QToolButton* btnDel;
  QFrame* spnlImgBorder;
  TThumbnailBox* imgSlit;
  QLabel* imgProfile;
  QProgressBar* sprgrsbrCvt;
  QLabel* lblExt;
  QLabel* lblSize_C;
  QLabel* lblProfileName;
  QToolButton* btnUp;
  QToolButton* btnDown;
  QToolButton* btnPopupEffect;
};

}  // namespace corvell
