// "Шаг 5" (hourly time signals), "Шаг 6" (advertisement blocks) and "Параметры".
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "common/platform/report.h"
#include "generator/app/step_pages.h"

using namespace weaver_ui;

TStep5Page::TStep5Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent) : TTemplatePage(form, parent) {
  cbClock_ = new QCheckBox("Часовая отбивка", this);
  cbClock_->setObjectName("cbClock");
  listLabel_ = Label(this, "lbClockList", "Плейлист с отбивками:");
  edit6_ = new QLineEdit(this);
  edit6_->setObjectName("Edit6");
  // The button writes into edit6_, so a browsed path and a typed one reach SetClockList by the
  // same route.
  button5_ = BrowseButton(this, "Button5", 6, edit6_, dialogs);

  auto* grid = new QGridLayout(this);
  grid->addWidget(cbClock_, 0, 0, 1, 2);
  grid->addWidget(listLabel_, 1, 0, 1, 2);
  grid->addWidget(edit6_, 2, 0);
  grid->addWidget(button5_, 2, 1);
  grid->setRowStretch(3, 1);

  connect(cbClock_, &QCheckBox::clicked, this, [this](bool on) { form_.ClickClock(on); emit changed(); });
  connect(edit6_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.SetClockList(t); emit changed(); });
}

void TStep5Page::Sync() {
  const GeneratorTemplate& t = form_.Value();
  const TemplateEnabling e = form_.Enabling();
  SetChecked(cbClock_, t.isClock);
  // A disabled box keeps its check: the time mode reads it whatever the enabled state.
  cbClock_->setEnabled(e.clock);
  SetText(edit6_, t.clockList);
  // The list controls have their own flag, apart from the one for the check box: the box can be
  // open to clicks while the list below it is still disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{listLabel_, edit6_, button5_}) w->setEnabled(e.clockList);
}

TStep6Page::TStep6Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent) : TTemplatePage(form, parent) {
  cbAds_ = new QCheckBox("Реклама", this);
  cbAds_->setObjectName("cbAds");
  button6_ = new QPushButton("Добавить плейлист с рекламой...", this);
  button6_->setObjectName("Button6");
  memo1_ = new QPlainTextEdit(this);
  memo1_->setObjectName("Memo1");
  // Each line of the memo is one playlist path, so wrapping would make a long path look like
  // several entries.
  memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* grid = new QGridLayout(this);
  grid->addWidget(cbAds_, 0, 0);
  grid->addWidget(button6_, 0, 1);
  grid->addWidget(memo1_, 1, 0, 1, 2);

  connect(cbAds_, &QCheckBox::clicked, this, [this](bool on) { form_.ClickAds(on); emit changed(); });
  connect(memo1_, &QPlainTextEdit::textChanged, this, [this] {
    // Splitting "a\nb\n" gives "a", "b" and an empty string; dropping that last one leaves two
    // paths. An empty memo splits into a single empty string and so becomes an empty list. Blank
    // lines further up are kept as entries.
    QStringList lines = memo1_->toPlainText().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    form_.SetAdLists(lines);
    emit changed();
  });
  connect(button6_, &QPushButton::clicked, this, [this, &dialogs] {
    // A cancelled dialog passes an empty list. The form takes the acceptable paths and returns
    // those containing "?". changed() comes before the messages, so the memo already shows the
    // accepted paths when the refusals are reported.
    const QStringList refused = form_.AddAdLists(dialogs.ChooseLists(this));
    emit changed();
    for (const QString& path : refused)
      ReportMessage(MessageKind::Error, "Error", "Путь к плейлисту с рекламой не может содержать \"?\": " + path);
  });
}

void TStep6Page::Sync() {
  const GeneratorTemplate& t = form_.Value();
  const TemplateEnabling e = form_.Enabling();
  SetChecked(cbAds_, t.isAds);
  cbAds_->setEnabled(e.ads);
  // The text is trimmed exactly as in the textChanged handler before it is compared. When the user
  // presses Enter after "a", the memo holds "a\n" and the form holds one path; both sides are
  // equal and the memo is left alone. Without the trim the new line would be removed as soon as it
  // was typed.
  QStringList shown = memo1_->toPlainText().split('\n');
  if (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
  if (shown != t.adLists) {
    // setPlainText emits textChanged, which would send the same lines back to the form and start
    // another round of Sync.
    const QSignalBlocker block(memo1_);
    memo1_->setPlainText(t.adLists.join('\n'));
  }
  button6_->setEnabled(e.adLists);
  memo1_->setEnabled(e.adLists);
}

// --- Параметры ---------------------------------------------------------------------------------------

namespace {
// The single step is what an arrow key moves, the page step what Page Up, Page Down or a click
// beside the handle moves.
QSlider* Slider(QWidget* parent, const char* name, int minimum, int maximum, int single, int page) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(name);
  slider->setRange(minimum, maximum);
  slider->setSingleStep(single);
  slider->setPageStep(page);
  slider->setTickPosition(QSlider::TicksBelow);
  return slider;
}
}  // namespace

TOptionsPage::TOptionsPage(TemplateForm& form, QWidget* parent) : TTemplatePage(form, parent) {
  trackBar1_ = Slider(this, "TrackBar1", 0, 5, 1, 1);
  trackBar2_ = Slider(this, "TrackBar2", 0, 10, 1, 1);
  // The range starts at 10, so setRange lifts the new slider from 0 to 10. No handler is connected
  // yet, so the form does not hear of it.
  trackBar4_ = Slider(this, "TrackBar4", 10, 100, 1, 10);
  trackBar3_ = Slider(this, "TrackBar3", 0, 50000, 100, 1000);
  // A mark every 5000 divides the range of 50000 into ten parts.
  trackBar3_->setTickInterval(5000);
  trackBar5_ = Slider(this, "TrackBar5", 0, 10, 1, 1);
  label17_ = Label(this, "Label17", QString());
  label20_ = Label(this, "Label20", QString());
  label24_ = Label(this, "Label24", QString());
  label30_ = Label(this, "Label30", QString());

  auto* grid = new QGridLayout(this);
  int row = 0;
  // Adds one row and moves the shared row counter on. A null number leaves the third column empty,
  // as for TrackBar4.
  auto add = [&](const char* name, const QString& caption, QSlider* slider, QLabel* number) {
    grid->addWidget(Label(this, name, caption), row, 0);
    grid->addWidget(slider, row, 1);
    if (number) grid->addWidget(number, row, 2);
    ++row;
  };
  add("lbMinTime", "Остаток (мин)", trackBar1_, label17_);
  add("lbFindTime", "Специальный подбор (мин)", trackBar2_, label20_);
  add("lbFindTry", "Точность подбора", trackBar4_, nullptr);
  auto* ends = new QHBoxLayout;
  ends->addWidget(Label(this, "lbFaster", "быстрее"));
  ends->addStretch();
  ends->addWidget(Label(this, "lbMoreExact", "точнее"));
  // The two end captions share the slider column, directly below TrackBar4, and use up a row of
  // their own.
  grid->addLayout(ends, row++, 1);
  add("lbTryCount", "Количество итераций", trackBar3_, label24_);
  add("lbCfadeLen", "Длительность кроссфейда (с)", trackBar5_, label30_);
  grid->setColumnStretch(1, 1);
  // Five sliders and the caption row fill rows 0 to 5, so row is 6 here and that empty row takes
  // the spare height.
  grid->setRowStretch(row, 1);

  // Any slider that moves sends all five values as one set, so the sliders must all hold the
  // form's values before one of them may signal.
  auto update = [this] {
    GeneratorOptions o;
    o.minTime = trackBar1_->value();
    o.findTime = trackBar2_->value();
    o.tryCount = trackBar3_->value();
    o.findTry = trackBar4_->value();
    o.cfadeLen = trackBar5_->value();
    form_.SetOptions(o);
    emit changed();
  };
  for (QSlider* s : {trackBar1_, trackBar2_, trackBar3_, trackBar4_, trackBar5_}) connect(s, &QSlider::valueChanged, this, update);
}

void TOptionsPage::Sync() {
  const GeneratorOptions& o = form_.Options();
  // The numbers are copied out first, then each slider is set with its signals blocked. If
  // TrackBar1 signalled here, update would read the other four before they were loaded and store
  // their old positions over the form's options.
  const std::pair<QSlider*, int> values[] = {
      {trackBar1_, o.minTime}, {trackBar2_, o.findTime}, {trackBar3_, o.tryCount}, {trackBar4_, o.findTry}, {trackBar5_, o.cfadeLen}};
  for (const auto& [slider, value] : values) {
    const QSignalBlocker block(slider);
    slider->setValue(value);
  }
  // The form words the numbers, so a slider at 2500 is shown as "2.5K".
  label17_->setText(form_.MinTimeText());
  label20_->setText(form_.FindTimeText());
  label24_->setText(form_.TryCountLabel());
  label30_->setText(form_.CfadeLenText());
}
