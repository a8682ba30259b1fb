/*
 * Carries the texts of the frame's current language into the windows of the player. There are two
 * paths: ApplyPlayerTexts pushes everything into what exists now, and an event filter on the
 * application gives a dialog its section whenever it is shown. SectionOfWindow links both paths,
 * as it maps a window's object name to its section. The class keeps no texts of its own but asks
 * the frame each time, so the frame has to change its language before the texts are applied. The
 * language choice and the help menu are handled here as well.
 */
#include "player/app/language_wiring.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/platform/program_folder.h"
#include "player/app/editing_wiring.h"
#include "player/app/find_tab.h"
#include "player/app/hot_keys_wiring.h"
#include "player/app/jingles_wiring.h"
#include "player/app/automation_wiring.h"
#include "player/app/main_window.h"
#include "player/app/notepad_window.h"
#include "player/app/schedule_tab.h"
#include "player/app/stream_dialog.h"
#include "player/automation/schedule_list.h"
#include "player/frame/player_frame.h"
#include "player/frame/tray_icon.h"
#include "ui/vx_list_view.h"

TLanguageWiring::TLanguageWiring(TForm1& window, PlayerFrame* frame) : QObject(&window), window_(window), frame_(frame) {
  // The dialogs are made where they are opened; their texts come when they are shown.
  if (frame_) qApp->installEventFilter(this);
}

TLanguageWiring::~TLanguageWiring() {
  if (frame_) qApp->removeEventFilter(this);
}

const PlayerLanguage* TLanguageWiring::Language() const { return frame_ ? &frame_->Language() : nullptr; }
QString TLanguageWiring::String(PlayerString which) const {
  // Without a frame the enum value itself is the index into the built-in table, so the table must
  // keep the order of the enum.
  return Language() ? Language()->String(which) : BuiltInPlayerStrings()[static_cast<size_t>(which)];
}

void TLanguageWiring::ApplyWindow(QWidget* window, const QString& section) const {
  const PlayerLanguage* language = Language();
  if (!language) return;
  language->ApplyWindowTexts(window, section);
  // The broadcast dialog also has words that are not captions of its controls; they are read from
  // the same file and handed over separately.
  if (auto* stream = qobject_cast<TStreamDialog*>(window)) stream->SetWords(StreamDialogWords::Read(language->File()));
}

QString TLanguageWiring::SectionOfWindow(const QString& objectName) {
  // The match is exact and depends on case. A window whose object name is changed without changing
  // it here gets an empty section, and its texts are then no longer applied.
  if (objectName == QLatin1String("TfrmSettings")) return QStringLiteral("Settings.Captions");
  if (objectName == QLatin1String("frmSchedule")) return QStringLiteral("Schedule.Captions");
  if (objectName == QLatin1String("JinList")) return QStringLiteral("JinList.Captions");
  if (objectName == QLatin1String("HotKeysForm")) return QStringLiteral("Hotkey.Captions");
  if (objectName == QLatin1String("AdditionalFx")) return QStringLiteral("AdditionalFx.Captions");
  if (objectName == QLatin1String("RearPlay")) return QStringLiteral("RearPlay.Captions");
  if (objectName == QLatin1String("PluginsDialog")) return QStringLiteral("Plugins.Captions");
  if (objectName == QLatin1String("EncoderDialog")) return QStringLiteral("Encoder.Captions");
  if (objectName == QLatin1String("StreamDialog")) return QStringLiteral("Stream.Captions");
  if (objectName == QLatin1String("TrayMenu")) return QStringLiteral("Tray.Menus");
  return QString();
}

bool TLanguageWiring::eventFilter(QObject* watched, QEvent* event) {
  // This runs for each event that passes through the application, so the cheap test of the type
  // comes first. isWidgetType() is what makes the cast below valid.
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // Child widgets get show events too; only a top-level window has a section.
    if (widget->isWindow()) {
      const QString section = SectionOfWindow(widget->objectName());
      if (!section.isEmpty()) ApplyWindow(widget, section);
    }
  }
  // The event is not consumed: the window goes on to be shown, already with its new texts.
  return QObject::eventFilter(watched, event);
}

void TLanguageWiring::FillViewMenu(QMenu* view) {
  view->addSeparator();
  QAction* choose = view->addAction(QStringLiteral("Выбрать язык..."));
  choose->setObjectName(QStringLiteral("SelectLanguage1"));
  connect(choose, &QAction::triggered, this, &TLanguageWiring::ShowLanguageDialog);
}

void TLanguageWiring::FillHelpMenu(QMenu* help) {
  help->setObjectName(QStringLiteral("Help1"));
  QAction* contents = help->addAction(QStringLiteral("Содержание"));
  contents->setObjectName(QStringLiteral("HelpContents1"));
  contents->setShortcut(QKeySequence(Qt::Key_F1));
  connect(contents, &QAction::triggered, this, [this] { OpenHelp(QStringLiteral("index.htm")); });
  QAction* start = help->addAction(QStringLiteral("С чего начать"));
  start->setObjectName(QStringLiteral("QuickStart1"));
  connect(start, &QAction::triggered, this, [this] { OpenHelp(QStringLiteral("quickstart.htm")); });
  help->addSeparator();
  QAction* site = help->addAction(QStringLiteral("Сайт в Интернет"));
  site->setObjectName(QStringLiteral("WebSite1"));
  // Decided once, while the menu is filled, and not looked at again when the menu opens.
  site->setVisible(!ProductWebSite().isEmpty());
  connect(site, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(ProductWebSite())); });
  QAction* mail = help->addAction(QStringLiteral("Сообщить об ошибке..."));
  mail->setObjectName(QStringLiteral("ReportBug1"));
  mail->setVisible(!SupportAddress().isEmpty());
  connect(mail, &QAction::triggered, this,
          [] { QDesktopServices::openUrl(QUrl(SupportMailUrl(QCoreApplication::applicationVersion()))); });
}

bool TLanguageWiring::OpenHelp(const QString& topic) const {
  const QString page = Language() ? Language()->HelpPage(topic) : QString();
  if (page.isEmpty()) return false;
  // The result is also false when the desktop cannot open the page, not only when the page is
  // missing.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

QString TLanguageWiring::HelpPageOrRussian(const QString& topic) const {
  // Without a frame there is no current language, the page is empty and the search goes straight
  // on to the Russian folder.
  if (const QString page = Language() ? Language()->HelpPage(topic) : QString(); !page.isEmpty()) return page;
  // The folder's name is looked up first, and the path is built from the name that was found.
  const QString russian = language::ExistingFolder(ProgramFolder(), QStringLiteral("RU"));
  return language::HelpPage(language::FolderPath(ProgramFolder(), russian), topic);
}

void TLanguageWiring::ApplyPlayerTexts() {
  const PlayerLanguage* language = Language();
  // Nothing is touched without a language, so the built-in texts stay.
  if (!language) return;
  const language::LanguageFile& file = language->File();
  for (const ControlSection& s : MainWindowSections())
    language::ApplyControlSection(&window_, file, QString::fromLatin1(s.section), s.property);
  // The notepad is optional: the pointer is null while there is none.
  if (TNotesFrm* notes = window_.HotKeys().Notes())
    language::ApplyControlSection(notes, file, QStringLiteral("NotesFrm.Menus"), language::TextProperty::Caption);
  // The windows that are there now (the tray's menu, a dialog left open) take the new texts at
  // once; the others when they open.
  if (window_.Tray()) ApplyWindow(window_.Tray()->Menu(), SectionOfWindow(QStringLiteral("TrayMenu")));
  // A window left open has already had its show event, so the filter would not reach it until it
  // is shown again. The tray's menu is a top-level widget as well and is left out here because it
  // was done just above.
  for (QWidget* other : QApplication::topLevelWidgets()) {
    const QString section = SectionOfWindow(other->objectName());
    if (!section.isEmpty() && other->objectName() != QLatin1String("TrayMenu")) ApplyWindow(other, section);
  }

  // The keyed sections: every missing key is "-".
  const PlayerKeyedTexts& keyed = language->Keyed();
  if (TFindTab* find = window_.FindTab()) {
    find->SetFieldNames(keyed.findIndexes);
    // The search field goes back to the first entry, so a choice made before the change of
    // language is not kept.
    find->FieldBox()->setCurrentIndex(0);
    find->Model().SetColumnCaptions(keyed.findColumns);
    find->SetTexts(FindTabTexts::Read(file));
  }
  window_.MainList().SetColumnCaptions(keyed.playlistColumns);
  window_.TempList().SetColumnCaptions(keyed.playlistColumns);
  // The schedule tab may be absent. The container's value() gives an empty caption for a column
  // that is not there, where an index could fail.
  if (TScheduleTab* schedule = window_.Automation().ScheduleTab())
    for (int c = 0; c < 4; ++c) schedule->Model()->SetCaption(c, keyed.scheduleColumns.value(c));

  // The strings.
  PlaylistEditorTexts& editor = window_.Editing().Editor().Texts();
  // The editor's texts are held by reference, so these assignments change the ones it uses from
  // now on, with no call to hand them back.
  editor.saveQuestion = language->String(kStrSavePlaylist);
  editor.tracksWord = language->String(kStrTracks);
  editor.nothingFound = language->String(kStrNothingMoreFound);
  editor.deleteFromDiskQuestion = language->String(kStrDeleteFromDisk);
  window_.Editing().SetDetectorWords(language->String(kStrSilenceDetector), language->String(kStrOn),
                                     language->String(kStrOff));

  // The follow-ups: the jingle hint pattern from the first jingle button's hint, the jingle
  // buttons, the list summary, the status line and the caption.
  TJinglesWiring& jingles = window_.Automation().Jingles();
  // A hint of "Jingle" at tbj1 becomes the pattern for the hints of all the jingle buttons.
  // Without the key the pattern in force stays. Both branches refresh the buttons just once, since
  // SetHintText ends in a Refresh of its own.
  if (file.HasKey(QStringLiteral("Form1.Hints"), QStringLiteral("tbj1")))
    jingles.SetHintText(file.Text(QStringLiteral("Form1.Hints"), QStringLiteral("tbj1")));
  else
    jingles.Refresh();
  // These calls come after the strings above are set, so that what they build again can use the
  // new words.
  window_.Renumber(window_.MainList());
  window_.Renumber(window_.TempList());
  window_.UpdateFramePanels();
  // The title itself is unchanged; it is passed in again only to have the caption made anew.
  window_.Editing().TitleChanged(window_.Editing().Editor().Title());
}

void TLanguageWiring::ShowLanguageDialog() {
  if (!frame_) return;
  // The dialog lives on the stack and owns the label, the list and the buttons, so they all go
  // when the method returns.
  QDialog dialog(&window_);
  dialog.setObjectName(QStringLiteral("LangForm"));
  dialog.setWindowTitle(QStringLiteral("Language"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* caption = new QLabel(QStringLiteral("Select program language:"), &dialog);
  caption->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(caption);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("LangList"));
  for (const language::Choice& choice : language::AvailableLanguages(ProgramFolder())) {
    auto* item = new QListWidgetItem(choice.name, list);
    // The folder is the real key of a choice and travels with its item; the name is only what the
    // user sees.
    item->setData(Qt::UserRole, choice.folder);
    // Case is ignored, so a stored "ru" still selects the folder "RU". If no folder matches, no
    // item is made current here.
    if (choice.folder.compare(frame_->Language().Folder(), Qt::CaseInsensitive) == 0) list->setCurrentItem(item);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // A double click counts as OK; the clicked item is by then the current one, which is what is
  // read below.
  connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  // OK with no current item yields an empty folder name, and it is left to ChangeLanguage to
  // accept or refuse it.
  const QString folder = list->currentItem() ? list->currentItem()->data(Qt::UserRole).toString() : QString();
  // The frame switches first and the texts follow only if it reports success, because
  // ApplyPlayerTexts reads whatever language the frame holds at that moment.
  if (frame_->ChangeLanguage(folder)) ApplyPlayerTexts();
}
