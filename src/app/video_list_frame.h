#pragma once

// The conversion list on screen: the column header, the pictures shown while the list is empty
// and one row frame per row of the TConversionList, in list order. It binds the list's row
// callbacks (rows changed, guide hidden, task added, row ended) and each row's change callback,
// shows what they report and forwards the user's input; the rules stay in the list. The list
// must outlive the frame.

#include <QFrame>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "app/video_item_frame.h"

class QHeaderView;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvell {

class TConversionList;
class TPfDataAdapter;

class TVideoListFrm : public QFrame {
  Q_OBJECT
 public:
  // The header's seven sections at their first widths; the file-name column follows the
  // scroll box's width.
  static constexpr TVidoeItemFrm::TColumnWidths kColumnWidths = {108, 160, 60, 80, 166, 68, 100};
  static constexpr int kHeaderHeight = 24;

  TVideoListFrm(TConversionList& list, TPfDataAdapter& adapter, QWidget* parent);
  ~TVideoListFrm() override;
  TVideoListFrm(const TVideoListFrm&) = delete;
  TVideoListFrm& operator=(const TVideoListFrm&) = delete;

  TConversionList& List() { return list_; }
  // The row frames in list order.
  std::vector<TVidoeItemFrm*> RowFrames() const;
  TVidoeItemFrm* RowFrame(const std::string& key) const;
  QHeaderView* Header() const { return shdrcntrlHeader; }
  QScrollArea* ScrollBox() const { return scrlbxVLContent; }

 signals:
  // A row's information picture: the entry's media information text.
  void detailInfoRequested(const QString& text);
  // A row's profile picture: where the picker opens, in screen coordinates.
  void profilePickerRequested(const QPoint& globalPos);
  // A row's effect picture.
  void effectEditorRequested();
  // Local files and folders dropped onto the list.
  void pathsDropped(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Makes the row frames follow the list's rows: new ones get a frame, gone ones lose theirs,
  // and the frames are stacked in list order.
  void SyncRows();
  void DeleteRetiredFrames();
  void ScrollBoxResized(int width);
  void HideGuide();

  TConversionList& list_;
  TRowPictures pictures_;
  TVidoeItemFrm::TColumnWidths columns_ = kColumnWidths;
  std::map<std::string, TVidoeItemFrm*> frames_;  // by row key
  std::vector<TVidoeItemFrm*> retired_;           // of rows that are gone, deleted soon

  QHeaderView* shdrcntrlHeader;
  QScrollArea* scrlbxVLContent;
  QWidget* content_;
  QVBoxLayout* rows_;
  QLabel* imgIdxpic;
  QWidget* guide_;  // the hint's picture and text
  QLabel* imgGuideInfo;
  QLabel* lblGuideInfo;
};

}  // namespace corvell
