/*
 * Shows live playback values from the sequencer in a small tool window, rebuilt ten times a second
 * once Toggle has opened it. The constructor gives each label an object name, and Refresh and Text
 * find the labels by that name instead of through stored pointers. A name changed in one place
 * must therefore change in the others.
 */
#include "player/app/debug_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/platform/report.h"
#include "player/playback/debug_texts.h"
#include "player/playback/sequencer.h"

TDebugWindow::TDebugWindow(PlaybackSequencer& sequencer, const QElapsedTimer& sinceStart, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), sequencer_(sequencer), sinceStart_(sinceStart) {
  setObjectName(QStringLiteral("DebugWindow"));
  setWindowTitle(QStringLiteral("Debug window"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  AddValue(QStringLiteral("Fade type:"), QStringLiteral("fadeType"), this, form);
  AddValue(QStringLiteral("Now:"), QStringLiteral("now"), this, form);
  AddValue(QStringLiteral("FadeOut time:"), QStringLiteral("fadeOutTime"), this, form);
  AddValue(QStringLiteral("Mix time:"), QStringLiteral("mixTime"), this, form);
  auto* a = new QLabel(this);
  a->setObjectName(QStringLiteral("fileNameA"));
  auto* b = new QLabel(this);
  b->setObjectName(QStringLiteral("fileNameB"));
  form->addRow(a);
  form->addRow(b);
  AddValue(QStringLiteral("Time working:"), QStringLiteral("timeWorking"), this, form);
  auto* amp = new QGroupBox(QStringLiteral("AMP"), this);
  auto* ampForm = new QFormLayout(amp);
  AddValue(QStringLiteral("count"), QStringLiteral("ampCount"), amp, ampForm);
  AddValue(QStringLiteral("high"), QStringLiteral("ampHigh"), amp, ampForm);
  AddValue(QStringLiteral("quiet"), QStringLiteral("ampQuiet"), amp, ampForm);
  layout->addWidget(amp);
  auto* device = new QPushButton(QStringLiteral("Device info"), this);
  device->setObjectName(QStringLiteral("DeviceInfoButton"));
  // Without keyboard focus the button cannot be pressed by a stray Space; it reacts to the mouse
  // only.
  device->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(device);
  connect(device, &QPushButton::clicked, this, &TDebugWindow::ShowDeviceInfo);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &TDebugWindow::Refresh);
  setMinimumWidth(320);
}

QLabel* TDebugWindow::AddValue(const QString& caption, const QString& name, QWidget* parent, QFormLayout* form) {
  auto* value = new QLabel(parent);
  value->setObjectName(name);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(caption, value);
  return value;
}

void TDebugWindow::Toggle() {
  if (isVisible()) {
    // Hidden, the window needs no texts, so the timer stops and BuildDebugTexts is no longer
    // called every 100 ms.
    timer_.stop();
    hide();
  } else {
    // Done before show(), so the window opens with current values and not with empty or old ones.
    Refresh();
    show();
    timer_.start();
  }
}

void TDebugWindow::Refresh() {
  // elapsed() is undefined for a QElapsedTimer that was never started, so 0 is passed in that
  // case.
  const DebugTexts t = BuildDebugTexts(sequencer_, sinceStart_.isValid() ? sinceStart_.elapsed() : 0);
  auto set = [this](const char* name, const QString& text) {
    // findChild searches nested children too, which is how the labels inside the AMP box are
    // reached. A name with no label is skipped silently.
    if (auto* label = findChild<QLabel*>(QString::fromLatin1(name))) label->setText(text);
  };
  set("fadeType", t.fadeType);
  set("now", t.now);
  set("fadeOutTime", t.fadeOutTime);
  set("mixTime", t.mixTime);
  set("fileNameA", t.fileNameA);
  set("fileNameB", t.fileNameB);
  set("timeWorking", t.timeWorking);
  set("ampCount", t.ampCount);
  set("ampHigh", t.ampHigh);
  set("ampQuiet", t.ampQuiet);
}

void TDebugWindow::ShowDeviceInfo() {
  // The text is requested at each click, so it describes the device in use at that moment.
  ReportMessage(MessageKind::Information, QStringLiteral("DeviceInfo"), sequencer_.Current().DeviceInfoText());
}

// An unknown name and an empty label both give an empty string; a caller cannot tell them apart.
QString TDebugWindow::Text(const QString& name) const {
  const auto* label = findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

// Swallows every key that reaches the window: the event is marked as handled and the base class
// does not see it.
void TDebugWindow::keyPressEvent(QKeyEvent* event) { event->accept(); }
