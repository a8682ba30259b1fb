/*
 * Owns the events of the schedule and shows them in a table. The methods that add, remove, replace
 * or reorder events end in Changed, which counts up the generation and resets the view; a change
 * inside one row is announced through NotifyChanged instead. The model keeps no copy of the rows
 * and reads the list afresh when a view asks for a cell.
 */
#include "player/automation/schedule_list.h"

#include <QFileInfo>
#include <algorithm>

#include "common/platform/report.h"

void ScheduleList::Changed() {
  // Counted before the signal, so a slot already sees the new generation.
  ++generation_;
  emit Reset();
}

void ScheduleList::Append(const ScheduleEvent& event) {
  events_.append(event);
  events_.last().firing = {};
  Changed();
}

bool ScheduleList::Replace(int index, const ScheduleEvent& event) {
  if (index < 0 || index >= Count()) return false;
  events_[index] = event;
  events_[index].firing = {};
  Changed();
  return true;
}

bool ScheduleList::Remove(int index) {
  if (index < 0 || index >= Count()) return false;
  events_.removeAt(index);
  Changed();
  return true;
}

void ScheduleList::Clear() {
  events_.clear();
  Changed();
}

void ScheduleList::ReplaceAll(const QList<ScheduleEvent>& events) {
  events_ = events;
  for (ScheduleEvent& e : events_) e.firing = {};
  Changed();
}

void ScheduleList::Sort(int column, int direction) {
  std::stable_sort(events_.begin(), events_.end(), [&](const ScheduleEvent& a, const ScheduleEvent& b) {
    // Equal rows compare as 0 in both directions, so they keep their order when sorted descending
    // too.
    return CompareScheduleEvents(a, b, column) * direction < 0;
  });
  Changed();
}

// Leaves the generation alone: the firing pass calls this for its own marks and would otherwise
// take them for a replaced list and stop early.
void ScheduleList::NotifyChanged(int index) { emit RowChanged(index); }

bool ScheduleList::Load(const QString& path, QString* error) {
  if (!QFileInfo::exists(path)) {
    ReplaceAll({});
    return true;
  }
  QString reason;
  QList<ScheduleEvent> events = LoadScheduleFile(path, &reason);
  // Runs before the failure test, so an unreadable file also empties the list.
  ReplaceAll(events);
  if (!reason.isEmpty()) {
    if (error) *error = reason;
    return false;
  }
  return true;
}

bool ScheduleList::Save(const QString& path, QString* error) const { return SaveScheduleFile(path, events_, error); }

// --- model ----------------------------------------------------------------------------------------

ScheduleTableModel::ScheduleTableModel(ScheduleList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {
  // The rows have already changed by now; the reset makes the views forget old indexes and read
  // again.
  connect(&list_, &ScheduleList::Reset, this, [this] {
    beginResetModel();
    endResetModel();
  });
  connect(&list_, &ScheduleList::RowChanged, this, [this](int row) {
    emit dataChanged(index(row, 0), index(row, kScheduleColumnCount - 1));
  });
}

int ScheduleTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.Count(); }

int ScheduleTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kScheduleColumnCount; }

QVariant ScheduleTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (!index.isValid() || index.row() >= list_.Count()) {
    // The view asked for a row the list does not have.
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), QStringLiteral("Error: cannot create list [schedule]"));
    return {};
  }
  return ScheduleCellText(list_.At(index.row()), index.column());
}

QVariant ScheduleTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kScheduleColumnCount) return {};
  return captions_[section].isEmpty() ? ScheduleColumnCaption(section) : captions_[section];
}

void ScheduleTableModel::SetCaption(int column, const QString& caption) {
  if (column < 0 || column >= kScheduleColumnCount) return;
  captions_[column] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void ScheduleTableModel::HeaderClicked(int column) {
  if (column < 0 || column >= kScheduleColumnCount) return;
  // Flipped before sorting, which is why the start value of -1 makes the first click ascending.
  direction_ = -direction_;
  list_.Sort(column, direction_);
}
