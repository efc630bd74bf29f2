/*
 * Builds the detail parameter pane: a title above a scroll area that stacks four collapsible pages
 * (general, video, audio and tag data). Each page is a TParamPageFrm, a two-column grid of label
 * and field rows. Its combo boxes are registered with a TParamEditor that all pages share.
 * TAllParamsFrm points the editor's FillVideoPage and FillAudioPage callbacks back at itself and
 * registers for entry display through ShowEntriesIn. ShowEntry then uses the entry's pane state
 * either to clear and disable the lists or to fill every page and the time fields.
 */
#include "app/all_params_frm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "jobs/media_info.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

TParamPageFrm::TParamPageFrm(std::shared_ptr<TParamEditor> editor, bool striped)
    : boxes_(std::move(editor)), grid_(new QGridLayout(this)), striped_(striped) {
  // Column 0 holds labels at a fixed minimum width, and column 1 takes all the spare width.
  grid_->setContentsMargins(1, 0, 1, 2);
  grid_->setHorizontalSpacing(4);
  grid_->setVerticalSpacing(0);
  grid_->setColumnMinimumWidth(0, kLabelWidth - 4);
  grid_->setColumnStretch(1, 1);
}

void TParamPageFrm::AddRow(const QString& label, QWidget* field) {
  // An empty QGridLayout reports one row, so the first row goes to 0 instead of 1; after that
  // rowCount is the next free row (one row added gives row 1).
  const int row = grid_->rowCount() - (grid_->count() == 0 ? 1 : 0);
  auto* text = new QLabel(label, this);
  text->setFixedHeight(kRowHeight);
  text->setIndent(4);
  // Four pixels shorter than the row so the field sits inside its stripe.
  field->setFixedHeight(kRowHeight - 4);
  grid_->setRowMinimumHeight(row, kRowHeight);
  grid_->addWidget(text, row, 0);
  grid_->addWidget(field, row, 1);
}

QComboBox* TParamPageFrm::AddList(const QString& label, TParamList list) {
  // The editor keeps the box under its list kind and hands the same pointer back.
  auto* box = boxes_.Add(list, new QComboBox(this));
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  AddRow(label, box);
  return box;
}

void TParamPageFrm::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!striped_) return;
  QPainter painter(this);
  // Rounds up so a partly visible last row is striped too: a height of 2.5 rows gives 3 stripes.
  const int rows = (height() + kRowHeight - 1) / kRowHeight;
  for (int i = 0; i < rows; ++i) {
    const QColor colour = i % 2 == 0 ? QColor(220, 233, 242) : QColor(245, 250, 255);
    painter.fillRect(
        QRect(QPoint(1, i * kRowHeight), QPoint(kStripeRight, (i + 1) * kRowHeight - 1)), colour);
  }
  painter.setPen(QColor(198, 198, 198));
  // Divider on the boundary between the label column and the field column.
  painter.drawLine(kLabelWidth, 0, kLabelWidth, height());
}

TParamCommenFrm::TParamCommenFrm(std::shared_ptr<TParamEditor> editor)
    : TParamPageFrm(std::move(editor), false) {
  setObjectName("ParamCommenFrm");
  cbbExt = AddList(tr("文件扩展名:"), TParamList::Extension);
  edtStartTime = new QLineEdit(this);
  edtEndTime = new QLineEdit(this);
  for (QLineEdit* time : {edtStartTime, edtEndTime}) {
    // The time fields are display-only and show kZeroTime until FillTimes puts in the entry's
    // times.
    time->setEnabled(false);
    time->setText(kZeroTime);
  }
  AddRow(tr("开始时间:"), edtStartTime);
  AddRow(tr("结束时间:"), edtEndTime);
}

void TParamCommenFrm::FillTimes(const TMediaInfo& entry) const {
  edtStartTime->setText(QString::fromStdString(StartTimeText(entry)));
  edtEndTime->setText(QString::fromStdString(EndTimeText(entry)));
}

void TParamCommenFrm::Clear() const {
  // The base class resets the lists, and the times go back to kZeroTime.
  TParamPageFrm::Clear();
  edtStartTime->setText(kZeroTime);
  edtEndTime->setText(kZeroTime);
}

TParamVideoFrm::TParamVideoFrm(std::shared_ptr<TParamEditor> editor)
    : TParamPageFrm(std::move(editor), true) {
  setObjectName("ParamVideoFrm");
  cbbCodec = AddList(tr("视频编码器:"), TParamList::VideoCodec);
  cbbSize = AddList(tr("视频分辨率:"), TParamList::VideoSize);
  cbbBitrate = AddList(tr("比特率:"), TParamList::VideoBitrate);
  cbbFrameRate = AddList(tr("帧率:"), TParamList::FrameRate);
  cbbZoom = AddList(tr("缩放模式:"), TParamList::Zoom);
  cbbAspect = AddList(tr("宽高比:"), TParamList::Aspect);
}

TParamAudioFrm::TParamAudioFrm(std::shared_ptr<TParamEditor> editor)
    : TParamPageFrm(std::move(editor), true) {
  setObjectName("ParamAudioFrm");
  cbbCodec = AddList(tr("音频编码器:"), TParamList::AudioCodec);
  cbbSampleRate = AddList(tr("采样率:"), TParamList::SampleRate);
  cbbBitrate = AddList(tr("码率:"), TParamList::AudioBitrate);
  cbbChannels = AddList(tr("声道:"), TParamList::Channels);
  cbbVolume = AddList(tr("音量:"), TParamList::Volume);
}

TParamMetadataFrm::TParamMetadataFrm(std::shared_ptr<TParamEditor> editor)
    : TParamPageFrm(std::move(editor), false) {
  setObjectName("ParamMetadataFrm");
  // One row of height keeps the page visible even while it has no rows.
  setMinimumHeight(kRowHeight);
}

TAllParamsFrm::TAllParamsFrm(TPfDataAdapter& adapter, std::shared_ptr<TParamEditor> editor,
                             QWidget* parent)
    : QFrame(parent), editor_(std::move(editor)) {
  setObjectName("AllParamsFrm");
  // The column decides the width; long catalogue texts must not widen it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QLabel* title = MakePaneTitle(tr("详细转换参数设置"), this);
  title->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(title);

  scroll_ = new QScrollArea(this);
  // A resizable widget makes bar_ follow the scroll area's width, and with no horizontal bar wide
  // rows are squeezed, not scrolled.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  bar_ = new QWidget(scroll_);
  auto* barLayout = new QVBoxLayout(bar_);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(1);
  scroll_->setWidget(bar_);
  layout->addWidget(scroll_, 1);

  // All four pages share editor_, so any page can act through the same editor state.
  CommenFrm = new TParamCommenFrm(editor_);
  VideoFrm = new TParamVideoFrm(editor_);
  AudioFrm = new TParamAudioFrm(editor_);
  MetadataFrm = new TParamMetadataFrm(editor_);
  btnCommen = AddPage(tr(" 一般设置"), CommenFrm);
  btnVideo = AddPage(tr(" 视频设置"), VideoFrm);
  btnAudio = AddPage(tr(" 音频设置"), AudioFrm);
  btnMetadata = AddPage(tr(" 标签数据设置"), MetadataFrm);
  // The trailing stretch keeps headers at the top when pages are collapsed.
  barLayout->addStretch(1);

  registrations_ = ShowEntriesIn(this, adapter, TItemSlot::DetailPane, TProfileSlot::DetailPane);
  // The editor is shared and may outlive this frame; the QPointer turns a late callback into a
  // no-op.
  QPointer<TAllParamsFrm> self(this);
  editor_->FillVideoPage = [self] {
    if (self) self->RefreshVideoPage();
  };
  editor_->FillAudioPage = [self] {
    if (self) self->RefreshAudioPage();
  };
  // Starts with the tag page hidden and the lists cleared and disabled until an entry is shown.
  ShowTagPage(false);
  Enable(true, false);
}

QToolButton* TAllParamsFrm::AddPage(const QString& caption, TParamPageFrm* page) {
  auto* header = new QToolButton(bar_);
  header->setText(caption);
  header->setCheckable(true);
  // Pages start expanded; toggling hides or shows the page and flips the arrow between down and
  // right.
  header->setChecked(true);
  header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header->setArrowType(Qt::DownArrow);
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header->setAutoRaise(true);
  page->setParent(bar_);
  connect(header, &QToolButton::toggled, page, [header, page](bool expanded) {
    header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    page->setVisible(expanded);
  });
  auto* barLayout = static_cast<QVBoxLayout*>(bar_->layout());
  barLayout->addWidget(header);
  barLayout->addWidget(page);
  return header;
}

// Only the general, video and audio pages are cleared and enabled here; the tag page is left
// alone.
void TAllParamsFrm::Enable(bool clear, bool enabled) {
  if (clear) {
    CommenFrm->Clear();
    VideoFrm->Clear();
    AudioFrm->Clear();
  }
  CommenFrm->SetListsEnabled(enabled);
  VideoFrm->SetListsEnabled(enabled);
  AudioFrm->SetListsEnabled(enabled);
}

void TAllParamsFrm::RefreshVideoPage() {
  VideoFrm->Fill();
}

void TAllParamsFrm::RefreshAudioPage() {
  AudioFrm->Fill();
}

bool TAllParamsFrm::TagPageShown() const {
  return !btnMetadata->isHidden();
}

void TAllParamsFrm::ShowTagPage(bool shown) {
  btnMetadata->setVisible(shown);
  // The body reappears only if its header is still expanded, so showing the page keeps a collapsed
  // state.
  MetadataFrm->setVisible(shown && btnMetadata->isChecked());
}

void TAllParamsFrm::ShowEntry(TMediaInfo* entry) {
  const TPaneState state = PaneStateOf(entry);
  ShowTagPage(state.TagPage);
  // An entry without filled state clears and disables the lists; otherwise the lists are enabled
  // as the state says and every page is refilled from the editor.
  if (!state.Filled) {
    Enable(true, false);
    return;
  }
  Enable(false, state.Enabled);
  CommenFrm->Fill();
  CommenFrm->FillTimes(*entry);
  VideoFrm->Fill();
  AudioFrm->Fill();
}

}  // namespace corvell
