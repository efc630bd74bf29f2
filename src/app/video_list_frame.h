#pragma once

// The conversion list on screen: the column header, the pictures shown while the list is empty
// and the rows of the TConversionList, in list order, in an item view over the list's model. It
// shows what the list reports and forwards the user's input; the rules stay in the list. The
// list must outlive the frame.

#include <QFrame>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <string>

#include "app/video_list_view.h"

class QHeaderView;
class QLabel;

namespace corvell {

class TConversionList;
class TListModel;
class TPfDataAdapter;

class TVideoListFrm : public QFrame {
  Q_OBJECT
 public:
  // The header's seven sections at their first widths; the file-name column follows the
  // scroll box's width.
  static constexpr TColumnWidths kColumnWidths = {108, 160, 60, 80, 166, 68, 100};
  static constexpr int kHeaderHeight = 24;

  TVideoListFrm(TConversionList& list, TPfDataAdapter& adapter, QWidget* parent);
  ~TVideoListFrm() override;
  TVideoListFrm(const TVideoListFrm&) = delete;
  TVideoListFrm& operator=(const TVideoListFrm&) = delete;

  TConversionList& List() { return list_; }
  TListModel& Model() const { return *model_; }
  TVideoListView* View() const { return scrlbxVLContent; }
  TVideoRowDelegate& Delegate() const { return *delegate_; }
  QHeaderView* Header() const { return shdrcntrlHeader; }

 signals:
  // A row's information picture: the entry's media information text.
  void detailInfoRequested(const QString& text);
  // A row's profile picture: where the picker opens, in screen coordinates.
  void profilePickerRequested(const QPoint& globalPos);
  // A row's effect picture.
  void effectEditorRequested();
  // Local files and folders dropped onto the list.
  void pathsDropped(const QStringList& paths);
  // The remove key in the list.
  void removeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ScrollBoxResized(int width);
  void HideGuide();

  TConversionList& list_;
  TRowPictures pictures_;
  TListModel* model_;
  TVideoRowDelegate* delegate_;

  QHeaderView* shdrcntrlHeader;
  TVideoListView* scrlbxVLContent;
  QLabel* imgIdxpic;
  QWidget* guide_;  // the hint's picture and text
  QLabel* imgGuideInfo;
  QLabel* lblGuideInfo;
};

}  // namespace corvell
