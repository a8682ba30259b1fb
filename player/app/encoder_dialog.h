#pragma once
// TEncoderDialog: the "Encoder" page of the settings as a dialog of its own: "Выход:" `edto`
// with "...", "Кодек:" `cbcodec`, `prsname` "Name:", `prscomm` "Command:", `prsext` "Менять
// расширение на", "Add" / "Save" / "Del", `cbencparam` "Show encoder parameters window before
// encoding", "ОК" and "Отмена". The logic is EncoderPresetEditor's. UI thread.
#include <QDialog>
#include <memory>

#include "player/sound/encoder_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TEncoderDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads `presetFile` (a failure is shown as "ERROR: Cannot load encoder presets!").
  TEncoderDialog(const QString& presetFile, const EncoderSettings& settings, QWidget* parent = nullptr);
  ~TEncoderDialog() override;

  // After "ОК": the settings to keep.
  const EncoderSettings& Result() const { return result_; }
  EncoderPresetEditor& Editor() { return *editor_; }

  QLineEdit* OutDir() const { return outDir_; }
  QComboBox* Codecs() const { return codecs_; }
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* CommandEdit() const { return command_; }
  QLineEdit* ExtEdit() const { return ext_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* DeleteButton() const { return delete_; }
  QCheckBox* ShowParamBox() const { return showParam_; }

  void accept() override;

 private:
  void FillCodecs();
  void FieldsToEditor();
  void EditorToFields();

  std::unique_ptr<EncoderPresetEditor> editor_;
  EncoderSettings result_;
  QLineEdit* outDir_;
  QComboBox* codecs_;
  QLineEdit* name_;
  QLineEdit* command_;
  QLineEdit* ext_;
  QPushButton* add_;
  QPushButton* save_;
  QPushButton* delete_;
  QCheckBox* showParam_;
};
