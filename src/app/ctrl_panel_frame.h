#pragma once

// The control panel below the conversion list: the profile that applies, the output folder with
// its browse and open buttons, the button that opens the profile picker, and the log box into
// which every log line of the program goes.

#include <QFrame>
#include <string>

#include "profiles/pf_data_adapter.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace corvell {

class TCtrlPanelFrm : public QFrame, public TLogSink {
  Q_OBJECT

 public:
  // Creates the output folder when it is missing (that one folder only), shows it, registers
  // the panel's handlers and becomes the adapter's log sink.
  TCtrlPanelFrm(TPfDataAdapter& adapter, QWidget* parent);
  ~TCtrlPanelFrm() override;

  // The log.
  void AppendLine(const std::string& text) override;
  void SetText(const std::string& text) override;

  // Takes the folder in the edit when it exists; otherwise says so and puts the current output
  // folder back. Runs when editing ends and after browsing.
  void CheckOutputFolder();

  QLineEdit* edtOutputBro = nullptr;
  QToolButton* btnOutputBrowse = nullptr;
  QToolButton* btnOutputOpen = nullptr;
  QLabel* lblProfileTitle = nullptr;
  QLabel* lblOutputTitle = nullptr;
  QToolButton* btnOpenCvtWnd = nullptr;
  QPlainTextEdit* mmoLog = nullptr;
  QLineEdit* edtProfileName = nullptr;
  QToolButton* btnPopupLogFile = nullptr;

 signals:
  // The profile box or its button was pressed: the picker opens for the selected rows.
  void pickerRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OutputOpenClick();
  void BrowseClick();

  TPfDataAdapter& adapter_;
  bool checking_ = false;
  TAdapterRegistration profileRegistration_, itemRegistration_;
};

}  // namespace corvell
