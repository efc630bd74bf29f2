#pragma once

// The conversion list's rows as an item model: one item per row of the TConversionList, in list
// order, with a role for everything a row shows. The list keeps the rows, their order, the
// selection and the current entry; the model follows it and reports what changed the way item
// views expect: rows added by one batch arrive as one insertion, removed rows leave as one
// removal per contiguous block, a row moved by one place is a move, and a row's own change is a
// change of that row alone. The list must outlive the model; all calls on the main thread.

#include <QAbstractListModel>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvell {

class TConversionList;
class TListItem;
struct TTaskEnd;

class TListModel : public QAbstractListModel {
 public:
  enum TRole {
    KeyRole = Qt::UserRole + 1,  // the row's key (std::string as QString)
    NameRole,                    // the source file's name
    FormatRole,                  // its extension
    LengthRole,                  // "hh:mm:ss"
    ProfileNameRole,
    ProfileHintRole,     // the profile picture's hint
    ProfileEnabledRole,  // false while the entry converts
    OutputSizeRole,
    StateRole,      // the state text
    StateHintRole,  // where the output goes, why it failed, or why the file did not open
    GaugeVisibleRole,
    GaugePercentRole,
    SelectedRole,
    EffectImageRole,  // 6: the entry has effects, 7: none
    EffectHintRole,
    HasThumbnailRole,
    InfoTextRole,    // the media information text
    ConvertingRole,  // the entry belongs to a run
  };

  explicit TListModel(TConversionList& list, QObject* parent = nullptr);
  ~TListModel() override;
  TListModel(const TListModel&) = delete;
  TListModel& operator=(const TListModel&) = delete;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  TConversionList& List() const { return list_; }
  // The row at a model row; null outside the list.
  TListItem* Row(int row) const;
  // The model row of a list row or key; -1 when it is not (or no longer) shown.
  int RowOf(const TListItem* item) const;
  int RowOf(const std::string& key) const;

  // Brings the model in step with the list's rows (the list reports its row changes here by
  // itself; a caller needs this only after changing the list's callbacks).
  void Sync();

 private:
  void RowChanged(TListItem& row);
  void Bind(TListItem& row);
  void SetHint(TListItem& row, std::string hint);
  void RemoveGone();
  bool SwapAt(int at);
  const std::string* Hint(const TListItem* row) const;

  TConversionList& list_;
  // The rows as the views know them, in list order; rows_ differs from the list's rows only
  // inside Sync.
  std::vector<TListItem*> rows_;
  // Model row by list row, built again when needed after rows went or moved.
  mutable std::unordered_map<const TListItem*, int> index_;
  mutable bool indexStale_ = true;
  // The state texts' hints set by the run (an output name, a failure), for the rows that have
  // one.
  std::unordered_map<const TListItem*, std::string> hints_;
};

}  // namespace corvell
