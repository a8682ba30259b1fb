/*
 * Edits the selected row of the jingle list; without a selection both operations change nothing.
 */
#include "player/automation/jingle_list_rows.h"

void JingleListRows::Choose(const QString& path) {
  if (!HasSelection()) return;
  rows_[static_cast<size_t>(selected_)] = path;
  if (selected_ < kJingleSlotCount - 1) ++selected_;
}

void JingleListRows::Remove() {
  if (HasSelection()) rows_[static_cast<size_t>(selected_)].clear();
}
