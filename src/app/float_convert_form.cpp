/*
 * A frameless popup for picking a conversion profile in two columns: categories on the left, and
 * the profiles of the pointed category on the right. The selection state lives in picker_
 * (TProfilePicker), and the widgets only mirror it: showing reloads the categories, hovering and
 * keys move the picker, and FillProfiles and ShowProfileSelection copy its state into the lists.
 * Two delegates paint the rows from data roles set here, and each profile row carries a raw
 * pointer to its TProfile. Hovering over the up or down button starts a timer that keeps stepping
 * the selection, and hiding stops both timers.
 */
#include "app/float_convert_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "jobs/catalogue_language.h"
#include "profiles/pf_data_adapter.h"
#include "profiles/profile_entities.h"

namespace corvell {

namespace {

// The category delegate starts its text past the picture at left + 16 + 14 = 30 px.
constexpr int kIconSize = 16;
// Between a profile's picture and its texts.
constexpr int kTextInset = 10;
// Both delegates begin this fill to the right of the picture, so the picture itself keeps the
// row's plain background.
const QColor kSelectedFill(127, 193, 255);

// Draws a category: its picture, its view name, the light-blue bar while selected.
class TCategoryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The text comes from CategoryViewRole rather than the item's display text, which holds the
  // picker's line.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    QColor text(119, 119, 119);
    if (option.state & QStyle::State_Selected) {
      // The bar starts 24 px in, so the 16 px picture drawn at left + 4 stays on white.
      painter->fillRect(QRect(QPoint(r.left() + 24, r.top()), r.bottomRight()), kSelectedFill);
      text = Qt::black;
    }
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) painter->drawPixmap(r.left() + 4, r.top() + 5, picture);
    painter->setPen(text);
    painter->setFont(option.font);
    // The text's rectangle runs from left + 30, top + 7 to the row's bottom right corner.
    const QRect textRect(QPoint(r.left() + kIconSize + 14, r.top() + 7), r.bottomRight());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(TFloatConvertForm::CategoryViewRole).toString());
    painter->restore();
  }

  // A fixed row height, matching setUniformItemSizes in MakeList.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), TFloatConvertForm::kCategoryItemHeight};
  }
};

// Draws a profile: the shared picture, its name with extension and its description.
class TProfileDelegate : public QStyledItemDelegate {
 public:
  // The picture is held by reference, not copied, so the form's profilePicture_ must outlive any
  // painting.
  TProfileDelegate(const QPixmap& picture, QObject* parent)
      : QStyledItemDelegate(parent), picture_(picture) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Rows whose ProfileRole pointer is 0 are left unpainted.
    if (index.data(TFloatConvertForm::ProfileRole).value<quintptr>() == 0) return;
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, option.palette.base());
    QColor text(91, 91, 91);
    if (option.state & QStyle::State_Selected) {
      painter->fillRect(QRect(QPoint(r.left() + 40, r.top()), r.bottomRight()), kSelectedFill);
      text = Qt::black;
    }
    // A missing picture leaves its place empty and the texts move left.
    if (!picture_.isNull()) painter->drawPixmap(r.left() + 4, r.top() + 4, picture_);
    // The texts start just past the picture; with a null picture its width is 0, so x = left + 10.
    const int x = r.left() + picture_.width() + kTextInset;
    painter->setPen(text);
    painter->setFont(option.font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // Texts wider than the place beside the picture end with an ellipsis at the list's edge.
    const QFontMetrics metrics(option.font);
    // The room runs from x to 4 px short of the right edge, and elidedText cuts each text to fit
    // it.
    const int room = r.right() - x - 4;
    painter->drawText(QRect(QPoint(x, r.top() + 6), r.bottomRight()), flags,
                      metrics.elidedText(index.data(TFloatConvertForm::ProfileTitleRole).toString(),
                                         Qt::ElideRight, room));
    painter->drawText(QRect(QPoint(x, r.top() + 25), r.bottomRight()), flags,
                      metrics.elidedText(index.data(TFloatConvertForm::ProfileDescRole).toString(),
                                         Qt::ElideRight, room));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), TFloatConvertForm::kProfileItemHeight};
  }

 private:
  const QPixmap& picture_;
};

// Mouse tracking lets MouseMove reach the viewport filter with no button held, which hover
// pointing needs. The minimum height keeps at least one row visible.
QListWidget* MakeList(QWidget* parent, int itemHeight) {
  auto* list = new QListWidget(parent);
  list->setMouseTracking(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setUniformItemSizes(true);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setFrameShape(QFrame::NoFrame);
  list->setMinimumHeight(itemHeight);
  return list;
}

}  // namespace

// Both scroll buttons start disabled until FillProfiles asks the picker. Keys and mouse input are
// routed through eventFilter so that picker_ decides every selection change.
TFloatConvertForm::TFloatConvertForm(TPfDataAdapter& adapter, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      adapter_(adapter),
      picker_(adapter),
      profilePicture_(QString::fromStdString(adapter.AppDir() + "Resource/mp4.jpg")) {
  setObjectName("FloatConvertForm");
  setFixedSize(kWidth, kHeight);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);

  auto* left = new QWidget(this);
  left->setFixedWidth(kCategoryWidth);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(0);
  auto* header = new QLabel(tr("转换分类"), left);
  header->setObjectName("lblCategoryHeader");
  header->setContentsMargins(6, 6, 6, 6);
  leftLayout->addWidget(header);
  lstCategory = MakeList(left, kCategoryItemHeight);
  lstCategory->setItemDelegate(new TCategoryDelegate(lstCategory));
  // The delegate already paints each row white; the palette whitens the empty area below the last
  // row.
  QPalette white = lstCategory->palette();
  white.setColor(QPalette::Base, Qt::white);
  lstCategory->setPalette(white);
  leftLayout->addWidget(lstCategory, 1);
  layout->addWidget(left);

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  btnUp = new QPushButton(tr("上一项"), right);
  btnDown = new QPushButton(tr("下一项"), right);
  lstProfile = MakeList(right, kProfileItemHeight);
  // The profile list has no scroll bar; it scrolls through the buttons, the keys and the wheel,
  // and ShowProfileSelection keeps the current row in view.
  lstProfile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstProfile->setItemDelegate(new TProfileDelegate(profilePicture_, lstProfile));
  rightLayout->addWidget(btnUp);
  rightLayout->addWidget(lstProfile, 1);
  rightLayout->addWidget(btnDown);
  layout->addWidget(right, 1);
  btnUp->setEnabled(false);
  btnDown->setEnabled(false);

  tmrUp = new QTimer(this);
  tmrDown = new QTimer(this);
  // Each timeout steps the picker by one row and redraws only when the step actually moved.
  for (QTimer* timer : {tmrUp, tmrDown}) timer->setInterval(kScrollInterval);
  connect(tmrUp, &QTimer::timeout, this, [this] {
    if (picker_.StepUp()) ShowProfileSelection();
  });
  connect(tmrDown, &QTimer::timeout, this, [this] {
    if (picker_.StepDown()) ShowProfileSelection();
  });

  // Key presses arrive at the lists, but mouse events arrive at their viewports, so both are
  // filtered.
  lstCategory->installEventFilter(this);
  lstProfile->installEventFilter(this);
  lstCategory->viewport()->installEventFilter(this);
  lstProfile->viewport()->installEventFilter(this);
  btnUp->installEventFilter(this);
  btnDown->installEventFilter(this);
  connect(lstProfile, &QListWidget::clicked, this,
          [this](const QModelIndex& index) { ProfileClicked(index.row()); });
}

// Returns the pointer stored in ProfileRole, or null for a row with no item; the form does not own
// the profile.
const TProfile* TFloatConvertForm::ProfileAt(int row) const {
  const QListWidgetItem* item = lstProfile->item(row);
  if (!item) return nullptr;
  return reinterpret_cast<const TProfile*>(item->data(ProfileRole).value<quintptr>());
}

// Caches one pixmap per icon number, so each file is loaded only once. A negative number, or a
// load that fails, caches a null pixmap. The number is padded to two digits, so icon 7 loads
// category16_07.png.
const QPixmap& TFloatConvertForm::CategoryPicture(int icon) {
  auto found = categoryPictures_.find(icon);
  if (found == categoryPictures_.end()) {
    QPixmap picture;
    if (icon >= 0) {
      picture.load(QString::fromStdString(adapter_.AppDir()) +
                   QStringLiteral("Resource/category16_%1.png").arg(icon, 2, 10, QLatin1Char('0')));
    }
    found = categoryPictures_.emplace(icon, picture).first;
  }
  return found->second;
}

// FormShow runs before the base handler so the lists are already filled when the popup appears.
void TFloatConvertForm::showEvent(QShowEvent* event) {
  FormShow();
  QWidget::showEvent(event);
}

// Stopping here keeps a hidden popup from stepping on, since a Leave event may never arrive once
// it is hidden.
void TFloatConvertForm::hideEvent(QHideEvent* event) {
  tmrUp->stop();
  tmrDown->stop();
  QWidget::hideEvent(event);
}

void TFloatConvertForm::keyPressEvent(QKeyEvent* event) {
  // Without border or close box, Escape is the keyboard's way out.
  if (event->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Rebuilds the category column from the picker on every show. The profile column is left as it
// was.
void TFloatConvertForm::FormShow() {
  picker_.LoadCategories();
  lstCategory->clear();
  // The category lines follow the catalogue's categories, which know their English names.
  const auto& catalogue = adapter_.Service().General.Categories();
  const bool english = CatalogueInEnglish();
  for (size_t i = 0; i < picker_.Categories().size(); ++i) {
    const TPickerCategory& category = picker_.Categories()[i];
    auto* item = new QListWidgetItem(QString::fromStdString(category.Line), lstCategory);
    item->setData(Qt::DecorationRole, CategoryPicture(category.Icon));
    item->setData(CategoryIconRole, category.Icon);
    // A catalogue entry is used only when it sits at the same index and has the same name as the
    // picker's key; otherwise the picker's own ViewName is shown.
    const bool known = i < catalogue.size() && catalogue[i].Category->Name == category.Key;
    item->setData(CategoryViewRole,
                  QString::fromStdString(known ? catalogue[i].Category->DisplayViewName(english)
                                               : category.ViewName));
  }
  lstCategory->setCurrentRow(picker_.CategoryIndex());
}

// Opens the picker on `current`, brings both columns up to date and puts the focus on the profiles
// so the arrow keys act there.
void TFloatConvertForm::HighlightForKeyboard(const TProfile* current) {
  picker_.OpenOn(current);
  lstCategory->setCurrentRow(picker_.CategoryIndex());
  FillProfiles();
  ShowProfileSelection();
  lstProfile->setFocus();
}

// Returns true when the key is consumed. Up and Down return true even when the picker cannot step,
// so the list never moves its own current row. In the category column a step also refills the
// profiles, and Right moves the focus only when there are profiles.
bool TFloatConvertForm::KeyPressed(QObject* column, int key) {
  const bool categories = column == lstCategory;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int delta = key == Qt::Key_Up ? -1 : 1;
      if (categories) {
        if (!picker_.StepCategory(delta)) return true;
        lstCategory->setCurrentRow(picker_.CategoryIndex());
        FillProfiles();
        ShowProfileSelection();
      } else if (delta < 0 ? picker_.StepUp() : picker_.StepDown()) {
        ShowProfileSelection();
      }
      return true;
    }
    case Qt::Key_Left:
      lstCategory->setFocus();
      return true;
    case Qt::Key_Right:
      if (!picker_.Profiles().empty()) lstProfile->setFocus();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      ProfileClicked(picker_.ProfileIndex());
      return true;
    case Qt::Key_Escape:
      hide();
      return true;
    default:
      return false;
  }
}

// Filtered key presses go to KeyPressed. Mouse moves over the lists point at rows, and entering or
// leaving a scroll button starts or stops its timer.
bool TFloatConvertForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == lstCategory || watched == lstProfile) && type == QEvent::KeyPress) {
    return KeyPressed(watched, static_cast<QKeyEvent*>(event)->key());
  }
  if (watched == lstCategory->viewport() &&
      (type == QEvent::MouseMove || type == QEvent::MouseButtonPress)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    PointCategory(lstCategory->indexAt(mouse->position().toPoint()).row());
    // Pressing is swallowed so QListWidget does not change the selection itself; moves pass on.
    return type == QEvent::MouseButtonPress;  // the picker keeps the selection itself
  }
  if (watched == lstProfile->viewport() && type == QEvent::MouseMove) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Hovering over a profile only points at it; clicks pass on to the clicked signal, which
    // chooses.
    PointProfile(lstProfile->indexAt(mouse->position().toPoint()).row());
    return false;
  }
  if ((watched == btnUp || watched == btnDown) &&
      (type == QEvent::Enter || type == QEvent::Leave)) {
    QTimer* timer = watched == btnUp ? tmrUp : tmrDown;
    if (type == QEvent::Enter) {
      timer->start();
    } else {
      timer->stop();
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The profiles are refilled only when the picker accepts the new row, which may be -1 when the
// mouse is past the last item.
void TFloatConvertForm::PointCategory(int row) {
  if (!picker_.PointCategory(row)) return;
  lstCategory->setCurrentRow(row);
  FillProfiles();
}

// Updates stay off while the rows are rebuilt, so the list repaints once at the end.
void TFloatConvertForm::FillProfiles() {
  lstProfile->setUpdatesEnabled(false);
  lstProfile->clear();
  const QFontMetrics metrics(lstProfile->font());
  const bool english = CatalogueInEnglish();
  // The delegate draws the texts from beside the picture to the list's edge.
  const int room = lstProfile->viewport()->width() - profilePicture_.width() - kTextInset - 4;
  for (size_t i = 0; i < picker_.Profiles().size(); ++i) {
    const TProfile* profile = picker_.Profiles()[i];
    auto* item = new QListWidgetItem(
        QString::fromStdString(TProfilePicker::ProfileItemText(int(i))), lstProfile);
    item->setData(ProfileRole, QVariant::fromValue(reinterpret_cast<quintptr>(profile)));
    // The title reads as the full name followed by the extension in brackets, for example
    // "Name(.mp4)".
    item->setData(ProfileTitleRole, QString::fromStdString(profile->DisplayFullName(english) +
                                                           "(." + profile->ExtName + ")"));
    const std::string& text = profile->DisplayDesc(english);
    const QString desc = QString::fromStdString(text);
    bool cut = false;
    // ShownDescription applies the picker's cut rule to the full text and reports through `cut`
    // whether it shortened it.
    const QString shown =
        QString::fromStdString(ShownDescription(text, metrics.horizontalAdvance(desc), &cut));
    item->setData(ProfileDescRole, shown);
    // What is wider than the place beside the picture ends there with an ellipsis (English texts
    // are often longer than the rule's cut expects).
    if (metrics.horizontalAdvance(shown) > room) cut = true;
    // A cut description is still readable whole.
    if (cut) item->setToolTip(desc);
  }
  lstProfile->setUpdatesEnabled(true);
  btnUp->setEnabled(picker_.ScrollEnabled());
  btnDown->setEnabled(picker_.ScrollEnabled());
}

// The focus moves to the profile list even when the pointed row is unchanged.
void TFloatConvertForm::PointProfile(int row) {
  if (picker_.PointProfile(row)) ShowProfileSelection();
  // The wheel scrolls what has the focus.
  lstProfile->setFocus();
}

void TFloatConvertForm::ShowProfileSelection() {
  lstProfile->setCurrentRow(picker_.ProfileIndex());
  if (QListWidgetItem* item = lstProfile->currentItem()) lstProfile->scrollToItem(item);
}

// The popup hides only when the picker accepts the row as its choice.
void TFloatConvertForm::ProfileClicked(int row) {
  if (picker_.Choose(row)) hide();
}

}  // namespace corvell
