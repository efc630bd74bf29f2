#pragma once

// A plain list of every profile of the catalogue that stands where the floating profile picker
// opens: choosing one makes it the adapter's current profile (which applies it to the current
// row or to the selection) and hides the list. The main window places and shows it.

#include <QWidget>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace corvell {

class TPfDataAdapter;
class TProfile;

class TProfileStandInList : public QWidget {
  Q_OBJECT

 public:
  TProfileStandInList(TPfDataAdapter& adapter, QWidget* owner);

  QListWidget* Items() const { return list_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Choose(QListWidgetItem* item);

  TPfDataAdapter& adapter_;
  QListWidget* list_ = nullptr;
  std::vector<const TProfile*> profiles_;
};

}  // namespace corvell
