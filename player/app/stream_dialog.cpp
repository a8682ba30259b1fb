/*
 * Builds a tabbed dialog that edits the settings of the air streams, the hourly recording and the
 * now-playing output. The constructor creates the pages, then SetWords fills in units and channel
 * names, and SetSettings loads default values. A caller loads its own values with SetSettings and
 * reads the edited ones back with Settings() after the dialog is accepted; nothing is stored here.
 * The combo boxes carry their real value as item data, so their texts can change with the language
 * without affecting the settings.
 */
#include "player/app/stream_dialog.h"

#include "common/settings/language_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The format is stored as a number beside its text, so the two lists may differ in order and
// content: streams begin with MP3, recording with Opus, and only recording offers FLAC.
void AddFormats(QComboBox* box, std::initializer_list<std::pair<const char*, audio::AirFormat>> formats) {
  for (const auto& [text, format] : formats) box->addItem(QString::fromUtf8(text), static_cast<int>(format));
}

// A caption of a form row, named so that the language file reaches it; the stream pages name
// theirs alike, so that one key gives all four.
QLabel* Caption(const QString& name, const QString& text, QWidget* page) {
  auto* label = new QLabel(text, page);
  label->setObjectName(name);
  return label;
}

// Selects by stored value, not by text. A value missing from the list falls back to the first
// entry: a sample rate of 96000 shows as 22050, and Settings() then returns 22050.
void SelectData(QComboBox* box, int value) {
  const int index = box->findData(value);
  box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

// The order matters: SetWords and SetSettings go through the widgets of every page, so all pages
// must exist by then. SetWords also supplies the texts of the sample rate and channel entries,
// which the pages create empty.
TStreamDialog::TStreamDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StreamDialog"));
  setWindowTitle(QStringLiteral("Трансляция и запись"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  for (int i = 0; i < kMaxAirStreams; ++i) {
    // The page is created without a parent; addTab hands it to the tab widget. The index counts
    // from 0, the names and titles from 1.
    QWidget* page = BuildStreamPage(i);
    page->setObjectName(QStringLiteral("tsStream%1").arg(i + 1));
    pages_->addTab(page, QStringLiteral("Поток %1").arg(i + 1));
  }
  QWidget* record = BuildRecordPage();
  record->setObjectName(QStringLiteral("tsRecord"));
  pages_->addTab(record, QStringLiteral("Запись эфира"));
  QWidget* nowPlaying = BuildNowPlayingPage();
  nowPlaying->setObjectName(QStringLiteral("tsNowPlaying"));
  pages_->addTab(nowPlaying, QStringLiteral("Сейчас в эфире"));
  layout->addWidget(pages_);
  setMinimumWidth(560);  // every page's tab in view
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  // OK only closes the dialog with the accepted result; the fields aren't checked here, and the
  // caller fetches them through Settings().
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  SetWords(StreamDialogWords{});
  SetSettings(AirOutputSettings{});
}

// Starts from the default words and offers each field to the file under its key in the
// "Stream.Other" section. The keys ch0 and ch1 follow the order of the channel box: entry 0 is
// stereo, entry 1 is mono.
StreamDialogWords StreamDialogWords::Read(const language::LanguageFile& file) {
  StreamDialogWords words;
  const QString section = QStringLiteral("Stream.Other");
  file.Take(section, QStringLiteral("kbps"), &words.kbps);
  file.Take(section, QStringLiteral("hz"), &words.hz);
  file.Take(section, QStringLiteral("days"), &words.days);
  file.Take(section, QStringLiteral("ch0"), &words.stereo);
  file.Take(section, QStringLiteral("ch1"), &words.mono);
  return words;
}

// Can be called again at any time, for instance after a change of language: it only replaces
// texts, so selections and numbers stay.
void TStreamDialog::SetWords(const StreamDialogWords& words) {
  const QString kbps = u' ' + words.kbps;
  for (StreamPage& p : streams_) {
    p.bitrate->setSuffix(kbps);
    // The text is rebuilt from the stored number, never from the old text, so units don't pile up:
    // 44100 with the word "Hz" gives "44100 Hz" on every call.
    for (int i = 0; i < p.sampleRate->count(); ++i)
      p.sampleRate->setItemText(i, QString::number(p.sampleRate->itemData(i).toInt()) + u' ' + words.hz);
    // Addressed by position, so this relies on BuildStreamPage adding stereo first and mono
    // second.
    p.channels->setItemText(0, words.stereo);
    p.channels->setItemText(1, words.mono);
  }
  recordBitrate_->setSuffix(kbps);
  recordDays_->setSuffix(u' ' + words.days);
}

// Creates one stream's widgets and records them in streams_[index], through which SetWords,
// SetSettings and Settings() reach them. It must run once for every index before any of those. The
// check box gets a name of its own per page, such as Stream1On for index 0.
QWidget* TStreamDialog::BuildStreamPage(int index) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  StreamPage& p = streams_[static_cast<size_t>(index)];
  p.on = new QCheckBox(QStringLiteral("Передавать эфир на сервер Icecast"), page);
  p.on->setObjectName(QStringLiteral("Stream%1On").arg(index + 1));
  form->addRow(p.on);
  p.host = new QLineEdit(page);
  form->addRow(Caption(QStringLiteral("lbHost"), QStringLiteral("Сервер:"), page), p.host);
  p.port = new QSpinBox(page);
  // The spin box forces values into its range, so a stored port of 0 shows as 1 and is returned as
  // 1.
  p.port->setRange(1, 65535);
  form->addRow(Caption(QStringLiteral("lbPort"), QStringLiteral("Порт:"), page), p.port);
  p.mount = new QLineEdit(page);
  form->addRow(Caption(QStringLiteral("lbMount"), QStringLiteral("Точка монтирования:"), page), p.mount);
  p.user = new QLineEdit(page);
  form->addRow(Caption(QStringLiteral("lbUser"), QStringLiteral("Пользователь:"), page), p.user);
  p.password = new QLineEdit(page);
  // This changes only what is displayed; text() still gives Settings() the characters as typed.
  p.password->setEchoMode(QLineEdit::Password);
  form->addRow(Caption(QStringLiteral("lbPassword"), QStringLiteral("Пароль:"), page), p.password);
  p.format = new QComboBox(page);
  AddFormats(p.format, {{"MP3", audio::AirFormat::Mp3}, {"Ogg Vorbis", audio::AirFormat::Vorbis}, {"Ogg Opus", audio::AirFormat::Opus}});
  form->addRow(Caption(QStringLiteral("lbFormat"), QStringLiteral("Формат:"), page), p.format);
  p.bitrate = new QSpinBox(page);
  // Applies to all formats alike. A stored bitrate outside the range is moved to its nearer end,
  // for example 500 to 320.
  p.bitrate->setRange(8, 320);
  form->addRow(Caption(QStringLiteral("lbBitrate"), QStringLiteral("Битрейт:"), page), p.bitrate);
  p.sampleRate = new QComboBox(page);
  // The entries are created with a number and no text, because the unit depends on the language;
  // SetWords writes the text.
  for (int rate : {22050, 32000, 44100, 48000}) p.sampleRate->addItem(QString(), rate);
  form->addRow(Caption(QStringLiteral("lbSampleRate"), QStringLiteral("Частота:"), page), p.sampleRate);
  p.channels = new QComboBox(page);
  // The data is the number of channels, 2 or 1, and that is what Settings() returns.
  p.channels->addItem(QString(), 2);
  p.channels->addItem(QString(), 1);
  form->addRow(Caption(QStringLiteral("lbChannels"), QStringLiteral("Каналы:"), page), p.channels);
  p.name = new QLineEdit(page);
  form->addRow(Caption(QStringLiteral("lbStationName"), QStringLiteral("Название станции:"), page), p.name);
  return page;
}

// Creates the recording page. Its widgets are single members rather than an array entry, since
// there is one recording for all streams.
QWidget* TStreamDialog::BuildRecordPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  recordOn_ = new QCheckBox(QStringLiteral("Записывать эфир в почасовые файлы"), page);
  recordOn_->setObjectName(QStringLiteral("RecordOn"));
  form->addRow(recordOn_);
  auto* folderRow = new QHBoxLayout;
  recordFolder_ = new QLineEdit(page);
  auto* browse = new QPushButton(QStringLiteral("..."), page);
  browse->setFixedWidth(32);
  connect(browse, &QPushButton::clicked, this, [this] {
    // Titled after the page the button is on, whose caption the language gives.
    const QString folder =
        QFileDialog::getExistingDirectory(this, pages_->tabText(pages_->currentIndex()), recordFolder_->text());
    // A cancelled folder dialog returns an empty string, and the folder entered before then stays.
    if (!folder.isEmpty()) recordFolder_->setText(folder);
  });
  folderRow->addWidget(recordFolder_, 1);
  folderRow->addWidget(browse);
  form->addRow(Caption(QStringLiteral("lbFolder"), QStringLiteral("Папка:"), page), folderRow);
  recordFormat_ = new QComboBox(page);
  // The first entry is also the fallback of SelectData, so an unlisted format shows as Opus.
  AddFormats(recordFormat_, {{"Opus", audio::AirFormat::Opus}, {"MP3", audio::AirFormat::Mp3}, {"FLAC", audio::AirFormat::Flac}});
  form->addRow(Caption(QStringLiteral("lbFormat"), QStringLiteral("Формат:"), page), recordFormat_);
  recordBitrate_ = new QSpinBox(page);
  recordBitrate_->setRange(8, 320);
  form->addRow(Caption(QStringLiteral("lbBitrate"), QStringLiteral("Битрейт:"), page), recordBitrate_);
  recordDays_ = new QSpinBox(page);
  // With a minimum of 1 the page can't express "keep nothing" or "keep for ever".
  recordDays_->setRange(1, 3650);
  form->addRow(Caption(QStringLiteral("lbKeepDays"), QStringLiteral("Хранить:"), page), recordDays_);
  // An information row without a field; it tells the user how the recordings are laid out under
  // the chosen folder.
  form->addRow(Caption(QStringLiteral("lbFiles"), QStringLiteral("Файлы: <папка>/ГГГГ-ММ-ДД/ЧЧ-00.<расширение>"), page));
  return page;
}

// Creates the page with the JSON switch and the command to run. The command is a plain text field:
// nothing here checks that the program exists.
QWidget* TStreamDialog::BuildNowPlayingPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  nowPlayingOn_ = new QCheckBox(QStringLiteral("Писать Temp/nowplaying.json при каждом старте трека"), page);
  nowPlayingOn_->setObjectName(QStringLiteral("NowPlayingOn"));
  form->addRow(nowPlayingOn_);
  nowPlayingCommand_ = new QLineEdit(page);
  nowPlayingCommand_->setObjectName(QStringLiteral("NowPlayingCommand"));
  form->addRow(Caption(QStringLiteral("lbCommand"), QStringLiteral("Программа:"), page), nowPlayingCommand_);
  auto* hint = new QLabel(QStringLiteral("Запускается без оболочки с аргументами: название, исполнитель, файл, тип, "
                                         "начало, длительность в мс, следующий трек."),
                          page);
  hint->setObjectName(QStringLiteral("lbCommandNote"));
  // Wrapping lets the long note take several lines instead of forcing the dialog wider.
  hint->setWordWrap(true);
  form->addRow(hint);
  return page;
}

// Overwrites every field of the dialog, including unsaved edits. Numbers outside a spin box's
// range and values missing from a combo box are adjusted on the way in, so Settings() can return
// something other than what was passed here.
void TStreamDialog::SetSettings(const AirOutputSettings& settings) {
  for (int i = 0; i < kMaxAirStreams; ++i) {
    const StreamSettings& s = settings.streams[static_cast<size_t>(i)];
    StreamPage& p = streams_[static_cast<size_t>(i)];
    p.on->setChecked(s.on);
    p.host->setText(s.host);
    p.port->setValue(s.port);
    p.mount->setText(s.mount);
    p.user->setText(s.user);
    p.password->setText(s.password);
    SelectData(p.format, static_cast<int>(s.format));
    p.bitrate->setValue(s.bitrateKbps);
    SelectData(p.sampleRate, s.sampleRate);
    SelectData(p.channels, s.channels);
    p.name->setText(s.name);
  }
  recordOn_->setChecked(settings.record.on);
  recordFolder_->setText(settings.record.folder);
  SelectData(recordFormat_, static_cast<int>(settings.record.format));
  recordBitrate_->setValue(settings.record.bitrateKbps);
  recordDays_->setValue(settings.record.keepDays);
  nowPlayingOn_->setChecked(settings.nowPlaying.on);
  nowPlayingCommand_->setText(settings.nowPlaying.command);
}

// The counterpart of SetSettings, which also tidies some texts. It starts from default settings,
// so a field with no widget in this dialog would come back with its default, not with the value
// loaded earlier.
AirOutputSettings TStreamDialog::Settings() const {
  AirOutputSettings settings;
  for (int i = 0; i < kMaxAirStreams; ++i) {
    StreamSettings& s = settings.streams[static_cast<size_t>(i)];
    const StreamPage& p = streams_[static_cast<size_t>(i)];
    s.on = p.on->isChecked();
    s.host = p.host->text().trimmed();
    s.port = p.port->value();
    s.mount = p.mount->text().trimmed();
    // A mount point is returned with a leading slash: "live" becomes "/live", "/live" stays, and
    // an empty field becomes "/".
    if (!s.mount.startsWith(QLatin1Char('/'))) s.mount.prepend(QLatin1Char('/'));
    // User, password and station name are taken as typed, unlike host and mount, so spaces around
    // them are kept.
    s.user = p.user->text();
    s.password = p.password->text();
    // Reverses the cast in AddFormats. SelectData leaves an entry selected in every case, so there
    // is a stored number to read.
    s.format = static_cast<audio::AirFormat>(p.format->currentData().toInt());
    s.bitrateKbps = p.bitrate->value();
    s.sampleRate = p.sampleRate->currentData().toInt();
    s.channels = p.channels->currentData().toInt();
    s.name = p.name->text();
  }
  settings.record.on = recordOn_->isChecked();
  // A folder field that is empty or holds only spaces gives the default folder of RecordSettings,
  // so the result isn't blank merely because the field was cleared.
  settings.record.folder = recordFolder_->text().trimmed().isEmpty() ? RecordSettings{}.folder : recordFolder_->text().trimmed();
  settings.record.format = static_cast<audio::AirFormat>(recordFormat_->currentData().toInt());
  settings.record.bitrateKbps = recordBitrate_->value();
  settings.record.keepDays = recordDays_->value();
  settings.nowPlaying.on = nowPlayingOn_->isChecked();
  settings.nowPlaying.command = nowPlayingCommand_->text().trimmed();
  return settings;
}
