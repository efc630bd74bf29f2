/*
 * Builds the control panel's grid: the profile row, the output-folder row and the log box, kept in
 * step with the adapter. The constructor prepares the output folder, shows it, and registers two
 * handlers in the adapter's control-panel slots. The profile handler shows a picked profile's full
 * name. The item handler shows the current entry's profile, or a prompt to pick one. The panel
 * then becomes the adapter's log sink, so AppendLine and SetText receive the program's log lines;
 * the destructor gives that role back only while it still holds it. Edits to the output folder
 * pass through CheckOutputFolder, which hands the adapter only folders that exist.
 */
#include "app/ctrl_panel_frame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "app/dialog_service.h"
#include "jobs/catalogue_language.h"
#include "jobs/media_info.h"
#include "jobs/output_folder.h"

namespace corvell {

namespace {

// True only for a non-empty path that names an existing directory. The error_code overload makes a
// failing check (no permission, a bad path) return false instead of throwing.
bool IsFolder(const QString& path) {
  std::error_code ec;
  return !path.isEmpty() && std::filesystem::is_directory(path.toStdString(), ec);
}

// Strings from the jobs and profiles layer are read as UTF-8, which is what fromStdString expects.
QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TCtrlPanelFrm::TCtrlPanelFrm(TPfDataAdapter& adapter, QWidget* parent)
    : QFrame(parent), adapter_(adapter) {
  setObjectName(QStringLiteral("CtrlPanelFrm"));
  auto* panelCPMain = new QFrame(this);
  panelCPMain->setObjectName(QStringLiteral("panelCPMain"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panelCPMain);

  // Four columns: the titles, the stretching edit in column 1, the "..." button and a fourth
  // button. The log spans all four columns in row 2, which takes the spare height.
  auto* grid = new QGridLayout(panelCPMain);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(3);

  lblProfileTitle = new QLabel(tr("选择转换方案:"), panelCPMain);
  edtProfileName = new QLineEdit(panelCPMain);
  edtProfileName->setObjectName(QStringLiteral("edtProfileName"));
  edtProfileName->setReadOnly(true);
  edtProfileName->setCursor(Qt::PointingHandCursor);
  // Filtered so that a click on the read-only name opens the picker; see eventFilter.
  edtProfileName->installEventFilter(this);
  btnOpenCvtWnd = new QToolButton(panelCPMain);
  btnOpenCvtWnd->setObjectName(QStringLiteral("btnOpenCvtWnd"));
  btnOpenCvtWnd->setText(QStringLiteral("..."));
  btnOpenCvtWnd->setToolTip(tr("选择转换方案"));
  btnPopupLogFile = new QToolButton(panelCPMain);
  btnPopupLogFile->setToolTip(tr("点击查看日志详情"));
  btnPopupLogFile->hide();

  lblOutputTitle = new QLabel(tr("输出文件目录:"), panelCPMain);
  edtOutputBro = new QLineEdit(panelCPMain);
  edtOutputBro->setObjectName(QStringLiteral("edtOutputBro"));
  // Paths longer than 255 characters cannot be typed here.
  edtOutputBro->setMaxLength(255);
  btnOutputBrowse = new QToolButton(panelCPMain);
  btnOutputBrowse->setObjectName(QStringLiteral("btnOutputBrowse"));
  btnOutputBrowse->setText(QStringLiteral("..."));
  btnOutputOpen = new QToolButton(panelCPMain);
  btnOutputOpen->setObjectName(QStringLiteral("btnOutputOpen"));
  btnOutputOpen->setText(tr("打开"));
  btnOutputOpen->setToolTip(tr("打开输出文件目录"));

  mmoLog = new QPlainTextEdit(panelCPMain);
  mmoLog->setObjectName(QStringLiteral("mmoLog"));
  mmoLog->setReadOnly(true);
  mmoLog->setPlainText(tr("系统操作日志"));

  grid->addWidget(lblProfileTitle, 0, 0);
  grid->addWidget(edtProfileName, 0, 1);
  grid->addWidget(btnOpenCvtWnd, 0, 2);
  grid->addWidget(btnPopupLogFile, 0, 3);
  grid->addWidget(lblOutputTitle, 1, 0);
  grid->addWidget(edtOutputBro, 1, 1);
  grid->addWidget(btnOutputBrowse, 1, 2);
  grid->addWidget(btnOutputOpen, 1, 3);
  grid->addWidget(mmoLog, 2, 0, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);

  // The folder is created with its missing parents: on a fresh account not even the documents
  // folder exists yet. When that fails the log says why; a run reports it again.
  const std::string& output = adapter_.OutputDir();
  std::string outputProblem;
  // On failure, outputProblem holds the reason, and OutputFolderMessage turns it into the log
  // line. That line is appended only after SetLogSink, at the constructor's end.
  if (!PrepareOutputFolder(output, outputProblem)) {
    outputProblem = OutputFolderMessage(output, outputProblem);
  }
  // Shown even when the folder could not be created, so the user sees which folder failed.
  edtOutputBro->setText(FromUtf8(output));

  // Both Return and losing the focus end the editing and run the check.
  connect(edtOutputBro, &QLineEdit::editingFinished, this, &TCtrlPanelFrm::CheckOutputFolder);
  connect(btnOutputBrowse, &QToolButton::clicked, this, &TCtrlPanelFrm::BrowseClick);
  connect(btnOutputOpen, &QToolButton::clicked, this, &TCtrlPanelFrm::OutputOpenClick);
  // Signal-to-signal: a click re-emits pickerRequested for whoever listens to the panel.
  connect(btnOpenCvtWnd, &QToolButton::clicked, this, &TCtrlPanelFrm::pickerRequested);

  profileRegistration_ =
      adapter_.RegisterProfileHandler(TProfileSlot::ControlPanel, [this](const TProfile* profile) {
        // A null profile leaves the shown name as it was.
        if (profile)
          edtProfileName->setText(FromUtf8(profile->DisplayFullName(CatalogueInEnglish())));
      });
  itemRegistration_ =
      adapter_.RegisterItemHandler(TItemSlot::ControlPanel, [this](TMediaInfo* entry) {
        // No entry empties the box; an entry without a profile gets a prompt to choose one.
        if (!entry) {
          edtProfileName->clear();
        } else if (entry->Profile) {
          edtProfileName->setText(FromUtf8(entry->Profile->DisplayFullName(CatalogueInEnglish())));
        } else {
          edtProfileName->setText(tr("请为媒体文件选择转换方案"));
        }
      });
  // From here on the log goes into mmoLog. The folder problem, if there is one, is appended below
  // the box's start text.
  adapter_.SetLogSink(this);
  if (!outputProblem.empty()) AppendLine(outputProblem);
}

TCtrlPanelFrm::~TCtrlPanelFrm() {
  // Clears the sink only if no other sink took over in the meantime, so a later sink's
  // registration is not cut off.
  if (adapter_.LogSink() == this) adapter_.SetLogSink(nullptr);
}

void TCtrlPanelFrm::AppendLine(const std::string& text) {
  mmoLog->appendPlainText(FromUtf8(text));
}

void TCtrlPanelFrm::SetText(const std::string& text) {
  mmoLog->setPlainText(FromUtf8(text));
}

void TCtrlPanelFrm::CheckOutputFolder() {
  // The message box takes the focus away from the edit, which ends its editing once more.
  if (checking_) return;
  const QString text = edtOutputBro->text();
  // Unchanged text does nothing, so ending an edit without typing shows no box. Example:
  // "/tmp/out", when that folder exists, becomes the adapter's output folder; "/nope" gets the
  // message and the edit reverts.
  if (text == FromUtf8(adapter_.OutputDir())) return;
  if (IsFolder(text)) {
    adapter_.SetOutputDir(text.toStdString());
    return;
  }
  // The flag spans both the box and the restoring of the text, so the nested call returns early
  // instead of showing a second box.
  checking_ = true;
  TDialogService::Message(this, tr("路径不存在或发生错误!"));
  edtOutputBro->setText(FromUtf8(adapter_.OutputDir()));
  checking_ = false;
}

void TCtrlPanelFrm::BrowseClick() {
  // The chooser starts in the folder typed in the edit. A cancelled chooser returns empty and
  // changes nothing.
  const QString folder = TDialogService::ChooseFolder(this, QString(), edtOutputBro->text());
  if (folder.isEmpty()) return;
  edtOutputBro->setText(folder);
  // A chosen folder goes through the same check as typing, which also skips it when it equals the
  // current folder.
  CheckOutputFolder();
}

void TCtrlPanelFrm::OutputOpenClick() {
  // Opens what the edit shows, which may be typed text not yet confirmed, as long as that folder
  // exists.
  const QString folder = edtOutputBro->text();
  if (IsFolder(folder)) {
    TDialogService::OpenInDesktop(this, QUrl::fromLocalFile(folder),
                                  tr("没有可以打开此文件夹的程序:\n%1"));
  } else {
    TDialogService::Message(this, tr("路径不存在或发生错误!"));
  }
}

bool TCtrlPanelFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtProfileName && event->type() == QEvent::MouseButtonPress) {
    emit pickerRequested();
    // Consumes the press, so the read-only edit neither takes the focus nor places a caret. All
    // other events and watched objects go on to QFrame.
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace corvell
