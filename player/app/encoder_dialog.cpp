/*
 * Edits encoder presets and output settings in a modal form, with EncoderPresetEditor holding the
 * working state. Each button handler follows one cycle: FieldsToEditor copies the widgets in where
 * needed, the editor acts, then FillCodecs and EditorToFields show the outcome. The caller's
 * settings are copied into result_, which changes only when accept() passes it to Confirm, so
 * after a cancel it still holds the values given.
 */
#include "player/app/encoder_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/platform/report.h"

namespace {

// A caption of the form, named so that the language file reaches it (the names of the settings
// dialog's encoder page).
QLabel* Caption(const QString& name, const QString& text) {
  // Made without a parent: the form layout hands it to the dialog, which is what lets the browse
  // handler find "lbOutDir" by name.
  auto* label = new QLabel(text);
  label->setObjectName(name);
  return label;
}

}  // namespace

TEncoderDialog::TEncoderDialog(const QString& presetFile, const EncoderSettings& settings, QWidget* parent)
    : QDialog(parent), editor_(std::make_unique<EncoderPresetEditor>(presetFile, settings)), result_(settings) {
  setObjectName(QStringLiteral("EncoderDialog"));
  setWindowTitle(QStringLiteral("Encoder"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  auto* outRow = new QHBoxLayout;
  outDir_ = new QLineEdit(editor_->outDir, this);
  outDir_->setObjectName(QStringLiteral("edto"));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setFixedWidth(30);
  outRow->addWidget(outDir_, 1);
  outRow->addWidget(browse);
  form->addRow(Caption(QStringLiteral("lbOutDir"), QStringLiteral("Выход:")), outRow);
  // The chooser takes its title from the caption on the form, so a translated caption shows there
  // too. Cancelling returns an empty string and leaves the folder as it was.
  connect(browse, &QPushButton::clicked, this, [this] {
    // The folder chooser of the desktop lets the operator make a new folder too.
    const QString dir = QFileDialog::getExistingDirectory(this, findChild<QLabel*>(QStringLiteral("lbOutDir"))->text(), outDir_->text());
    if (!dir.isEmpty()) outDir_->setText(dir);
  });

  codecs_ = new QComboBox(this);
  codecs_->setObjectName(QStringLiteral("cbcodec"));
  form->addRow(Caption(QStringLiteral("lbCodec"), QStringLiteral("Кодек:")), codecs_);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("prsname"));
  // The limit holds for setText as well as for typing, so a longer name from the editor would be
  // cut on display. The same goes for the two fields below.
  name_->setMaxLength(kEncoderNameChars);
  form->addRow(Caption(QStringLiteral("lbPrsName"), QStringLiteral("Name:")), name_);
  command_ = new QLineEdit(this);
  command_->setObjectName(QStringLiteral("prscomm"));
  command_->setMaxLength(kEncoderCommandChars);
  command_->setToolTip(QStringLiteral("%i the input (WAV on standard input), %o the output file; "
                                      "%t %a %l %y %c %g title, artist, album, year, comment, genre"));
  form->addRow(Caption(QStringLiteral("lbPrsComm"), QStringLiteral("Command:")), command_);
  ext_ = new QLineEdit(this);
  ext_->setObjectName(QStringLiteral("prsext"));
  ext_->setMaxLength(kEncoderExtChars);
  form->addRow(Caption(QStringLiteral("lbPrsExt"), QStringLiteral("Менять расширение на")), ext_);

  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton(QStringLiteral("Add"), this);
  add_->setObjectName(QStringLiteral("btnAdd"));
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("btnSave"));
  delete_ = new QPushButton(QStringLiteral("Del"), this);
  delete_->setObjectName(QStringLiteral("btnDel"));
  buttons->addWidget(add_);
  buttons->addWidget(save_);
  buttons->addWidget(delete_);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  showParam_ = new QCheckBox(QStringLiteral("Show encoder parameters window before encoding"), this);
  showParam_->setObjectName(QStringLiteral("cbencparam"));
  showParam_->setChecked(editor_->showParam);
  layout->addWidget(showParam_);
  auto* box = new QDialogButtonBox(this);
  box->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnOk"));
  box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
  // accept is virtual, so this connection runs the override below, which stores the result before
  // closing.
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);

  FillCodecs();
  EditorToFields();
  // Connected after the first fill, so filling the list does not count as a choice. Choosing a
  // preset replaces whatever was typed in the three preset fields.
  connect(codecs_, &QComboBox::currentIndexChanged, this, [this](int index) {
    editor_->Choose(index);
    EditorToFields();
  });
  connect(add_, &QPushButton::clicked, this, [this] {
    FieldsToEditor();
    editor_->Add();
    FillCodecs();
    EditorToFields();
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    FieldsToEditor();
    editor_->Save();
    FillCodecs();
    EditorToFields();
  });
  connect(delete_, &QPushButton::clicked, this, [this] {
    // The fields are not copied in first, as the preset is about to go; unsaved text in them is
    // overwritten by EditorToFields.
    editor_->Delete();
    FillCodecs();
    EditorToFields();
  });
  resize(560, 0);

  if (editor_->LoadFailed())
    ReportMessage(MessageKind::Error, QStringLiteral("Error: Settings.Show"),
                  QStringLiteral("ERROR: Cannot load encoder presets!"));
}

TEncoderDialog::~TEncoderDialog() = default;

void TEncoderDialog::FillCodecs() {
  // Without the blocker, clear() would report index -1 to the handler, which would call Choose(-1)
  // and change the selection before Selected() is read below.
  const QSignalBlocker block(codecs_);
  codecs_->clear();
  for (const EncoderPreset& p : editor_->Presets()) codecs_->addItem(p.name);
  codecs_->setCurrentIndex(editor_->Selected());
}

void TEncoderDialog::FieldsToEditor() {
  editor_->fields = {name_->text(), command_->text(), ext_->text()};
  editor_->outDir = outDir_->text();
  editor_->showParam = showParam_->isChecked();
}

// Covers only the preset fields. The output folder and the check box are set once in the
// constructor, so edits to them survive a change of preset.
void TEncoderDialog::EditorToFields() {
  name_->setText(editor_->fields.name);
  command_->setText(editor_->fields.command);
  ext_->setText(editor_->fields.ext);
}

void TEncoderDialog::accept() {
  // The output folder and check box may have been edited without Add or Save, so they are
  // collected once more here.
  FieldsToEditor();
  QString error;
  // An error is reported but does not keep the dialog open: it still closes as accepted, and the
  // caller reads Result() as Confirm left it.
  if (!editor_->Confirm(&result_, &error))
    ReportMessage(MessageKind::Error, QStringLiteral("Encoder"), QStringLiteral("Encoder.prs: %1").arg(error));
  QDialog::accept();
}
