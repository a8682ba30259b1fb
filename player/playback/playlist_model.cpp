/*
 * Keeps the rows of one track list and serves them to Qt views as a flat table, together with the
 * selection, the undo snapshots and the playing and next marks. The row clipboard is one object
 * shared by all instances. Each mark is held twice, as a flag inside the row and as a cached
 * index, so edits that move rows must either shift the indices or rebuild them from the flags with
 * RecomputeMarks. Structural edits are bracketed by Qt's begin/end or layout signals, and edits in
 * place are announced through RowsChanged, which keeps attached views in step.
 */
#include "player/playback/playlist_model.h"

#include <QFont>
#include <algorithm>

#include "common/platform/report.h"

namespace {

// The row clipboard shared by Main, Temp and the find results.
QList<TVirtualItem>& SharedClipboard() {
  // Created on the first call and kept until the program ends, so rows cut from one list can be
  // pasted into another.
  static QList<TVirtualItem> clipboard;
  return clipboard;
}

// Expects both strings in lower case already. The empty test is needed because QString::contains
// is true for an empty string, so an unset identifier would otherwise match all names.
bool ContainsId(const QString& lowerName, const QString& id) {
  return !id.isEmpty() && lowerName.contains(id);
}

}  // namespace

// The selection model belongs to the list rather than to a view, which lets the edit commands work
// on selected rows with no view attached.
PlaylistModel::PlaylistModel(Kind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), selection_(this) {}

PlaylistModel::~PlaylistModel() = default;

bool PlaylistModel::GetRow(int index, TVirtualItem& row) const {
  if (index < 0 || index >= Count()) return false;
  row = rows_.at(index);
  return true;
}

// Unlike GetRow, a failure here shows an error message, and that includes the plain case of no
// playing row (index -1). `row` is then left untouched.
bool PlaylistModel::GetPlayingRow(TVirtualItem& row) const {
  if (playing_ < 0 || playing_ >= Count()) {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                  QStringLiteral("Range check error. Func: GetHLItem"));
    return false;
  }
  row = rows_.at(playing_);
  return true;
}

// --- editing ---------------------------------------------------------------------------------

void PlaylistModel::ShiftMarksForInsert(int index, int count) {
  // A mark exactly at the insertion point moves too, because its row is pushed down: with row 3
  // playing, two rows inserted at 3 make it 5. An unset mark (-1) stays put, since the caller has
  // clamped `index` to 0 or more.
  if (playing_ >= index) playing_ += count;
  if (next_ >= index) next_ += count;
}

void PlaylistModel::InsertRow(int index, const TVirtualItem& row) {
  InsertRows(index, QList<TVirtualItem>{row});
}

void PlaylistModel::InsertRows(int index, const QList<TVirtualItem>& rows) {
  if (rows.isEmpty()) return;
  // Out-of-range positions are clamped, not refused: a negative index inserts at the top, one past
  // the end appends.
  index = std::clamp(index, 0, Count());
  const int n = static_cast<int>(rows.size());
  beginInsertRows(QModelIndex(), index, index + n - 1);
  // Opens the whole gap with blank rows first and then fills it, so the tail of the list is
  // shifted once instead of once per inserted row.
  rows_.insert(index, n, TVirtualItem());
  std::copy(rows.begin(), rows.end(), rows_.begin() + index);
  ShiftMarksForInsert(index, n);
  endInsertRows();
}

void PlaylistModel::DeleteRow(int index) {
  if (index < 0 || index >= Count()) return;
  beginRemoveRows(QModelIndex(), index, index);
  rows_.removeAt(index);
  endRemoveRows();
  // Rebuilt from the row flags: a mark below the removed row moves up by one, and a mark on the
  // removed row becomes -1. No undo snapshot is taken here.
  RecomputeMarks();
}

// Takes no snapshot and leaves the marks unfinished; the caller has to follow with RecomputeMarks,
// as DeleteSelectedWithUndo does.
void PlaylistModel::DeleteSelected() {
  const QList<int> selected = SelectedRows();
  if (selected.isEmpty()) return;
  // The row numbers were copied out above, so the selection can be dropped before the rows under
  // it disappear.
  selection_.clearSelection();
  // Remove contiguous runs from the back so that earlier indices stay valid.
  int runEnd = static_cast<int>(selected.size()) - 1;
  while (runEnd >= 0) {
    // Example with rows 1, 2 and 5 selected: the first pass removes 5 alone, the second finds the
    // run 1..2 and removes it in one step. Going forward instead, removing 1..2 would turn row 5
    // into row 3.
    int runStart = runEnd;
    while (runStart > 0 && selected.at(runStart - 1) == selected.at(runStart) - 1) --runStart;
    const int first = selected.at(runStart);
    const int last = selected.at(runEnd);
    beginRemoveRows(QModelIndex(), first, last);
    rows_.remove(first, last - first + 1);
    endRemoveRows();
    runEnd = runStart - 1;
  }
  // The indices are stale until the caller recomputes them; keep them in range meanwhile.
  if (playing_ >= Count()) playing_ = -1;
  if (next_ >= Count()) next_ = -1;
}

void PlaylistModel::DeleteSelectedWithUndo() {
  // The snapshot must come before the deletion, as it copies the rows as they are now.
  SaveUndo();
  DeleteSelected();
  RecomputeMarks();
}

// Copies in list order, whatever order the rows were selected in. With nothing selected the
// clipboard ends up empty.
void PlaylistModel::CopySelected() {
  QList<TVirtualItem>& clipboard = SharedClipboard();
  clipboard.clear();
  for (int index : SelectedRows()) {
    TVirtualItem row = rows_.at(index);
    // The copies lose their state flags; a pasted row still flagged as playing or next would
    // compete with the original at the next RecomputeMarks.
    row.playing = false;
    row.next = false;
    row.reserved = false;
    clipboard.append(row);
  }
}

void PlaylistModel::CutSelected() {
  // Copying comes first because the deletion clears the selection it reads.
  CopySelected();
  DeleteSelectedWithUndo();
}

void PlaylistModel::Paste() {
  SaveUndo();
  // Pasted rows go below the first selected row, even when several are selected. With no
  // selection, `after` is the last row, so they are appended; in an empty list that gives -1 + 1 =
  // 0.
  const int first = FirstSelected();
  const int after = first >= 0 ? first : Count() - 1;
  InsertRows(after + 1, SharedClipboard());
}

void PlaylistModel::Clear() {
  if (!rows_.isEmpty()) {
    beginRemoveRows(QModelIndex(), 0, Count() - 1);
    rows_.clear();
    endRemoveRows();
  }
  playing_ = -1;
  next_ = -1;
}

void PlaylistModel::ReplaceRows(const QList<TVirtualItem>& rows) {
  // Removing and inserting (rather than a model reset) keeps the view's column widths.
  Clear();
  if (!rows.isEmpty()) {
    beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
    rows_ = rows;
    endInsertRows();
  }
  // Clear has reset both indices, so they are found again from the flags the new rows bring with
  // them.
  RecomputeMarks();
}

void PlaylistModel::SetText(int index, int which, const QString& text) {
  if (index < 0 || index >= Count() || which < 0 || which >= kRowTextCount) return;
  rows_[index].text[which] = text;
  // The whole row is announced, not one cell, because its colour depends on the display name.
  RowsChanged(index, index);
}

void PlaylistModel::SetImageIndex(int index, int32_t image) {
  if (index < 0 || index >= Count()) return;
  rows_[index].imageIndex = image;
  RowsChanged(index, index, 0);
}

void PlaylistModel::SetRow(int index, const TVirtualItem& row) {
  if (index < 0 || index >= Count()) return;
  rows_[index] = row;
  RowsChanged(index, index);
}

const QList<TVirtualItem>& PlaylistModel::Clipboard() { return SharedClipboard(); }
void PlaylistModel::ClearClipboard() { SharedClipboard().clear(); }

// --- undo ------------------------------------------------------------------------------------

void PlaylistModel::SaveUndo() {
  // Drops the oldest snapshot once kUndoLevels are held. A snapshot is the complete row list, but
  // QList shares its data, so the real copy is made only when the list is next changed.
  if (static_cast<int>(undo_.size()) >= kUndoLevels) undo_.pop_front();
  undo_.push_back(rows_);
}

bool PlaylistModel::Undo() {
  if (undo_.empty()) return false;
  // Moved out before pop_back destroys the entry. The present state is not saved, so an undo
  // cannot be redone; the marks return as they were flagged when the snapshot was taken.
  QList<TVirtualItem> snapshot = std::move(undo_.back());
  undo_.pop_back();
  ReplaceRows(snapshot);
  return true;
}

// --- marks -----------------------------------------------------------------------------------

void PlaylistModel::SetPlaying(int index) {
  // The old flag is cleared before the new one is set, so calling this with the row already
  // playing leaves it flagged. An index outside the list just removes the mark.
  if (playing_ >= 0 && playing_ < Count()) {
    rows_[playing_].playing = false;
    RowsChanged(playing_, playing_);
  }
  if (index >= 0 && index < Count()) {
    rows_[index].playing = true;
    RowsChanged(index, index);
  }
  playing_ = index;
}

void PlaylistModel::SetNext(int index) {
  if (next_ >= 0 && next_ < Count()) {
    rows_[next_].next = false;
    RowsChanged(next_, next_);
  }
  if (index >= 0 && index < Count()) {
    rows_[index].next = true;
    RowsChanged(index, index);
  }
  next_ = index;
}

// Treats the flags in the rows as the truth and the indices as a cache. Should several rows carry
// the same flag, the last one wins.
void PlaylistModel::RecomputeMarks() {
  playing_ = -1;
  next_ = -1;
  for (int i = 0; i < Count(); ++i) {
    if (rows_.at(i).playing) playing_ = i;
    if (rows_.at(i).next) next_ = i;
  }
}

void PlaylistModel::ClearPlayingMarks() {
  for (TVirtualItem& row : rows_) row.playing = false;
  playing_ = -1;
  next_ = -1;
  if (!rows_.isEmpty()) RowsChanged(0, Count() - 1);
}

// --- selection -------------------------------------------------------------------------------

QList<int> PlaylistModel::SelectedRows() const {
  QList<int> result;
  for (const QItemSelectionRange& range : selection_.selection()) {
    for (int r = range.top(); r <= range.bottom(); ++r) result.append(r);
  }
  // Selection ranges come in no particular order and may cover a row more than once.
  // DeleteSelected and MoveSelection rely on ascending row numbers without repeats.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

int PlaylistModel::FirstSelected() const {
  int first = -1;
  for (const QItemSelectionRange& range : selection_.selection()) {
    if (first < 0 || range.top() < first) first = range.top();
  }
  return first;
}

bool PlaylistModel::IsSelected(int index) const {
  return index >= 0 && index < Count() && selection_.isRowSelected(index, QModelIndex());
}

// Also makes the row the current one. An index outside the list clears the selection but leaves
// the current row alone.
void PlaylistModel::SelectOnly(int index) {
  if (index < 0 || index >= Count()) {
    selection_.clearSelection();
    return;
  }
  selection_.setCurrentIndex(this->index(index, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PlaylistModel::SetSelected(int index, bool selected) {
  if (index < 0 || index >= Count()) return;
  selection_.select(this->index(index, 0), (selected ? QItemSelectionModel::Select
                                                     : QItemSelectionModel::Deselect) |
                                               QItemSelectionModel::Rows);
}

// Adds to the existing selection. The ends are clipped to the list, and in an empty list `last`
// becomes -1, so nothing happens.
void PlaylistModel::SelectRange(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, Count() - 1);
  if (first > last) return;
  selection_.select(QItemSelection(index(first, 0), index(last, columnCount() - 1)),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void PlaylistModel::ClearSelection() { selection_.clearSelection(); }

void PlaylistModel::ClearFocus() {
  // NoUpdate drops the current index while the selected rows stay selected.
  selection_.setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int PlaylistModel::FocusedRow() const {
  const QModelIndex current = selection_.currentIndex();
  return current.isValid() ? current.row() : -1;
}

// --- dragging --------------------------------------------------------------------------------

bool PlaylistModel::MoveSelection(int target) {
  const QList<int> selected = SelectedRows();
  if (selected.isEmpty() || target < 0 || target >= Count()) return false;
  // The span from the first to the last selected row (gaps plus rows) must fit from `target`.
  const int span = selected.last() - selected.first() + 1;
  // Selecting rows 1 and 3 gives a span of 3, so in a list of 6 the highest target is 3. This
  // check also keeps the insert positions below within the list being built.
  if (target + span > Count()) return false;

  QList<TVirtualItem> moved;
  moved.reserve(selected.size());
  for (int index : selected) moved.append(rows_.at(index));

  // The new order: the rows that stay, with each moved row put back at target + its offset from
  // the first selected row. The layout change keeps the view's columns and scroll position.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Read after the signal, because views and the selection model may create persistent indexes in
  // response to it, and those need remapping too.
  const QModelIndexList persistent = persistentIndexList();
  QList<int> oldRowOf;  // old row of each row of the new list
  {
    QList<int> staying;
    staying.reserve(Count() - selected.size());
    int s = 0;
    for (int i = 0; i < Count(); ++i) {
      if (s < selected.size() && selected.at(s) == i) {
        ++s;
        continue;
      }
      staying.append(i);
    }
    oldRowOf = staying;
    // Ascending order matters: a later insert lands below the earlier ones and does not shift
    // them. With 6 rows, 1 and 3 selected and target 2, the staying rows 0 2 4 5 become 0 2 1 4 5
    // and then 0 2 1 4 3 5.
    for (int k = 0; k < selected.size(); ++k)
      oldRowOf.insert(target + (selected.at(k) - selected.first()), selected.at(k));
  }
  QList<TVirtualItem> reordered;
  reordered.reserve(Count());
  QList<int> newRowOf(Count());
  for (int newRow = 0; newRow < oldRowOf.size(); ++newRow) {
    reordered.append(rows_.at(oldRowOf.at(newRow)));
    // The inverse mapping, from old row to new row, needed to redirect the persistent indexes.
    newRowOf[oldRowOf.at(newRow)] = newRow;
  }
  rows_ = std::move(reordered);
  QModelIndexList updated;
  updated.reserve(persistent.size());
  for (const QModelIndex& idx : persistent)
    updated.append(index(newRowOf.at(idx.row()), idx.column()));
  changePersistentIndexList(persistent, updated);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);

  QItemSelection newSelection;
  for (int k = 0; k < selected.size(); ++k) {
    const int row = target + (selected.at(k) - selected.first());
    newSelection.select(index(row, 0), index(row, columnCount() - 1));
  }
  selection_.select(newSelection, QItemSelectionModel::ClearAndSelect);
  // The flags travelled with their rows, so the cached indices are looked up again.
  RecomputeMarks();
  return true;
}

// --- summary and renumbering -----------------------------------------------------------------

PlaylistModel::Totals PlaylistModel::ComputeTotals() const {
  Totals totals;
  totals.count = Count();
  for (const TVirtualItem& row : rows_) {
    const int seconds = DurationTextSeconds(row.Duration());
    // -1 stands for a duration text that gives no time; such a row counts as a track but adds
    // nothing to the sum.
    if (seconds == -1)
      totals.unknown = true;
    else
      totals.seconds += seconds;
  }
  return totals;
}

// Hours are neither padded nor wrapped at 24, minutes and seconds take two digits: 3725 seconds
// give [1:02:05]. A trailing "+" says that the real total is longer by rows of unknown duration.
QString PlaylistModel::SummaryLine(const QString& word) const {
  const Totals t = ComputeTotals();
  const qint64 h = t.seconds / 3600;
  const int m = static_cast<int>((t.seconds / 60) % 60);
  const int s = static_cast<int>(t.seconds % 60);
  return QStringLiteral(" %1: %2 [%3:%4:%5%6]")
      .arg(word)
      .arg(t.count)
      .arg(h)
      .arg(m, 2, 10, QLatin1Char('0'))
      .arg(s, 2, 10, QLatin1Char('0'))
      .arg(t.unknown ? QStringLiteral("+") : QString());
}

QString PlaylistModel::Renumber(const QString& word) {
  for (int i = 0; i < Count(); ++i) rows_[i].text[kTextNumber] = QString::number(i + 1);
  // Just the number column is announced, as the other texts are unchanged.
  if (!rows_.isEmpty()) RowsChanged(0, Count() - 1, 0);
  const QString summary = SummaryLine(word);
  emit Renumbered();
  return summary;
}

// --- look ------------------------------------------------------------------------------------

void PlaylistModel::SetIdentifiers(const QString& advertisement, const QString& jingle) {
  // Lowered once here, since RowColour compares against the lowered display name.
  advertisementId_ = advertisement.toLower();
  jingleId_ = jingle.toLower();
  if (!rows_.isEmpty()) RowsChanged(0, Count() - 1);
}

void PlaylistModel::SetColours(const QColor& advertisement, const QColor& jingle) {
  advertisementColour_ = advertisement;
  jingleColour_ = jingle;
  if (!rows_.isEmpty()) RowsChanged(0, Count() - 1);
}

void PlaylistModel::SetPlayingColour(const QColor& colour) {
  playingColour_ = colour;
  if (!rows_.isEmpty()) RowsChanged(0, Count() - 1);
}

// Later matches override earlier ones: jingle beats advertisement, which beats playing or next.
// The result is an invalid colour when nothing applies. `index` must be a valid row, as it is not
// checked.
QColor PlaylistModel::RowColour(int index) const {
  const TVirtualItem& row = rows_.at(index);
  QColor colour;
  if (row.playing || row.next) colour = playingColour_;
  if (!advertisementId_.isEmpty() || !jingleId_.isEmpty()) {
    const QString lower = row.DisplayName().toLower();
    if (ContainsId(lower, advertisementId_)) colour = advertisementColour_;
    if (ContainsId(lower, jingleId_)) colour = jingleColour_;
  }
  return colour;
}

// A negative `column` means all columns. Both rows must exist, which is why callers test for an
// empty list first.
void PlaylistModel::RowsChanged(int first, int last, int column) {
  const int c0 = column < 0 ? 0 : column;
  const int c1 = column < 0 ? columnCount() - 1 : column;
  emit dataChanged(index(first, c0), index(last, c1));
}

// --- Qt model --------------------------------------------------------------------------------

int PlaylistModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table; columnCount follows the
  // same rule.
  return parent.isValid() ? 0 : Count();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return kind_ == Kind::FindResults ? 4 : 5;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return QVariant();
  const TVirtualItem& row = rows_.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return row.text.at(index.column());
    case kImageIndexRole:
      return index.column() == 0 ? QVariant(row.imageIndex) : QVariant();
    case Qt::FontRole: {
      if (kind_ == Kind::FindResults || (!row.playing && !row.next)) return QVariant();
      // Only the set attributes: the view resolves the rest against the list font.
      QFont font;
      if (row.playing) font.setBold(true);
      if (row.next) font.setUnderline(true);
      return font;
    }
    case Qt::ForegroundRole: {
      const QColor colour = RowColour(index.row());
      // An empty variant lets the view use its normal text colour.
      return colour.isValid() ? QVariant(colour) : QVariant();
    }
    default:
      return QVariant();
  }
}

void PlaylistModel::SetColumnCaptions(const QStringList& captions) {
  captions_ = captions;
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  // Captions that were set replace the built-in ones entirely; value() gives an empty string for a
  // section beyond a short list.
  if (!captions_.isEmpty()) return captions_.value(section);
  if (kind_ == Kind::FindResults) {
    static const QStringList find = {QStringLiteral("Исполнитель"), QStringLiteral("Название"),
                                     QStringLiteral("Время"), QStringLiteral("FileName")};
    return find.value(section);
  }
  static const QStringList main = {QStringLiteral("№"), QString(), QStringLiteral("Название"),
                                   QStringLiteral("Время"), QStringLiteral("FileName")};
  static const QStringList temp = {QStringLiteral("№"), QStringLiteral("Исполнитель"),
                                   QStringLiteral("Название"), QStringLiteral("Время"),
                                   QStringLiteral("FileName")};
  return (kind_ == Kind::Main ? main : temp).value(section);
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the table itself. Since it accepts drops and the cells do not, a
  // drop lands between rows or on the empty area, not on a row.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}
