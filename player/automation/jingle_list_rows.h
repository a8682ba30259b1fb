#pragma once
// The jingle list dialog's nine rows and its selection rules, without the dialog. The rows are
// filled from the slots when the dialog opens and reach the slots only on OK. UI thread only.
#include <QString>
#include <array>

#include "player/automation/jingle_bank.h"

class JingleListRows {
 public:
  explicit JingleListRows(const std::array<QString, kJingleSlotCount>& rows) : rows_(rows) {}

  const std::array<QString, kJingleSlotCount>& Rows() const { return rows_; }
  void SetRows(const std::array<QString, kJingleSlotCount>& rows) { rows_ = rows; }
  const QString& Row(int index) const { return rows_[static_cast<size_t>(index)]; }

  int Selected() const { return selected_; }
  void Select(int index) { selected_ = index >= 0 && index < kJingleSlotCount ? index : -1; }
  // "Выбрать...", "Прослушать" and "Удалить" are enabled only while a row is selected.
  bool HasSelection() const { return selected_ >= 0; }

  // "Выбрать...": the file goes into the selected row and the selection moves to the next row,
  // unless the row is the ninth.
  void Choose(const QString& path);
  // "Удалить": the selected row is emptied.
  void Remove();

 private:
  std::array<QString, kJingleSlotCount> rows_;
  int selected_ = -1;
};
