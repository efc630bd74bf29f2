#pragma once

// The floating profile picker: a borderless pop-up with the catalogue's categories on the left and
// the profiles of the category under the pointer on the right. Pointing selects, a click picks the
// profile for the data adapter; Escape or a click outside closes it without picking.

#include <QPixmap>
#include <QWidget>
#include <map>

#include "profiles/profile_picker.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace corvell {

class TPfDataAdapter;

class TFloatConvertForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 492;
  static constexpr int kHeight = 409;
  static constexpr int kCategoryWidth = 153;
  static constexpr int kCategoryItemHeight = 34;
  static constexpr int kProfileItemHeight = 44;
  static constexpr int kScrollInterval = 100;  // ms between two steps of a scroll button

  // Item data of the lists beyond the display text.
  enum TItemRole {
    CategoryIconRole = Qt::UserRole + 1,  // int, -1 none
    CategoryViewRole,                     // QString shown
    ProfileRole,                          // const TProfile* as quintptr
    ProfileTitleRole,                     // QString first line
    ProfileDescRole,                      // QString second line, cut when too wide
  };

  explicit TFloatConvertForm(TPfDataAdapter& adapter, QWidget* parent = nullptr);

  TProfilePicker& Picker() { return picker_; }
  // Opened from the keyboard (after show): `current` (or the first category's first profile) is
  // highlighted and the profile list has the focus, so that Enter applies it.
  void HighlightForKeyboard(const TProfile* current);
  const TProfile* ProfileAt(int row) const;
  // The picture drawn with every profile; null when "Resource/mp4.jpg" is missing.
  const QPixmap& ProfilePicture() const { return profilePicture_; }
  // The category picture `icon` ("Resource/category16_NN.png"), read on first use; null when
  // there is none.
  const QPixmap& CategoryPicture(int icon);

  QListWidget* lstCategory = nullptr;
  QListWidget* lstProfile = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QTimer* tmrUp = nullptr;
  QTimer* tmrDown = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void PointCategory(int row);
  void FillProfiles();
  void PointProfile(int row);
  void ShowProfileSelection();
  void ProfileClicked(int row);
  // Up and Down walk the focused column, Left and Right go between the columns, Enter applies
  // the highlighted profile, Escape closes. True when the key was the picker's.
  bool KeyPressed(QObject* column, int key);

  TPfDataAdapter& adapter_;
  TProfilePicker picker_;
  QPixmap profilePicture_;
  std::map<int, QPixmap> categoryPictures_;
};

}  // namespace corvell
