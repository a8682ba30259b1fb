#pragma once
// The row model of a playlist list (Main, Temp or find results): the rows, the playing and next
// marks, the row clipboard shared by every list, ten levels of undo, the drag-move rule, the
// summary line and renumbering. A Qt view shows it without copying rows into widgets (the view
// asks for the texts of the rows it paints), so ten thousand rows stay cheap. The selection
// lives here too, in a QItemSelectionModel the view shares, so that the sequencer and tests can
// read and set it without a window. UI thread only.
#include <QAbstractTableModel>
#include <QColor>
#include <QItemSelectionModel>
#include <QList>
#include <QString>
#include <deque>

#include "player/playback/virtual_item.h"

class PlaylistModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class Kind { Main, Temp, FindResults };
  static constexpr int kUndoLevels = 10;
  // Column 0 answers this role with the row's image index (int); the view draws the icon.
  static constexpr int kImageIndexRole = Qt::UserRole;

  explicit PlaylistModel(Kind kind, QObject* parent = nullptr);
  ~PlaylistModel() override;

  Kind ListKind() const { return kind_; }
  int Count() const { return static_cast<int>(rows_.size()); }
  bool IsEmpty() const { return rows_.isEmpty(); }
  const QList<TVirtualItem>& Rows() const { return rows_; }
  // The row at `index`, which must be in range.
  const TVirtualItem& Row(int index) const { return rows_.at(index); }
  // Copies a row; false (row untouched) when `index` is out of range.
  bool GetRow(int index, TVirtualItem& row) const;
  // Copies the playing row. Without one, reports "Range check error. Func: GetHLItem" (caption
  // "Error") and leaves `row` untouched.
  bool GetPlayingRow(TVirtualItem& row) const;

  // --- editing -----------------------------------------------------------------------------
  // Inserts a copy of `row` at `index` (append when `index` is the count; clamped into range);
  // the playing and next indices move by one when they are at or after `index`.
  void InsertRow(int index, const TVirtualItem& row);
  // The same for a run of rows, inserted in order from `index` on.
  void InsertRows(int index, const QList<TVirtualItem>& rows);
  void AppendRow(const TVirtualItem& row) { InsertRow(Count(), row); }
  // Removes one row, then RecomputeMarks.
  void DeleteRow(int index);
  // Removes every selected row (no undo snapshot, marks not recomputed).
  void DeleteSelected();
  // SaveUndo, DeleteSelected, RecomputeMarks.
  void DeleteSelectedWithUndo();
  // Fills the shared row clipboard with copies of the selected rows in list order, with the
  // playing, next and reserved flags cleared.
  void CopySelected();
  void CutSelected();  // CopySelected, DeleteSelectedWithUndo
  // SaveUndo; inserts the clipboard rows after the first selected row, or after the last row
  // when nothing is selected.
  void Paste();
  // Removes every row; playing and next index -1.
  void Clear();
  // Replaces every row by `rows` (marks recomputed from their flags).
  void ReplaceRows(const QList<TVirtualItem>& rows);

  void SetText(int index, int which, const QString& text);
  void SetImageIndex(int index, int32_t image);
  // Replaces the row at `index` (flags included) and repaints it.
  void SetRow(int index, const TVirtualItem& row);

  // --- row clipboard shared by all lists ---------------------------------------------------
  static const QList<TVirtualItem>& Clipboard();
  static void ClearClipboard();

  // --- undo ---------------------------------------------------------------------------------
  // Keeps a copy of the whole list; beyond ten the oldest copy is dropped.
  void SaveUndo();
  // Restores the newest copy and drops it; false (nothing changed) when there is none.
  bool Undo();
  int UndoDepth() const { return static_cast<int>(undo_.size()); }

  // --- playing and next marks ---------------------------------------------------------------
  int PlayingIndex() const { return playing_; }
  int NextMark() const { return next_; }
  // Moves the mark to `index` (-1 or out of range: no row carries it; the index is stored).
  void SetPlaying(int index);
  void SetNext(int index);
  // Rebuilds both indices from the rows' flags (the last flagged row wins).
  void RecomputeMarks();
  // Clears the playing flag of every row and both indices (after an undo).
  void ClearPlayingMarks();

  // --- selection ----------------------------------------------------------------------------
  QItemSelectionModel* Selection() { return &selection_; }
  QList<int> SelectedRows() const;  // ascending
  int FirstSelected() const;        // -1 when nothing is selected
  bool IsSelected(int index) const;
  void SelectOnly(int index);       // clears the rest; -1 clears all
  void SetSelected(int index, bool selected);
  void SelectRange(int first, int last);
  void ClearSelection();
  void ClearFocus();                // no current (focused) row
  int FocusedRow() const;

  // --- dragging rows inside the list --------------------------------------------------------
  // Moves the selected rows so that the first of them lands at `target`, keeping the gaps
  // between them, and selects them in their new places. Does nothing (false) when nothing is
  // selected, `target` is out of range, or the moved span would pass the end of the list.
  bool MoveSelection(int target);

  // --- summary and renumbering --------------------------------------------------------------
  struct Totals {
    int count = 0;
    qint64 seconds = 0;
    bool unknown = false;  // at least one row's duration could not be read
  };
  Totals ComputeTotals() const;
  // " %s: %d [%s%s]": `word` ("Треков"), the row count, the total "%d:%.2d:%.2d" and "+" when a
  // duration was unknown.
  QString SummaryLine(const QString& word) const;
  // Rewrites every row number to its 1-based position, then returns SummaryLine and emits
  // Renumbered (description icons and, for Main, the random order follow it).
  QString Renumber(const QString& word);

  // --- look ---------------------------------------------------------------------------------
  // Identifiers are kept in lower case; an empty one never matches.
  void SetIdentifiers(const QString& advertisement, const QString& jingle);
  const QString& AdvertisementIdentifier() const { return advertisementId_; }
  const QString& JingleIdentifier() const { return jingleId_; }
  void SetColours(const QColor& advertisement, const QColor& jingle);
  void SetPlayingColour(const QColor& colour);
  // Text colour of a row, invalid for the list's own font colour: playing or next rows take
  // the playing colour, then the advertisement colour, then the jingle colour (which wins).
  QColor RowColour(int index) const;

  // --- Qt model -----------------------------------------------------------------------------
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Column captions from the language file ("PlaylistColumns"); an empty list restores the
  // built-in ones.
  void SetColumnCaptions(const QStringList& captions);
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void Renumbered();

 private:
  void RowsChanged(int first, int last, int column = -1);
  void ShiftMarksForInsert(int index, int count);

  Kind kind_;
  QStringList captions_;
  QList<TVirtualItem> rows_;
  int playing_ = -1;
  int next_ = -1;
  std::deque<QList<TVirtualItem>> undo_;  // oldest first
  QItemSelectionModel selection_;
  QString advertisementId_;
  QString jingleId_;
  QColor advertisementColour_;
  QColor jingleColour_;
  QColor playingColour_;
};
