/*
 * A tool window lists each profile of the general catalogue as "category / full name", in
 * catalogue order. Each row stores the profile's unique id and its index into profiles_. Clicking
 * or activating a row hides the window and makes that profile the adapter's current one; Escape
 * only hides the window.
 */
#include "app/profile_stand_in_list.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

#include "profiles/pf_data_adapter.h"

namespace corvell {

TProfileStandInList::TProfileStandInList(TPfDataAdapter& adapter, QWidget* owner)
    : QWidget(owner, Qt::Tool), adapter_(adapter) {
  setObjectName(QStringLiteral("ProfileStandInList"));
  setWindowTitle(tr("选择转换方案"));
  resize(360, 409);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new QListWidget(this);
  layout->addWidget(list_);
  for (const auto& category : adapter_.Service().General.Categories()) {
    const QString group = QString::fromStdString(category.Category->ViewName);
    for (const auto& profile : category.Category->Profiles) {
      auto* item = new QListWidgetItem(
          group + QStringLiteral(" / ") + QString::fromStdString(profile->FullName), list_);
      item->setData(Qt::UserRole, QString::fromStdString(profile->UniqueId));
      // The index is read before the push_back, so row n holds n and profiles_[n] is its profile;
      // the pointers point into the catalogue and are not owned.
      item->setData(Qt::UserRole + 1, int(profiles_.size()));
      profiles_.push_back(profile.get());
    }
  }
  connect(list_, &QListWidget::itemClicked, this, &TProfileStandInList::Choose);
  connect(list_, &QListWidget::itemActivated, this, &TProfileStandInList::Choose);
}

void TProfileStandInList::Choose(QListWidgetItem* item) {
  if (!item) return;
  const int index = item->data(Qt::UserRole + 1).toInt();
  // The window is already hidden when the adapter's profile handlers run.
  hide();
  // at() throws rather than reading past the end if a row's stored index does not match the
  // vector.
  adapter_.SetCurrentProfile(profiles_.at(size_t(index)));
}

void TProfileStandInList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace corvell
