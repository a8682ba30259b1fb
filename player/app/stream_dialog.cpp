#include "player/app/stream_dialog.h"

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

void AddFormats(QComboBox* box, std::initializer_list<std::pair<const char*, audio::AirFormat>> formats) {
  for (const auto& [text, format] : formats) box->addItem(QString::fromUtf8(text), static_cast<int>(format));
}

void SelectData(QComboBox* box, int value) {
  const int index = box->findData(value);
  box->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

TStreamDialog::TStreamDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StreamDialog"));
  setWindowTitle(QStringLiteral("Трансляция и запись"));
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  for (int i = 0; i < kMaxAirStreams; ++i) pages_->addTab(BuildStreamPage(i), QStringLiteral("Поток %1").arg(i + 1));
  pages_->addTab(BuildRecordPage(), QStringLiteral("Запись эфира"));
  pages_->addTab(BuildNowPlayingPage(), QStringLiteral("Сейчас в эфире"));
  layout->addWidget(pages_);
  setMinimumWidth(560);  // every page's tab in view
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  SetSettings(AirOutputSettings{});
}

QWidget* TStreamDialog::BuildStreamPage(int index) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  StreamPage& p = streams_[static_cast<size_t>(index)];
  p.on = new QCheckBox(QStringLiteral("Передавать эфир на сервер Icecast"), page);
  p.on->setObjectName(QStringLiteral("Stream%1On").arg(index + 1));
  form->addRow(p.on);
  p.host = new QLineEdit(page);
  form->addRow(QStringLiteral("Сервер:"), p.host);
  p.port = new QSpinBox(page);
  p.port->setRange(1, 65535);
  form->addRow(QStringLiteral("Порт:"), p.port);
  p.mount = new QLineEdit(page);
  form->addRow(QStringLiteral("Точка монтирования:"), p.mount);
  p.user = new QLineEdit(page);
  form->addRow(QStringLiteral("Пользователь:"), p.user);
  p.password = new QLineEdit(page);
  p.password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Пароль:"), p.password);
  p.format = new QComboBox(page);
  AddFormats(p.format, {{"MP3", audio::AirFormat::Mp3}, {"Ogg Vorbis", audio::AirFormat::Vorbis}, {"Ogg Opus", audio::AirFormat::Opus}});
  form->addRow(QStringLiteral("Формат:"), p.format);
  p.bitrate = new QSpinBox(page);
  p.bitrate->setRange(8, 320);
  p.bitrate->setSuffix(QStringLiteral(" кбит/с"));
  form->addRow(QStringLiteral("Битрейт:"), p.bitrate);
  p.sampleRate = new QComboBox(page);
  for (int rate : {22050, 32000, 44100, 48000}) p.sampleRate->addItem(QStringLiteral("%1 Гц").arg(rate), rate);
  form->addRow(QStringLiteral("Частота:"), p.sampleRate);
  p.channels = new QComboBox(page);
  p.channels->addItem(QStringLiteral("Стерео"), 2);
  p.channels->addItem(QStringLiteral("Моно"), 1);
  form->addRow(QStringLiteral("Каналы:"), p.channels);
  p.name = new QLineEdit(page);
  form->addRow(QStringLiteral("Название станции:"), p.name);
  return page;
}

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
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Папка записи"), recordFolder_->text());
    if (!folder.isEmpty()) recordFolder_->setText(folder);
  });
  folderRow->addWidget(recordFolder_, 1);
  folderRow->addWidget(browse);
  form->addRow(QStringLiteral("Папка:"), folderRow);
  recordFormat_ = new QComboBox(page);
  AddFormats(recordFormat_, {{"Opus", audio::AirFormat::Opus}, {"MP3", audio::AirFormat::Mp3}, {"FLAC", audio::AirFormat::Flac}});
  form->addRow(QStringLiteral("Формат:"), recordFormat_);
  recordBitrate_ = new QSpinBox(page);
  recordBitrate_->setRange(8, 320);
  recordBitrate_->setSuffix(QStringLiteral(" кбит/с"));
  form->addRow(QStringLiteral("Битрейт:"), recordBitrate_);
  recordDays_ = new QSpinBox(page);
  recordDays_->setRange(1, 3650);
  recordDays_->setSuffix(QStringLiteral(" дн."));
  form->addRow(QStringLiteral("Хранить:"), recordDays_);
  form->addRow(new QLabel(QStringLiteral("Файлы: <папка>/ГГГГ-ММ-ДД/ЧЧ-00.<расширение>"), page));
  return page;
}

QWidget* TStreamDialog::BuildNowPlayingPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  nowPlayingOn_ = new QCheckBox(QStringLiteral("Писать Temp/nowplaying.json при каждом старте трека"), page);
  nowPlayingOn_->setObjectName(QStringLiteral("NowPlayingOn"));
  form->addRow(nowPlayingOn_);
  nowPlayingCommand_ = new QLineEdit(page);
  nowPlayingCommand_->setObjectName(QStringLiteral("NowPlayingCommand"));
  form->addRow(QStringLiteral("Программа:"), nowPlayingCommand_);
  auto* hint = new QLabel(QStringLiteral("Запускается без оболочки с аргументами: название, исполнитель, файл, тип, "
                                         "начало, длительность в мс, следующий трек."),
                          page);
  hint->setWordWrap(true);
  form->addRow(hint);
  return page;
}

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

AirOutputSettings TStreamDialog::Settings() const {
  AirOutputSettings settings;
  for (int i = 0; i < kMaxAirStreams; ++i) {
    StreamSettings& s = settings.streams[static_cast<size_t>(i)];
    const StreamPage& p = streams_[static_cast<size_t>(i)];
    s.on = p.on->isChecked();
    s.host = p.host->text().trimmed();
    s.port = p.port->value();
    s.mount = p.mount->text().trimmed();
    if (!s.mount.startsWith(QLatin1Char('/'))) s.mount.prepend(QLatin1Char('/'));
    s.user = p.user->text();
    s.password = p.password->text();
    s.format = static_cast<audio::AirFormat>(p.format->currentData().toInt());
    s.bitrateKbps = p.bitrate->value();
    s.sampleRate = p.sampleRate->currentData().toInt();
    s.channels = p.channels->currentData().toInt();
    s.name = p.name->text();
  }
  settings.record.on = recordOn_->isChecked();
  settings.record.folder = recordFolder_->text().trimmed().isEmpty() ? RecordSettings{}.folder : recordFolder_->text().trimmed();
  settings.record.format = static_cast<audio::AirFormat>(recordFormat_->currentData().toInt());
  settings.record.bitrateKbps = recordBitrate_->value();
  settings.record.keepDays = recordDays_->value();
  settings.nowPlaying.on = nowPlayingOn_->isChecked();
  settings.nowPlaying.command = nowPlayingCommand_->text().trimmed();
  return settings;
}
