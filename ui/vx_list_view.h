#pragma once
// TVxListView: the playlist view. A virtual table over a row model (the model is asked only for
// the rows being painted, so ten thousand rows cost no more than twenty): report layout, row
// selection, several rows selectable, read-only, fixed row height. Rows may be reordered by
// dragging with the left button (DragInsideList); the view only tracks the mouse and asks its
// owner to move the selection, the rules of the move belong to the model.
//
// Model conventions: column 0 answers Qt::UserRole with the row's image index (int), drawn as
// the icon of SetImages; Qt::FontRole may give bold / underline, resolved against the view font.
// UI thread only.
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QTableView>
#include <functional>

class TVxListView : public QTableView {
  Q_OBJECT
 public:
  static constexpr int kImageIndexRole = Qt::UserRole;
  static constexpr int kDefaultRowHeight = 17;
  // Moves with this many rows selected or more are not followed (too slow to be useful).
  static constexpr int kMaxDraggedRows = 10000;

  explicit TVxListView(QWidget* parent = nullptr);

  void SetImages(const QHash<int, QIcon>& images);
  const QHash<int, QIcon>& Images() const { return images_; }

  bool DragInsideList() const { return dragInsideList_; }
  void SetDragInsideList(bool on) { dragInsideList_ = on; }
  // Called during a drag with the row under the pointer; returns true when the selection moved
  // (its first row is then at `target`).
  void SetMoveSelection(std::function<bool(int target)> move) { moveSelection_ = std::move(move); }

  // Column widths; a width of 0 hides the column.
  void SetColumnWidths(const QList<int>& widths);
  QList<int> ColumnWidths() const;

  int RowHeight() const;
  // Scrolls so that `index` is in the middle of the view.
  void CenterOn(int index);

  // Drag state, for tests of the mouse handling.
  bool IsDragging() const { return dragging_; }

 signals:
  void OnMyEndDrag();
  void RowDoubleClicked(int row);
  void RowAltClicked(int row);
  // A click on the list (used to renumber a list whose first number is not "1").
  void ListClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QHash<int, QIcon> images_;
  bool dragInsideList_ = true;
  std::function<bool(int)> moveSelection_;
  bool dragging_ = false;
  bool moved_ = false;
  int draggedIndex_ = -1;   // first selected row, where the move puts it
  int dragOffset_ = 0;      // rows between the pressed row and the first selected one
  int topRow_ = 0;
  int lastVisibleRow_ = 0;
  int pressedSelectedRow_ = -1;  // a press on an already selected row keeps the selection
  QElapsedTimer autoScrollClock_;
};
