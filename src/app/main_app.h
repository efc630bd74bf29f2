#pragma once

// The main window: it creates the program-wide objects (the data adapter, the tools, the one
// conversion list), lays out the toolbar and the three columns, and owns the commands through
// which menus, toolbar and list rows drive the list.
//
// Where the frames go: the left column holds the conversion list frame above the control panel. The
// middle column (PanelPlay) and the right column (PanelParams) are built empty, each with a
// zero-margin vertical layout: the quick parameter pane is inserted at the top of PlayLayout() with
// a stretch factor of 1 and the preview control frame is added below it; the detailed parameter
// pane fills ParamsLayout().

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <string>

#include "app/image_list.h"
#include "jobs/app_settings.h"
#include "jobs/conversion_list.h"
#include "jobs/pf_tools.h"
#include "profiles/pf_data_adapter.h"

class QAction;
class QMenu;
class QProgressDialog;
class QVBoxLayout;

namespace corvell {

class TAppSession;
class TCtrlPanelFrm;
class TItmDetailFM;
class TListAdder;
class TListKeeper;
class TAllParamsFrm;
class TFloatConvertForm;
class TParamEditor;
class TQuickParamsFrm;
class TRunLog;
class TPlayControlFrm;
class TToolBarFrm;
class TVideoListFrm;

class TMainApp : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 1199;
  static constexpr int kClientHeight = 650;
  static constexpr int kToolBarHeight = 60;
  static constexpr int kPlayWidth = 236;
  static constexpr int kParamsWidth = 224;
  static constexpr int kSplitterWidth = 3;
  // Toolbar pictures of the pause command: pause, and resume while paused.
  static constexpr int kPauseImage = 6;
  static constexpr int kResumeImage = 10;

  // `appDir` holds the runtime data and ends with "/". With a session the window keeps what it
  // keeps between runs there (the log file); without one it keeps nothing.
  explicit TMainApp(const std::string& appDir, QWidget* parent = nullptr,
                    TAppSession* session = nullptr);
  ~TMainApp() override;

  TPfDataAdapter& Adapter() { return *adapter_; }
  TPFTools& Tools() { return *tools_; }
  TConversionList& List() { return *list_; }
  // The keeper of the saved list; null without a session.
  TListKeeper* Keeper() const { return keeper_.get(); }
  const TImageList& Images() const { return *images_; }
  QString ResourceDir() const;

  TToolBarFrm* ToolBar() const { return toolBar_; }
  TCtrlPanelFrm* CtrlPanel() const { return ctrlPanel_; }
  TVideoListFrm* VideoListFrame() const { return videoList_; }
  TPlayControlFrm* PlayControl() const { return playControl_; }
  // Null until the media information window was first asked for.
  TItmDetailFM* DetailWindow() const;
  // Null until the profile picker was first asked for.
  TFloatConvertForm* Picker() const;
  TQuickParamsFrm* QuickParams() const { return quickParams_; }
  TAllParamsFrm* AllParams() const { return allParams_; }

  QWidget* PanelLeft() const { return panelLeft_; }
  QWidget* PanelPlay() const { return panelPlay_; }
  QWidget* PanelParams() const { return panelParams_; }
  QVBoxLayout* PlayLayout() const { return playLayout_; }
  QVBoxLayout* ParamsLayout() const { return paramsLayout_; }

  // The help page the help menu opens, at `section` (none: its top): the page in the program's
  // language where there is one, else the Chinese page.
  QUrl HelpPage(const QString& section) const;

  // The toolbar picture an action shows now; -1 for one without.
  static int ImageIndex(const QAction* action);

  // Adds files and folders as the add commands do (a folder's media files, subfolders
  // included); for dropped paths and the command line.
  void AddPaths(const QStringList& paths);
  // Files of an add are still to be listed (a folder walk or batches of rows to come).
  bool Adding() const;

  // The engine's and the libraries' own lines in the log (off unless asked for: they are for
  // finding faults).
  void SetVerboseLog(bool on);

  // SIGTERM, SIGHUP and SIGINT end the program as the Exit command does, running conversions
  // stopped and their outputs finalised first.
  void InstallStopSignals();
  // The signal that ended the program; 0 when none did.
  int StopSignal() const { return stopSignal_; }
  // Writes the saved list as the list is now (with a session): the last words of an end that
  // cannot wait for a stuck run any longer.
  void SaveListNow();

 signals:
  // Exit has begun (the command or a stop signal); the program ends once the run has stopped.
  void exitBegun();

 public:
  // Set by the list rows and the control panel before they run the picker or the media
  // information command.
  bool PickerForEntry = false;
  int PickerLeft = 0;
  int PickerTop = 0;
  QString DetailInfo;

  QAction* actAddFile = nullptr;
  QAction* actAddDic = nullptr;
  QAction* actRmvItem = nullptr;
  QAction* actClearAll = nullptr;
  QAction* actItemProperty = nullptr;
  QAction* actSelectAll = nullptr;
  QAction* actUnSelect = nullptr;
  QAction* actConvert = nullptr;
  // Converts the selected entries from the beginning, without the work kept from earlier runs.
  QAction* actStartOver = nullptr;
  QAction* actCvtPause = nullptr;
  QAction* actCvtStop = nullptr;
  QAction* actClip = nullptr;
  QAction* actEffect = nullptr;
  QAction* actPopupCvtWnd = nullptr;
  QAction* actExit = nullptr;
  QAction* actHelpOnline = nullptr;
  QAction* actContactUs = nullptr;
  QAction* actAboutUs = nullptr;
  QAction* actChain = nullptr;
  QAction* actAddClone = nullptr;
  QAction* actSettings = nullptr;
  QAction* actOpenDic = nullptr;
  QAction* actOverView = nullptr;
  // A choice of the Convert menu, remembered across starts: streams that already fit are copied.
  QAction* actCopyFitting = nullptr;
  // The picker for the selected rows from the menu or Ctrl+P, opened on their profile for the
  // keyboard.
  QAction* actPickProfile = nullptr;

  QMenu* pmMainFile = nullptr;
  QMenu* pmMainRmv = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void CreateActions();
  void CreateMenus();
  void BindList();
  void CreateParamPanes();
  void ArrangeTabOrder();
  void SetImage(QAction* action, int index);

  void ItemChanged(TMediaInfo* entry);
  void ProfileChanged(const TProfile* profile);

  void AddFilesExecute();
  void AddDicExecute();
  void AddNames(const std::vector<std::string>& names);
  void ShowAddProgress(size_t files);
  void ShowProbeProgress(int done, int total);
  void CloseAddProgress();
  void ConvertExecute();
  void PauseExecute();
  void StopExecute();
  void StopRun();
  void ExitExecute();
  void ExitForSignal(int signal);
  // Closes the window and ends the event loop, once no run is left to finish.
  void FinishExit();
  // The commands that act on the current entry, after entries started or ended converting.
  void UpdateEntryCommands();
  void EffectEditor(int page);
  void ItemPropertyExecute();
  void PopupCvtWndExecute();
  void PickProfileExecute();
  void ClearAllExecute();
  void OpenHelp(const QString& section);

  std::string appDir_;
  std::unique_ptr<TAppSettings> settings_;
  TAppSession* session_ = nullptr;
  std::unique_ptr<TPfDataAdapter> adapter_;
  TAdapterRegistration profileRegistration_, itemRegistration_;
  std::unique_ptr<TPFTools> tools_;
  std::unique_ptr<TImageList> images_;
  std::unique_ptr<TConversionList> list_;
  // The entries' start and end lines in the log; bound to the list's events.
  std::unique_ptr<TRunLog> runLog_;
  std::unique_ptr<TListAdder> adder_;
  // With a session: the list is kept in the saved list and comes back at the next start.
  std::unique_ptr<TListKeeper> keeper_;
  QString fileFilter_;
  bool exiting_ = false;
  int stopSignal_ = 0;
  bool waitCursor_ = false;
  QPointer<QProgressDialog> exitProgress_;

  QWidget* panelLeft_ = nullptr;
  QWidget* panelPlay_ = nullptr;
  QWidget* panelParams_ = nullptr;
  QVBoxLayout* playLayout_ = nullptr;
  QVBoxLayout* paramsLayout_ = nullptr;
  TToolBarFrm* toolBar_ = nullptr;
  TCtrlPanelFrm* ctrlPanel_ = nullptr;
  TVideoListFrm* videoList_ = nullptr;
  TPlayControlFrm* playControl_ = nullptr;
  QPointer<TItmDetailFM> detail_;
  QPointer<TFloatConvertForm> picker_;
  // The progress of a big add's probes, while they run.
  QPointer<QProgressDialog> addProgress_;
  TQuickParamsFrm* quickParams_ = nullptr;
  TAllParamsFrm* allParams_ = nullptr;
  std::shared_ptr<TParamEditor> paramEditor_;
};

}  // namespace corvell
