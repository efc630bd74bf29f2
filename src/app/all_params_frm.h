#pragma once

// The detailed parameter pane of the right column: a scrolling bar of collapsible pages (general,
// video, audio and tag data) with every value the current entry's profile offers.

#include <QFrame>
#include <memory>

#include "app/param_choice_boxes.h"

class QComboBox;
class QLineEdit;
class QGridLayout;
class QScrollArea;
class QToolButton;

namespace corvell {

class TPfDataAdapter;
class TMediaInfo;

// A page of labelled lists in rows of kRowHeight pixels.
class TParamPageFrm : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 28;
  static constexpr int kLabelWidth = 78;  // where the line between labels and lists runs
  static constexpr int kStripeRight = 206;

  TParamPageFrm(std::shared_ptr<TParamEditor> editor, bool striped);

  void Fill() const { boxes_.Fill(); }
  virtual void Clear() const { boxes_.Clear(); }
  virtual void SetListsEnabled(bool enabled) const { boxes_.SetEnabled(enabled); }
  QComboBox* Box(TParamList list) const { return boxes_.Box(list); }

 protected:
  QComboBox* AddList(const QString& label, TParamList list);
  void AddRow(const QString& label, QWidget* field);
  void paintEvent(QPaintEvent* event) override;

  TChoiceBoxes boxes_;

 private:
  QGridLayout* grid_;
  bool striped_;
};

class TParamCommenFrm : public TParamPageFrm {
  Q_OBJECT

 public:
  explicit TParamCommenFrm(std::shared_ptr<TParamEditor> editor);
  // Shows the entry's end time with its lists.
  void FillTimes(const TMediaInfo& entry) const;
  void Clear() const override;

  QComboBox* cbbExt = nullptr;
  QLineEdit* edtStartTime = nullptr;
  QLineEdit* edtEndTime = nullptr;
};

class TParamVideoFrm : public TParamPageFrm {
  Q_OBJECT

 public:
  explicit TParamVideoFrm(std::shared_ptr<TParamEditor> editor);

  QComboBox* cbbCodec = nullptr;
  QComboBox* cbbSize = nullptr;
  QComboBox* cbbBitrate = nullptr;
  QComboBox* cbbFrameRate = nullptr;
  QComboBox* cbbZoom = nullptr;
  QComboBox* cbbAspect = nullptr;
};

class TParamAudioFrm : public TParamPageFrm {
  Q_OBJECT

 public:
  explicit TParamAudioFrm(std::shared_ptr<TParamEditor> editor);

  QComboBox* cbbCodec = nullptr;
  QComboBox* cbbSampleRate = nullptr;
  QComboBox* cbbBitrate = nullptr;
  QComboBox* cbbChannels = nullptr;
  QComboBox* cbbVolume = nullptr;
};

// Shown while the entry's profile declares tag data; it has no values of its own yet.
class TParamMetadataFrm : public TParamPageFrm {
  Q_OBJECT

 public:
  explicit TParamMetadataFrm(std::shared_ptr<TParamEditor> editor);
};

class TAllParamsFrm : public QFrame {
  Q_OBJECT

 public:
  // Registers with the adapter in the detailed pane's item and profile slots, and as the editor's
  // video and audio pages. The pages start expanded.
  TAllParamsFrm(TPfDataAdapter& adapter, std::shared_ptr<TParamEditor> editor,
                QWidget* parent = nullptr);

  // With `clear` the pages are emptied; then the extension list and the video and audio lists
  // are enabled or disabled.
  void Enable(bool clear, bool enabled);
  void RefreshVideoPage();
  void RefreshAudioPage();
  bool TagPageShown() const;
  // The current entry changed, or a profile was picked for it: the tag page follows the
  // profile, the pages are filled and enabled, or cleared and disabled.
  void ShowEntry(TMediaInfo* entry);

  TParamCommenFrm* CommenFrm = nullptr;
  TParamVideoFrm* VideoFrm = nullptr;
  TParamAudioFrm* AudioFrm = nullptr;
  TParamMetadataFrm* MetadataFrm = nullptr;
  // The page headers; unchecking one collapses its page.
  QToolButton* btnCommen = nullptr;
  QToolButton* btnVideo = nullptr;
  QToolButton* btnAudio = nullptr;
  QToolButton* btnMetadata = nullptr;

 private:
  QToolButton* AddPage(const QString& caption, TParamPageFrm* page);
  void ShowTagPage(bool shown);

  std::shared_ptr<TParamEditor> editor_;
  QScrollArea* scroll_ = nullptr;
  QWidget* bar_ = nullptr;
  TPaneRegistrations registrations_;
};

}  // namespace corvell
