#include "app/video_list_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "jobs/conversion_list.h"
#include "jobs/list_item.h"
#include "jobs/memory_budget.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

// The local files among the dragged addresses.
QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

TVideoListFrm::TVideoListFrm(TConversionList& list, TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), list_(list), pictures_(TRowPictures::Load(adapter.AppDir())) {
  setObjectName("TVideoListFrm");
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The column titles only: the sections neither sort nor move nor resize.
  auto* titles = new QStandardItemModel(0, int(kColumnWidths.size()), this);
  titles->setHorizontalHeaderLabels({tr(" 预览"), tr("文件名称"), tr("格式"), tr("总计时长"),
                                     tr("转换方案"), tr("输出大小"), tr("状态")});
  shdrcntrlHeader = new QHeaderView(Qt::Horizontal, this);
  shdrcntrlHeader->setObjectName("shdrcntrlHeader");
  shdrcntrlHeader->setModel(titles);
  shdrcntrlHeader->setSectionsClickable(false);
  shdrcntrlHeader->setSectionsMovable(false);
  shdrcntrlHeader->setHighlightSections(false);
  shdrcntrlHeader->setDefaultAlignment(Qt::AlignCenter);
  shdrcntrlHeader->setMinimumSectionSize(1);
  shdrcntrlHeader->setSectionResizeMode(QHeaderView::Fixed);
  shdrcntrlHeader->setStretchLastSection(false);
  for (size_t i = 0; i < kColumnWidths.size(); ++i) {
    shdrcntrlHeader->resizeSection(int(i), kColumnWidths[i]);
  }
  shdrcntrlHeader->setFocusPolicy(Qt::NoFocus);
  shdrcntrlHeader->setFixedHeight(kHeaderHeight);
  layout->addWidget(shdrcntrlHeader);

  scrlbxVLContent = new QScrollArea(this);
  scrlbxVLContent->setObjectName("scrlbxVLContent");
  scrlbxVLContent->setFrameShape(QFrame::NoFrame);
  scrlbxVLContent->setWidgetResizable(true);
  scrlbxVLContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrlbxVLContent->installEventFilter(this);
  layout->addWidget(scrlbxVLContent, 1);

  content_ = new QWidget;
  content_->setObjectName("VLContent");
  rows_ = new QVBoxLayout(content_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);

  const QString resource = QString::fromStdString(adapter.AppDir()) + "Resource/list/";
  imgIdxpic = new QLabel(content_);
  imgIdxpic->setObjectName("imgIdxpic");
  imgIdxpic->setPixmap(QPixmap(resource + "guide_index.png"));
  imgIdxpic->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  imgIdxpic->setContentsMargins(0, 40, 0, 8);
  // The hint is a text, so that it speaks the program's language; its picture stands beside it.
  guide_ = new QWidget(content_);
  guide_->setObjectName("pnlGuide");
  auto* guideLayout = new QHBoxLayout(guide_);
  guideLayout->setContentsMargins(0, 0, 0, 0);
  guideLayout->setSpacing(6);
  imgGuideInfo = new QLabel(guide_);
  imgGuideInfo->setObjectName("imgGuideInfo");
  imgGuideInfo->setPixmap(QPixmap(resource + "guide_add.png"));
  lblGuideInfo = new QLabel(tr("添加文件，或把文件和文件夹拖到这里"), guide_);
  lblGuideInfo->setObjectName("lblGuideInfo");
  QFont hint = lblGuideInfo->font();
  hint.setPixelSize(14);
  lblGuideInfo->setFont(hint);
  QPalette grey = lblGuideInfo->palette();
  grey.setColor(QPalette::WindowText, QColor(0x5A, 0x66, 0x73));
  lblGuideInfo->setPalette(grey);
  guideLayout->addStretch(1);
  guideLayout->addWidget(imgGuideInfo);
  guideLayout->addWidget(lblGuideInfo);
  guideLayout->addStretch(1);
  rows_->addWidget(imgIdxpic);
  rows_->addWidget(guide_);
  rows_->addStretch(1);
  scrlbxVLContent->setWidget(content_);

  list_.OnRowsChanged = [this] { SyncRows(); };
  list_.OnGuideHidden = [this] { HideGuide(); };
  list_.OnTaskAdded = [this](TListItem& row, int, const std::string& outputFile) {
    if (TVidoeItemFrm* frame = RowFrame(row.Key())) {
      frame->SetStateHint(QString::fromStdString(outputFile));
    }
  };
  list_.OnRowEnded = [this](TListItem& row, const TTaskEnd& end) {
    TVidoeItemFrm* frame = RowFrame(row.Key());
    if (!frame) return;
    // A failure says why; otherwise the name the output ended up with (another one when its
    // own was taken meanwhile), and under it how much of a source that ended early was converted.
    if (end.Failed) {
      frame->SetStateHint(QString::fromStdString(end.ErrorMessage));
    } else {
      QString hint = QString::fromStdString(row.OutputFile());
      if (const std::string note = EarlyEndNote(end); !note.empty()) {
        hint += QLatin1Char('\n') + QString::fromStdString(note);
      }
      frame->SetStateHint(hint);
    }
  };
  list_.OnRowFailed = [this](TListItem& row, const std::string& message) {
    if (TVidoeItemFrm* frame = RowFrame(row.Key())) {
      frame->SetStateHint(QString::fromStdString(message));
    }
  };
  // The probes fill in the rows on screen first.
  connect(scrlbxVLContent->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { list_.SetProbeFocus(value / TVidoeItemFrm::kRowHeight); });
  // Progress needs nothing more here: the row's own change already reached its frame.
  if (!list_.Rows().empty()) HideGuide();
  SyncRows();
}

TVideoListFrm::~TVideoListFrm() {
  list_.OnRowsChanged = nullptr;
  list_.OnGuideHidden = nullptr;
  list_.OnTaskAdded = nullptr;
  list_.OnRowEnded = nullptr;
  list_.OnRowFailed = nullptr;
  for (const auto& row : list_.Rows()) row->OnChanged = nullptr;
  qDeleteAll(retired_);
}

void TVideoListFrm::HideGuide() {
  imgIdxpic->hide();
  guide_->hide();
}

std::vector<TVidoeItemFrm*> TVideoListFrm::RowFrames() const {
  std::vector<TVidoeItemFrm*> frames;
  for (const auto& row : list_.Rows()) {
    if (TVidoeItemFrm* frame = RowFrame(row->Key())) frames.push_back(frame);
  }
  return frames;
}

TVidoeItemFrm* TVideoListFrm::RowFrame(const std::string& key) const {
  auto it = frames_.find(key);
  return it == frames_.end() ? nullptr : it->second;
}

void TVideoListFrm::SyncRows() {
  std::map<std::string, TVidoeItemFrm*> kept;
  std::vector<TVidoeItemFrm*> ordered;
  for (const auto& row : list_.Rows()) {
    auto it = frames_.find(row->Key());
    TVidoeItemFrm* frame = nullptr;
    if (it != frames_.end()) {
      frame = it->second;
      frames_.erase(it);
    } else {
      frame = new TVidoeItemFrm(*row, list_, pictures_, columns_, content_);
      QPointer<TVidoeItemFrm> guard(frame);
      row->OnChanged = [guard](TListItem&) {
        if (guard) guard->Refresh();
      };
      connect(frame, &TVidoeItemFrm::infoRequested, this, &TVideoListFrm::detailInfoRequested);
      connect(frame, &TVidoeItemFrm::profilePickerRequested, this,
              &TVideoListFrm::profilePickerRequested);
      connect(frame, &TVidoeItemFrm::effectEditorRequested, this,
              &TVideoListFrm::effectEditorRequested);
    }
    kept.emplace(row->Key(), frame);
    ordered.push_back(frame);
  }
  // What is left belongs to rows that are gone; their frames may be inside one of their own
  // button handlers right now, so they go later, and what they held then goes back to the
  // system.
  for (auto& [key, frame] : frames_) {
    rows_->removeWidget(frame);
    frame->Detach();
    if (retired_.empty()) QTimer::singleShot(0, this, [this] { DeleteRetiredFrames(); });
    retired_.push_back(frame);
  }
  frames_ = std::move(kept);
  // Stacked after the two guide pictures, in list order.
  const int first = rows_->indexOf(guide_) + 1;
  for (TVidoeItemFrm* frame : ordered) rows_->removeWidget(frame);
  for (size_t i = 0; i < ordered.size(); ++i) {
    rows_->insertWidget(first + int(i), ordered[i]);
    ordered[i]->show();
  }
  // Placed now, not at the next layout pass: a row moved by its own button stays under the
  // mouse as the user expects, and the frames' positions are right for whoever asks next.
  rows_->activate();
}

void TVideoListFrm::DeleteRetiredFrames() {
  qDeleteAll(retired_);
  retired_.clear();
  ReturnFreeMemory();
}

void TVideoListFrm::ScrollBoxResized(int width) {
  const int nameWidth = TConversionList::FileNameColumnWidth(width);
  if (nameWidth == columns_[1]) return;
  columns_[1] = nameWidth;
  shdrcntrlHeader->resizeSection(1, nameWidth);
  for (auto& [key, frame] : frames_) frame->SetColumns(columns_);
}

bool TVideoListFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrlbxVLContent && event->type() == QEvent::Resize) {
    ScrollBoxResized(static_cast<QResizeEvent*>(event)->size().width());
  }
  return QFrame::eventFilter(watched, event);
}

void TVideoListFrm::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TVideoListFrm::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TVideoListFrm::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  emit pathsDropped(paths);
}

}  // namespace corvell
