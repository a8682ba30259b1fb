/*
 * Builds the crossfade controls from one table of rows and converts between them and
 * CrossfadeTabValues. Each row's control number indexes checks_ and spins_, which Values and
 * SetValues walk from 0 to kCount. User edits leave as Changed, and setting_ holds that signal
 * back while the code itself fills the controls. The preset box only reports names and clicks;
 * loading, saving and deleting presets is left to whoever is connected to the signals.
 */
#include "player/app/crossfade_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/vx_spin_edit.h"

TCrossfadePage::TCrossfadePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CrossfadePage"));
  using C = CrossfadeTabValues;
  struct Row { C::Control control; const char* group; const char* caption; const char* name; };
  // Rows of one group must stay next to each other, since a new box starts whenever the title
  // differs from the previous row's. The last column becomes the spin edit's object name, and its
  // first two letters also select the group's name.
  const Row rows[] = {
      {C::MusicFadeIn, " Музыка ", "Точка автоподъема", "musin"},
      {C::MusicMix, " Музыка ", "Точка микширования", "musmix"},
      {C::MusicFade, " Музыка ", "Точка автозатухания", "musfade"},
      {C::AdMix, " Реклама ", "Точка микширования", "admix"},
      {C::AdFade, " Реклама ", "Точка автозатухания", "adfade"},
      {C::JingleMix, " Джингл", "Точка микширования", "jinmix"},
      {C::JingleFade, " Джингл", "Точка автозатухания", "jinfade"},
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(1);
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  int line = 0;
  for (const Row& r : rows) {
    const QString title = QString::fromUtf8(r.group);
    if (!group || group->title() != title) {
      group = new QGroupBox(title, this);
      // Named for the language file by the kind of track.
      const QString prefix = QString::fromLatin1(r.name).left(2);
      // For example "musmix" gives "mu" and so cr_music, "adfade" gives cr_advert, and any other
      // prefix falls to cr_jingle.
      group->setObjectName(prefix == QLatin1String("mu")   ? QStringLiteral("cr_music")
                           : prefix == QLatin1String("ad") ? QStringLiteral("cr_advert")
                                                           : QStringLiteral("cr_jingle"));
      grid = new QGridLayout(group);
      grid->setContentsMargins(6, 0, 4, 1);
      grid->setVerticalSpacing(0);
      grid->setColumnStretch(0, 1);
      layout->addWidget(group);
      line = 0;
    }
    auto* check = new QCheckBox(QString::fromUtf8(r.caption), group);
    auto* spin = new TVxSpinEdit(group);
    spin->setObjectName(QString::fromLatin1(r.name));
    spin->setSuffix(QStringLiteral(" s"));
    spin->setFixedSize(72, 21);
    check->setObjectName(QString::fromLatin1(r.name) + QStringLiteral("_on"));
    grid->addWidget(check, line, 0);
    grid->addWidget(spin, line, 1);
    ++line;
    // Every control needs a row in the table: Values and SetValues use these pointers for each
    // index without testing for null.
    checks_[r.control] = check;
    spins_[r.control] = spin;
    connect(check, &QCheckBox::toggled, this, [this] {
      // toggled and valueChanged also fire when code changes a control, so the flag is what
      // separates a user's edit from SetValues.
      if (!setting_) emit Changed();
    });
    connect(spin, &QDoubleSpinBox::valueChanged, this, [this] {
      if (!setting_) emit Changed();
    });
  }

  auto* presets = new QHBoxLayout;
  auto* presetsLabel = new QLabel(QStringLiteral("Presets"), this);
  presetsLabel->setObjectName(QStringLiteral("cr_presets"));
  presets->addWidget(presetsLabel);
  presetBox_ = new QComboBox(this);
  presetBox_->setObjectName(QStringLiteral("cr_preset"));
  presetBox_->setEditable(true);
  // Pressing Enter on a typed name does not add it to the list, which therefore holds just the
  // names given to SetPresetNames.
  presetBox_->setInsertPolicy(QComboBox::NoInsert);
  presets->addWidget(presetBox_, 1);
  saveButton_ = new QPushButton(QStringLiteral("Сохранить"), this);
  saveButton_->setObjectName(QStringLiteral("cr_save"));
  deleteButton_ = new QPushButton(QStringLiteral("Удалить"), this);
  deleteButton_->setObjectName(QStringLiteral("cr_delete"));
  presets->addWidget(saveButton_);
  presets->addWidget(deleteButton_);
  layout->addLayout(presets);
  layout->addStretch(1);

  // The selector's change event, as typing or choosing from the list changes it.
  connect(presetBox_, &QComboBox::currentTextChanged, this, &TCrossfadePage::PresetChosen);
  connect(saveButton_, &QPushButton::clicked, this, &TCrossfadePage::SaveClicked);
  connect(deleteButton_, &QPushButton::clicked, this, &TCrossfadePage::DeleteClicked);
}

CrossfadeTabValues TCrossfadePage::Values() const {
  CrossfadeTabValues v;
  for (int c = 0; c < CrossfadeTabValues::kCount; ++c) {
    v.seconds[c] = spins_[c]->value();
    v.on[c] = checks_[c]->isChecked();
  }
  return v;
}

void TCrossfadePage::SetValues(const CrossfadeTabValues& values) {
  // Without the flag, a listener could be called up to fourteen times and read a mix of old and
  // new values through Values.
  setting_ = true;
  for (int c = 0; c < CrossfadeTabValues::kCount; ++c) {
    // QDoubleSpinBox rounds to its decimals and clamps to its range, so Values may return slightly
    // different seconds from those set here.
    spins_[c]->setValue(values.seconds[c]);
    checks_[c]->setChecked(values.on[c]);
  }
  // Cleared before the signal, so that edits made by a listener are reported in turn. Changed is
  // sent even if no value differed.
  setting_ = false;
  emit Changed();
}

QString TCrossfadePage::PresetName() const { return presetBox_->currentText(); }

void TCrossfadePage::SetPresetName(const QString& name) {
  // Showing a name (profile load) is not choosing it: the profile's own values stay.
  presetBox_->blockSignals(true);
  presetBox_->setEditText(name);
  presetBox_->blockSignals(false);
}

void TCrossfadePage::SetPresetNames(const QStringList& names) {
  // Saved first because refilling overwrites it: with "X" in the box and the names "A" and "B",
  // clear() empties the text, addItems selects "A", and setEditText puts "X" back. Signals are
  // blocked meanwhile, or PresetChosen would go out for those passing texts.
  const QString text = presetBox_->currentText();
  presetBox_->blockSignals(true);
  presetBox_->clear();
  presetBox_->addItems(names);
  presetBox_->setEditText(text);
  presetBox_->blockSignals(false);
}
