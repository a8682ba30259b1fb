#include "ui/vx_list_view.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Draws the row's image index as the icon of the first column.
class ImageDelegate : public QStyledItemDelegate {
 public:
  explicit ImageDelegate(TVxListView* view) : QStyledItemDelegate(view), view_(view) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != 0) return;
    const QVariant image = index.data(TVxListView::kImageIndexRole);
    if (!image.isValid()) return;
    const auto it = view_->Images().constFind(image.toInt());
    if (it == view_->Images().constEnd()) return;
    option->icon = it.value();
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(14, 14);
  }

 private:
  TVxListView* view_;
};

}  // namespace

TVxListView::TVxListView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setItemDelegate(new ImageDelegate(this));
  verticalHeader()->hide();
  // Fixed row heights keep scrolling through ten thousand rows cheap: the view never measures.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setMinimumSectionSize(0);
  setIconSize(QSize(14, 14));
  autoScrollClock_.start();
}

void TVxListView::SetImages(const QHash<int, QIcon>& images) {
  images_ = images;
  viewport()->update();
}

void TVxListView::SetColumnWidths(const QList<int>& widths) {
  for (int c = 0; c < widths.size(); ++c) {
    if (widths.at(c) <= 0) {
      setColumnHidden(c, true);
    } else {
      setColumnHidden(c, false);
      setColumnWidth(c, widths.at(c));
    }
  }
}

QList<int> TVxListView::ColumnWidths() const {
  QList<int> widths;
  if (!model()) return widths;
  for (int c = 0; c < model()->columnCount(); ++c)
    widths.append(isColumnHidden(c) ? 0 : columnWidth(c));
  return widths;
}

int TVxListView::RowHeight() const { return verticalHeader()->defaultSectionSize(); }

void TVxListView::CenterOn(int index) {
  if (!model() || index < 0 || index >= model()->rowCount() || RowHeight() == 0) return;
  scrollTo(model()->index(index, 0), QAbstractItemView::PositionAtCenter);
}

void TVxListView::mousePressEvent(QMouseEvent* event) {
  emit ListClicked();
  const QPoint pos = event->position().toPoint();
  const int row = rowAt(pos.y());
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier) && row >= 0) {
    emit RowAltClicked(row);
  }
  pressedSelectedRow_ = -1;
  if (event->button() == Qt::LeftButton && dragInsideList_ && event->modifiers() == Qt::NoModifier &&
      row >= 0 && selectionModel() && selectionModel()->isRowSelected(row, QModelIndex()) &&
      selectionModel()->selectedRows().size() > 1) {
    // Pressing on a row of a multiple selection keeps it, so that all of it can be dragged;
    // a release without a move selects that row alone.
    pressedSelectedRow_ = row;
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
  } else {
    QTableView::mousePressEvent(event);
  }
  moved_ = false;
  if (event->button() != Qt::LeftButton || !dragInsideList_ || !selectionModel()) return;
  if (!selectionModel()->hasSelection() || row < 0) return;
  // The first selected row is the one that is moved to the target; a press on a lower row of
  // the selection keeps its distance to it, so the rows follow the pointer without a jump.
  int firstSelected = row;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    firstSelected = std::min(firstSelected, index.row());
  dragging_ = true;
  draggedIndex_ = firstSelected;
  dragOffset_ = row - firstSelected;
  topRow_ = verticalScrollBar()->value();
  const int perPage = RowHeight() > 0 ? viewport()->height() / RowHeight() : 0;
  lastVisibleRow_ = topRow_ + perPage;
}

void TVxListView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    if (!dragging_) QTableView::mouseMoveEvent(event);
    return;
  }
  if (!moveSelection_ || selectionModel()->selectedRows().size() >= kMaxDraggedRows) return;
  // A scroll since the press (other than the drag's own) makes the remembered rows stale.
  if (verticalScrollBar()->value() != topRow_) return;
  const int under = rowAt(event->position().toPoint().y());
  const int target = under - dragOffset_;
  if (under < 0 || target < 0 || target == draggedIndex_) return;
  setUpdatesEnabled(false);
  const bool movedNow = moveSelection_(target);
  if (movedNow) {
    draggedIndex_ = target;
    // Auto-scroll one row at a time near the edges, at most every 100 ms.
    if (autoScrollClock_.elapsed() >= 100) {
      if (target >= lastVisibleRow_ - 1) {
        ++topRow_;
        ++lastVisibleRow_;
        autoScrollClock_.restart();
      } else if (topRow_ >= target && topRow_ > 0) {
        --topRow_;
        --lastVisibleRow_;
        autoScrollClock_.restart();
      }
    }
    verticalScrollBar()->setValue(topRow_);
    topRow_ = verticalScrollBar()->value();
    moved_ = true;
    pressedSelectedRow_ = -1;
  }
  setUpdatesEnabled(true);
}

void TVxListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressedSelectedRow_ >= 0 && !moved_) {
    selectionModel()->setCurrentIndex(model()->index(pressedSelectedRow_, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  pressedSelectedRow_ = -1;
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    if (moved_) emit OnMyEndDrag();
  }
}

void TVxListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  QTableView::mouseDoubleClickEvent(event);
  dragging_ = false;
  if (event->button() == Qt::LeftButton && row >= 0) emit RowDoubleClicked(row);
}
