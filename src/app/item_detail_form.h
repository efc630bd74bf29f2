#pragma once

// The media information window: the probe's information text of one list entry, selectable and
// copyable but not editable.

#include <QDialog>

class QPlainTextEdit;

namespace corvell {

class TItmDetailFM : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 464;
  static constexpr int kClientHeight = 262;

  explicit TItmDetailFM(QWidget* owner);

  // Shows the text; an empty text shows "No Datas".
  void Fill(const QString& text);
  QString Text() const;
  QPlainTextEdit* Memo() const { return memo_; }

  // Shows it centred on its owner, not modally.
  void ShowCentred();

 private:
  QPlainTextEdit* memo_ = nullptr;
};

}  // namespace corvell
