/*
 * Lets the user edit the files of the jingle slots in rows_ and hands them to the JingleBank on
 * OK. Each button handler changes rows_ and then calls ShowRows, which rebuilds the list from it;
 * a selection made in the list goes the other way, through SelectionChanged. A timer keeps the
 * buttons in step with the selection. The level slider and listening act on the bank at once,
 * without waiting for OK. Files are picked through replaceable functions, for which an empty
 * result means that nothing was chosen.
 */
#include "player/app/jingle_list_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/platform/report.h"
#include "common/util/utilities.h"
#include "player/automation/jingle_bank.h"
#include "ui/dialog_filter.h"

namespace {
// Title and mask pairs parted by "|". The closing "|" lets the engine's filter be appended
// directly.
const QString kListFilter = QStringLiteral("Jingles list|*.lst|");
}

TJingleListDialog::TJingleListDialog(JingleBank& bank, const QString& engineFilter, QWidget* parent)
    : QDialog(parent), bank_(bank), rows_(bank.Slots()), engineFilter_(engineFilter) {
  setObjectName(QStringLiteral("JinList"));
  setWindowTitle(QStringLiteral("Jingles list"));
  auto* layout = new QHBoxLayout(this);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("lvJingles"));
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("№"), QStringLiteral("Файл"), QString()});
  // The hidden third column holds the full path; the second shows just the file's title.
  list_->setColumnHidden(2, true);
  list_->setRootIsDecorated(false);
  list_->setColumnWidth(0, 32);
  list_->setMinimumWidth(300);
  layout->addWidget(list_, 1);

  auto* side = new QVBoxLayout;
  // Makes a button, connects it to a member function and adds it to the side column. The results
  // for loading and saving are not kept, because those buttons stay enabled whatever is selected.
  auto button = [&](const char* name, const QString& caption, void (TJingleListDialog::*slot)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, slot);
    side->addWidget(b);
    return b;
  };
  choose_ = button("btChoose", QStringLiteral("Выбрать..."), &TJingleListDialog::ChooseClicked);
  remove_ = button("btDelete", QStringLiteral("Удалить"), &TJingleListDialog::RemoveClicked);
  listen_ = button("btListen", QStringLiteral("Прослушать"), &TJingleListDialog::ListenClicked);
  side->addSpacing(8);
  button("btLoad", QStringLiteral("Загрузить..."), &TJingleListDialog::LoadClicked);
  button("btSave", QStringLiteral("Сохранить..."), &TJingleListDialog::SaveClicked);
  side->addSpacing(8);
  auto* levelLabel = new QLabel(QStringLiteral("Уровень эфира при запуске джингла:"), this);
  levelLabel->setObjectName(QStringLiteral("lbJingleLevel"));  // named for the language file
  levelLabel->setWordWrap(true);
  side->addWidget(levelLabel);
  level_ = new QSlider(Qt::Horizontal, this);
  level_->setObjectName(QStringLiteral("tbJVol"));
  level_->setRange(0, 100);
  // Set before valueChanged is connected, so showing the present level does not write it back to
  // the bank.
  level_->setValue(bank.MusicLevelWhilePlaying());
  side->addWidget(level_);
  side->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("ОК"), this);
  ok->setObjectName(QStringLiteral("btOk"));
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btCancel"));
  side->addWidget(ok);
  side->addWidget(cancel);
  layout->addLayout(side);

  // "JVol" changes at once, also when the dialog is then cancelled.
  connect(level_, &QSlider::valueChanged, this, [this](int v) { bank_.SetMusicLevelWhilePlaying(v); });
  connect(ok, &QPushButton::clicked, this, &TJingleListDialog::OkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &TJingleListDialog::SelectionChanged);

  chooseFile = [this] {
    QFileDialog dialog(this, QString(), QString());
    const QStringList filters = DialogFilter(kListFilter + engineFilter_).split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    // Entry 0 is the jingle list's own filter, entry 1 the first from the engine. The size test
    // covers an engine filter that adds no entry.
    if (filters.size() > 1) dialog.selectNameFilter(filters[1]);  // opens on the audio entry
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
  };
  chooseListToLoad = [this] { return QFileDialog::getOpenFileName(this, QString(), QString(), DialogFilter(kListFilter)); };
  chooseListToSave = [this] {
    QFileDialog dialog(this, QString(), QString(), DialogFilter(kListFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "morning" is saved as "morning.lst".
    dialog.setDefaultSuffix(QStringLiteral("lst"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
  };

  ShowRows();
  // Sets the buttons before the first tick. From then on the timer does it every 50 ms, so the
  // handlers that change the selection need not.
  UpdateButtons();
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, &TJingleListDialog::UpdateButtons);
  timer_.start();
  resize(520, 300);
}

void TJingleListDialog::ShowRows() {
  // clear and setCurrentItem both emit itemSelectionChanged. Without this flag, clearing the list
  // would make SelectionChanged store -1 in rows_, and the selection restored below would be lost.
  showing_ = true;
  list_->clear();
  for (int i = 0; i < kJingleSlotCount; ++i) {
    const QString& path = rows_.Row(i);
    // Rows are numbered from 1 on screen and from 0 in rows_: row 0 shows "1". An empty slot keeps
    // its line, with no title.
    auto* item = new QTreeWidgetItem(list_, {QString::number(i + 1), path.isEmpty() ? QString() : FileTitle(path), path});
    item->setToolTip(1, path);
  }
  if (rows_.HasSelection()) list_->setCurrentItem(list_->topLevelItem(rows_.Selected()));
  showing_ = false;
}

void TJingleListDialog::SelectionChanged() {
  if (showing_) return;
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // -1 stands for no selection.
  rows_.Select(selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first()));
}

void TJingleListDialog::UpdateButtons() {
  const bool selected = rows_.HasSelection();
  choose_->setEnabled(selected);
  remove_->setEnabled(selected);
  listen_->setEnabled(selected);
}

void TJingleListDialog::ChooseClicked() {
  // Tested again because the button follows the selection only at the next tick and may still be
  // enabled for a moment.
  if (!rows_.HasSelection()) return;
  const QString file = chooseFile ? chooseFile() : QString();
  if (file.isEmpty()) return;
  rows_.Choose(file);
  ShowRows();
}

void TJingleListDialog::RemoveClicked() {
  rows_.Remove();
  ShowRows();
}

void TJingleListDialog::ListenClicked() {
  // An empty row can be selected, which enables the button, but it has nothing to play.
  if (!rows_.HasSelection() || rows_.Row(rows_.Selected()).isEmpty()) return;
  // The file is put into bank slot 0 and played from there, so a row can be heard before OK hands
  // the rows over.
  bank_.SetSlot(0, rows_.Row(rows_.Selected()));
  bank_.PlayJingl(0);
}

void TJingleListDialog::LoadClicked() {
  const QString file = chooseListToLoad ? chooseListToLoad() : QString();
  if (file.isEmpty()) return;
  // The list is read into a separate array, so a failed load leaves the dialog's rows as they
  // were.
  std::array<QString, kJingleSlotCount> rows;
  QString error;
  if (!LoadJingleList(file, rows, &error)) {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), error);
    return;
  }
  rows_.SetRows(rows);
  ShowRows();
}

void TJingleListDialog::SaveClicked() {
  const QString file = chooseListToSave ? chooseListToSave() : QString();
  if (file.isEmpty()) return;
  QString error;
  // Writes the rows as the dialog shows them, including changes not yet confirmed with OK; the
  // bank is not touched.
  if (!SaveJingleList(file, rows_.Rows(), &error))
    ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                  QStringLiteral("The jingle list was not saved (the old file is kept): ") + error);
}

void TJingleListDialog::OkClicked() {
  // Replaces the bank's slots in one call. The level is not passed here, since the slider has
  // already set it.
  bank_.SetSlots(rows_.Rows());
  accept();
}
