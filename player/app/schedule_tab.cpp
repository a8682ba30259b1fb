/*
 * Shows the schedule list in a table and turns the buttons into changes of that list. Add and Edit
 * convert the selected event to an editor state, run the modal editor through RunEditor and
 * convert the result back into an event; the on/off box drives the runner. Saving and loading from
 * the buttons reports errors in a message, while the profile versions hand them to the problem
 * sink. The list and the runner are held by reference and must outlive the tab.
 */
#include "player/app/schedule_tab.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "player/app/schedule_editor.h"
#include "player/automation/schedule_list.h"
#include "player/automation/schedule_runner.h"

namespace {
const QString kScheduleFilter = QStringLiteral("Schedule (*.sdl)");
}

TScheduleTab::TScheduleTab(ScheduleList& list, ScheduleRunner& runner, QWidget* parent)
    : QWidget(parent), list_(list), runner_(runner) {
  setObjectName(QStringLiteral("SchedulePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  onBox_ = new QCheckBox(QStringLiteral("Вкл"), this);
  onBox_->setObjectName(QStringLiteral("cbRasp"));
  layout->addWidget(onBox_);

  model_ = new ScheduleTableModel(list_, this);
  view_ = new QTableView(this);
  view_->setObjectName(QStringLiteral("lvRasp"));
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at most can be selected, which is what lets SelectedRow take the first entry as the
  // whole answer.
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(20);
  view_->horizontalHeader()->setStretchLastSection(true);
  view_->horizontalHeader()->setSectionsClickable(true);
  // The short columns fit their texts (dates and times in the user's formats); the target takes
  // the rest.
  for (int c = 0; c < kScheduleColumnCount - 1; ++c) view_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  view_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(view_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  auto button = [&](const char* name, const QString& caption, void (TScheduleTab::*slot)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b);
    return b;
  };
  // The object names given here are also lookup keys: the pop-up menu finds the first three
  // buttons by name to copy their captions, and it uses the result without a null check. Rename
  // them in both places.
  button("btsadd", QStringLiteral("Add..."), &TScheduleTab::AddClicked);
  button("btsedit", QStringLiteral("Edit..."), &TScheduleTab::EditClicked);
  button("btsdel", QStringLiteral("Delete"), &TScheduleTab::DeleteClicked);
  button("btsclear", QStringLiteral("Clear"), &TScheduleTab::ClearClicked);
  button("btssave", QStringLiteral("Save..."), &TScheduleTab::SaveClicked);
  button("btsload", QStringLiteral("Load..."), &TScheduleTab::LoadClicked);
  layout->addLayout(buttons);

  connect(onBox_, &QCheckBox::toggled, this, [this](bool on) { runner_.SetRunning(on); });
  connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, model_, &ScheduleTableModel::HeaderClicked);
  connect(view_, &QTableView::doubleClicked, this, &TScheduleTab::EditClicked);
  connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // The pop-up items carry the buttons' captions.
    QMenu menu(this);
    const auto caption = [this](const char* name) { return findChild<QPushButton*>(QString::fromLatin1(name))->text(); };
    menu.addAction(caption("btsadd"), this, &TScheduleTab::AddClicked);
    menu.addAction(caption("btsedit"), this, &TScheduleTab::EditClicked);
    menu.addAction(caption("btsdel"), this, &TScheduleTab::DeleteClicked);
    // exec blocks until the menu closes, so the menu can live on the stack. The position arrives
    // in viewport coordinates, hence the mapping through the viewport.
    menu.exec(view_->viewport()->mapToGlobal(pos));
  });
}

TScheduleTab::~TScheduleTab() = default;

void TScheduleTab::SetScheduleOn(bool on) {
  // setChecked emits `toggled` only when the state changes. Turning the box from off to on
  // therefore calls SetRunning(true) twice, here and below, so SetRunning has to tolerate a
  // repeated value.
  onBox_->setChecked(on);
  runner_.SetRunning(on);  // the handler runs even when the box already showed the state
}

bool TScheduleTab::ScheduleOn() const { return onBox_->isChecked(); }

// Returns -1 when nothing is selected; callers test for that before they index the list.
int TScheduleTab::SelectedRow() const {
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TScheduleTab::SelectRow(int row) {
  // Any row outside the list clears the selection, so callers may pass -1 or a row that no longer
  // exists.
  if (row < 0 || row >= list_.Count())
    view_->clearSelection();
  else
    view_->selectRow(row);
}

std::optional<ScheduleEditorState> TScheduleTab::RunEditor(const ScheduleEditorState& start) {
  // A runner that has been set replaces the dialog completely, so neither the engine filter nor
  // the help page is used then.
  if (editorRunner_) return editorRunner_(start);
  TScheduleEditor editor(start, engineFilter_, this);
  // An empty answer keeps the path the editor chose in its constructor.
  if (const QString help = HelpFile(); !help.isEmpty()) editor.SetHelpFile(help);
  if (editor.exec() != QDialog::Accepted) return std::nullopt;
  return editor.State();
}

void TScheduleTab::AddClicked() {
  // A selected event serves as the template for the new one; without a selection the editor starts
  // from the current date and time. The original stays unchanged, since the result is appended.
  const int row = SelectedRow();
  const ScheduleEditorState start =
      row >= 0 ? ScheduleEditorState::FromEvent(list_.At(row)) : ScheduleEditorState::ForNew(QDateTime::currentDateTime());
  if (const auto state = RunEditor(start)) {
    list_.Append(state->ToEvent());
    SelectRow(list_.Count() - 1);
  }
}

void TScheduleTab::EditClicked() {
  const int row = SelectedRow();
  // Without a selection the editor opens empty and OK stores nothing.
  const ScheduleEditorState start =
      row >= 0 ? ScheduleEditorState::FromEvent(list_.At(row)) : ScheduleEditorState::ForNew(QDateTime::currentDateTime());
  // Taken before the editor opens, because its modal loop keeps timers and other events running
  // and the list can change meanwhile. `row` may then point at another event, or past the end.
  const uint64_t generation = list_.Generation();
  const auto state = RunEditor(start);
  // Leaves the list alone on cancel, and also after OK when no row was selected at the start.
  if (!state || row < 0) return;
  if (list_.Generation() != generation) {
    // The schedule ran on while the editor was open and the list changed under it (a "profile"
    // event loaded another one): the edited event is added rather than written over another.
    list_.Append(state->ToEvent());
    SelectRow(list_.Count() - 1);
    return;
  }
  list_.Replace(row, state->ToEvent());
  SelectRow(row);
}

void TScheduleTab::DeleteClicked() {
  const int row = SelectedRow();
  // The selection stays at the same position, or moves to the new last row. Deleting row 4 of five
  // gives min(4, 3) = 3; deleting the only row gives min(0, -1) = -1, which clears the selection.
  if (list_.Remove(row)) SelectRow(std::min(row, list_.Count() - 1));
}

void TScheduleTab::ClearClicked() { list_.Clear(); }

QString TScheduleTab::ScheduleFolder() const { return ProgramFolder() + QStringLiteral("Presets/Schedule/"); }

void TScheduleTab::SaveClicked() {
  // A dialog object is used instead of the static getSaveFileName because the default suffix can
  // be set only on an object: "week" is then saved as "week.sdl".
  QFileDialog dialog(this, QString(), ScheduleFolder(), kScheduleFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("sdl"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  QString error;
  if (!list_.Save(dialog.selectedFiles().first(), &error))
    ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                  QStringLiteral("The schedule was not saved (the old file is kept): ") + error);
}

void TScheduleTab::LoadClicked() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), ScheduleFolder(), kScheduleFilter);
  if (file.isEmpty()) return;
  QString error;
  if (!list_.Load(file, &error)) ReportMessage(MessageKind::Error, QStringLiteral("Error"), error);
}

void TScheduleTab::LoadProfileSchedule(const QString& file) {
  QString error;
  // No message box here. The error goes to the sink behind the schedule marker, and without a sink
  // it is dropped.
  if (!list_.Load(file, &error) && problem_) problem_(kScheduleReportMarker + error);
}

void TScheduleTab::SaveProfileSchedule(const QString& file) {
  QString error;
  if (!list_.Save(file, &error) && problem_)
    problem_(kScheduleReportMarker + QStringLiteral("not saved (the old file is kept): ") + error);
}
