#include "app/param_choice_boxes.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QString>

namespace corvell {

QLabel* MakePaneTitle(const QString& text, QWidget* pane) {
  auto* title = new QLabel(text, pane);
  title->setObjectName("lblTitle");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  return title;
}

namespace {

// The words among the catalogue's list items (the others are numbers, sizes and codec names,
// which read the same in every language). A translation shows them in its language.
[[maybe_unused]] constexpr const char* kCatalogueWords[] = {
    QT_TRANSLATE_NOOP("TCatalogue", "自动"),           QT_TRANSLATE_NOOP("TCatalogue", "原始尺寸"),
    QT_TRANSLATE_NOOP("TCatalogue", "单声道"),         QT_TRANSLATE_NOOP("TCatalogue", "立体声"),
    QT_TRANSLATE_NOOP("TCatalogue", "854x480 (宽屏)"),
};

}  // namespace

void ShowChoiceView(QComboBox* box, const TChoiceView& view) {
  const QSignalBlocker blocker(box);
  box->clear();
  for (const std::string& item : view.Items) {
    // The program's own texts and the catalogue's words go through the translations; any other
    // catalogue text has none and shows as it is.
    box->addItem(
        QCoreApplication::translate(view.OwnTexts ? "TParamEditor" : "TCatalogue", item.c_str()));
  }
  box->setCurrentIndex(view.Selected);
}

QComboBox* TChoiceBoxes::Add(TParamList list, QComboBox* box) {
  boxes_.emplace_back(list, box);
  // The box may outlive the pane that made it for a moment; it keeps the editor alive.
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [editor = editor_, list](int index) {
    if (index >= 0) editor->Choose(list, index);
  });
  return box;
}

QComboBox* TChoiceBoxes::Box(TParamList list) const {
  for (const auto& [bound, box] : boxes_) {
    if (bound == list) return box;
  }
  return nullptr;
}

void TChoiceBoxes::Fill() const {
  for (const auto& [list, box] : boxes_) ShowChoiceView(box, editor_->Show(list));
}

void TChoiceBoxes::Clear() const {
  for (const auto& [list, box] : boxes_) ShowChoiceView(box, ShowChoice(list, nullptr));
}

void TChoiceBoxes::SetEnabled(bool enabled) const {
  for (const auto& [list, box] : boxes_) box->setEnabled(enabled);
}

}  // namespace corvell
