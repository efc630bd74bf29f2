#include "jobs/list/list_model.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "jobs/conversion_list.h"
#include "jobs/list_item.h"

namespace corvell {

namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// What a screen reader says for a row: its file, then its state (with the percent while it
// converts).
QString Spoken(const TRowView& view) {
  QString state = Text(view.Statu);
  if (view.GaugeVisible) state += QStringLiteral(" %1%").arg(view.GaugePercent);
  return Text(view.SourceName) + QStringLiteral(", ") + state;
}

}  // namespace

TListModel::TListModel(TConversionList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {
  list_.OnRowsChanged = [this] { Sync(); };
  // Selecting all of a long list is one change of every row, not one report a row.
  list_.OnSelectedLooksChanged = [this] {
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
  };
  list_.OnTaskAdded = [this](TListItem& row, int, const std::string& outputFile) {
    SetHint(row, outputFile);
  };
  // A failure says why; otherwise the name the output ended up with (another one when its own
  // was taken meanwhile), and under it how much of a source that ended early was converted.
  list_.OnRowEnded = [this](TListItem& row, const TTaskEnd& end) {
    if (end.Failed) {
      SetHint(row, end.ErrorMessage);
      return;
    }
    std::string hint = row.OutputFile();
    if (const std::string note = EarlyEndNote(end); !note.empty()) hint += "\n" + note;
    SetHint(row, std::move(hint));
  };
  list_.OnRowFailed = [this](TListItem& row, const std::string& message) { SetHint(row, message); };
  Sync();
}

TListModel::~TListModel() {
  list_.OnRowsChanged = nullptr;
  list_.OnSelectedLooksChanged = nullptr;
  list_.OnTaskAdded = nullptr;
  list_.OnRowEnded = nullptr;
  list_.OnRowFailed = nullptr;
  for (const auto& row : list_.Rows()) row->OnChanged = nullptr;
}

int TListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

TListItem* TListModel::Row(int row) const {
  return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : nullptr;
}

int TListModel::RowOf(const TListItem* item) const {
  if (indexStale_) {
    index_.clear();
    index_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) index_[rows_[i]] = int(i);
    indexStale_ = false;
  }
  auto it = index_.find(item);
  return it == index_.end() ? -1 : it->second;
}

int TListModel::RowOf(const std::string& key) const {
  const TListItem* row = list_.FindRow(key);
  return row ? RowOf(row) : -1;
}

const std::string* TListModel::Hint(const TListItem* row) const {
  auto it = hints_.find(row);
  return it == hints_.end() ? nullptr : &it->second;
}

QVariant TListModel::data(const QModelIndex& index, int role) const {
  const TListItem* row = index.isValid() && index.column() == 0 ? Row(index.row()) : nullptr;
  if (!row) return {};
  const TRowView& view = row->View();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case NameRole:
      return Text(view.SourceName);
    case Qt::AccessibleTextRole:
      return Spoken(view);
    case KeyRole:
      return Text(row->Key());
    case FormatRole:
      return Text(view.Ext);
    case LengthRole:
      return Text(view.Length);
    case ProfileNameRole:
      return Text(view.ProfileName);
    case ProfileHintRole:
      return Text(view.ProfileHint);
    case ProfileEnabledRole:
      return view.ProfileEnabled;
    case OutputSizeRole:
      return Text(view.SizeC);
    case StateRole:
      return Text(view.Statu);
    case Qt::AccessibleDescriptionRole:
    case StateHintRole:
      // The run's word on the row wins over the probe's, as the latest.
      if (const std::string* hint = Hint(row)) return Text(*hint);
      return Text(view.ProbeError);
    case GaugeVisibleRole:
      return view.GaugeVisible;
    case GaugePercentRole:
      return view.GaugePercent;
    case SelectedRole:
      return view.Selected;
    case EffectImageRole:
      return view.EffectImage;
    case EffectHintRole:
      return Text(view.EffectHint);
    case HasThumbnailRole:
      return view.HasThumbnail;
    case InfoTextRole:
      return Text(row->Info().InfoText);
    case ConvertingRole:
      return row->Info().Converting;
    default:
      return {};
  }
}

QHash<int, QByteArray> TListModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  const std::pair<int, const char*> own[] = {{KeyRole, "key"},
                                             {NameRole, "name"},
                                             {FormatRole, "format"},
                                             {LengthRole, "length"},
                                             {ProfileNameRole, "profileName"},
                                             {ProfileHintRole, "profileHint"},
                                             {ProfileEnabledRole, "profileEnabled"},
                                             {OutputSizeRole, "outputSize"},
                                             {StateRole, "state"},
                                             {StateHintRole, "stateHint"},
                                             {GaugeVisibleRole, "gaugeVisible"},
                                             {GaugePercentRole, "gaugePercent"},
                                             {SelectedRole, "selected"},
                                             {EffectImageRole, "effectImage"},
                                             {EffectHintRole, "effectHint"},
                                             {HasThumbnailRole, "hasThumbnail"},
                                             {InfoTextRole, "infoText"},
                                             {ConvertingRole, "converting"}};
  for (const auto& [role, name] : own) names.insert(role, name);
  return names;
}

void TListModel::Bind(TListItem& row) {
  row.OnChanged = [this](TListItem& changed) { RowChanged(changed); };
}

void TListModel::RowChanged(TListItem& row) {
  const int at = RowOf(&row);
  if (at < 0) return;  // not shown yet: it is shown as it is when its batch comes in
  const QModelIndex changed = index(at);
  emit dataChanged(changed, changed);
}

void TListModel::SetHint(TListItem& row, std::string hint) {
  hints_[&row] = std::move(hint);
  RowChanged(row);
}

void TListModel::RemoveGone() {
  std::unordered_set<const TListItem*> alive;
  alive.reserve(list_.Rows().size());
  for (const auto& row : list_.Rows()) alive.insert(row.get());
  // Block by block from the end, so that the rows before a block keep their numbers. The rows
  // that went are already freed: only their addresses are compared.
  int last = int(rows_.size()) - 1;
  while (last >= 0) {
    if (alive.count(rows_[size_t(last)])) {
      --last;
      continue;
    }
    int first = last;
    while (first > 0 && !alive.count(rows_[size_t(first) - 1])) --first;
    beginRemoveRows(QModelIndex(), first, last);
    for (int i = first; i <= last; ++i) hints_.erase(rows_[size_t(i)]);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    indexStale_ = true;
    endRemoveRows();
    last = first - 1;
  }
}

bool TListModel::SwapAt(int at) {
  // Rows `at` and `at + 1` changed places: the lower one moves up by one.
  if (!beginMoveRows(QModelIndex(), at + 1, at + 1, QModelIndex(), at)) return false;
  std::swap(rows_[size_t(at)], rows_[size_t(at) + 1]);
  indexStale_ = true;
  endMoveRows();
  return true;
}

void TListModel::Sync() {
  const auto& rows = list_.Rows();
  auto samePrefix = [&] {
    size_t same = 0;
    while (same < rows_.size() && same < rows.size() && rows_[same] == rows[same].get()) ++same;
    return same;
  };
  // Rows appended to those shown (the usual case, a batch at a time) need no look for rows
  // that went.
  size_t same = samePrefix();
  if (same < rows_.size()) {
    RemoveGone();
    same = samePrefix();
  }
  // What is left is either the list's first rows (new ones were appended), or the list's rows
  // with one pair swapped (a move); anything else is shown anew.
  if (same == rows_.size()) {
    if (rows.size() > same) {
      beginInsertRows(QModelIndex(), int(same), int(rows.size()) - 1);
      for (size_t i = same; i < rows.size(); ++i) {
        Bind(*rows[i]);
        rows_.push_back(rows[i].get());
        if (!indexStale_) index_[rows_.back()] = int(i);
      }
      endInsertRows();
    }
    return;
  }
  const size_t at = same;
  const bool swapped =
      rows_.size() == rows.size() && at + 1 < rows.size() && rows_[at] == rows[at + 1].get() &&
      rows_[at + 1] == rows[at].get() &&
      std::equal(rows_.begin() + long(at) + 2, rows_.end(), rows.begin() + long(at) + 2,
                 [](const TListItem* a, const auto& b) { return a == b.get(); });
  if (swapped && SwapAt(int(at))) return;
  beginResetModel();
  rows_.clear();
  for (const auto& row : rows) {
    Bind(*row);
    rows_.push_back(row.get());
  }
  indexStale_ = true;
  endResetModel();
}

}  // namespace corvell
