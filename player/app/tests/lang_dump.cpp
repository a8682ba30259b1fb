// Writes the built-in texts of the three programs' windows as language files ("lang.ini",
// "lang_b.ini", "lang_g.ini" of "Lang/RU"): each named component's caption and hint, the keyed
// lists and the strings. The station's Russian files are made with it; translations start from
// them. Usage: lang_dump <output folder>. A value loses the spaces at its ends when it is read;
// where they matter (a text joined to a number or a path) the station's files keep them behind an
// invisible word joiner (U+2060).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QRegularExpression>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextStream>
#include <cstdio>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "database/app/base_window.h"
#include "database/exchange/base_command_line.h"
#include "database/app/options_dialog.h"
#include "database/app/progress_form.h"
#include "database/app/statistics_window.h"
#include "database/app/tag_editor.h"
#include "database/catalogue/catalogue.h"
#include "database/operations/base_options.h"
#include "database/operations/statistics.h"
#include "database/operations/tag_edit.h"
#include "generator/app/weaver_window.h"
#include "generator/weaver_session.h"
#include "player/app/effects_window.h"
#include "player/app/encoder_dialog.h"
#include "player/app/find_tab.h"
#include "player/app/monitor_window.h"
#include "player/app/plugins_dialog.h"
#include "player/app/stream_dialog.h"
#include "player/frame/tray_icon.h"
#include "player/sound/encoder_settings.h"
#include "player/app/hot_keys_dialog.h"
#include "player/app/hot_keys_wiring.h"
#include "player/app/jingle_list_dialog.h"
#include "player/app/automation_wiring.h"
#include "player/app/main_window.h"
#include "player/app/notepad_window.h"
#include "player/app/schedule_editor.h"
#include "player/app/settings_dialog.h"
#include "player/automation/jingle_bank.h"
#include "player/automation/schedule_list.h"
#include "player/frame/player_language.h"
#include "database/catalogue/catalogue_options.h"

namespace {

using Lines = QList<QPair<QString, QString>>;

// Finds the one text a translator would see on an object. The order of the casts matters: menus,
// buttons, labels and group boxes are widgets too and must be tried before the general widget
// branch, which knows only tab pages and window titles. An empty result means that there is no
// caption, and callers leave such objects out.
QString CaptionOf(QObject* o) {
  if (auto* a = qobject_cast<QAction*>(o)) return a->text();
  if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
  if (auto* w = qobject_cast<QWidget*>(o)) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and
    // its grandparent the tab widget. The caption of a page is held by the tab widget, not by the
    // page. For a widget without a parent both casts simply give null.
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (tabs && tabs->indexOf(w) >= 0) return tabs->tabText(tabs->indexOf(w));
    // Reached only by widgets that are no tab page. Inner widgets that are not windows fall
    // through to the empty string.
    if (w->isWindow()) return w->windowTitle();
  }
  return QString();
}

QString HintOf(QObject* o) {
  // An action's tool tip is its text unless it was given one; none of the programs gives one.
  if (qobject_cast<QAction*>(o) || qobject_cast<QMenu*>(o)) return QString();
  // Menus are widgets as well, so the test above has to come first to keep them out of this
  // branch.
  if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
  return QString();
}

// Texts that are values the program shows (numbers, times, file names), not captions.
bool IsValue(const QString& text) {
  // The first alternative must cover the whole text: "0:00:00" and "100 %" are values, while
  // "44100 Hz" is kept for its letters. An empty text matches too. The second alternative looks
  // only at the start, so whatever begins with two question marks is a value.
  static const QRegularExpression value(QStringLiteral("^[-+0-9:.,%/ ]*$|^\\?\\?"));
  return value.match(text).hasMatch();
}

// Walks the window and all its descendants and appends name and text pairs. With menus set it
// takes captions from actions and menus, otherwise from everything else, so a window with both
// needs two calls. Either list may be null when the caller does not want it. Objects named in skip
// are left out.
void Collect(QWidget* window, bool menus, const QStringList& skip, Lines* captions, Lines* hints) {
  // The window itself goes first, because findChildren() does not return the object it is called
  // on. Its title therefore heads the section.
  QList<QObject*> objects{window};
  for (QObject* o : window->findChildren<QObject*>()) objects << o;
  // A name is a key in the language file, so the first object that bears it wins and later ones
  // are passed over, even if the first had no caption.
  QStringList seen;
  for (QObject* o : objects) {
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || seen.contains(name) || skip.contains(name)) continue;
    // Windows of their own (the notepad) have their own sections.
    if (o != window && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow() && skip.contains(QStringLiteral("*windows")))
      continue;
    // An action is left out together with its owner: "NotesFrm" in the player's skip list also
    // removes the actions whose direct parent is the notepad. Only the direct parent is tested,
    // not those further up.
    if (auto* a = qobject_cast<QAction*>(o); a && a->parent() && skip.contains(a->parent()->objectName())) continue;
    const bool isMenu = qobject_cast<QAction*>(o) || qobject_cast<QMenu*>(o);
    // An object of the other kind gives no caption in this pass, but its hint is still taken when
    // hints are wanted. Its name is not marked as seen.
    if (isMenu != menus && captions) {
      if (hints && !HintOf(o).isEmpty()) hints->append({name, HintOf(o)});
      continue;
    }
    seen << name;
    const QString caption = CaptionOf(o);
    // In a menu pass the window's own title is dropped, so a section of menu texts holds no window
    // caption.
    if (captions && !caption.isEmpty() && !IsValue(caption) && !(o == window && menus)) captions->append({name, caption});
    if (hints && !HintOf(o).isEmpty()) hints->append({name, HintOf(o)});
  }
}

// Writes one section with CRLF line ends and a blank line after it. An empty list writes nothing
// at all, so no heading stands without entries.
void Section(QTextStream& out, const QString& name, const Lines& lines) {
  if (lines.isEmpty()) return;
  out << "[" << name << "]\r\n";
  for (const auto& [key, value] : lines) {
    QString v = value;
    // An entry has to fit on one line. The pair is replaced before the single line feed, so
    // "a\r\nb" becomes "a b"; in the other order a carriage return would stay in the value.
    v.replace("\r\n", " ").replace('\n', ' ');
    out << key << "=" << v << "\r\n";
  }
  out << "\r\n";
}

// Builds keys from a prefix and a running number: prefix "i" with first = 1 gives i1, i2 and so
// on. The key depends on the position alone, so inserting a text in the middle of a list moves
// every later key.
Lines Numbered(const QString& prefix, int first, const QStringList& values) {
  Lines lines;
  for (int i = 0; i < values.size(); ++i) lines.append({prefix + QString::number(first + i), values[i]});
  return lines;
}

// Replaces an existing file. The text is written in binary mode after a UTF-8 byte order mark, so
// the CRLF ends from Section() reach the disk unchanged. False means that the file could not be
// opened.
bool WriteFile(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write("\xEF\xBB\xBF");
  file.write(text.toUtf8());
  return true;
}

}  // namespace

// Each program gets a block of its own: its windows are built, their texts collected in a string,
// and everything in the block is destroyed before the file is written. The exit code is 0 when
// done, 1 when a file cannot be opened, which also ends the run before the next program, and 2
// when the folder argument is missing.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: lang_dump <folder>\n");
    return 2;
  }
  // The slash is added here because the file names are simply appended to this string further
  // down.
  const QString folder = QString::fromLocal8Bit(argv[1]) + '/';
  QDir().mkpath(folder);
  // Set before the first window is made, since the player's window brings its sound objects with
  // it.
  audio::SetOfflineRendering(true);

  // --- the player ---
  QString player;
  {
    // The stream writes into a string declared outside the block, so the text outlives both the
    // stream and the window.
    QTextStream out(&player);
    TForm1 window(TForm1::Options{false});
    // Texts the program sets itself as it runs (on-air text, list summaries, jingle slots, the
    // profile menu's items, panels of values).
    QStringList skip{"Form1", "NotesFrm", "Memo", "Label42", "AutoAmpLabel", "OnAirLabel", "ClockLabel", "TimeLabel1", "TimeLabel2", "SummaryLabel", "VolumesLabel",
                     "SilenceLabel", "PriorityPanel", "DetectorPanel", "GainLabel", "FindStatus", "BlockOverlay"};
    // The nine jingle slots are left out under both of their names, jin1 to jin9 and tbj1 to tbj9,
    // as their texts are set while the program runs.
    for (int i = 1; i <= 9; ++i) skip << QStringLiteral("jin%1").arg(i) << QStringLiteral("tbj%1").arg(i);
    Lines captions, hints, menuItems, menuHints;
    // Two passes over the same window with the same skip list: first controls with their hints,
    // then menus and actions without hints.
    Collect(&window, false, skip, &captions, &hints);
    Collect(&window, true, skip, &menuItems, nullptr);
    // Added by hand because the skip list has removed tbj1 along with the other slots, and its
    // hint is still to be translated.
    hints.append({"tbj1", QStringLiteral("Джингл")});
    Section(out, "Form1.Captions", captions);
    Section(out, "Form1.Hints", hints);
    Section(out, "Form1.MenuItems", menuItems);
    Section(out, "Form1.MenuHints", menuHints);
    Lines notes;
    // The notepad belongs to the main window but was skipped by name above, so its actions get a
    // section of their own here.
    Collect(window.HotKeys().Notes(), true, {}, &notes, nullptr);
    Section(out, "NotesFrm.Menus", notes);

    // Declared before the dialog that is built from them, so they outlive it. The sources are
    // needed once more for "Settings.Other" below.
    Preferences values;
    SettingsDialogSources sources;
    TfrmSettings settings(values, sources);
    Lines settingsCaptions;
    // The named labels show current values and devices, which are not captions to translate.
    Collect(&settings, false, {"lbIntervalValue", "lbBufferValue", "lbMicDeviceName", "lbMicTypeName"}, &settingsCaptions, nullptr);
    Section(out, "Settings.Captions", settingsCaptions);
    ScheduleEditorState state;
    TScheduleEditor editor(state, QString());
    Lines scheduleCaptions;
    Collect(&editor, false, {"lbLevel", "lbWarning"}, &scheduleCaptions, nullptr);
    Section(out, "Schedule.Captions", scheduleCaptions);
    TJingleListDialog jingles(window.Automation().Automation().Jingles(), QString());
    Lines jingleCaptions;
    Collect(&jingles, false, {}, &jingleCaptions, nullptr);
    Section(out, "JinList.Captions", jingleCaptions);
    HotKeyTable table;
    THotKeysForm keys(table);
    Lines keyCaptions;
    QStringList keyNames;
    // The labels Key0 to Key20 show the assigned keys, such as "Alt+B" on Key12, and not
    // translatable captions.
    for (int k = 0; k <= 20; ++k) keyNames << QStringLiteral("Key%1").arg(k);
    Collect(&keys, false, keyNames, &keyCaptions, nullptr);
    Section(out, "Hotkey.Captions", keyCaptions);
    // The windows of the sound, plug-ins, encoder and broadcast menus and the tray's menu.
    const auto window_section = [&out](QWidget* w, const char* section, bool menus, const QStringList& skip) {
      Lines lines;
      Collect(w, menus, skip, &lines, nullptr);
      Section(out, section, lines);
    };
    TAdditionalFxWindow effects(window.Sound());
    window_section(&effects, "AdditionalFx.Captions", false, {});
    TRearPlay monitor(window.Monitor(), false);
    window_section(&monitor, "RearPlay.Captions", false, {"RearPlay"});  // its caption is the file's name
    TPluginsDialog plugins(window.Plugins());
    window_section(&plugins, "Plugins.Captions", false, {});
    TEncoderDialog encoder(folder + "no-presets.prs", EncoderSettings{});
    window_section(&encoder, "Encoder.Captions", false, {});
    TStreamDialog stream;
    window_section(&stream, "Stream.Captions", false, {});
    // A default-constructed set of words holds the built-in texts, so no running stream is needed
    // to read them. The same way is used for the Find tab, the catalogue and the generator.
    const StreamDialogWords words;
    Section(out, "Stream.Other", {{"kbps", words.kbps}, {"hz", words.hz}, {"days", words.days}, {"ch0", words.stereo}, {"ch1", words.mono}});
    PlayerTrayIcon tray({}, false);
    window_section(tray.Menu(), "Tray.Menus", true, {});

    QStringList fields;
    // The names are read from the box in its own order, which gives them the keys i1, i2 and so
    // on. The one added after the loop takes the number that follows the last.
    for (int i = 0; i < window.FindTab()->FieldBox()->count(); ++i) fields << window.FindTab()->FieldBox()->itemText(i);
    // The eighth field (the file) has no built-in name in the box; the language files give it.
    fields << QStringLiteral("Файл");
    Section(out, "FindIndexes", Numbered("i", 1, fields));
    QStringList columns;
    // Asks the model for its headers, so the file has the titles that the list shows. The count of
    // five is fixed here and must grow with the model if a column is to be translated too.
    for (int c = 0; c < 5; ++c) columns << window.TempList().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    Section(out, "PlaylistColumns", Numbered("c", 0, columns));
    QStringList findColumns;
    for (int c = 0; c < 4; ++c) findColumns << window.FindTab()->Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    Section(out, "FindlistColumns", Numbered("c", 0, findColumns));
    const FindTabTexts find;
    Section(out, "FindTab.Strings", Numbered("s", 0, {find.search, find.field, find.found, find.shown, find.noDatabase, find.addAll}));
    ScheduleList list;
    ScheduleTableModel schedule(list);
    QStringList scheduleColumns;
    for (int c = 0; c < 4; ++c) scheduleColumns << schedule.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    Section(out, "ScheduleColumns", Numbered("c", 0, scheduleColumns));
    // Both lists count from 0 in one section; their prefixes "cl" and "vl" keep the keys apart.
    Lines other = Numbered("cl", 0, sources.closeChoices) + Numbered("vl", 0, sources.volumeChoices);
    Section(out, "Settings.Other", other);
    Section(out, "Strings", Numbered("s", 0, QStringList(BuiltInPlayerStrings().begin(), BuiltInPlayerStrings().end())));
  }
  if (!WriteFile(folder + "lang.ini", player)) return 1;

  // --- the database ---
  QString base;
  {
    QTextStream out(&base);
    BaseCommandLine commandLine;
    TBase_main_window window(commandLine);
    Lines captions;
    // Takes only buttons and labels and does not go through Collect(), so repeated names are not
    // filtered and the window's own title is not written.
    for (QObject* o : window.findChildren<QObject*>()) {
      if (o->objectName().isEmpty() || o->objectName().startsWith("qt_")) continue;
      if (!qobject_cast<QAbstractButton*>(o) && !qobject_cast<QLabel*>(o)) continue;
      const QString caption = CaptionOf(o);
      if (!caption.isEmpty() && !IsValue(caption)) captions.append({o->objectName(), caption});
    }
    Section(out, "Main.Captions", captions);
    Lines menus;
    // Actions are listed on their own because the loop above passes them over.
    for (QAction* a : window.findChildren<QAction*>())
      if (!a->objectName().isEmpty() && !a->text().isEmpty()) menus.append({a->objectName(), a->text()});
    Section(out, "Main.Menus", menus);
    QStringList columns;
    // Uses the first item view found in the window for the nine titles. A second view placed
    // before the main list would change what is written here.
    for (int c = 0; c < 9; ++c) columns << window.findChild<QAbstractItemView*>()->model()->headerData(c, Qt::Horizontal).toString();
    Section(out, "Main.ListColumns", Numbered("c", 0, columns));
    // The other windows, as Base applies them: buttons, labels, groups and the window's title.
    const auto dialog = [&out](QWidget* root, const char* section, const QStringList& skip) {
      Lines lines;
      // The title is written first, under the window's own object name, and only when both are
      // set. findChildren() below does not return the window itself.
      if (!root->objectName().isEmpty() && !root->windowTitle().isEmpty()) lines.append({root->objectName(), root->windowTitle()});
      for (QObject* o : root->findChildren<QObject*>()) {
        if (o->objectName().isEmpty() || o->objectName().startsWith("qt_") || skip.contains(o->objectName())) continue;
        if (!qobject_cast<QAbstractButton*>(o) && !qobject_cast<QLabel*>(o) && !qobject_cast<QGroupBox*>(o)) continue;
        const QString caption = CaptionOf(o);
        if (!caption.isEmpty() && !IsValue(caption)) lines.append({o->objectName(), caption});
      }
      Section(out, section, lines);
    };
    BaseOptions options;
    TOptFrm optionsDialog(options, QFont());
    dialog(&optionsDialog, "Options.Captions", {"SampleMP3", "SampleWMA", "SampleOGG", "SampleWAV"});
    TBaseProgressForm progress(&window);
    dialog(&progress, "Progress.Captions", {});
    Catalogue catalogue;
    TStatThrd worker(catalogue, QLocale());
    TStatFrm statistics(0, QStringLiteral("0:00:00"), worker);
    // The listed labels are filled with results of the statistics, so only the fixed captions
    // around them are kept.
    dialog(&statistics, "StatFrm.Captions",
           {"FileSize", "BaseSize", "Shortest", "Longest", "Average", "Genre", "Year", "Artists"});
    TTagEdit tags(TagEditorInput{}, false);
    dialog(&tags, "TagEdit.Captions", {});
    const CatalogueTexts texts;
    // These keys are names and not numbers, so the order of the entries does not matter, but each
    // key must stay with its text.
    Section(out, "Strings", {{"_p_addtracks", texts.addTracks}, {"_p_scanfolders", texts.scanFolders},
                             {"_p_readtags", texts.readTags}, {"_p_counttime", texts.countTime},
                             {"_ask_delfile", texts.askDeleteFile}, {"_ask_savebase", texts.askSaveBase},
                             {"_ask_checkbase", texts.askCheckBase}, {"_str1", texts.recordsRemoved}});
  }
  if (!WriteFile(folder + "lang_b.ini", base)) return 1;

  // --- the generator ---
  QString weaver;
  {
    QTextStream out(&weaver);
    WeaverSession session(folder);
    TWeaverWnd::Options options;
    options.registerWindow = false;
    TWeaverWnd window(session, options);
    Lines captions;
    // Every named object with a caption is taken, actions and menus included, so the generator has
    // one common section in place of separate ones for captions and menus.
    for (QObject* o : window.findChildren<QObject*>()) {
      if (o->objectName().isEmpty() || o->objectName().startsWith("qt_")) continue;
      const QString caption = CaptionOf(o);
      if (!caption.isEmpty() && !IsValue(caption)) captions.append({o->objectName(), caption});
    }
    Section(out, "Captions", captions);
    const GeneratorStrings s;
    // The keys s0 to s4 follow the order written here, so a new string belongs at the end.
    Section(out, "Strings", Numbered("s", 0, {s.notEnoughTracks, s.errorCaption, s.none, s.cannotCreate, s.catalogueSize}));
  }
  if (!WriteFile(folder + "lang_g.ini", weaver)) return 1;
  // Comes after the last block, when every window and session that may use audio has been
  // destroyed.
  audio::FreeAll();
  return 0;
}
