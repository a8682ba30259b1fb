/*
 * Builds the event dialog and keeps its widgets in step with a ScheduleEditorState. SetState
 * writes a state into the widgets and State reads one back; UpdateEnabled runs after a change to a
 * check box, takes a fresh State and applies the rules that object gives for enabling controls and
 * showing the warning. Nothing is stored here: the caller runs the dialog and reads State after it
 * was accepted.
 */
#include "player/app/schedule_editor.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "ui/dialog_filter.h"

// The help path set here is a default that SetHelpFile can replace before "?" is pressed. The
// signals are connected before the first SetState, which is why that call needs the `updating_`
// guard.
TScheduleEditor::TScheduleEditor(const ScheduleEditorState& state, const QString& engineFilter, QWidget* parent)
    : QDialog(parent), engineFilter_(engineFilter), helpFile_(ProgramFolder() + QStringLiteral("Lang/RU/schedule.htm")) {
  setObjectName(QStringLiteral("frmSchedule"));
  setWindowTitle(QStringLiteral("Schedule"));
  auto* layout = new QVBoxLayout(this);

  auto* when = new QHBoxLayout;
  date_ = new QDateEdit(this);
  date_->setObjectName(QStringLiteral("DatePicker"));
  date_->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
  date_->setCalendarPopup(true);
  time_ = new QTimeEdit(this);
  time_->setObjectName(QStringLiteral("TimePicker"));
  time_->setDisplayFormat(ScheduleTimeFormat(QLocale::system()));
  when->addWidget(date_);
  when->addWidget(time_);
  layout->addLayout(when);

  useDate_ = new QCheckBox(QStringLiteral("Учитывать дату"), this);
  useDate_->setObjectName(QStringLiteral("cbDate"));
  immediate_ = new QCheckBox(QStringLiteral("Запускать немедленно"), this);
  immediate_->setObjectName(QStringLiteral("cbImmediate"));
  aboveAir_ = new QCheckBox(QStringLiteral("Запускать поверх эфира"), this);
  aboveAir_->setObjectName(QStringLiteral("cbAbove"));
  layout->addWidget(useDate_);
  layout->addWidget(immediate_);
  layout->addWidget(aboveAir_);

  auto* levelRow = new QHBoxLayout;
  levelCaption_ = new QLabel(QStringLiteral("Set music level to:"), this);
  level_ = new QSlider(Qt::Horizontal, this);
  level_->setObjectName(QStringLiteral("tbLevel"));
  level_->setRange(0, 100);
  levelValue_ = new QLabel(this);
  levelValue_->setObjectName(QStringLiteral("lbLevel"));
  levelValue_->setMinimumWidth(28);
  levelRow->addWidget(levelCaption_);
  levelRow->addWidget(level_, 1);
  levelRow->addWidget(levelValue_);
  layout->addLayout(levelRow);

  auto* daysBox = new QGroupBox(QStringLiteral(" Days of week: "), this);
  auto* daysLayout = new QGridLayout(daysBox);
  allDays_ = new QCheckBox(QStringLiteral("all"), daysBox);
  allDays_->setObjectName(QStringLiteral("cbAll"));
  daysLayout->addWidget(allDays_, 0, 0);
  static const char* const kDayNames[7] = {"s", "m", "t", "w", "th", "fr", "sa"};
  for (int i = 0; i < 7; ++i) {
    days_[static_cast<size_t>(i)] = new QCheckBox(QString::fromLatin1(kDayNames[i]), daysBox);
    days_[static_cast<size_t>(i)]->setObjectName(QStringLiteral("cbDay%1").arg(i));
    // Column 0 holds the "all" box, so day i sits in column i + 1: "s" (0) in column 1, "sa" (6)
    // in column 7. The same index is used in ScheduleEditorState::days and in DayBox.
    daysLayout->addWidget(days_[static_cast<size_t>(i)], 0, i + 1);
  }
  layout->addWidget(daysBox);
  warning_ = new QLabel(kNoDayWarningText, this);
  warning_->setObjectName(QStringLiteral("lbWarning"));
  warning_->setStyleSheet(QStringLiteral("color: #b00000;"));
  warning_->setWordWrap(true);
  layout->addWidget(warning_);

  layout->addWidget(new QLabel(QStringLiteral("Filename or command (stop, next, prev):"), this));
  auto* targetRow = new QHBoxLayout;
  target_ = new QLineEdit(this);
  target_->setObjectName(QStringLiteral("edFile"));
  target_->setMaxLength(ScheduleEvent::kTargetBytes);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("btBrowse"));
  browse->setFixedWidth(32);
  targetRow->addWidget(target_, 1);
  targetRow->addWidget(browse);
  layout->addLayout(targetRow);

  auto* buttons = new QHBoxLayout;
  auto* help = new QPushButton(QStringLiteral("?"), this);
  help->setObjectName(QStringLiteral("btHelp"));
  help->setFixedWidth(32);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("btOk"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(QStringLiteral("btCancel"));
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  // `toggled` also fires when code changes a box, so the guard in UpdateEnabled is needed while
  // SetState fills the widgets.
  for (QCheckBox* box : {useDate_, immediate_, aboveAir_}) connect(box, &QCheckBox::toggled, this, &TScheduleEditor::UpdateEnabled);
  for (QCheckBox* box : days_) connect(box, &QCheckBox::toggled, this, &TScheduleEditor::UpdateEnabled);
  // `clicked` rather than `toggled`: UpdateEnabled sets this box from code, and only the user's
  // click may rewrite the days. With `toggled`, unticking one day of seven would untick "all", and
  // that would in turn clear the other six.
  connect(allDays_, &QCheckBox::clicked, this, [this](bool on) {
    ScheduleEditorState s = State();
    s.SetAllDays(on);
    SetState(s);
  });
  connect(level_, &QSlider::valueChanged, this, [this](int v) { levelValue_->setText(QString::asprintf("%d", v)); });
  connect(browse, &QPushButton::clicked, this, &TScheduleEditor::Browse);
  connect(help, &QPushButton::clicked, this, &TScheduleEditor::OpenHelp);
  connect(ok, &QPushButton::clicked, this, &TScheduleEditor::OkClicked);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it writes to every input widget and ends in UpdateEnabled, which also
  // touches the captions and the warning.
  SetState(state);
}

// Reads the widgets whether or not they are enabled, so a tick in a greyed-out box is still part
// of the result. Which values count is left to the state's own rules.
ScheduleEditorState TScheduleEditor::State() const {
  ScheduleEditorState s;
  s.date = date_->date();
  s.time = time_->time();
  s.useDate = useDate_->isChecked();
  s.immediate = immediate_->isChecked();
  s.aboveAir = aboveAir_->isChecked();
  s.target = target_->text();
  s.level = level_->value();
  for (size_t i = 0; i < 7; ++i) s.days[i] = days_[i]->isChecked();
  return s;
}

void TScheduleEditor::SetState(const ScheduleEditorState& s) {
  // Each setChecked below may fire `toggled`. Without the flag UpdateEnabled would judge a mix of
  // old and new values; with it the rules run once, on the complete state.
  updating_ = true;
  date_->setDate(s.date);
  time_->setTime(s.time);
  useDate_->setChecked(s.useDate);
  immediate_->setChecked(s.immediate);
  aboveAir_->setChecked(s.aboveAir);
  target_->setText(s.target);
  level_->setValue(s.level);
  // Set by hand because valueChanged fires only on a change: a new slider stands at 0, so a level
  // of 0 would leave the label blank. Reading the slider back also shows the clamped value, so 150
  // appears as 100.
  levelValue_->setText(QString::asprintf("%d", level_->value()));
  for (size_t i = 0; i < 7; ++i) days_[i]->setChecked(s.days[i]);
  updating_ = false;
  UpdateEnabled();
}

void TScheduleEditor::UpdateEnabled() {
  if (updating_) return;
  const ScheduleEditorState s = State();
  allDays_->setEnabled(s.DaysEnabled());
  // The "all" box follows the day boxes here. setChecked does not emit `clicked`, so this cannot
  // start the handler that sets all days.
  allDays_->setChecked(s.AllDays());
  for (QCheckBox* box : days_) box->setEnabled(s.DaysEnabled());
  immediate_->setEnabled(s.ImmediateEnabled());
  for (QWidget* w : {static_cast<QWidget*>(levelCaption_), static_cast<QWidget*>(level_), static_cast<QWidget*>(levelValue_)})
    w->setEnabled(s.LevelEnabled());
  warning_->setVisible(s.NoDayWarning());
}

void TScheduleEditor::OkClicked() {
  // The warning does not hold the dialog open: accept follows in either case, and the caller gets
  // the state as entered.
  if (State().PlaylistAboveAirWarning())
    ReportMessage(MessageKind::Warning, QStringLiteral("Error"), QStringLiteral("Cannot run playlists in that mode."));
  accept();
}

void TScheduleEditor::Browse() {
  // The two filters are joined as plain text, so `engineFilter_` has to end with its own "|". For
  // example "Audio|*.mp3|" becomes "Audio|*.mp3|Playlist (m3u)|*.m3u".
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    DialogFilter(engineFilter_ + QStringLiteral("Playlist (m3u)|*.m3u")));
  // A cancelled file dialog returns an empty name, and the target typed so far is kept.
  if (!file.isEmpty()) target_->setText(file);
}

void TScheduleEditor::OpenHelp() { QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile_)); }
