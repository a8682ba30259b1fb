/*
 * Builds a dialog for editing one file's tag and gives the result back as a TagEditorChoice. The
 * constructor fills the fields from the input, AutoFromFileName can replace artist and title with
 * what the file name yields, and Choice reads the widgets when the caller asks. Nothing is written
 * to the file here. The text fields are found by object name, so the names passed to the `edit`
 * helper must match those used with Field.
 */
#include "database/app/tag_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/tags/file_info.h"
#include "common/util/codepage.h"

TTagEdit::TTagEdit(const TagEditorInput& input, bool noChangeGenre, QWidget* parent) : QDialog(parent), input_(input) {
  setObjectName(QStringLiteral("TagEdit"));
  setWindowTitle(QStringLiteral("Tag editor"));
  auto* layout = new QVBoxLayout(this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(new QLabel(QStringLiteral("File:"), this));
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("FileLabel"));
  file_->setMinimumWidth(320);
  // The label has no final width yet, so the text is cut to the minimum width of 320; the tooltip
  // keeps the full path.
  file_->setText(file_->fontMetrics().elidedText(input.file, Qt::ElideMiddle, 320));
  file_->setToolTip(input.file);
  fileRow->addWidget(file_, 1);
  layout->addLayout(fileRow);
  auto* topRow = new QHBoxLayout;
  id3v1_ = new QCheckBox(QStringLiteral("ID3v1 Tag"), this);
  id3v1_->setObjectName(QStringLiteral("cbID3v1"));
  id3v1_->setChecked(true);
  auto* autoButton = new QPushButton(QStringLiteral("Auto (from filename)"), this);
  autoButton->setObjectName(QStringLiteral("btnAuto"));
  autoButton->setEnabled(!input.file.isEmpty());
  topRow->addWidget(id3v1_);
  topRow->addStretch(1);
  topRow->addWidget(autoButton);
  layout->addLayout(topRow);

  auto* form = new QFormLayout;
  // One name serves as object name, visible caption and key for Field. The length limit also cuts
  // an initial text that is too long, so a 40 character title opens with its first 30.
  const auto edit = [&](const char* name, const QString& text, int length) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(length);
    form->addRow(QLatin1String(name), e);
  };
  edit("Artist", input.artist, 30);
  edit("Title", input.title, 30);
  edit("Album", input.album, 30);
  edit("Year", input.year, 4);
  genre_ = new QComboBox(this);
  genre_->setObjectName(QStringLiteral("GenreBox"));
  genre_->setEditable(true);
  // This must come first: index 0 stands for no genre, and the listed genres follow from 1.
  genre_->addItem(QStringLiteral("<none>"));
  genre_->addItems(GenreNames());
  genre_->lineEdit()->setMaxLength(30);
  // The item equal to the genre text (any case), "<none>" for no genre, else the text typed in.
  const int item = GenreItemFor(input.genre);
  if (item >= 0)
    genre_->setCurrentIndex(item);
  else
    genre_->setEditText(input.genre);
  keepGenre_ = new QCheckBox(QStringLiteral("Не изменять"), this);
  keepGenre_->setObjectName(QStringLiteral("cbNoChangeGenre"));
  keepGenre_->setChecked(noChangeGenre);
  auto* genreRow = new QHBoxLayout;
  genreRow->addWidget(genre_, 1);
  genreRow->addWidget(keepGenre_);
  form->addRow(QStringLiteral("Genre"), genreRow);
  edit("Comment", input.comment, 30);
  layout->addLayout(form);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(autoButton, &QPushButton::clicked, this, &TTagEdit::AutoFromFileName);
  // Done last, because the size hint counts only once the whole layout is in place.
  setFixedSize(sizeHint());
}

QLineEdit* TTagEdit::Field(const QString& name) const { return findChild<QLineEdit*>(name); }

void TTagEdit::AutoFromFileName() {
  // The button is disabled without a file, but this method is public and can be called directly,
  // so it tests again.
  if (input_.file.isEmpty()) return;
  const FileNameParts parts = ParseFileName(input_.file);
  // The parts come as bytes in a code page and are converted for the edit, which then cuts them to
  // its 30 characters. What was in the field is replaced.
  Field("Artist")->setText(codepage::ToUnicode(parts.artist));
  Field("Title")->setText(codepage::ToUnicode(parts.title));
}

bool TTagEdit::NoChangeGenre() const { return keepGenre_->isChecked(); }

TagEditorChoice TTagEdit::Choice() const {
  TagEditorChoice c;
  c.id3v1 = id3v1_->isChecked();
  c.artist = Field("Artist")->text();
  c.title = Field("Title")->text();
  c.album = Field("Album")->text();
  c.year = Field("Year")->text();
  c.comment = Field("Comment")->text();
  c.genreText = genre_->currentText().left(30);
  // A text typed into the box that matches an item is that item.
  const int item = GenreItemFor(c.genreText);
  // It is -1 for a genre outside the list, such as "Chiptune"; genreText then carries the name.
  c.genreItem = item;
  // Passed on beside the genre and not applied here: with the box ticked, the chosen item is still
  // reported and MakeTagEdit settles which one counts.
  c.noChangeGenre = keepGenre_->isChecked();
  return c;
}
