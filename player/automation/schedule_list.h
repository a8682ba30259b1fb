#pragma once
// The schedule's list of events (ScheduleList) and the Qt table model the schedule tab shows it
// through without copying rows (ScheduleTableModel). Every change of the list counts up its
// generation, so that the firing pass notices a list replaced under it (a "profile" command
// loads another profile's schedule). UI thread only.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <cstdint>

#include "player/automation/schedule_event.h"

class ScheduleList : public QObject {
  Q_OBJECT
 public:
  int Count() const { return static_cast<int>(events_.size()); }
  bool IsEmpty() const { return events_.isEmpty(); }
  const QList<ScheduleEvent>& Events() const { return events_; }
  const ScheduleEvent& At(int index) const { return events_.at(index); }
  // The firing pass writes the fired sign and its own state through this.
  ScheduleEvent& Edit(int index) { return events_[index]; }
  uint64_t Generation() const { return generation_; }

  void Append(const ScheduleEvent& event);
  // False when `index` is out of range.
  bool Replace(int index, const ScheduleEvent& event);
  bool Remove(int index);
  void Clear();
  void ReplaceAll(const QList<ScheduleEvent>& events);
  // Sorts by a column (stable); `direction` +1 ascending, -1 descending.
  void Sort(int column, int direction);
  // A fired event's sign changed (the view repaints nothing else).
  void NotifyChanged(int index);

  // Replaces the list with the file's events; a file that does not exist or cannot be read
  // leaves an empty list. False with `error` for an unreadable file (a missing one is no error).
  bool Load(const QString& path, QString* error = nullptr);
  // Writes the list; a failed save keeps the old file and gives the reason.
  bool Save(const QString& path, QString* error = nullptr) const;

 signals:
  void Reset();               // the whole list changed
  void RowChanged(int index);  // one row's texts changed

 private:
  void Changed();
  QList<ScheduleEvent> events_;
  uint64_t generation_ = 0;
};

class ScheduleTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ScheduleTableModel(ScheduleList& list, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // The first four column captions may come from the language file; "" keeps the built-in one.
  void SetCaption(int column, const QString& caption);

  // A header click sorts by that column; every click reverses the direction (one direction for
  // all columns), the first one sorting ascending.
  void HeaderClicked(int column);

 private:
  ScheduleList& list_;
  QString captions_[kScheduleColumnCount];
  int direction_ = -1;
};
