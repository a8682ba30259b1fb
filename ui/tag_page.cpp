/*
 * Builds a form for one file's tag and moves values between its widgets and a TagPageFields.
 * SetFields fills the page and Fields reads it back; between the two the widgets hold the edited
 * state, except for the path, which is kept in path_ because its label may show a shortened form.
 * The button, Enter in a line edit and Enter in the genre box all end in SaveRequested, which
 * carries no data, so the receiver calls Fields for the values.
 */
#include "ui/tag_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The limit also cuts text set from code, so a longer value passed to SetFields comes back from
// Fields shortened. The object name is what Field looks up later.
QLineEdit* MakeField(QWidget* parent, const QString& name, int maxLength) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);  // the widths of the ID3v1 fields
  return edit;
}

}  // namespace

TTagPage::TTagPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TagPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* fileRow = new QHBoxLayout;
  auto* fileCaption = new QLabel(QStringLiteral("Файл:"), this);
  fileCaption->setObjectName(QStringLiteral("lbTagFile"));  // named for the language file
  fileRow->addWidget(fileCaption);
  fileLabel_ = new QLabel(this);
  fileLabel_->setObjectName(QStringLiteral("FileLabel"));
  fileLabel_->setMinimumWidth(40);
  // Ignored makes the layout disregard the text's width, so a long path does not widen the page;
  // the path is shortened to the room given instead.
  fileLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Resizes of the label reach eventFilter, which fits the path again.
  fileLabel_->installEventFilter(this);
  fileRow->addWidget(fileLabel_, 1);
  layout->addLayout(fileRow);

  auto* form = new QFormLayout;
  title_ = MakeField(this, QStringLiteral("Title"), 30);
  artist_ = MakeField(this, QStringLiteral("Artist"), 30);
  album_ = MakeField(this, QStringLiteral("Album"), 30);
  year_ = MakeField(this, QStringLiteral("Year"), 4);
  comment_ = MakeField(this, QStringLiteral("Comment"), 30);
  genre_ = new QComboBox(this);
  genre_->setObjectName(QStringLiteral("Genre"));
  genre_->setEditable(true);
  // A typed genre stays text in the edit and does not join the items.
  genre_->setInsertPolicy(QComboBox::NoInsert);
  genre_->setMaxVisibleItems(20);
  form->addRow(QStringLiteral("Title"), title_);
  form->addRow(QStringLiteral("Artist"), artist_);
  form->addRow(QStringLiteral("Album"), album_);
  form->addRow(QStringLiteral("Year"), year_);
  form->addRow(QStringLiteral("Genre"), genre_);
  form->addRow(QStringLiteral("Comment"), comment_);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  tag_ = new QCheckBox(QStringLiteral("Tag"), this);
  tag_->setObjectName(QStringLiteral("TagBox"));
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("SaveButton"));
  buttons->addWidget(tag_);
  buttons->addStretch(1);
  buttons->addWidget(save_);
  layout->addLayout(buttons);

  auto* info = new QGroupBox(QStringLiteral(" File information  "), this);
  auto* infoLayout = new QVBoxLayout(info);
  description_ = new QLabel(info);
  description_->setObjectName(QStringLiteral("Description"));
  description_->setWordWrap(true);
  infoLayout->addWidget(description_);
  layout->addWidget(info);
  layout->addStretch(1);

  connect(save_, &QPushButton::clicked, this, &TTagPage::SaveRequested);
  for (QLineEdit* edit : {title_, artist_, album_, year_, comment_})
    connect(edit, &QLineEdit::returnPressed, this, &TTagPage::SaveRequested);
  // The combo box passes Enter on to its edit a second time: taken here, once.
  genre_->lineEdit()->installEventFilter(this);
}

void TTagPage::SetGenres(const QStringList& genres) {
  // Saved first because clear also empties the edit.
  const QString text = genre_->currentText();
  genre_->clear();
  genre_->addItems(genres);
  // Filling an empty box can select its first item, so the choice is set again from the saved
  // text. The match is exact and case-sensitive: "blues" does not find "Blues".
  genre_->setCurrentIndex(genre_->findText(text));
  // Must follow setCurrentIndex, which puts the item's text in the edit, or empties it for index
  // -1; a genre outside the list would be lost otherwise.
  genre_->setEditText(text);
}

void TTagPage::SetFields(const TagPageFields& fields) {
  // Set before ShowFileLabel, which reads it.
  path_ = fields.path;
  ShowFileLabel();
  title_->setText(fields.title);
  artist_->setText(fields.artist);
  album_->setText(fields.album);
  year_->setText(fields.year);
  comment_->setText(fields.comment);
  // Index first, text second, for the same reason as in SetGenres.
  genre_->setCurrentIndex(genre_->findText(fields.genre));
  genre_->setEditText(fields.genre);
  tag_->setChecked(fields.tag);
  description_->setText(fields.description);
}

TagPageFields TTagPage::Fields() const {
  TagPageFields f;
  f.path = path_;
  f.title = title_->text();
  f.artist = artist_->text();
  f.album = album_->text();
  f.year = year_->text();
  f.comment = comment_->text();
  f.genre = genre_->currentText();
  f.tag = tag_->isChecked();
  f.description = description_->text();
  return f;
}

// Looks up the text rather than asking for the current index, which can stay on the last chosen
// item while the user types something else.
int TTagPage::GenreIndex() const { return genre_->findText(genre_->currentText()); }

// Null for a name that no line edit has; "Genre" is one, since that name belongs to a combo box.
QLineEdit* TTagPage::Field(const QString& name) const { return findChild<QLineEdit*>(name); }

void TTagPage::ShowFileLabel() {
  const QString shown = QDir::toNativeSeparators(path_);
  fileLabel_->setToolTip(shown);
  // Eliding in the middle keeps the start of the path and the end of the file name. The floor of
  // 40 equals the label's minimum width.
  fileLabel_->setText(fileLabel_->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(fileLabel_->width(), 40)));
}

bool TTagPage::eventFilter(QObject* watched, QEvent* event) {
  // The event is watched, not consumed, so the label still handles its own resize.
  if (watched == fileLabel_ && event->type() == QEvent::Resize) ShowFileLabel();  // elided to its new width
  if (watched == genre_->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return is the main key and Enter the keypad's; both ask to save.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit SaveRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
