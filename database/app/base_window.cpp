/*
 * Runs the main window of the music base: it builds the controls, passes the operator's commands
 * to the catalogue and shows its rows and counters. The constructor sets up the preview deck, the
 * widgets and the player link, in that order; language, options and the last base follow at the
 * first show. After a change RefreshAll() copies the catalogue's state to the screen, while
 * SelectionToCatalogue() carries the list's selection the other way. Long catalogue runs report
 * through the Progress and Gauge methods and let events run meanwhile, so selection and closing
 * first ask whether the catalogue is busy.
 */
#include "database/app/base_window.h"

#include <QLocale>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/engine/audio_engine.h"
#include "common/ipc/message_bus.h"
#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"
#include "common/settings/language_file.h"
#include "ui/vx_pos_save.h"
#include "common/util/utilities.h"
#include "database/app/progress_form.h"
#include "database/operations/catalogue_table_model.h"
#include "database/operations/preview_player.h"
#include "database/operations/statistics.h"
#include "ui/language_texts.h"
#include "ui/vx_track.h"

namespace {

// A page of a tab widget (its caption is the tab's text).
bool IsTabPage(const QWidget* widget) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent. A widget without a parent gives null here and the cast then fails quietly.
  const QWidget* stack = widget->parentWidget();
  return qobject_cast<const QStackedWidget*>(stack) && stack->parentWidget() &&
         qobject_cast<const QTabWidget*>(stack->parentWidget());
}

// The top row: object name and caption, in order.
struct ButtonEntry {
  // The object name: BuildButtons() finds the button by it to connect the command, and
  // ApplyCaptions() matches it with the keys of the language file.
  const char* name;
  const char* caption;
};
// A name changed here must change in BuildButtons() too. "btnToPlayer" is also looked up by
// BuildPopup() and ApplyLanguage(), which use the result without a null test.
constexpr ButtonEntry kButtons[] = {
    {"btnAddFolder", "Добавить папку"}, {"btnAddFile", "Добавить файл"},  {"btnCheckBase", "Проверить базу"},
    {"btnClear", "Очистить"},           {"btnOptions", "Настройки"},      {"btnStatistics", "Статистика"},
    {"btnSavePlaylist", "Сохранить плейлист"}, {"btnToPlayer", "В плеер"}, {"btnSave", "Сохранить"},
    {"btnLoad", "Загрузить"}};

// The search row left to right: label and the number of its edit (1 title, 2 artist, ...).
struct SearchEntry {
  const char* label;
  // Counts from 1 and must stay within the size of searchEdits_. It gives the place in that array
  // (number - 1) and the object names "EditN" and "lblSearchN".
  int number;
};
// The order on screen is not the order of the numbers: the artist comes first but is number 2, so
// its edit is stored in searchEdits_[1].
constexpr SearchEntry kSearchRow[] = {{"Исполнитель", 2}, {"Название", 1}, {"Альбом", 3},  {"Год", 4},
                                     {"Жанр", 5},        {"Комментарий", 6}, {"Время", 7}, {"FileName", 8}};

// Keys whose release does not run the quick search.
bool QuickSearchIgnores(int key) {
  // Qt numbers the function keys in sequence, so a range test covers F1 to F12.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return true;
  switch (key) {
    // These keys leave the text of an edit as it is. Return and Enter have already run the search
    // at the key press, so their release would run it twice. Backspace and Delete are not listed,
    // because they change the text.
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock: case Qt::Key_Escape:
    case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Shift: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home:
    case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Meta:
      return true;
    default:
      return false;
  }
}

// The preview deck's owner: the preview has no cues to follow.
class PreviewOwner : public AudioEngineOwner {
 public:
  // Both callbacks are empty, so the end of a preview calls nothing in the window; previewTimer_
  // drives PreviewTimerTick() instead.
  void EngineEnded(TAudioEngine*) override {}
  void EngineCue(TAudioEngine*, int) override {}
};
// Has no state and lives as long as the program, so the pointer given to the deck stays valid for
// the whole life of the window.
PreviewOwner g_previewOwner;

}  // namespace

// The order of the steps matters. BuildPopup() needs both the list and the top row, and
// link_->Start() comes near the end because it may load a base, which needs the model, the labels
// and the progress form.
TBase_main_window::TBase_main_window(const BaseCommandLine& commandLine, ipc::MessageBus* bus, QWidget* parent)
    : QMainWindow(parent), commandLine_(commandLine) {
  setObjectName(QStringLiteral("Base_main_window"));
  // FileVersion() knows the programs by file name, so a renamed executable shows empty brackets.
  setWindowTitle(QStringLiteral("Music base (%1)").arg(FileVersion(QCoreApplication::applicationFilePath())));
  setMinimumSize(745, 544);
  resize(1000, 640);
  // Centred on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Where the operator left it, once moved (a hidden search database has no place to keep).
  if (!commandLine_.Hidden()) new TVxPosSave(this, QStringLiteral("Software\\Valmora\\Base"));
  setAcceptDrops(true);
  catalogue_.SetProgress(this);

  // The preview deck on the main device (the second one for "2nd Device", read at the first show).
  LoadAudioSettings();
  deck_ = std::make_unique<TAudioEngine>(&g_previewOwner);
  // Built after the deck, as it takes a reference to it.
  preview_ = std::make_unique<PreviewPlayer>(*deck_);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(3);
  BuildButtons(central, top);
  layout->addLayout(top);
  auto* middle = new QHBoxLayout;
  middle->addWidget(BuildCounters(central), 1);
  middle->addWidget(BuildPreview(central), 0);
  layout->addLayout(middle);
  BuildList(central);
  layout->addWidget(list_, 1);
  layout->addWidget(BuildSearchRow(central));
  setCentralWidget(central);

  statusHint_ = new QLabel(this);
  statusBuild_ = new QLabel(this);
  statusBuild_->setObjectName(QStringLiteral("BuildTimePanel"));
  // The hint is a normal status bar widget, which a temporary message may cover. The scan time is
  // added as a permanent one, which such messages leave visible.
  statusBar()->addWidget(statusHint_, 1);
  statusBar()->addPermanentWidget(statusBuild_, 1);
  // The scan time stays 30 s in the status bar.
  buildTimeTimer_.setInterval(30000);
  // The timer repeats by default, so it stops itself after its first tick.
  connect(&buildTimeTimer_, &QTimer::timeout, this, [this] {
    statusBuild_->clear();
    buildTimeTimer_.stop();
  });
  previewTimer_.setInterval(100);
  connect(&previewTimer_, &QTimer::timeout, this, &TBase_main_window::PreviewTimerTick);
  closeRetry_.setInterval(100);
  // Polls ten times a second after closeEvent() has refused to close. Once the catalogue is idle,
  // close() leads back to closeEvent(), which then goes through to the end.
  connect(&closeRetry_, &QTimer::timeout, this, [this] {
    if (!catalogue_.Busy()) {
      closeRetry_.stop();
      close();
    }
  });
  progressForm_ = new TBaseProgressForm(this);
  connect(progressForm_, &TBaseProgressForm::cancelled, this, [this] { catalogue_.RequestCancel(); });
  BuildPopup();
  // F1: the help pages of the language folder, in the desktop's browser.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  // helpFile_ stays empty until ApplyLanguage() has found a language folder; until then F1 does
  // nothing.
  connect(help, &QShortcut::activated, this, [this] {
    if (!helpFile_.isEmpty() && QFileInfo::exists(helpFile_)) QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile_));
  });

  // Without a bus from the caller the link uses the program's shared one.
  link_ = std::make_unique<PlayerLink>(catalogue_, commandLine_, bus ? *bus : ipc::MessageBus::Instance());
  connect(link_.get(), &PlayerLink::showRequested, this, [this] {
    show();
    raise();
  });
  connect(link_.get(), &PlayerLink::hideRequested, this, [this] { hide(); });
  connect(link_.get(), &PlayerLink::closeRequested, this, &TBase_main_window::CloseFromLink);
  // Registered first, then the command line's base is loaded (once).
  link_->Start(windowTitle());
  // Start() may just have loaded a base, so rows and counters are filled after it.
  RefreshAll();
}

TBase_main_window::~TBase_main_window() {
  // A statistics worker still reading the catalogue ends first.
  for (TStatThrd* worker : findChildren<TStatThrd*>()) {
    // The workers are children of the window, and Qt deletes children after the members are gone.
    // A worker still running by then would read a destroyed catalogue, so each one is told to stop
    // and then waited for.
    worker->Stop();
    worker->wait();
  }
  previewTimer_.stop();
  // From here on the catalogue has no window to report progress to while the rest is being
  // destroyed.
  catalogue_.SetProgress(nullptr);
  if (deck_) deck_->Stop();
}

// ------------------------------------------------------------------ building

void TBase_main_window::BuildButtons(QWidget* parent, QBoxLayout* layout) {
  // Creates the buttons from the table first, then connects them by name below. The lambdas among
  // the connections drop the checked flag that clicked() carries.
  for (const ButtonEntry& entry : kButtons) {
    auto* b = new QPushButton(QString::fromUtf8(entry.caption), parent);
    b->setObjectName(QLatin1String(entry.name));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumWidth(60);
    layout->addWidget(b);
  }
  connect(Button("btnAddFolder"), &QPushButton::clicked, this, [this] { AddFolderCommand(); });
  connect(Button("btnAddFile"), &QPushButton::clicked, this, [this] { AddFilesCommand(); });
  connect(Button("btnCheckBase"), &QPushButton::clicked, this, &TBase_main_window::CheckBaseCommand);
  connect(Button("btnClear"), &QPushButton::clicked, this, &TBase_main_window::ClearCommand);
  connect(Button("btnOptions"), &QPushButton::clicked, this, &TBase_main_window::OptionsCommand);
  connect(Button("btnStatistics"), &QPushButton::clicked, this, &TBase_main_window::StatisticsCommand);
  connect(Button("btnSavePlaylist"), &QPushButton::clicked, this, [this] { SavePlaylistCommand(); });
  connect(Button("btnToPlayer"), &QPushButton::clicked, this, &TBase_main_window::ExportCommand);
  connect(Button("btnSave"), &QPushButton::clicked, this, [this] { SaveCommand(); });
  connect(Button("btnLoad"), &QPushButton::clicked, this, [this] { LoadCommand(); });
}

QWidget* TBase_main_window::BuildCounters(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(2);
  // Adds a caption and its bold value as a pair. A pair takes two grid columns, so logical column
  // 2 means grid columns 4 and 5. The caption is named "lbl" plus the value's name, which lets the
  // language file change it without touching the value.
  const auto counter = [&](const char* name, const char* caption, int row, int column) {
    auto* label = new QLabel(QString::fromUtf8(caption), box);
    label->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
    auto* value = new QLabel(box);
    value->setObjectName(QLatin1String(name));
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, row, column * 2);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
  };
  baseLabel_ = counter("BaseName", "База:", 0, 0);
  // Placed again to span grid columns 1 to 5, since the name of a base can be far longer than a
  // count.
  grid->addWidget(baseLabel_, 0, 1, 1, 5);
  totalLabel_ = counter("TotalTime", "Время:", 1, 0);
  selectedLabel_ = counter("SelectedTime", "Выделено:", 2, 0);
  filesLabel_ = counter("FileCount", "Файлов:", 1, 1);
  foundLabel_ = counter("FoundCount", "Найдено:", 2, 1);
  searchTimeLabel_ = counter("SearchTime", "Время поиска:", 1, 2);
  gauge_ = new QProgressBar(box);
  gauge_->setObjectName(QStringLiteral("Gauge"));
  gauge_->setRange(0, 100);
  gauge_->setMaximumHeight(14);
  // Takes no notice until GaugeShown() makes it visible for a run.
  gauge_->setVisible(false);
  grid->addWidget(gauge_, 2, 4, 1, 2);
  grid->setColumnStretch(5, 1);
  return box;
}

void TBase_main_window::BuildList(QWidget* parent) {
  model_ = std::make_unique<CatalogueTableModel>(catalogue_);
  list_ = new QTableView(parent);
  list_->setObjectName(QStringLiteral("ListView1"));
  list_->setModel(model_.get());
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(false);
  list_->setWordWrap(false);
  list_->setAlternatingRowColors(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed row heights spare the view from measuring rows, which matters with a very long list.
  // ApplyOptions() sets the height again when the font changes.
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
  list_->horizontalHeader()->setHighlightSections(false);
  list_->horizontalHeader()->setSectionsClickable(true);
  const QList<int> widths = CatalogueTableModel::DefaultWidths();
  for (int c = 0; c < widths.size(); ++c) list_->setColumnWidth(c, widths[c]);
  list_->setColumnHidden(Catalogue::ColSize, true);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Two filters are needed: key events arrive at the view itself, mouse events at its viewport.
  list_->installEventFilter(this);
  list_->viewport()->installEventFilter(this);
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TBase_main_window::SortCommand);
  connect(list_, &QTableView::doubleClicked, this, [this] { PreviewPlay(); });
  // popup_ is created later, by BuildPopup(), so the lambda may read it at the click but not while
  // the list is built. The position is in viewport coordinates.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popup_->exec(list_->viewport()->mapToGlobal(pos)); });
}

void TBase_main_window::BuildPopup() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("PopupMenu1"));
  // The list's shortcuts act only while the list has the focus (Del, Ctrl+C and Ctrl+A must
  // not reach it from a search edit).
  const auto add = [&](const char* name, const QString& caption, const QKeySequence& keys, auto slot) {
    QAction* a = popup_->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      // With this context a shortcut works for the widgets the action was added to, and only when
      // they have the focus. The action is therefore added to the list as well as to the menu.
      a->setShortcutContext(Qt::WidgetShortcut);
      list_->addAction(a);
    }
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Takes its caption from the top row's button, so both places name the command alike.
  add("Exporttoplayer", Button("btnToPlayer")->text(), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { ExportCommand(); });
  add("DeleteFromList", QStringLiteral("Удалить из списка"), QKeySequence(Qt::Key_Delete), [this] { DeleteCommand(false); });
  add("DeleteWithFile", QStringLiteral("Удалить из списка и файл"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
      [this] { DeleteCommand(true); });
  add("CopyToFolder", QStringLiteral("Копировать файл(ы) в папку..."), QKeySequence(Qt::CTRL | Qt::Key_C),
      [this] { CopyCommand(); });
  add("SelectAll", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAllCommand(); });
  add("id3v11", QStringLiteral("Редактор тегов id3v1..."), QKeySequence(Qt::ALT | Qt::Key_3), [this] { TagEditorCommand(); });
  // An empty key sequence leaves this entry in the menu alone; it is not added to the list.
  add("CountTime", QStringLiteral("Пересчитать время"), QKeySequence(), [this] { CountTimeCommand(); });
}

QWidget* TBase_main_window::BuildSearchRow(QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(3);
  grid->setVerticalSpacing(1);
  int column = 0;
  for (const SearchEntry& entry : kSearchRow) {
    auto* label = new QLabel(QString::fromUtf8(entry.label), box);
    label->setObjectName(QStringLiteral("lblSearch%1").arg(entry.number));
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("Edit%1").arg(entry.number));
    edit->installEventFilter(this);
    // Stored by number and not by position, so that index i always belongs to search text i + 1 in
    // RefreshAll().
    searchEdits_[entry.number - 1] = edit;
    grid->addWidget(label, 0, column);
    grid->addWidget(edit, 1, column);
    // The file name holds the longest texts and gets three times the stretch of the other fields.
    grid->setColumnStretch(column, entry.number == 8 ? 3 : 1);
    ++column;
  }
  searchButton_ = new QPushButton(QStringLiteral("Поиск"), box);
  searchButton_->setObjectName(QStringLiteral("Button3"));
  auto* reset = new QPushButton(QStringLiteral("Сброс"), box);
  reset->setObjectName(QStringLiteral("btnReset"));
  grid->addWidget(searchButton_, 1, column);
  grid->addWidget(reset, 1, column + 1);
  connect(searchButton_, &QPushButton::clicked, this, &TBase_main_window::SearchCommand);
  connect(reset, &QPushButton::clicked, this, &TBase_main_window::ResetCommand);
  return box;
}

// ------------------------------------------------------------------ access

QPushButton* TBase_main_window::Button(const QString& objectName) const { return findChild<QPushButton*>(objectName); }

QLabel* TBase_main_window::Counter(const QString& objectName) const { return findChild<QLabel*>(objectName); }

// Panel 0 is the hint; any other number gives the scan time.
QString TBase_main_window::StatusText(int panel) const { return panel == 0 ? statusHint_->text() : statusBuild_->text(); }

// ------------------------------------------------------------------ counters

void TBase_main_window::RefreshAll() {
  model_->Refresh();
  // The list's selection is gone with the reset: the catalogue's goes too.
  SelectionToCatalogue();
  baseLabel_->setText(catalogue_.BaseLabel());
  totalLabel_->setText(catalogue_.TotalTimeText());
  filesLabel_->setText(catalogue_.FileCountText());
  foundLabel_->setText(catalogue_.FoundText());
  searchTimeLabel_->setText(catalogue_.SearchTimeText());
  // Writes an edit only when its text differs. setText() moves the cursor to the end and clears
  // the selection and the undo history, which would disturb an operator who is typing during a
  // quick search.
  for (int i = 0; i < Catalogue::kSearchFields; ++i)
    if (searchEdits_[i]->text() != catalogue_.SearchText(i + 1)) searchEdits_[i]->setText(catalogue_.SearchText(i + 1));
}

void TBase_main_window::SelectionToCatalogue() {
  // A search that lets events run is rebuilding the rows: the selection waits for its end.
  if (catalogue_.Busy()) return;
  std::vector<qsizetype> rows;
  // Ranges, not single indexes: "Выделить все" over a million rows stays quick.
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  // The ranges come in no fixed order and may share rows. Ranges 5-7 and 2-3 give 5, 6, 7, 2, 3,
  // which sorting turns into 2, 3, 5, 6, 7; unique() needs equal rows side by side to drop the
  // repeats.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  catalogue_.SetSelection(std::move(rows));
  selectedLabel_->setText(catalogue_.SelectionTimeText());
}

// Prefers the current row, but only while it is selected, because Ctrl+click can leave the focus
// on a row just deselected. Otherwise the first selected row counts, and -1 means that none is.
int TBase_main_window::SelectedRow() const {
  const QModelIndex current = list_->currentIndex();
  if (current.isValid() && list_->selectionModel()->isRowSelected(current.row(), QModelIndex())) return current.row();
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the list is ignored and the selection stays as it was.
void TBase_main_window::SelectOnlyRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index = model_->index(row, 0);
  list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(index);
  // A selection made by code brings no key or mouse release, which is what normally updates the
  // catalogue, so it is passed on here.
  SelectionToCatalogue();
}

void TBase_main_window::ShowBuildTime() {
  statusBuild_->setText(catalogue_.BuildTimeText());
  // Starting a running timer begins its interval again, so a newer scan time also gets its full 30
  // seconds.
  buildTimeTimer_.start();
}

// ------------------------------------------------------------------ progress

void TBase_main_window::ProgressOpened(const QString& title) { progressForm_->Open(title); }
void TBase_main_window::ProgressPhase(const QString& phase, bool walk) { progressForm_->Phase(phase, walk); }
void TBase_main_window::ProgressFolder(const QString& folder, qsizetype collected) {
  progressForm_->Folder(folder);
  // During a scan the file counter shows the files collected so far; RefreshAll() later writes the
  // catalogue's own count.
  filesLabel_->setText(QString::number(collected));
}
void TBase_main_window::ProgressPercent(int percent) { progressForm_->Percent(percent); }
void TBase_main_window::ProgressClosed() { progressForm_->Finish(); }
void TBase_main_window::GaugeShown(bool shown) {
  if (!isVisible()) return;
  gauge_->setValue(0);
  gauge_->setVisible(shown);
  // The disabled button is also the lock for the keyboard: eventFilter() tests it before Enter or
  // the quick search starts another search.
  searchButton_->setEnabled(!shown);
}
void TBase_main_window::GaugePercent(int percent) { gauge_->setValue(percent); }
// Events handled here run inside a catalogue operation, so a click or a close can arrive halfway
// through. The Busy() tests in SelectionToCatalogue() and closeEvent() exist for that.
void TBase_main_window::ProcessEvents() { QCoreApplication::processEvents(); }

// ------------------------------------------------------------------ options and language

void TBase_main_window::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shownOnce_) {
    // Set before FirstShow(), so a show event that arrives while the last base is loading does not
    // run it again. closeEvent() reads the flag too, to know whether the options were read.
    shownOnce_ = true;
    FirstShow();
  }
}

void TBase_main_window::FirstShow() {
  // Comes before the options and the last base, so the catalogue has its translated texts when
  // Load() runs.
  ApplyLanguage();
  options_ = ReadBaseOptions(IniFile(BaseOptionsPath()));
  // Preview output: the second device for "2nd Device", the rear speakers for "Rear channel".
  const int device = options_.monType == BaseOptions::SecondDevice ? ModuleAudioSettings().secondDev
                                                                    : ModuleAudioSettings().mainDev;
  // The device itself is opened by the first preview: the window appears without waiting for
  // the sound card.
  deck_->device = device;
  ApplyOptions();
  // The last base, when asked for and none came from the command line.
  if (options_.catalogue.openLastBase && commandLine_.baseFile.isEmpty() && options_.lastBaseName != QLatin1String("---")) {
    catalogue_.Load(options_.lastBaseName);
    // RefreshAll() only displays the total, so it has to be worked out before.
    catalogue_.CalcTotalTime();
    RefreshAll();
  }
}

// Hands the values of options_ to the catalogue, the model, the list, the counters and the
// preview. It changes none of them, so it can be run again after any edit of the options.
void TBase_main_window::ApplyOptions() {
  catalogue_.SetOptions(options_.catalogue);
  std::array<QColor, 4> colours;
  for (int i = 0; i < 4; ++i) colours[i] = ColourFromBgr(options_.colours[i]);
  model_->SetColours(colours);
  QFont font = list_->font();
  // An empty name or a size of 0 keeps what the list's present font has.
  if (!options_.fontName.isEmpty()) font.setFamily(options_.fontName);
  if (options_.fontSize > 0) font.setPointSize(options_.fontSize);
  // The style is a set of bits: 2 bold, 4 italic, 8 underline, 16 strike-out. A value of 6 gives
  // bold italic.
  font.setBold(options_.fontStyle & 2);
  font.setItalic(options_.fontStyle & 4);
  font.setUnderline(options_.fontStyle & 8);
  font.setStrikeOut(options_.fontStyle & 16);
  list_->setFont(font);
  // Row heights are fixed and do not follow the font by themselves; the same formula as in
  // BuildList() is applied to the new one.
  list_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
  const QColor counters = ColourFromBgr(static_cast<uint32_t>(options_.colour1));
  for (QLabel* value : {baseLabel_, totalLabel_, selectedLabel_, filesLabel_, foundLabel_, searchTimeLabel_}) {
    QPalette palette = value->palette();
    palette.setColor(QPalette::WindowText, counters);
    value->setPalette(palette);
  }
  preview_->SetLeftChannel(options_.monType == BaseOptions::LeftChannel);
  deck_->SetSpeakerFlags(options_.monType == BaseOptions::RearChannel ? 1 : 0);
  // The slider runs against the stored volume: a volume of 80 puts it at 20.
  volumeSlider_->setValue(100 - options_.volume);
  // setValue() signals nothing when the slider already stands at that value, so the preview is
  // given the position directly.
  preview_->SetSliderPosition(100 - options_.volume);
  list_->viewport()->update();
}

void TBase_main_window::ApplyLanguage() {
  // The player's rules for "LangDir" (a refused or auto-selection value gives the locale's
  // language); the file is read as data (at most 1 MiB, NUL bytes dropped, BOM means UTF-8).
  const QString folder = language::StationFolderPath(ProgramFolder(), QLocale::system().name());
  // Without a folder the built-in captions stay, helpFile_ remains empty and language_ null, which
  // ApplyCaptions() accepts by doing nothing.
  if (folder.isEmpty()) return;
  // File names are appended without a separator, so the folder path has to end with one.
  helpFile_ = folder + QStringLiteral("index.htm");
  language_ = std::make_unique<IniFile>(language::LanguageFile(folder + QStringLiteral("lang_b.ini")).Ini());
  const IniFile& lang = *language_;
  ReadCatalogueTexts(lang, catalogue_.Texts());
  // Must run before the export entry below copies the caption of btnToPlayer, or the menu would
  // keep the old text.
  ApplyCaptions(this, QStringLiteral("Main.Captions"));
  for (const QString& key : lang.Keys(QStringLiteral("Main.Menus")))
    if (auto* action = popup_->findChild<QAction*>(key)) action->setText(lang.ReadString(QStringLiteral("Main.Menus"), key));
  // Overrides what "Main.Menus" may say about this entry, so that menu and button keep one
  // caption.
  if (auto* exportAction = popup_->findChild<QAction*>(QStringLiteral("Exporttoplayer")))
    exportAction->setText(Button("btnToPlayer")->text());
  // Without the section the model keeps its own captions. When it exists, a column without a key
  // is shown as "-", so a partial section does not leave the other headers untranslated but blank
  // them out.
  if (lang.HasSection(QStringLiteral("Main.ListColumns"))) {
    QStringList captions;
    for (int c = 0; c < CatalogueTableModel::kColumns; ++c)
      captions << lang.ReadString(QStringLiteral("Main.ListColumns"), QStringLiteral("c%1").arg(c), QStringLiteral("-"));
    model_->SetCaptions(captions);
  }
  ApplyCaptions(progressForm_, QStringLiteral("Progress.Captions"));
}

void TBase_main_window::ApplyCaptions(QWidget* root, const QString& section) const {
  if (!language_ || !root) return;
  // Captions by control name; a key naming no control is ignored. The window's own name gives
  // its title.
  for (const QString& key : language_->Keys(section)) {
    const QString text = language_->ReadString(section, key);
    // The first kind of control that matches takes the text: button, label, group box, then tab
    // page. The main window is left out, because it keeps the title it gave to link_->Start(); the
    // progress form does take its title from here.
    if (root->objectName() == key && root != this) root->setWindowTitle(text);
    else if (auto* button = root->findChild<QAbstractButton*>(key)) button->setText(text);
    else if (auto* label = root->findChild<QLabel*>(key)) label->setText(text);
    else if (auto* group = root->findChild<QGroupBox*>(key)) group->setTitle(text);
    else if (auto* page = root->findChild<QWidget*>(key); page && IsTabPage(page)) language::SetCaption(page, text);
  }
}

// ------------------------------------------------------------------ events

bool TBase_main_window::eventFilter(QObject* watched, QEvent* event) {
  const auto* edit = qobject_cast<QLineEdit*>(watched);
  // Limits the branch to the eight search edits; any other line edit falls through to the default
  // handling.
  if (edit && std::find(searchEdits_.begin(), searchEdits_.end(), edit) != searchEdits_.end()) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && searchButton_->isEnabled()) {
        SearchCommand();
        // Returning true ends the handling of the key here, so the edit does not act on Enter as
        // well.
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      const auto* keyEvent = static_cast<QKeyEvent*>(event);
      // The quick search runs at the release, when the edit already holds the new character. A
      // held key sends repeated releases, which are skipped, so it searches once when let go.
      if (options_.catalogue.qSearch && searchButton_->isEnabled() && !keyEvent->isAutoRepeat() &&
          !QuickSearchIgnores(keyEvent->key()))
        SearchCommand();
    }
  } else if (watched == list_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        PreviewPlay();
        return true;
      }
    } else if (event->type() == QEvent::KeyRelease) {
      // Arrow keys and Shift ranges have changed the selection by the time of the release, so the
      // catalogue is told here.
      SelectionToCatalogue();
    }
  } else if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    SelectionToCatalogue();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TBase_main_window::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without URLs is not accepted, and Qt then delivers no drop for it.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TBase_main_window::dropEvent(QDropEvent* event) {
  // Collects local files and folders; a web address dragged from a browser is left out.
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  catalogue_.AddDropped(paths);
  RefreshAll();
}

// ------------------------------------------------------------------ closing

void TBase_main_window::CloseFromLink() {
  // A hidden search database closes without a question, since nobody would see it. A visible
  // window still asks about unsaved changes.
  closeConfirmed_ = commandLine_.Hidden();
  close();
  // The hidden window was never shown, so closing it does not end the event loop by itself.
  if (commandLine_.Hidden()) QApplication::quit();
}

// Returns true when the window may close: nothing has changed, the base is hidden, the save
// worked, or the operator chose No and gives the changes up.
bool TBase_main_window::AskSaveBeforeClose() {
  if (!catalogue_.Modified() || commandLine_.Hidden()) return true;
  const auto answer = QMessageBox::question(this, QStringLiteral("Save database"), catalogue_.Texts().askSaveBase,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::Yes) {
    SaveCommand();
    // A save dialog that was cancelled keeps the window open.
    return !catalogue_.Modified();
  }
  return true;
}

void TBase_main_window::closeEvent(QCloseEvent* event) {
  // A scan, check, search or statistics run ends first; the close follows by itself.
  if (catalogue_.Busy()) {
    event->ignore();
    // Refuses this close and lets the timer try again every 100 ms, so the operator need not close
    // a second time.
    closeRetry_.start();
    return;
  }
  if (!commandLine_.Hidden()) {
    if (!closeConfirmed_ && !AskSaveBeforeClose()) {
      event->ignore();
      return;
    }
    // The options are read at the first show. A window closed before that holds mere defaults, and
    // writing them would replace the operator's stored settings.
    if (shownOnce_) {
      // Read before Clear() below, while the catalogue still knows its base; FirstShow() loads
      // this name next time if the option asks for it.
      options_.lastBaseName = catalogue_.BFName();
      IniFile ini(BaseOptionsPath());
      WriteBaseOptions(ini, options_);
      ini.Save();
    }
  }
  previewTimer_.stop();
  // The preview ends before the catalogue is emptied and the close is accepted, so no sound goes
  // on after the window has gone.
  deck_->Stop();
  catalogue_.Clear();
  event->accept();
}
