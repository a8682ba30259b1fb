#pragma once
// TTagEdit, the tag editor window ("Tag editor"): the file, "ID3v1 Tag", "Auto (from filename)",
// the Artist, Title, Album, Year and Comment edits, the genre box with "<none>" and the 148
// genres beside "Не изменять", "OK" and "Cancel". It only collects the choice; the rules are in
// database/operations/tag_edit. UI thread only.
#include <QDialog>

#include "database/operations/tag_edit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TTagEdit : public QDialog {
  Q_OBJECT
 public:
  TTagEdit(const TagEditorInput& input, bool noChangeGenre, QWidget* parent = nullptr);

  TagEditorChoice Choice() const;
  bool NoChangeGenre() const;
  // "Auto (from filename)".
  void AutoFromFileName();

  QLineEdit* Field(const QString& name) const;
  QComboBox* GenreBox() const { return genre_; }
  QCheckBox* KeepGenreBox() const { return keepGenre_; }
  QCheckBox* Id3v1Box() const { return id3v1_; }

 private:
  TagEditorInput input_;
  QLabel* file_ = nullptr;
  QCheckBox* id3v1_ = nullptr;
  QComboBox* genre_ = nullptr;
  QCheckBox* keepGenre_ = nullptr;
};
