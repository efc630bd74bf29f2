/*
 * Builds the conversion list's area: a fixed header with seven column titles, a view that draws
 * the rows of a TListModel through a TVideoRowDelegate, and a guide picture and hint laid over the
 * empty viewport. The frame re-emits the delegate's and the view's requests as its own signals,
 * and turns drops of local files into pathsDropped. By filtering the view's resize events, it
 * keeps the file name column matched to the view's width. The list hides the guide through
 * OnGuideHidden, which the constructor sets and the destructor clears.
 */
#include "app/video_list_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

#include "jobs/conversion_list.h"
#include "jobs/list/list_model.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

// The local files among the dragged addresses.
QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  // With null data or no addresses, the result is an empty list.
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // Non-file addresses and empty local paths are skipped; a web link dragged together with one
    // file yields one path.
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

TVideoListFrm::TVideoListFrm(TConversionList& list, TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), list_(list), pictures_(TRowPictures::Load(adapter.AppDir())) {
  setObjectName("TVideoListFrm");
  // Drops are judged by the drag handlers at the end of this file.
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The column titles only: the sections neither sort nor move nor resize.
  auto* titles = new QStandardItemModel(0, int(kColumnWidths.size()), this);
  // There are seven titles, one for each entry of kColumnWidths.
  titles->setHorizontalHeaderLabels({tr(" 预览"), tr("文件名称"), tr("格式"), tr("总计时长"),
                                     tr("转换方案"), tr("输出大小"), tr("状态")});
  shdrcntrlHeader = new QHeaderView(Qt::Horizontal, this);
  shdrcntrlHeader->setObjectName("shdrcntrlHeader");
  shdrcntrlHeader->setModel(titles);
  shdrcntrlHeader->setSectionsClickable(false);
  shdrcntrlHeader->setSectionsMovable(false);
  shdrcntrlHeader->setHighlightSections(false);
  shdrcntrlHeader->setDefaultAlignment(Qt::AlignCenter);
  // A minimum of 1 keeps the header's own default minimum from widening any narrow column in
  // kColumnWidths.
  shdrcntrlHeader->setMinimumSectionSize(1);
  shdrcntrlHeader->setSectionResizeMode(QHeaderView::Fixed);
  shdrcntrlHeader->setStretchLastSection(false);
  for (size_t i = 0; i < kColumnWidths.size(); ++i) {
    shdrcntrlHeader->resizeSection(int(i), kColumnWidths[i]);
  }
  shdrcntrlHeader->setFocusPolicy(Qt::NoFocus);
  shdrcntrlHeader->setFixedHeight(kHeaderHeight);
  layout->addWidget(shdrcntrlHeader);

  // The model goes with the frame, before the view that shows it (the view lets go of a model
  // that is destroyed).
  model_ = new TListModel(list_, this);
  delegate_ = new TVideoRowDelegate(*model_, pictures_, this);
  // The delegate starts with the default widths; ScrollBoxResized later changes only column 1.
  delegate_->SetColumns(kColumnWidths);
  scrlbxVLContent = new TVideoListView(*model_, *delegate_, this);
  scrlbxVLContent->setObjectName("scrlbxVLContent");
  scrlbxVLContent->setAccessibleName(tr("转换列表"));
  // The frame watches the view's resizes so it can refit the file name column.
  scrlbxVLContent->installEventFilter(this);
  layout->addWidget(scrlbxVLContent, 1);

  // The pictures shown while the list is empty lie on the list's own area, above where the
  // rows come.
  QWidget* content = scrlbxVLContent->viewport();
  // The guide's layout sits on the viewport itself, so it shares the area where the rows are
  // drawn.
  auto* guideColumn = new QVBoxLayout(content);
  guideColumn->setContentsMargins(0, 0, 0, 0);
  guideColumn->setSpacing(0);

  const QString resource = QString::fromStdString(adapter.AppDir()) + "Resource/list/";
  imgIdxpic = new QLabel(content);
  imgIdxpic->setObjectName("imgIdxpic");
  imgIdxpic->setPixmap(QPixmap(resource + "guide_index.png"));
  imgIdxpic->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  // The index picture keeps 40 pixels clear above it and 8 below, above the hint line.
  imgIdxpic->setContentsMargins(0, 40, 0, 8);
  // The hint is a text, so that it speaks the program's language; its picture stands beside it.
  guide_ = new QWidget(content);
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
  guideColumn->addWidget(imgIdxpic);
  guideColumn->addWidget(guide_);
  // The trailing stretch keeps the picture and the hint at the top of the viewport.
  guideColumn->addStretch(1);

  // The list calls this hook to take the guide away.
  list_.OnGuideHidden = [this] { HideGuide(); };
  connect(delegate_, &TVideoRowDelegate::infoRequested, this, &TVideoListFrm::detailInfoRequested);
  connect(scrlbxVLContent, &TVideoListView::infoRequested, this,
          &TVideoListFrm::detailInfoRequested);
  connect(delegate_, &TVideoRowDelegate::profilePickerRequested, this,
          &TVideoListFrm::profilePickerRequested);
  connect(delegate_, &TVideoRowDelegate::effectEditorRequested, this,
          &TVideoListFrm::effectEditorRequested);
  connect(scrlbxVLContent, &TVideoListView::removeRequested, this, &TVideoListFrm::removeRequested);
  // The probes fill in the rows on screen first.
  connect(scrlbxVLContent->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { list_.SetProbeFocus(value / TVideoRowDelegate::kRowHeight); });
  // The hook was set only just above, so a list that already holds rows hides the guide here
  // directly.
  if (!list_.Rows().empty()) HideGuide();
}

TVideoListFrm::~TVideoListFrm() {
  // Clearing the hook keeps the list from calling into a frame that is gone.
  list_.OnGuideHidden = nullptr;
}

void TVideoListFrm::HideGuide() {
  // Nothing in this frame shows the guide again once it is hidden.
  imgIdxpic->hide();
  guide_->hide();
}

void TVideoListFrm::ScrollBoxResized(int width) {
  // Only the file name column follows the width; the other columns keep their widths.
  const int nameWidth = TConversionList::FileNameColumnWidth(width);
  TColumnWidths columns = delegate_->Columns();
  // An unchanged width returns early, so repeated resizes at the same width neither touch the
  // header nor repaint.
  if (nameWidth == columns[1]) return;
  columns[1] = nameWidth;
  // The header section and the delegate change together, so the titles stay over the columns as
  // drawn.
  shdrcntrlHeader->resizeSection(1, nameWidth);
  delegate_->SetColumns(columns);
  // Repainting the viewport redraws the rows with the new widths.
  scrlbxVLContent->viewport()->update();
}

bool TVideoListFrm::eventFilter(QObject* watched, QEvent* event) {
  // The event's size is the view's new outer size, not the viewport's.
  if (watched == scrlbxVLContent && event->type() == QEvent::Resize) {
    ScrollBoxResized(static_cast<QResizeEvent*>(event)->size().width());
  }
  // The event goes on as usual; the filter only watches it.
  return QFrame::eventFilter(watched, event);
}

void TVideoListFrm::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when it carries at least one local file; otherwise it is left
  // unaccepted.
  if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TVideoListFrm::dragMoveEvent(QDragMoveEvent* event) {
  // Each move is judged the same way as the enter.
  if (!LocalPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TVideoListFrm::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  // A drop with no local file does nothing.
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  // The paths are emitted in the drag's order, as LocalPaths gathered them.
  emit pathsDropped(paths);
}

}  // namespace corvell
