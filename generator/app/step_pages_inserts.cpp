// "Шаг 3" (rotation) and "Шаг 4" (jingles).
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "generator/app/step_pages.h"

using namespace weaver_ui;


TStep3Page::TStep3Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent) : TTemplatePage(form, parent) {
  cbRotation_ = new QCheckBox(" Ротация", this);
  cbRotation_->setObjectName("cbRotation");
  cbRandR_ = new QRadioButton("Случайный выбор", this);
  cbRandR_->setObjectName("cbRand_r");
  // The tags are the rotationType values: ClickRotationType gets 1 or 2, and Sync compares the
  // field with 1.
  cbRandR_->setProperty("tag", 1);
  cbListR_ = new QRadioButton("Подряд по списку", this);
  cbListR_->setObjectName("cbList_r");
  cbListR_->setProperty("tag", 2);
  everyLabel_ = Label(this, "lbRotationEvery", "Через сколько треков");
  // The minimum of 1 means the box cannot ask for an insert after every 0 tracks.
  edit2_ = SpinBox(this, "Edit2", 1, 100);
  listLabel_ = Label(this, "lbRotationList", "Плейлист с ротацией");
  edit3_ = new QLineEdit(this);
  edit3_->setObjectName("Edit3");
  // A path chosen here lands in edit3_, whose textChanged handler below passes it to
  // SetRotationList.
  button3_ = BrowseButton(this, "Button3", 3, edit3_, dialogs);

  auto* grid = new QGridLayout(this);
  grid->addWidget(cbRotation_, 0, 0, 1, 3);
  grid->addWidget(cbRandR_, 1, 0, 1, 3);
  grid->addWidget(cbListR_, 2, 0, 1, 3);
  grid->addWidget(everyLabel_, 3, 0);
  grid->addWidget(edit2_, 3, 1);
  grid->addWidget(listLabel_, 4, 0, 1, 3);
  grid->addWidget(edit3_, 5, 0, 1, 2);
  grid->addWidget(button3_, 5, 2);
  grid->setRowStretch(6, 1);

  connect(cbRotation_, &QCheckBox::clicked, this, [this](bool on) { form_.ClickRotation(on); emit changed(); });
  // Both radio buttons have the page as parent, which is what makes Qt treat them as one exclusive
  // pair. The check box takes no part in that.
  for (QRadioButton* button : {cbRandR_, cbListR_})
    connect(button, &QRadioButton::clicked, this, [this, button] {
      form_.ClickRotationType(button->property("tag").toInt());
      emit changed();
    });
  // This signal also fires for setValue, so Sync has to load the box through SetValue, which
  // blocks it.
  connect(edit2_, &QSpinBox::valueChanged, this, [this](int v) { form_.SetRotationEvery(v); emit changed(); });
  connect(edit3_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.SetRotationList(t); emit changed(); });
}

void TStep3Page::Sync() {
  const GeneratorTemplate& t = form_.Value();
  SetChecked(cbRotation_, t.isRotation);
  {
    // Both buttons are silenced together because checking one makes Qt uncheck the other, and that
    // second change signals from the sibling. A rotationType of 2 leaves cbRandR_ marked at first;
    // setting cbListR_ then clears it.
    const QSignalBlocker a(cbRandR_), b(cbListR_);
    cbRandR_->setChecked(t.rotationType == 1);
    cbListR_->setChecked(t.rotationType != 1);
  }
  SetValue(edit2_, t.rotationEvery);
  SetText(edit3_, t.rotationList);
  // One flag governs everything below the check box. The box itself is left out, so the user can
  // switch the group on again.
  const bool on = form_.Enabling().rotation;
  for (QWidget* w : std::initializer_list<QWidget*>{cbRandR_, cbListR_, everyLabel_, edit2_, listLabel_, edit3_, button3_})
    w->setEnabled(on);
}

// The form alone holds the settings: each handler stores its value there and then emits changed(),
// and Sync reads them back. The page keeps no copy that could differ from the template being
// generated or saved.
TStep4Page::TStep4Page(TemplateForm& form, WeaverDialogs& dialogs, QWidget* parent) : TTemplatePage(form, parent) {
  cbJingl_ = new QCheckBox("Джинглы", this);
  cbJingl_->setObjectName("cbJingl");
  everyLabel_ = Label(this, "lbJingleEvery", "Через сколько треков");
  // As with the rotation interval, a new box starts at 1 because the range excludes 0.
  edit4_ = SpinBox(this, "Edit4", 1, 100);
  listLabel_ = Label(this, "lbJingleList", "Плейлист с джинглами:");
  edit5_ = new QLineEdit(this);
  edit5_->setObjectName("Edit5");
  // Browsing goes through edit5_, so SetJingleList also receives chosen paths; cancelling changes
  // nothing.
  button4_ = BrowseButton(this, "Button4", 5, edit5_, dialogs);

  auto* grid = new QGridLayout(this);
  grid->addWidget(cbJingl_, 0, 0, 1, 3);
  grid->addWidget(everyLabel_, 1, 0);
  grid->addWidget(edit4_, 1, 1);
  grid->addWidget(listLabel_, 2, 0, 1, 3);
  grid->addWidget(edit5_, 3, 0, 1, 2);
  grid->addWidget(button4_, 3, 2);
  grid->setRowStretch(4, 1);

  connect(cbJingl_, &QCheckBox::clicked, this, [this](bool on) { form_.ClickJingles(on); emit changed(); });
  connect(edit4_, &QSpinBox::valueChanged, this, [this](int v) { form_.SetJingleEvery(v); emit changed(); });
  connect(edit5_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.SetJingleList(t); emit changed(); });
}

void TStep4Page::Sync() {
  const GeneratorTemplate& t = form_.Value();
  SetChecked(cbJingl_, t.isJingles);
  SetValue(edit4_, t.jingleEvery);
  // The edit is rewritten when its text differs from the template's, so the cursor stays in place
  // during typing.
  SetText(edit5_, t.jingleList);
  const bool on = form_.Enabling().jingles;
  // The values above are loaded even when these controls are disabled, so a switched-off group
  // still shows what the template stores.
  for (QWidget* w : std::initializer_list<QWidget*>{everyLabel_, edit4_, listLabel_, edit5_, button4_}) w->setEnabled(on);
}
