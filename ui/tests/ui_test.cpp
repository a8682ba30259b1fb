// The shared controls: the position bar's clamping, events and mouse; the spin edit's wheel;
// the list view's drag tracking and column widths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include "common/testsupport/gui_application.h"
#include "ui/vx_list_view.h"
#include "ui/vx_spin_edit.h"
#include "ui/vx_track.h"

namespace {

// Qt widgets need a QApplication before they are constructed, so each test calls this first.
QApplication& App() { return testsupport::GuiApplication(); }

TEST(TVxTrack, PositionClampsAndFiresOnChange) {
  App();
  TVxTrack bar;
  // With a width of 200, one pixel is worth 5 positions, which gives the round numbers below.
  bar.resize(200, 16);
  QList<int> changes;
  QObject::connect(&bar, &TVxTrack::OnPosChange, [&](int p) { changes << p; });
  bar.SetPosition(1500);
  bar.SetPosition(999);  // same value: no event
  bar.SetPosition(-3);
  // 1500 is clamped to 999 and reported; 999 then changes nothing; -3 is clamped to 0 and
  // reported. Three calls, two events.
  EXPECT_EQ(changes, (QList<int>{999, 0}));
  // A press sets truncate(x / width × 1000) and holds the bar until the release.
  QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(50, 8));
  EXPECT_TRUE(bar.IsHeld());
  EXPECT_EQ(bar.Position(), 250);
  QTest::mouseMove(&bar, QPoint(199, 8));
  // This event states that the left button is down and sendEvent delivers it at once, so the drag
  // does not depend on the buttons mouseMove reports. 199 / 200 × 1000 gives 995.
  QMouseEvent move(QEvent::MouseMove, QPointF(199, 8), QPointF(199, 8), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&bar, &move);
  EXPECT_EQ(bar.Position(), 995);
  QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(199, 8));
  EXPECT_FALSE(bar.IsHeld());
  // Markers may reach 1000, one more than the highest position.
  bar.SetMarkers(-5, 2000);
  EXPECT_EQ(bar.StartMarker(), 0);
  EXPECT_EQ(bar.EndMarker(), 1000);
}

TEST(TVxSpinEdit, WheelStepsOnlyWhenFocused) {
  App();
  TVxSpinEdit edit;
  edit.setValue(2.0);
  // An angle delta of 120 is one wheel notch, so one step of 0.1. The unfocused delivery must
  // leave no remainder behind, or the focused one would start from more than zero.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&edit, &wheel);
  EXPECT_DOUBLE_EQ(edit.value(), 2.0);  // not focused: the wheel scrolls the page instead
  edit.show();
  // A widget gets keyboard focus only in the active window, and some platforms grant neither; the
  // remaining checks are then skipped.
  QApplication::setActiveWindow(&edit);
  edit.setFocus();
  if (!edit.hasFocus()) GTEST_SKIP() << "no focus on this platform";
  QApplication::sendEvent(&edit, &wheel);
  EXPECT_NEAR(edit.value(), 2.1, 1e-9);
  edit.setValue(12.34);
  EXPECT_NEAR(edit.value(), 10.0, 1e-9);  // at most 10
  edit.setValue(2.26);
  EXPECT_NEAR(edit.value(), 2.3, 1e-9);   // one decimal
  EXPECT_DOUBLE_EQ(edit.singleStep(), 0.1);
}

TEST(TVxListView, DragAsksTheOwnerToMoveAndReportsTheEnd) {
  App();
  QStandardItemModel model(30, 5);
  for (int r = 0; r < 30; ++r) model.setItem(r, 2, new QStandardItem(QString::number(r)));
  TVxListView view;
  view.setModel(&model);
  view.resize(400, 300);
  view.SetColumnWidths({20, 0, 300, 40, 0});
  view.show();
  EXPECT_TRUE(view.isColumnHidden(1));
  EXPECT_EQ(view.ColumnWidths(), (QList<int>{20, 0, 300, 40, 0}));

  QList<int> targets;
  // Stands in for the owner: it selects the target row without reordering the model, and returning
  // true tells the view that the move happened.
  view.SetMoveSelection([&](int target) {
    targets << target;
    view.selectionModel()->setCurrentIndex(model.index(target, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
  });
  int ended = 0;
  QObject::connect(&view, &TVxListView::OnMyEndDrag, [&] { ++ended; });
  const int h = view.RowHeight();
  // Half a row is added so that the pointer hits the middle of the row, clear of its borders.
  const QPoint row2(100, 2 * h + h / 2);
  const QPoint row5(100, 5 * h + h / 2);
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, row2);
  EXPECT_TRUE(view.IsDragging());
  QMouseEvent move(QEvent::MouseMove, QPointF(row5), view.viewport()->mapToGlobal(QPointF(row5)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, row5);
  // The press on row 2 selects that row alone, so the drag offset is 0 and the pointer over row 5
  // asks for target 5. One completed move gives one end signal on release.
  EXPECT_EQ(targets, (QList<int>{5}));
  EXPECT_EQ(ended, 1);

  // Without DragInsideList nothing is moved.
  view.SetDragInsideList(false);
  QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, row2);
  QApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, row5);
  EXPECT_EQ(targets.size(), 1);
  EXPECT_EQ(ended, 1);
}

}  // namespace
