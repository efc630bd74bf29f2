#include "app/main_app.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "app/all_params_frm.h"
#include "app/ctrl_panel_frame.h"
#include "app/desktop_notifier.h"
#include "app/dialog_service.h"
#include "app/effect_form.h"
#include "app/float_convert_form.h"
#include "app/item_detail_form.h"
#include "app/play_control_frame.h"
#include "app/qt_main_thread.h"
#include "app/quick_params_frm.h"
#include "app/stop_signals.h"
#include "app/tool_bar_frame.h"
#include "app/video_list_frame.h"
#include "jobs/action_rules.h"
#include "jobs/app_session.h"
#include "jobs/input_paths.h"
#include "jobs/list/list_adder.h"
#include "jobs/list_keeper.h"
#include "jobs/media_info.h"
#include "jobs/output_folder.h"
#include "jobs/param_editor.h"
#include "jobs/run_log.h"
#include "jobs/watermark_painter.h"
#include "media/base/ff_logger.h"

namespace corvell {

namespace {

constexpr int kCtrlPanelHeight = 150;
// Below this many files an add shows no progress dialog.
constexpr int kProgressFrom = 20;
// Probing threads: the window keeps a core when the machine has more than two.
constexpr int kMostProbeThreads = 4;
const char kImageProperty[] = "imageIndex";

// Qt keeps the main window as the application's active window while one of its tool windows
// has the focus; the tool window's own window knows.
bool IsActive(const QWidget* window) {
  return window->isVisible() && (window->isActiveWindow() ||
                                 (window->windowHandle() && window->windowHandle()->isActive()));
}

// The filter's names in the program's language.
QString FilterName(const QString& name) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"Video/Audio/Picture Files", QT_TRANSLATE_NOOP("TMainApp", "视频/音频/图片文件")},
      {"Video Files", QT_TRANSLATE_NOOP("TMainApp", "视频文件")},
      {"Audio Files", QT_TRANSLATE_NOOP("TMainApp", "音频文件")},
      {"Picture Files", QT_TRANSLATE_NOOP("TMainApp", "图片文件")},
      {"All Files", QT_TRANSLATE_NOOP("TMainApp", "所有文件")},
  };
  for (const auto& [key, shown] : kNames) {
    if (name == QLatin1String(key)) return QCoreApplication::translate("TMainApp", shown);
  }
  return name;
}

// The add dialog's filter in Qt's form: "Name (*.a *.b);;...". Every pattern is given in both
// cases, because the file system tells "x.mp4" from "x.MP4".
QString QtNameFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      patterns << pattern;
      if (pattern != pattern.toLower()) patterns << pattern.toLower();
    }
    filters << FilterName(parts[i]) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

// A menu entry with its own caption that runs `target` and follows its enabled and visible
// state (a command can carry different captions in different menus).
QAction* AddEntry(QMenu* menu, const QString& caption, QAction* target,
                  const QString& hint = QString()) {
  auto* entry = menu->addAction(caption);
  entry->setObjectName(QStringLiteral("mn_") + target->objectName());
  entry->setIcon(target->icon());
  // The entry shows the command's key; the window's own shortcut does the work, the entry's
  // acts only inside its open menu.
  entry->setShortcut(target->shortcut());
  entry->setShortcutContext(Qt::WidgetShortcut);
  if (!hint.isEmpty()) entry->setStatusTip(hint);
  auto follow = [entry, target] {
    entry->setEnabled(target->isEnabled());
    entry->setVisible(target->isVisible());
    entry->setIcon(target->icon());
  };
  follow();
  QObject::connect(target, &QAction::changed, entry, follow);
  QObject::connect(entry, &QAction::triggered, target, [target] { target->trigger(); });
  return entry;
}

}  // namespace

TMainApp::TMainApp(const std::string& appDir, QWidget* parent, TAppSession* session)
    : QMainWindow(parent), appDir_(appDir), session_(session) {
  if (!appDir_.empty() && appDir_.back() != '/') appDir_ += '/';
  // The media components raise their events on this thread and wait in Qt's loop.
  InstallQtMainThreadBridge();
  FormCreate();
  // Built before the first show, so that the window opens at its size with every frame.
  FormShow();
  // Where the window was when the program last ended (the desktop may place it elsewhere).
  if (session_) {
    const QByteArray geometry = session_->Settings().WindowGeometry();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
  }
}

TMainApp::~TMainApp() {
  // The window's own listeners go first: the list tells the adapter that its entries are gone
  // when it goes, and the window's frames are gone by then.
  profileRegistration_.Reset();
  itemRegistration_.Reset();
  // The frames use the list and the adapter; they go first, the list before the adapter.
  delete picker_;
  delete detail_;
  // The last state of the list is written while the list is still there.
  keeper_.reset();
  delete takeCentralWidget();
  adder_.reset();
  list_.reset();
  if (session_) {
    adapter_->Log(ProgramEndLine(CORVELL_VERSION));
    session_->Leave(*adapter_);
  }
}

TItmDetailFM* TMainApp::DetailWindow() const {
  return detail_;
}

TFloatConvertForm* TMainApp::Picker() const {
  return picker_;
}

QString TMainApp::ResourceDir() const {
  return QString::fromStdString(appDir_) + QStringLiteral("Resource/");
}

void TMainApp::FormCreate() {
  setObjectName(QStringLiteral("MainApp"));
  fileFilter_ = QtNameFilter(QString::fromUtf8(kMediaFileFilter));
  settings_ = std::make_unique<TAppSettings>();
  adapter_ = std::make_unique<TPfDataAdapter>(appDir_);
  adapter_->SetOutputDir(DefaultOutputFolder());
  if (session_) session_->Join(*adapter_);
  tools_ = std::make_unique<TPFTools>();
  images_ = std::make_unique<TImageList>(ResourceDir());
  profileRegistration_ = adapter_->RegisterProfileHandler(
      TProfileSlot::MainWindow, [this](const TProfile* profile) { ProfileChanged(profile); });
  itemRegistration_ = adapter_->RegisterItemHandler(
      TItemSlot::MainWindow, [this](TMediaInfo* entry) { ItemChanged(entry); });
  CreateActions();
  CreateMenus();
}

void TMainApp::FormShow() {
  setWindowTitle(TDialogService::Caption());
  QFont font(QStringLiteral("Microsoft Sans Serif"));
  font.setPixelSize(13);
  setFont(font);
  setAcceptDrops(false);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("clientArea"));
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->setSpacing(0);

  toolBar_ = new TToolBarFrm(*this);
  clientLayout->addWidget(toolBar_);

  auto* content = new QFrame(client);
  content->setObjectName(QStringLiteral("panelContent"));
  clientLayout->addWidget(content, 1);
  auto* contentLayout = new QHBoxLayout(content);
  contentLayout->setContentsMargins(1, 1, 1, 1);
  auto* columns = new QSplitter(Qt::Horizontal, content);
  columns->setObjectName(QStringLiteral("splitColumns"));
  columns->setHandleWidth(kSplitterWidth);
  columns->setChildrenCollapsible(false);
  contentLayout->addWidget(columns);

  panelLeft_ = new QWidget(columns);
  panelLeft_->setObjectName(QStringLiteral("panelLeft"));
  panelPlay_ = new QWidget(columns);
  panelPlay_->setObjectName(QStringLiteral("panelPlay"));
  panelPlay_->setFixedWidth(kPlayWidth);
  panelParams_ = new QWidget(columns);
  panelParams_->setObjectName(QStringLiteral("panelParams"));
  panelParams_->setFixedWidth(kParamsWidth);
  columns->addWidget(panelLeft_);
  columns->addWidget(panelPlay_);
  columns->addWidget(panelParams_);
  columns->setStretchFactor(0, 1);
  // The columns keep their widths: the splitters do not move.
  for (int i = 1; i < columns->count(); ++i) columns->handle(i)->setEnabled(false);

  playLayout_ = new QVBoxLayout(panelPlay_);
  playLayout_->setContentsMargins(0, 0, 0, 0);
  playLayout_->setSpacing(0);
  // The preview pane sits at the bottom of the middle column.
  playControl_ = new TPlayControlFrm(panelPlay_, adapter_.get());
  playLayout_->addWidget(playControl_, 0, Qt::AlignBottom);
  paramsLayout_ = new QVBoxLayout(panelParams_);
  paramsLayout_->setContentsMargins(0, 0, 0, 0);
  paramsLayout_->setSpacing(0);

  auto* leftLayout = new QVBoxLayout(panelLeft_);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  list_ = std::make_unique<TConversionList>(*adapter_, MakeEngineEncoder(),
                                            std::make_shared<TQtWatermarkPainter>());
  BindList();
  runLog_ = std::make_unique<TRunLog>(*list_, *adapter_);
  SetVerboseLog(false);
  list_->SetCopyFitting(actCopyFitting->isChecked());
  // A stopped, failed or restored entry converted again goes on from the pieces it kept.
  list_->SetResume(true);
  adder_ = std::make_unique<TListAdder>(*list_);
  videoList_ = new TVideoListFrm(*list_, *adapter_, panelLeft_);
  videoList_->setObjectName(QStringLiteral("VideoListFrm"));
  connect(videoList_, &TVideoListFrm::detailInfoRequested, this, [this](const QString& text) {
    DetailInfo = text;
    ItemPropertyExecute();
  });
  connect(videoList_, &TVideoListFrm::profilePickerRequested, this, [this](const QPoint& at) {
    PickerForEntry = true;
    PickerLeft = at.x();
    PickerTop = at.y();
    PopupCvtWndExecute();
  });
  connect(videoList_, &TVideoListFrm::effectEditorRequested, actClip, &QAction::trigger);
  connect(videoList_, &TVideoListFrm::pathsDropped, this, &TMainApp::AddPaths);
  // The remove key does what the remove command does, when it may.
  connect(videoList_, &TVideoListFrm::removeRequested, this, [this] {
    if (actRmvItem->isEnabled()) actRmvItem->trigger();
  });
  leftLayout->addWidget(videoList_, 1);

  // The folder the user chose in an earlier run, before the panel shows (and creates) it.
  std::string outputMessage;
  if (session_) outputMessage = session_->UseOutputDir(*adapter_, adapter_->OutputDir());
  ctrlPanel_ = new TCtrlPanelFrm(*adapter_, panelLeft_);
  ctrlPanel_->setFixedHeight(kCtrlPanelHeight);
  leftLayout->addWidget(ctrlPanel_);
  connect(ctrlPanel_, &TCtrlPanelFrm::pickerRequested, this, [this] {
    PickerForEntry = false;
    PopupCvtWndExecute();
  });
  // The program's own start, dated, first in the log file of this run.
  if (session_) adapter_->Log(ProgramStartLine(CORVELL_VERSION));
  // What went wrong while the catalogue was read, now that the log box exists (and into the
  // log file, which was not there yet either).
  for (const std::string& line : adapter_->LoadMessages()) adapter_->Log(line);
  if (!outputMessage.empty()) adapter_->Log(outputMessage);
  CreateParamPanes();
  ArrangeTabOrder();
  // The entries not converted in the last run come back first; files named on the command line
  // or dropped are added after them.
  if (session_) {
    keeper_ = std::make_unique<TListKeeper>(*list_, *adapter_, session_->Paths().ListFile());
    keeper_->Restore();
  }

  // Fixed size: the window is as large as its menu and client area, centred on the desktop.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// The quick pane tops the middle column, the detailed pane fills the right one; both edit the
// current entry through one editor, and the list resets them as selections and runs change.
void TMainApp::CreateParamPanes() {
  paramEditor_ = std::make_shared<TParamEditor>(*adapter_);
  paramEditor_->RefreshEstimates = [this] { list_->RefreshEstimates(); };
  paramEditor_->OnEntryChosen = [this] { list_->EntryEdited(); };
  quickParams_ = new TQuickParamsFrm(*adapter_, paramEditor_, panelPlay_);
  playLayout_->insertWidget(0, quickParams_, 1);
  allParams_ = new TAllParamsFrm(*adapter_, paramEditor_, panelParams_);
  paramsLayout_->addWidget(allParams_, 1);
  list_->OnQuickPaneReset = [this](bool keep, bool enabled) { quickParams_->Reset(keep, enabled); };
  list_->OnDetailPaneEnable = [this](bool clear, bool enabled) {
    allParams_->Enable(clear, enabled);
  };
}

// Tab walks the window as the user works through it: the list, the profile and output folder
// below it, the quick settings, the preview, then the detailed settings. The frames are built in
// another order (the preview first), which Qt would follow.
void TMainApp::ArrangeTabOrder() {
  QWidget* previous = nullptr;
  for (QWidget* frame : std::initializer_list<QWidget*>{videoList_, ctrlPanel_, quickParams_,
                                                        playControl_, allParams_}) {
    QList<QWidget*> stops = frame->findChildren<QWidget*>();
    stops.prepend(frame);
    for (QWidget* stop : stops) {
      // A combo box's list is a window of its own, outside the chain.
      if (!(stop->focusPolicy() & Qt::TabFocus) || stop->window() != this) continue;
      if (previous) QWidget::setTabOrder(previous, stop);
      previous = stop;
    }
  }
}

void TMainApp::SetImage(QAction* action, int index) {
  action->setProperty(kImageProperty, index);
  action->setIcon(images_->Toolbar(index));
}

int TMainApp::ImageIndex(const QAction* action) {
  const QVariant index = action->property(kImageProperty);
  return index.isValid() ? index.toInt() : -1;
}

void TMainApp::CreateActions() {
  struct TActionDef {
    QAction*& action;
    const char* name;
    QString hint;
    int image;
    bool enabled;
    bool visible;
  };
  const TActionDef defs[] = {
      {actAddFile, "actAddFile", tr("添加文件(s)"), 1, true, true},
      {actAddDic, "actAddDic", QString(), -1, true, true},
      {actRmvItem, "actRmvItem", tr("移除所选项"), 7, false, true},
      {actClearAll, "actClearAll", QString(), -1, false, true},
      {actItemProperty, "actItemProperty", QString(), -1, false, true},
      {actSelectAll, "actSelectAll", QString(), -1, true, true},
      {actUnSelect, "actUnSelect", QString(), -1, true, true},
      {actConvert, "actConvert", tr("开始转换所选项"), 8, false, true},
      {actCvtPause, "actCvtPause", tr("暂停转换"), kPauseImage, false, true},
      {actCvtStop, "actCvtStop", tr("停止转换"), 0, false, true},
      {actClip, "actClip", tr("编辑影片效果"), 4, false, true},
      {actEffect, "actEffect", tr("影片效果"), 4, false, false},
      {actPopupCvtWnd, "actPopupCvtWnd", QString(), 9, true, true},
      {actExit, "actExit", QString(), -1, true, true},
      {actHelpOnline, "actHelpOnline", QString(), -1, true, true},
      {actContactUs, "actContactUs", QString(), -1, true, true},
      {actAboutUs, "actAboutUs", QString(), -1, true, true},
      {actChain, "actChain", tr("链接所选文件[暂未开放]"), 5, false, false},
      {actAddClone, "actAddClone", tr("追加转换方案[暂未开放]"), 2, false, false},
      {actSettings, "actSettings", QString(), -1, true, true},
      {actOpenDic, "actOpenDic", QString(), -1, true, true},
      {actOverView, "actOverView", QString(), -1, true, true},
  };
  for (const TActionDef& def : defs) {
    def.action = new QAction(this);
    def.action->setObjectName(QString::fromLatin1(def.name));
    def.action->setText(def.hint.isEmpty() ? QString::fromLatin1(def.name) : def.hint);
    if (!def.hint.isEmpty()) {
      def.action->setToolTip(def.hint);
      def.action->setStatusTip(def.hint);
    }
    if (def.image >= 0) SetImage(def.action, def.image);
    def.action->setEnabled(def.enabled);
    def.action->setVisible(def.visible);
  }
  actPickProfile = new QAction(tr("选择转换方案(&R)..."), this);
  actPickProfile->setObjectName(QStringLiteral("actPickProfile"));

  // Every command of the window is reachable from the keyboard; the menus show these keys.
  const std::pair<QAction*, QKeySequence> keys[] = {
      {actAddFile, QKeySequence::Open},
      {actAddDic, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
      {actRmvItem, QKeySequence::Delete},
      {actSelectAll, QKeySequence::SelectAll},
      {actUnSelect, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)},
      {actClip, QKeySequence(Qt::CTRL | Qt::Key_E)},
      {actPickProfile, QKeySequence(Qt::CTRL | Qt::Key_P)},
      {actConvert, QKeySequence(Qt::CTRL | Qt::Key_R)},
      {actCvtPause, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {actCvtStop, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {actExit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {actHelpOnline, QKeySequence(Qt::Key_F1)},
  };
  for (const auto& [action, key] : keys) {
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }

  connect(actAddFile, &QAction::triggered, this, &TMainApp::AddFilesExecute);
  connect(actAddDic, &QAction::triggered, this, &TMainApp::AddDicExecute);
  connect(actRmvItem, &QAction::triggered, this, [this] { list_->RemoveSelected(); });
  connect(actClearAll, &QAction::triggered, this, &TMainApp::ClearAllExecute);
  connect(actItemProperty, &QAction::triggered, this, &TMainApp::ItemPropertyExecute);
  connect(actSelectAll, &QAction::triggered, this, [this] { list_->SelectAll(); });
  connect(actUnSelect, &QAction::triggered, this, [this] { list_->UnselectAll(); });
  connect(actConvert, &QAction::triggered, this, &TMainApp::ConvertExecute);
  connect(actCvtPause, &QAction::triggered, this, &TMainApp::PauseExecute);
  connect(actCvtStop, &QAction::triggered, this, &TMainApp::StopExecute);
  connect(actClip, &QAction::triggered, this, [this] { EffectEditor(0); });
  connect(actEffect, &QAction::triggered, this, [this] { EffectEditor(1); });
  connect(actPopupCvtWnd, &QAction::triggered, this, &TMainApp::PopupCvtWndExecute);
  connect(actPickProfile, &QAction::triggered, this, &TMainApp::PickProfileExecute);
  connect(actExit, &QAction::triggered, this, &TMainApp::ExitExecute);
  connect(actHelpOnline, &QAction::triggered, this, [this] { OpenHelp(QString()); });
  connect(actContactUs, &QAction::triggered, this, [this] { OpenHelp(QStringLiteral("contact")); });
  connect(actAboutUs, &QAction::triggered, this, [this] { OpenHelp(QStringLiteral("contact")); });

  actStartOver = new QAction(tr("从头转换所选项目(&B)"), this);
  actStartOver->setObjectName(QStringLiteral("actStartOver"));
  actStartOver->setEnabled(actConvert->isEnabled());
  connect(actConvert, &QAction::enabledChanged, actStartOver, &QAction::setEnabled);
  connect(actStartOver, &QAction::triggered, this, [this] {
    list_->DropKeptWork();
    ConvertExecute();
  });

  actCopyFitting = new QAction(tr("复制已符合要求的音视频流(&O)"), this);
  actCopyFitting->setObjectName(QStringLiteral("actCopyFitting"));
  actCopyFitting->setCheckable(true);
  actCopyFitting->setChecked(settings_->CopyFitting());
  connect(actCopyFitting, &QAction::toggled, this, [this](bool on) {
    settings_->SetCopyFitting(on);
    if (list_) list_->SetCopyFitting(on);
  });
}

void TMainApp::CreateMenus() {
  // Every entry has its underlined letter for the keyboard.
  QMenuBar* bar = menuBar();
  QMenu* file = bar->addMenu(tr("   文件(&F)   "));
  AddEntry(file, tr("添加文件(&A)..."), actAddFile);
  AddEntry(file, tr("添加文件目录(&D)..."), actAddDic);
  file->addSeparator();
  // Hidden whatever the command's state.
  QAction* property = file->addAction(tr("属性"));
  property->setVisible(false);
  connect(property, &QAction::triggered, actItemProperty, &QAction::trigger);
  file->addSeparator();
  AddEntry(file, tr("退出(&X)"), actExit);

  QMenu* edit = bar->addMenu(tr("   编辑(&E)   "));
  AddEntry(edit, tr("移除所选项(&R)"), actRmvItem);
  AddEntry(edit, tr("清空列表(&L)"), actClearAll);
  edit->addSeparator();
  AddEntry(edit, tr("选择所有项目(&S)"), actSelectAll);
  AddEntry(edit, tr("取消全部选择(&U)"), actUnSelect);
  edit->addSeparator();
  AddEntry(edit, tr("合并媒体"), actChain);
  AddEntry(edit, tr("媒体剪辑(&T)"), actClip);
  AddEntry(edit, tr("编辑特效"), actEffect);
  AddEntry(edit, tr("增加转换方案"), actAddClone);

  QMenu* convert = bar->addMenu(tr("   转换(&C)   "));
  convert->addAction(actPickProfile);
  convert->addSeparator();
  AddEntry(convert, tr("开始转换所选项目(&S)"), actConvert);
  convert->addAction(actStartOver);
  AddEntry(convert, tr("暂停转换(&P)"), actCvtPause);
  AddEntry(convert, tr("停止转换(&T)"), actCvtStop);
  convert->addSeparator();
  convert->addAction(actCopyFitting);

  QMenu* help = bar->addMenu(tr("   帮助(&H)   "));
  AddEntry(help, tr("在线帮助(&H)"), actHelpOnline);
  help->addSeparator();
  AddEntry(help, tr("客户反馈(&F)"), actContactUs);
  AddEntry(help, tr("关于我们(&A)"), actAboutUs);

  pmMainFile = new QMenu(this);
  pmMainFile->setObjectName(QStringLiteral("pmMainFile"));
  AddEntry(pmMainFile, tr("添加文件(&A)..."), actAddFile, tr("添加媒体文件"));
  AddEntry(pmMainFile, tr("添加文件目录(&D)..."), actAddDic);
  pmMainRmv = new QMenu(this);
  pmMainRmv->setObjectName(QStringLiteral("pmMainRmv"));
  AddEntry(pmMainRmv, tr("移除(&R)"), actRmvItem);
  AddEntry(pmMainRmv, tr("清空列表(&L)"), actClearAll);
}

void TMainApp::BindList() {
  list_->OnActionEnabled = [this](TListAction action, bool enabled) {
    switch (action) {
      case TListAction::Convert:
        actConvert->setEnabled(enabled);
        break;
      case TListAction::Pause:
        actCvtPause->setEnabled(enabled);
        break;
      case TListAction::Stop:
        actCvtStop->setEnabled(enabled);
        break;
      case TListAction::Remove:
        actRmvItem->setEnabled(enabled);
        break;
      case TListAction::Clear:
        actClearAll->setEnabled(enabled);
        break;
    }
  };
  list_->OnWarning = [this](const std::string& text) {
    TDialogService::Warning(this, TDialogService::Caption(), QString::fromStdString(text));
  };
  // A task's end is handled while its notification thread waits; the box is shown after that
  // handling has returned.
  list_->OnTaskFailed = [this](const std::string& text) {
    QTimer::singleShot(0, this, [this, message = QString::fromStdString(text)] {
      TDialogService::Warning(this, TDialogService::Caption(), message);
    });
  };
  list_->PickerForEntry = [this] { return PickerForEntry; };
  list_->UseBackgroundProbes(TWorkerPool::ThreadsFor(kMostProbeThreads));
  list_->OnProbeProgress = [this](int done, int total) { ShowProbeProgress(done, total); };
  list_->OnEntryStatesChanged = [this] { UpdateEntryCommands(); };
  list_->OnRunEnded = [this] {
    // A run that ended while paused leaves the next run's pause command able to pause.
    SetImage(actCvtPause, list_->Paused() ? kResumeImage : kPauseImage);
    // Exit was waiting for the outputs: they are written. Closed once the list's handling of
    // the end has returned.
    if (exiting_) {
      QTimer::singleShot(0, this, &TMainApp::FinishExit);
      return;
    }
    // A user who is busy elsewhere learns from the desktop that the run is over.
    if (const auto notice = RunEndNotice(list_->RunCounts(), isActiveWindow())) {
      SendDesktopNotice(*notice);
    }
  };
}

void TMainApp::ItemChanged(TMediaInfo* entry) {
  UpdateEntryCommands();
  actConvert->setEnabled(ItemActionState(entry, list_ && list_->Busy()).Convert);
}

void TMainApp::UpdateEntryCommands() {
  // The effects editor, like the panes, must not edit an entry whose task already runs: the
  // task would never see the edits.
  const TItemActionState state = ItemActionState(adapter_->CurrentItem(), list_ && list_->Busy());
  for (QAction* action : {actRmvItem, actUnSelect}) action->setEnabled(state.EntryActions);
  for (QAction* action : {actClip, actEffect, actItemProperty}) {
    action->setEnabled(state.SourceActions);
  }
}

void TMainApp::ProfileChanged(const TProfile* profile) {
  // A profile picked for the selection while no row is selected reaches no entry: the window
  // says so instead of keeping it in the profile box as if it applied.
  if (profile && !PickerForEntry && list_ && list_->Selection().empty()) {
    adapter_->Log(tr("没有选中的媒体文件, 转换方案未应用: 请先在列表中选中要转换的文件, "
                     "再选择转换方案")
                      .toStdString());
    ctrlPanel_->edtProfileName->setText(tr("请先选中要转换的媒体文件"));
  }
  const std::optional<bool> convert =
      ConvertAfterProfilePicked(adapter_->CurrentItem(), profile, list_ && list_->Busy());
  if (convert) actConvert->setEnabled(*convert);
}

void TMainApp::ClearAllExecute() {
  // Emptying the list has no undo: it asks first.
  const int rows = int(list_->Rows().size());
  if (rows > 0 &&
      !TDialogService::Confirm(this, tr("确定要清空列表中的全部 %n 个文件吗？", nullptr, rows))) {
    return;
  }
  list_->ClearAll();
}

void TMainApp::AddFilesExecute() {
  const QStringList files = TDialogService::OpenFiles(this, fileFilter_);
  if (files.isEmpty()) return;
  actSelectAll->setEnabled(true);
  std::vector<std::string> names;
  for (const QString& file : files) names.push_back(file.toStdString());
  AddNames(names);
}

void TMainApp::AddDicExecute() {
  const QString folder = TDialogService::ChooseFolder(this, tr("添加媒体文件夹"), QString());
  if (folder.isEmpty()) return;
  // The folder is walked off this thread; its files come in batches.
  adder_->AddPaths({folder.toStdString()}, [this](const std::vector<TInputPath>& walked) {
    size_t files = 0;
    for (const TInputPath& input : walked) files += input.Files.size();
    // Named pipes, sockets and devices with a media name are left out; the log says which.
    for (const std::string& line : LeftOutLines(walked)) adapter_->Log(line);
    ShowAddProgress(files);
  });
}

void TMainApp::AddPaths(const QStringList& paths) {
  std::vector<std::string> given;
  for (const QString& path : paths) given.push_back(path.toStdString());
  // Paths that name no file or folder are left out, and the log says why.
  adder_->AddPaths(std::move(given), [this](const std::vector<TInputPath>& walked) {
    size_t files = 0;
    bool anyFile = false;
    for (const TInputPath& input : walked) {
      files += input.Files.size();
      anyFile = anyFile || input.Kind == TInputKind::File;
    }
    for (const std::string& line : LeftOutLines(walked)) adapter_->Log(line);
    if (anyFile) actSelectAll->setEnabled(true);
    ShowAddProgress(files);
  });
}

bool TMainApp::Adding() const {
  return adder_ && adder_->Busy();
}

void TMainApp::AddNames(const std::vector<std::string>& names) {
  ShowAddProgress(names.size());
  adder_->AddNames(names);
}

void TMainApp::ShowAddProgress(size_t files) {
  // The rows are listed at once and probed behind; a big add shows how many are probed, and the
  // user may stop the probing there: the rows probed until then stay. The dialog does not hold
  // the window: rows may be clicked and converted meanwhile.
  if (files < size_t(kProgressFrom) || addProgress_) return;
  addProgress_ = new QProgressDialog(tr("正在添加媒体文件..."), tr("取消"), 0, 0, this);
  addProgress_->setObjectName(QStringLiteral("dlgAddProgress"));
  addProgress_->setWindowTitle(TDialogService::Caption());
  addProgress_->setWindowModality(Qt::NonModal);
  addProgress_->setMinimumDuration(300);
  addProgress_->setAutoReset(false);
  addProgress_->setAutoClose(false);
  addProgress_->setAttribute(Qt::WA_DeleteOnClose);
  connect(addProgress_, &QProgressDialog::canceled, this, [this] {
    CloseAddProgress();
    adder_->Cancel();
    list_->CancelProbes();
  });
}

void TMainApp::CloseAddProgress() {
  QProgressDialog* dialog = addProgress_;
  addProgress_ = nullptr;
  if (!dialog) return;
  // Closing a progress dialog reports a cancel: this close is not one.
  dialog->disconnect(this);
  dialog->close();
}

void TMainApp::ShowProbeProgress(int done, int total) {
  if (!addProgress_) return;
  if (done >= total) {
    CloseAddProgress();
    return;
  }
  addProgress_->setMaximum(total);
  addProgress_->setValue(done);
}

void TMainApp::ConvertExecute() {
  list_->ConvertSelected();
  // Nothing could be started (no entry had a task that opened): the commands stay as they are.
  if (!list_->Busy()) return;
  actConvert->setEnabled(false);
  actCvtPause->setEnabled(true);
  actCvtStop->setEnabled(true);
}

void TMainApp::PauseExecute() {
  // The list knows whether its run is paused; the command's picture only shows it.
  list_->PauseResume(list_->Paused() ? rsResumed : rsPaused);
  SetImage(actCvtPause, list_->Paused() ? kResumeImage : kPauseImage);
}

void TMainApp::StopExecute() {
  if (!TDialogService::Confirm(this, tr("确定要停止所有转换中的任务吗？"))) return;
  StopRun();
}

void TMainApp::StopRun() {
  actConvert->setEnabled(false);
  actCvtPause->setEnabled(false);
  actCvtStop->setEnabled(false);
  list_->StopAll();
}

void TMainApp::ExitExecute() {
  if (exiting_) return;
  exiting_ = true;
  emit exitBegun();
  if (!list_->Busy()) {
    FinishExit();
    return;
  }
  // A run is stopped the way the stop command stops it, so that every output is finalised,
  // before the program ends; nothing is asked. Meanwhile the window says what it waits for, and
  // the end of the run closes it.
  const int outputs = list_->ConvertingTasks();
  if (outputs > 0) {
    exitProgress_ = new QProgressDialog(
        tr("正在完成 %n 个输出文件, 完成后关闭程序...", nullptr, outputs), QString(), 0, 0, this);
    exitProgress_->setObjectName(QStringLiteral("dlgExitProgress"));
    exitProgress_->setWindowTitle(TDialogService::Caption());
    exitProgress_->setCancelButton(nullptr);
    exitProgress_->setWindowModality(Qt::WindowModal);
    exitProgress_->setMinimumDuration(0);
    exitProgress_->show();
  }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  waitCursor_ = true;
  actConvert->setEnabled(false);
  actCvtPause->setEnabled(false);
  actCvtStop->setEnabled(false);
  list_->StopAll(false);
}

void TMainApp::ExitForSignal(int signal) {
  if (!stopSignal_) stopSignal_ = signal;
  ExitExecute();
}

void TMainApp::FinishExit() {
  if (list_->Busy()) return;
  delete exitProgress_;
  if (waitCursor_) {
    QGuiApplication::restoreOverrideCursor();
    waitCursor_ = false;
  }
  close();
  QCoreApplication::quit();
}

void TMainApp::SetVerboseLog(bool on) {
  // The window's log says what happened in the program's own words (the list's and the rows'
  // lines); the engine's and the libraries' lines are for finding faults.
  const TLogLevel level = on ? TLogLevel::llVerbose : TLogLevel::llQuiet;
  list_->Logger().SetLogLevel(level);
  list_->Logger().SetLibraryLogLevel(level);
}

void TMainApp::SaveListNow() {
  if (keeper_) keeper_->Flush();
}

void TMainApp::InstallStopSignals() {
  auto* stop = new TStopSignals(this);
  connect(stop, &TStopSignals::received, this, &TMainApp::ExitForSignal);
}

void TMainApp::EffectEditor(int page) {
  // The trim page plays the file in the editor: the preview gives up its player meanwhile.
  const bool suspend = page == 0;
  if (suspend) playControl_->Suspend(false);
  {
    TEffectForm form(this, adapter_.get());
    form.SetStartPage(page);
    form.exec();
  }
  if (suspend) playControl_->Suspend(true);
  // The row shows whether its entry holds effects, applied or not; the time fields its trim.
  TMediaInfo* entry = adapter_->CurrentItem();
  list_->ShowEffectState(entry && HasEffects(*entry));
  if (entry && entry->Profile) allParams_->CommenFrm->FillTimes(*entry);
}

void TMainApp::ItemPropertyExecute() {
  if (!detail_) detail_ = new TItmDetailFM(this);
  if (IsActive(detail_)) return;
  detail_->Fill(DetailInfo);
  detail_->ShowCentred();
}

void TMainApp::PopupCvtWndExecute() {
  if (!picker_) picker_ = new TFloatConvertForm(*adapter_, this);
  // While it is open the pop-up is the active window: it takes every click until it closes.
  if (picker_->isVisible()) return;
  if (PickerForEntry) {
    picker_->move(PickerLeft, PickerTop);
  } else {
    const QPoint origin = ctrlPanel_->edtProfileName->mapToGlobal(QPoint(0, 0));
    picker_->move(origin.x() - 4, origin.y() - picker_->height() - 4);
  }
  picker_->show();
  picker_->raise();
  picker_->activateWindow();
}

void TMainApp::PickProfileExecute() {
  PickerForEntry = false;
  PopupCvtWndExecute();
  if (!picker_ || !picker_->isVisible()) return;
  const TMediaInfo* entry = adapter_->CurrentItem();
  picker_->HighlightForKeyboard(entry ? entry->Profile : nullptr);
}

QUrl TMainApp::HelpPage(const QString& section) const {
  //: The help page in the translation's language, in the Resource folder.
  QString file = ResourceDir() + tr("help.html");
  if (!QFileInfo::exists(file)) file = ResourceDir() + QStringLiteral("help.html");
  QUrl page = QUrl::fromLocalFile(file);
  if (!section.isEmpty()) page.setFragment(section);
  return page;
}

void TMainApp::OpenHelp(const QString& section) {
  TDialogService::OpenInDesktop(this, HelpPage(section), tr("没有可以打开此网页的程序:\n%1"));
}

void TMainApp::closeEvent(QCloseEvent* event) {
  if (list_->Busy()) {
    event->ignore();
    // While Exit finishes the outputs, the window closes by itself when they are written.
    if (!exiting_) {
      TDialogService::Message(this,
                              tr("确认所有转换停止后关闭窗体!\r\n请停止所有转换中的任务然后重试."));
    }
    return;
  }
  playControl_->Suspend(false);
  if (picker_) picker_->close();
  if (detail_) detail_->close();
  if (session_) session_->Settings().SetWindowGeometry(saveGeometry());
  if (keeper_) keeper_->Flush();
  event->accept();
}

}  // namespace corvell
