/*
 * Shows figures about the catalogue while a worker is still computing them. The constructor fills
 * in what is known, puts a waiting text in the other rows and connects the worker's signals.
 * Lengths, Texts and Sizes then replace those texts, and Sizes also feeds the legend and the pie.
 * The gauge relies on the order of the signals: Texts ends its busy phase, sizeProgress moves it
 * after that, and Sizes hides it. Rows are found by object name, so the names given in the
 * constructor are keys for the later methods.
 */
#include "database/app/statistics_window.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/platform/report.h"
#include "database/catalogue/catalogue_record.h"
#include "database/operations/catalogue_table_model.h"
#include "database/operations/statistics.h"

namespace {
// The position in this array is the type number. The colours, the legend labels and the counters
// in Sizes use the same order, so a change here must be made there too.
const char* const kTypeNames[] = {"MP3", "WAV", "WMA", "Ogg"};
}

// ------------------------------------------------------------------ pie

TStatPie::TStatPie(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PaintBox1"));
  setFixedSize(138, 138);
}

// The legend and the slices both take their colour from here by type number, which keeps them
// matched. The array is built at the first call and lives on, so returning a reference is fine.
const std::array<QColor, 4>& TStatPie::Colours() {
  // Blue, magenta, orange, green (the blue-green-red values FF0000, FF00FF, 3399FF, 40FF00).
  static const std::array<QColor, 4> colours = {ColourFromBgr(0xFF0000), ColourFromBgr(0xFF00FF), ColourFromBgr(0x3399FF),
                                                ColourFromBgr(0x40FF00)};
  return colours;
}

void TStatPie::SetShares(const std::array<double, 4>& shares) {
  shares_ = shares;
  // Tells "no shares yet" from shares that are all zero; until it is set, paintEvent draws
  // nothing.
  ready_ = true;
  update();
}

void TStatPie::paintEvent(QPaintEvent*) {
  if (!ready_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The inset leaves a circle 128 wide in the 138 pixel widget, with room for the outline.
  const QRectF circle = QRectF(rect()).adjusted(5, 5, -5, -5);
  // Qt's angles run counter-clockwise from three o'clock in 1/16 degree: the leftmost point is
  // 180 degrees, and clockwise is negative.
  double start = 180.0;
  for (int type = 0; type < 4; ++type) {
    const double share = shares_[type];
    // A share of 25 spans 90 degrees: the first slice is drawn from 2880 with a span of -1440
    // sixteenths, and the next one starts at 90 degrees.
    const double span = share * 360.0 / 100.0;
    if (share >= 0.1) {
      painter.setPen(Qt::black);
      painter.setBrush(Colours()[type]);
      painter.drawPie(circle, static_cast<int>(start * 16), static_cast<int>(-span * 16));
    }
    // The start moves on even when the slice was too thin to draw, so the slices after it keep
    // their true angles.
    start -= span;
  }
}

// ------------------------------------------------------------------ window

TStatFrm::TStatFrm(qsizetype count, const QString& totalTime, TStatThrd& worker, QWidget* parent)
    : QDialog(parent), count_(count) {
  setObjectName(QStringLiteral("StatFrm"));
  setWindowTitle(QStringLiteral("Statistics"));
  setMinimumWidth(640);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* form = new QFormLayout;
  form->setHorizontalSpacing(12);
  // Adds one row. `name` becomes the value label's object name, by which Value() finds it, and the
  // caption gets the same name with "lbl" in front.
  const auto row = [&](const char* name, const char* caption, const QString& value) {
    auto* label = new QLabel(value, this);
    label->setObjectName(QLatin1String(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    auto* captionLabel = new QLabel(QString::fromUtf8(caption), this);
    captionLabel->setObjectName(QStringLiteral("lbl") + QLatin1String(name));
    form->addRow(captionLabel, label);
    return label;
  };
  const QString wait = QStringLiteral("<wait>");
  row("TrackCount", "Kоличество треков", QString::number(count));  // the first letter is a Latin K
  row("TotalTime", "Общее время", totalTime);
  row("FileSize", "Размер файлов", wait);
  // Reckoned from the count alone, at 424 bytes a track: 1000 tracks show as 414.06 KB.
  row("BaseSize", "Размер базы данных", QString::asprintf("%.2f KB", count * 424.0 / 1024.0));
  QLabel* shortest = row("Shortest", "Самый короткий трек", wait);
  QLabel* longest = row("Longest", "Самый длинный трек", wait);
  row("Average", "Средняя длина треков", wait);
  row("Genre", "Самый популярный стиль", wait);
  row("Year", "Самый популярный год", wait);
  row("Artists", "Количество исполнителей", wait);
  for (QLabel* clickable : {shortest, longest}) {
    clickable->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter watches these two for the mouse release.
    clickable->installEventFilter(this);
  }
  top->addLayout(form, 1);
  auto* chart = new QVBoxLayout;
  pie_ = new TStatPie(this);
  chart->addWidget(pie_, 0, Qt::AlignHCenter);
  for (int type = 0; type < 4; ++type) {
    legend_[type] = new QLabel(this);
    legend_[type]->setObjectName(QStringLiteral("Legend%1").arg(kTypeNames[type]));
    // Without this the label would not paint the Window colour set below.
    legend_[type]->setAutoFillBackground(true);
    QPalette palette = legend_[type]->palette();
    palette.setColor(QPalette::Window, TStatPie::Colours()[type]);
    // Readable on each panel: light text on the dark blue, dark text elsewhere.
    palette.setColor(QPalette::WindowText, qGray(TStatPie::Colours()[type].rgb()) < 80 ? Qt::white : Qt::black);
    // qGray gives 39 for the blue, under the limit of 80, so its text is white; the magenta gives
    // 127 and gets black text.
    legend_[type]->setPalette(palette);
    legend_[type]->setMinimumWidth(140);
    chart->addWidget(legend_[type]);
  }
  chart->addStretch(1);
  top->addLayout(chart);
  layout->addLayout(top);
  gauge_ = new QProgressBar(this);
  gauge_->setObjectName(QStringLiteral("Gauge"));
  gauge_->setRange(0, 100);
  // While busy the value means nothing, so no percentage is shown; Texts turns the text on.
  gauge_->setTextVisible(false);
  layout->addWidget(gauge_);
  auto* buttons = new QDialogButtonBox(this);
  // Named, so that the language file's "StatFrm.Captions" reaches it.
  buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnClose"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The busy gauge: one step every 10 ms, wrapping at 100, until the worker reports progress.
  busy_.setInterval(10);
  connect(&busy_, &QTimer::timeout, this, [this] { gauge_->setValue(gauge_->value() >= 100 ? 0 : gauge_->value() + 1); });
  busy_.start();
  // With this window as the receiver, signals emitted in another thread are queued to the window's
  // own thread, and the connections end when the window is destroyed.
  connect(&worker, &TStatThrd::lengthsReady, this, &TStatFrm::Lengths);
  connect(&worker, &TStatThrd::textsReady, this, &TStatFrm::Texts);
  connect(&worker, &TStatThrd::sizeProgress, this, [this](int percent) { gauge_->setValue(percent); });
  connect(&worker, &TStatThrd::sizesReady, this, &TStatFrm::Sizes);
}

// Gives null for a name no row has. The callers here use the result unchecked, so they must pass
// names from the constructor.
QLabel* TStatFrm::Value(const QString& objectName) const { return findChild<QLabel*>(objectName); }

void TStatFrm::Lengths(const QString& shortest, const QString& longest, const QString& average,
                       const QByteArray& shortestRecord, const QByteArray& longestRecord) {
  Value("Shortest")->setText(shortest);
  Value("Longest")->setText(longest);
  Value("Average")->setText(average);
  // The raw records are kept so that ShowTrack can show their details on a later click.
  shortestRecord_ = shortestRecord;
  longestRecord_ = longestRecord;
}

void TStatFrm::Texts(const QString& year, const QString& genre, const QString& artists) {
  // The timer must stop before the gauge is set to 0, or its next steps would run over the
  // worker's progress.
  busy_.stop();
  Value("Year")->setText(year);
  Value("Genre")->setText(genre);
  Value("Artists")->setText(artists);
  gauge_->setTextVisible(true);
  gauge_->setValue(0);
}

void TStatFrm::Sizes(const QString& fileSize, double mp3, double wav, double wma, double ogg) {
  gauge_->hide();
  Value("FileSize")->setText(fileSize);
  const std::array<double, 4> counters = {mp3, wav, wma, ogg};
  std::array<double, 4> shares{};
  for (int type = 0; type < 4; ++type) {
    // The share is a percentage of the whole track count: one MP3 among four tracks gives 25.
    shares[type] = statistics::Share(counters[type], count_);
    legend_[type]->setText(statistics::LegendText(QLatin1String(kTypeNames[type]), shares[type]));
  }
  pie_->SetShares(shares);
}

void TStatFrm::ShowTrack(bool shortest) {
  const QByteArray& bytes = shortest ? shortestRecord_ : longestRecord_;
  // The arrays are empty until Lengths has run, so an early click also ends here. The test must
  // come before the copy, which reads a full record and would run past the end of a shorter array.
  if (bytes.size() != kCatalogueRecordSize) return;  // no such track
  CatalogueRecord record;
  std::memcpy(&record, bytes.constData(), sizeof record);
  ReportMessage(MessageKind::Information, QStringLiteral("Track information"), statistics::TrackInformation(record));
}

bool TStatFrm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == Value("Shortest")) ShowTrack(true);
    if (watched == Value("Longest")) ShowTrack(false);
  }
  // The click is passed on and not swallowed, so the label still handles the event as usual.
  return QDialog::eventFilter(watched, event);
}
