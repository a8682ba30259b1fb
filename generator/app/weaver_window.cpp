/*
 * Runs the generator's window: pages that edit one shared template form, a bottom panel for
 * presets, results and runs, and the connection to the player. A page writes to the form and emits
 * changed; SyncAll then reloads all pages from the form, which holds the real state. Loading waits
 * for the first show, and registration on the message bus comes last. GenerateClick hands the
 * template and options to the job, and GenerationFinished carries the result to the session, form
 * and buttons. Closing ends a run before it saves the options.
 */
#include "generator/app/weaver_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ipc/protocol.h"
#include "common/platform/report.h"
#include "common/settings/ini_file.h"
#include "common/util/utilities.h"

namespace {

void SetColour(QLabel* label, ResultLabels::Colour colour) {
  switch (colour) {
    case ResultLabels::Colour::Normal: label->setStyleSheet(QString()); break;
    case ResultLabels::Colour::Green: label->setStyleSheet("color: #008000;"); break;
    case ResultLabels::Colour::Red: label->setStyleSheet("color: #ff0000;"); break;
  }
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

TWeaverWnd::TWeaverWnd(WeaverSession& session, const Options& options, QWidget* parent)
    : QWidget(parent), session_(session), options_(options), job_(session.Generator()) {
  setObjectName("WeaverWnd");
  // Supplied dialogs stay the property of the caller; the window owns just the set it makes
  // itself. dialogs_ must be set before the pages are built, because they receive it by reference.
  if (!options_.dialogs) ownDialogs_ = std::make_unique<WeaverDialogs>();
  dialogs_ = options_.dialogs ? options_.dialogs : ownDialogs_.get();
  bus_ = options_.bus ? options_.bus : &ipc::MessageBus::Instance();

  setWindowTitle("Playlist generator (" + FileVersion(QCoreApplication::applicationFilePath()) + ")");

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("PageControl1");
  // The object name given here is what a language file uses to rename the tab. A change on one
  // page refreshes all of them because rules cross pages: the start time on the first one decides
  // whether the clock box on the fifth is enabled.
  const auto addPage = [this](TTemplatePage* page, const char* name, const QString& caption) {
    page->setObjectName(name);
    tabs_->addTab(page, caption);
    pages_ << page;
    connect(page, &TTemplatePage::changed, this, &TWeaverWnd::SyncAll);
  };
  addPage(new TStep1Page(form_, this), "TabSheet1", "Шаг 1");
  addPage(new TStep2Page(form_, this), "TabSheet2", "Шаг 2");
  addPage(new TStep3Page(form_, *dialogs_, this), "TabSheet3", "Шаг 3");
  addPage(new TStep4Page(form_, *dialogs_, this), "TabSheet4", "Шаг 4");
  addPage(new TStep5Page(form_, *dialogs_, this), "TabSheet5", "Шаг 5");
  addPage(new TStep6Page(form_, *dialogs_, this), "TabSheet6", "Шаг 6");
  addPage(new TOptionsPage(form_, this), "TabSheet7", "Параметры");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(BuildBottom());
  resize(560, 460);

  new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { CloseClick(); });
  connect(&job_, &GenerationJob::finished, this, &TWeaverWnd::GenerationFinished);
  progressTimer_ = new QTimer(this);
  // The bar is polled every 50 ms, 20 times a second, while a run is on.
  progressTimer_->setInterval(50);
  connect(progressTimer_, &QTimer::timeout, this, [this] { progress_->setValue(job_.Progress()); });

  // Start-up: the artist log and the stale list; the message is the only report of the log.
  QString message;
  // A failed start is reported and the window opens all the same.
  if (!session_.Start(&message)) ReportMessage(MessageKind::Error, "Error", message);
  SyncAll();
  UpdateButtons();
}

TWeaverWnd::~TWeaverWnd() {
  // closeEvent sets handle_ to 0 after unregistering, so this covers a window destroyed without
  // being closed. The bus holds a callback that uses this object and must not keep it any longer.
  if (handle_ != 0) bus_->UnregisterWindow(handle_);
}

// Creates the labels, progress bar and buttons that SyncAll and UpdateButtons use, so it has to
// run before their first call in the constructor.
QWidget* TWeaverWnd::BuildBottom() {
  auto* bottom = new QWidget(this);
  auto* grid = new QGridLayout(bottom);
  grid->setContentsMargins(0, 0, 0, 0);

  auto* listLabel = new QLabel("Список:", bottom);
  listLabel->setObjectName("lbList");
  QFont bold = listLabel->font();
  bold.setBold(true);
  listLabel->setFont(bold);
  comboBox1_ = new QComboBox(bottom);
  comboBox1_->setObjectName("ComboBox1");
  comboBox1_->setEditable(true);
  // Otherwise Enter would add the typed text as an entry, and the list would show presets that
  // were not saved.
  comboBox1_->setInsertPolicy(QComboBox::NoInsert);
  comboBox1_->setMinimumWidth(180);
  auto* button1 = Button(bottom, "Button1", "Сохранить");
  auto* button2 = Button(bottom, "Button2", "Удалить");
  auto* button7 = Button(bottom, "Button7", "Очистить шаблон");
  auto* presets = new QHBoxLayout;
  presets->addWidget(listLabel);
  presets->addWidget(comboBox1_, 1);
  presets->addWidget(button1);
  presets->addWidget(button2);
  presets->addWidget(button7);
  grid->addLayout(presets, 0, 0, 1, 2);

  label13_ = new QLabel(bottom);
  label13_->setObjectName("Label13");
  label12_ = new QLabel(bottom);
  label12_->setObjectName("Label12");
  label15_ = new QLabel(bottom);
  label15_->setObjectName("Label15");
  auto* labels = new QHBoxLayout;
  labels->addWidget(label13_);
  labels->addStretch();
  auto* deviation = new QLabel("Погрешность:", bottom);
  deviation->setObjectName("lbDeviation");
  labels->addWidget(deviation);
  labels->addWidget(label12_);
  labels->addSpacing(16);
  auto* result = new QLabel("Результат:", bottom);
  result->setObjectName("lbResult");
  labels->addWidget(result);
  labels->addWidget(label15_);
  grid->addLayout(labels, 1, 0, 1, 2);

  progress_ = new QProgressBar(bottom);
  progress_->setObjectName("pbGenerate");
  progress_->setRange(0, 1000);
  progress_->setTextVisible(false);
  cancelButton_ = Button(bottom, "btCancelGenerate", "Отменить");
  auto* running = new QHBoxLayout;
  running->addWidget(progress_, 1);
  running->addWidget(cancelButton_);
  // Both appear during a run; UpdateButtons shows and hides them.
  progress_->hide();
  cancelButton_->hide();
  grid->addLayout(running, 2, 0, 1, 2);

  button12_ = Button(bottom, "Button12", "Показать отчет");
  button8_ = Button(bottom, "Button8", "Генерировать");
  button9_ = Button(bottom, "Button9", "Сохранить в файл");
  button11_ = Button(bottom, "Button11", "Отправить в плеер");
  button10_ = Button(bottom, "Button10", "Закрыть");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button12_);
  buttons->addStretch();
  for (QPushButton* b : {button8_, button9_, button11_, button10_}) buttons->addWidget(b);
  grid->addLayout(buttons, 3, 0, 1, 2);

  // activated reports a choice by the user and not a change made by code, so refilling the list
  // does not load a preset.
  connect(comboBox1_, &QComboBox::activated, this, [this](int index) { SelectPreset(comboBox1_->itemText(index)); });
  // The form follows the typed name, so the comparison in SyncAll finds no difference and leaves
  // the text alone.
  connect(comboBox1_, &QComboBox::editTextChanged, this, [this](const QString& text) { form_.SetPresetName(text); });
  connect(button1, &QPushButton::clicked, this, &TWeaverWnd::SavePresetClick);
  connect(button2, &QPushButton::clicked, this, &TWeaverWnd::DeletePresetClick);
  connect(button7, &QPushButton::clicked, this, &TWeaverWnd::ClearTemplateClick);
  connect(button8_, &QPushButton::clicked, this, &TWeaverWnd::GenerateClick);
  connect(button9_, &QPushButton::clicked, this, &TWeaverWnd::SaveToFileClick);
  connect(button10_, &QPushButton::clicked, this, &TWeaverWnd::CloseClick);
  connect(button11_, &QPushButton::clicked, this, &TWeaverWnd::SendToPlayerClick);
  connect(button12_, &QPushButton::clicked, this, &TWeaverWnd::ShowReportClick);
  connect(cancelButton_, &QPushButton::clicked, this, &TWeaverWnd::CancelClick);
  return bottom;
}

// --- showing and closing -------------------------------------------------------------------------

void TWeaverWnd::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  // Show events come again after the window is hidden or restored. The flag is set before the
  // loading starts, so a further show event during it cannot begin a second round.
  shown_ = true;
  FirstShow();
}

void TWeaverWnd::FirstShow() {
  // The default template, or every key's reading default when there is none.
  form_.ApplyPreset(session_.ReadDefaultTemplate().value_or(ReadPreset(IniFile())));
  FillPresets();
  // The options are loaded into the form here, and the sliders pick them up in the SyncAll below.
  form_.SetOptions(session_.ReadOptions());
  session_.LoadCatalogue(options_.databasePath);
  const GeneratorLanguage language = session_.LoadLanguage();
  // The strings go to the form before SyncAll and are loaded before ShowCatalogueSize, so both
  // show their texts in the station's language.
  form_.SetStrings(session_.Strings());
  // This follows the default template because a caption for an edit is written into the template
  // through textChanged; a template applied later could replace it.
  ApplyCaptions(language.captions);
  ShowCatalogueSize();
  SyncAll();
  // Registered once it can answer at once: the player polls for this window and greets it.
  if (options_.registerWindow && handle_ == 0) {
    QString error;
    // A handle of 0 means that registration failed. That is only logged, since the window can
    // generate and save lists without the player.
    handle_ = bus_->RegisterWindow(kGeneratorWindowClass, windowTitle(),
                                   [this](uint32_t m, int64_t w, int64_t l) { return HandleWindowMessage(m, w, l); }, &error);
    if (handle_ == 0) qWarning("Weaver: the player cannot reach this window: %s", qPrintable(error));
  }
}

void TWeaverWnd::closeEvent(QCloseEvent* event) {
  // The window may be closed more than once; the shutdown steps run the first time.
  if (!closed_) {
    closed_ = true;
    if (job_.Running()) {
      // Cancel() asks the run to stop and Wait() returns once it has, so nothing below overlaps
      // with it.
      job_.Cancel();
      job_.Wait();
    }
    // "Закрыть" empties the artist list; the generator is the window's again once the run is over.
    session_.Generator().ResetArtists();
    // Slider changes stay in the form until this point; the options file is written once, at
    // closing.
    session_.WriteOptions(form_.Options());
    if (handle_ != 0) bus_->UnregisterWindow(handle_);
    // Tells the destructor that the handle is already released.
    handle_ = 0;
  }
  event->accept();
}

void TWeaverWnd::CloseClick() { close(); }

// --- the template ------------------------------------------------------------------------------------

void TWeaverWnd::SyncAll() {
  // The pages load their widgets without emitting changed, so this does not call itself again.
  for (TTemplatePage* page : pages_) page->Sync();
  const ResultLabels& results = form_.Results();
  label12_->setText(results.deviation);
  label15_->setText(results.result);
  SetColour(label15_, results.colour);
  // Writing the same text back would disturb the cursor while a name is being typed.
  if (comboBox1_->currentText() != form_.PresetName()) {
    const QSignalBlocker block(comboBox1_);
    comboBox1_->setEditText(form_.PresetName());
  }
}

void TWeaverWnd::FillPresets() {
  // clear() and addItems() change the box text, and their signals would overwrite the preset name
  // in the form. Blocked, they leave that name intact for the last line to put back.
  const QSignalBlocker block(comboBox1_);
  comboBox1_->clear();
  comboBox1_->addItems(session_.PresetNames());
  comboBox1_->setEditText(form_.PresetName());
}

void TWeaverWnd::SelectPreset(const QString& name) {
  form_.SetPresetName(name);
  // When no preset can be read under the name, the template stays as it was; the name and the
  // cleared results still apply.
  if (const auto preset = session_.ReadPresetNamed(name)) form_.ApplyPreset(*preset);
  form_.ResetResults();
  SyncAll();
}

void TWeaverWnd::SavePresetClick() {
  // The name is copied first because FillPresets empties the box, then takes its text from the
  // form. SetPresetName must therefore come before FillPresets.
  const QString name = comboBox1_->currentText();
  session_.SavePresetNamed(name, form_.Value());
  form_.SetPresetName(name);
  FillPresets();
}

void TWeaverWnd::DeletePresetClick() {
  session_.DeletePresetNamed(comboBox1_->currentText());
  // Emptying the name before the refill leaves the box blank. The template on the pages is kept,
  // so a deleted preset can be saved again under a new name.
  form_.SetPresetName(QString());
  FillPresets();
}

void TWeaverWnd::ClearTemplateClick() {
  // The default template is read again on each click; when there is none, the form gets an empty
  // optional and falls back to its own defaults.
  form_.ClearTemplate(session_.ReadDefaultTemplate());
  SyncAll();
}

void TWeaverWnd::ApplyCaptions(const QList<QPair<QString, QString>>& captions) {
  for (const auto& [name, text] : captions) {
    bool tab = false;
    // A page's title belongs to the tab widget and not to the page, so tabs are matched first by
    // the name of their page. Letter case is ignored, here and for the controls below.
    for (int i = 0; i < tabs_->count(); ++i) {
      if (tabs_->widget(i)->objectName().compare(name, Qt::CaseInsensitive) == 0) {
        tabs_->setTabText(i, text);
        tab = true;
      }
    }
    if (tab) continue;
    QWidget* widget = nullptr;
    // The search goes through all nested children, so controls on the pages are found as well as
    // those in the bottom panel.
    for (QWidget* child : findChildren<QWidget*>())
      if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) widget = child;
    if (!widget) continue;  // a key that names no component
    // Push buttons, radio buttons and check boxes share QAbstractButton, so one test covers them.
    // Edits and memos are written with their signals on, and the page handlers pass the text to
    // the form.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) memo->setPlainText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
  }
}

void TWeaverWnd::ShowCatalogueSize() {
  label13_->setStyleSheet(session_.CatalogueOverLimit() ? "color: #ff0000;" : QString());
  label13_->setText(session_.CatalogueSizeText());
}

// --- generating and handing on ------------------------------------------------------------------------

void TWeaverWnd::UpdateButtons() {
  // Must be called after each change of the run or of ListReady(), as nothing here watches them.
  const bool running = job_.Running();
  button8_->setEnabled(!running);
  button9_->setEnabled(!running);
  button12_->setEnabled(!running);
  // Sending before a successful run would empty the on-air playlist.
  button11_->setEnabled(!running && session_.ListReady());
  // The pages are locked as a whole, and each control's own enabled state comes back when the page
  // is unlocked.
  for (TTemplatePage* page : pages_) page->setEnabled(!running);
  progress_->setVisible(running);
  cancelButton_->setVisible(running);
}

void TWeaverWnd::GenerateClick() {
  if (job_.Running()) return;
  // The old list stops counting as ready before the job starts writing to the same path, so it
  // cannot be sent or saved half replaced.
  session_.SetListReady(false);
  // Remembered now because a preset can still be selected during the run, and the result has to be
  // shown for the mode it was started in.
  runTimeMode_ = form_.Value().step1Type == 2;
  progress_->setValue(0);
  job_.Start(session_.OutputPath(), form_.Value(), form_.Options());
  progressTimer_->start();
  UpdateButtons();
}

// Only asks the job to stop; the buttons come back when GenerationFinished arrives.
void TWeaverWnd::CancelClick() { job_.Cancel(); }

void TWeaverWnd::GenerationFinished(const GenerationResult& result, const QList<CollectedMessage>& messages) {
  progressTimer_->stop();
  // Set before UpdateButtons, which enables the send button from it. A failed or cancelled run
  // without result.ok leaves the button disabled.
  session_.SetListReady(result.ok);
  form_.ShowResult(result, runTimeMode_);
  SyncAll();
  UpdateButtons();
  // The messages follow the refresh, so the result and buttons are up to date when they appear.
  for (const CollectedMessage& m : messages) ReportMessage(m.kind, m.caption, m.text);
  emit generationFinished(result.ok);
}

void TWeaverWnd::SaveToFileClick() {
  if (!session_.ListReady()) {
    session_.SaveListAs(QString());  // reports that there is no list yet
    return;
  }
  const QString target = dialogs_->ChooseSaveTarget(this);
  // An empty target means that the user cancelled, and nothing is written.
  if (!target.isEmpty()) session_.SaveListAs(target);
}

void TWeaverWnd::ShowReportClick() {
  // The path is empty when there is no report to show, for example after count runs, and the click
  // then does nothing.
  const QString path = session_.ReportToOpen();
  if (!path.isEmpty()) dialogs_->OpenDocument(path);
}

void TWeaverWnd::SendToPlayerClick() { session_.SendToPlayer(*bus_); }

// --- messages ----------------------------------------------------------------------------------------

int64_t TWeaverWnd::HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  // The session works out the answer and names an action; the window carries the action out, as
  // the session has no access to it.
  WeaverSession::WindowAction action = WeaverSession::WindowAction::None;
  const int64_t result = session_.HandleMessage(message, wParam, lParam, &action);
  switch (action) {
    // The window is the context of the queued call, so Qt drops the call if the window is
    // destroyed first.
    case WeaverSession::WindowAction::Close:
      // After the answer: the sender is waiting for it.
      QMetaObject::invokeMethod(this, [this] { CloseClick(); }, Qt::QueuedConnection);
      break;
    case WeaverSession::WindowAction::ToFront:
      // showNormal is kept for a minimized window because it would also shrink a maximized one.
      // show() then covers a window that was hidden.
      if (isMinimized()) showNormal();
      show();
      raise();
      activateWindow();
      break;
    case WeaverSession::WindowAction::None:
      break;
  }
  return result;
}
