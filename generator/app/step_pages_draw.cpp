// "Шаг 1" and "Шаг 2": what to build and what to draw it from; the pages' shared helpers and
// the file dialogs.
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "generator/app/step_pages.h"

namespace {
const char kListFilter[] = "M3U Playlist (*.m3u *.M3U)";

// The "tag" property carries the number of the choice: the click handlers read it back with
// property("tag").toInt() and pass it to the form. The object name is how findChild and the
// language captions reach the button.
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, int tag) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  button->setProperty("tag", tag);
  return button;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

// Qt ignores setChecked(false) on the checked button of an exclusive pair; checking its sibling is
// what clears it. The Sync methods therefore set both buttons to opposite values: going from
// choice 1 to 2, the first call changes nothing and the second one moves the mark.
void SetRadio(QRadioButton* button, bool checked) {
  const QSignalBlocker block(button);
  button->setChecked(checked);
}
}  // namespace

// --- dialogs -------------------------------------------------------------------------------------

namespace {
// The M3U dialog of the browse buttons, "Добавить плейлист с рекламой..." and "Сохранить в файл".
QStringList RunListDialog(QWidget* parent, QFileDialog::FileMode mode, QFileDialog::AcceptMode accept) {
  QFileDialog dialog(parent);
  dialog.setNameFilter(kListFilter);
  // A name typed without an extension gets one, so "evening" is returned as "evening.m3u".
  dialog.setDefaultSuffix("m3u");
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  // Cancelling gives an empty list, which the callers below pass on as "nothing chosen".
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}
}  // namespace

// value(0) yields an empty string for an empty list, where first() would need an element. Callers
// test isEmpty() to recognise a cancelled dialog.
QString WeaverDialogs::ChooseList(QWidget* parent) {
  return RunListDialog(parent, QFileDialog::ExistingFile, QFileDialog::AcceptOpen).value(0);
}

QStringList WeaverDialogs::ChooseLists(QWidget* parent) {
  return RunListDialog(parent, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

// AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
QString WeaverDialogs::ChooseSaveTarget(QWidget* parent) {
  return RunListDialog(parent, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
}

void WeaverDialogs::OpenDocument(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// --- helpers ---------------------------------------------------------------------------------------

namespace weaver_ui {

// A new spin box holds 0, so setRange raises it to the minimum when that is higher: a box made
// with 1 to 100 starts at 1.
QSpinBox* SpinBox(QWidget* parent, const char* name, int minimum, int maximum) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(minimum, maximum);
  return box;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// While the user types, each keystroke goes to the form and comes back here through Sync. The
// early return leaves the edit alone then, since setText would move the cursor to the end.
// Blocking the signals keeps a real replacement from being reported to the form as another edit.
void SetText(QLineEdit* edit, const QString& text) {
  if (edit->text() == text) return;
  const QSignalBlocker block(edit);
  edit->setText(text);
}

// QSpinBox emits valueChanged for programmatic changes too, so without the block every Sync would
// write to the form again and ask for another Sync.
void SetValue(QSpinBox* box, int value) {
  const QSignalBlocker block(box);
  box->setValue(value);
}

void SetChecked(QCheckBox* box, bool checked) {
  const QSignalBlocker block(box);
  box->setChecked(checked);
}

// A chosen path is put in the edit with its signals on, so the page's own textChanged handler
// stores it in the form just like typed text. A cancelled dialog leaves the edit as it was. The
// dialogs object is captured by reference and must stay alive as long as the button can be
// clicked.
QPushButton* BrowseButton(QWidget* parent, const char* name, int tag, QLineEdit* edit, WeaverDialogs& dialogs) {
  auto* button = new QPushButton("...", parent);
  button->setObjectName(name);
  button->setProperty("tag", tag);
  button->setMaximumWidth(32);
  QObject::connect(button, &QPushButton::clicked, parent, [parent, edit, &dialogs] {
    const QString path = dialogs.ChooseList(parent);
    if (!path.isEmpty()) edit->setText(path);
  });
  return button;
}

}  // namespace weaver_ui

using namespace weaver_ui;

// --- Шаг 1 -------------------------------------------------------------------------------------------

TStep1Page::TStep1Page(TemplateForm& form, QWidget* parent) : TTemplatePage(form, parent) {
  // Tags 1 and 2 are the step1Type values: ClickStep1 receives them, and Sync compares step1Type
  // with 1.
  cbTrack_ = Radio(this, "cbTrack", "Количество треков", 1);
  cbTime_ = Radio(this, "cbTime", "Количество времени", 2);
  edit7_ = SpinBox(this, "Edit7", 0, 10000);
  // The upper limit is one full day: 24 * 60 = 1440 minutes.
  edit8_ = SpinBox(this, "Edit8", 0, 1440);
  minutesLabel_ = Label(this, "lbMinutes", "минут");
  checkBox1_ = Check(this, "CheckBox1", "Начать в указанное время");
  edit9_ = SpinBox(this, "Edit9", 0, 23);
  hourLabel_ = Label(this, "lbHour", "час 00 мин");

  auto* grid = new QGridLayout(this);
  grid->addWidget(cbTrack_, 0, 0);
  grid->addWidget(edit7_, 0, 1);
  grid->addWidget(cbTime_, 1, 0);
  grid->addWidget(edit8_, 1, 1);
  grid->addWidget(minutesLabel_, 1, 2);
  grid->addWidget(checkBox1_, 2, 0);
  grid->addWidget(edit9_, 2, 1);
  grid->addWidget(hourLabel_, 2, 2);
  // The empty fourth column and row take up the spare space, so the controls stay together at the
  // top left.
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(3, 1);

  // The clicked signal comes from the user or click(), not from setChecked, so Sync cannot set off
  // these handlers.
  for (QRadioButton* button : {cbTrack_, cbTime_})
    connect(button, &QRadioButton::clicked, this, [this, button] {
      form_.ClickStep1(button->property("tag").toInt());
      emit changed();
    });
  connect(checkBox1_, &QCheckBox::clicked, this, [this](bool on) {
    form_.ClickStartTime(on);
    emit changed();
  });
  // The form is updated before changed() is emitted, because the window answers the signal at once
  // by reading every page back from the form.
  connect(edit7_, &QSpinBox::valueChanged, this, [this](int v) { form_.SetTrackCount(v); emit changed(); });
  connect(edit8_, &QSpinBox::valueChanged, this, [this](int v) { form_.SetMinutes(v); emit changed(); });
  connect(edit9_, &QSpinBox::valueChanged, this, [this](int v) { form_.SetStartHour(v); emit changed(); });
}

// Copies the form's state into the widgets without emitting changed(). A click may alter more than
// its own field, so even the page that was clicked has to be read back.
void TStep1Page::Sync() {
  const GeneratorTemplate& t = form_.Value();
  const TemplateEnabling e = form_.Enabling();
  SetRadio(cbTrack_, t.step1Type == 1);
  // Any value other than 1 selects the second button, so one of the two is marked whatever the
  // template holds.
  SetRadio(cbTime_, t.step1Type != 1);
  SetValue(edit7_, t.trackCount);
  SetValue(edit8_, t.minutes);
  SetValue(edit9_, t.startHour);
  SetChecked(checkBox1_, t.isStartTime);
  // The list type is spelled out because the pointers have different classes and a plain braced
  // list would not compile.
  for (QWidget* w : std::initializer_list<QWidget*>{checkBox1_, edit9_, hourLabel_}) w->setEnabled(e.startTime);
}

// --- Шаг 2 -------------------------------------------------------------------------------------------

TStep2Page::TStep2Page(TemplateForm& form, QWidget* parent) : TTemplatePage(form, parent) {
  cbRand_ = Radio(this, "cbRand", "Случайным образом", 1);
  cbFromList_ = Radio(this, "cbFromList", "Выбрать из списка", 2);
  checkBox2_ = Check(this, "CheckBox2", "Не повторять треки");
  checkBox3_ = Check(this, "CheckBox3", "Не повторять исполнителя");
  commentLabel_ = Label(this, "lbComment", "Комментарий:");
  edComment_ = new QLineEdit(this);
  edComment_->setObjectName("edComment");

  auto* grid = new QGridLayout(this);
  grid->addWidget(cbRand_, 0, 0, 1, 2);
  grid->addWidget(cbFromList_, 1, 0, 1, 2);
  grid->addWidget(commentLabel_, 2, 0);
  grid->addWidget(edComment_, 2, 1);
  grid->addWidget(checkBox2_, 3, 0, 1, 2);
  grid->addWidget(checkBox3_, 4, 0, 1, 2);
  grid->setRowStretch(5, 1);

  for (QRadioButton* button : {cbRand_, cbFromList_})
    connect(button, &QRadioButton::clicked, this, [this, button] {
      form_.ClickStep2(button->property("tag").toInt());
      emit changed();
    });
  // The form decides what a click does to the other box: ticking CheckBox3 while CheckBox2 is set
  // clears CheckBox2. The window shows that after the Sync that changed() causes.
  connect(checkBox2_, &QCheckBox::clicked, this, [this](bool on) { form_.ClickDontRepeat(on); emit changed(); });
  connect(checkBox3_, &QCheckBox::clicked, this, [this](bool on) { form_.ClickNoRepeatArtists(on); emit changed(); });
  // textChanged, not textEdited: a language file's contents for the edit reach the template too.
  connect(edComment_, &QLineEdit::textChanged, this, [this](const QString& text) { form_.SetComment(text); emit changed(); });
}

void TStep2Page::Sync() {
  const GeneratorTemplate& t = form_.Value();
  SetRadio(cbRand_, t.step2Type == 1);
  SetRadio(cbFromList_, t.step2Type != 1);
  SetChecked(checkBox2_, t.dontRepeat);
  SetChecked(checkBox3_, t.noRepeatArtists);
  // This runs after every typed character, which is why SetText compares before it writes.
  SetText(edComment_, t.comment);
  const bool comment = form_.Enabling().comment;
  commentLabel_->setEnabled(comment);
  edComment_->setEnabled(comment);
}
