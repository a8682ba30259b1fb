#pragma once
// TTagPage: the tag page of the player's side panel: "Файл:" with the file (shortened to the
// label's width, the full path as hint), the fields "Title", "Artist", "Album", "Year", "Genre",
// "Comment", the check box "Tag", the button "Save" and the group " File information  " with
// the stream description. It only shows and collects the values; reading and writing the tag
// belong to the owner, which acts on SaveRequested ("Save", or Enter in any of the six fields).
// UI thread only.
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

struct TagPageFields {
  QString path;  // the file shown; "" shows an empty page
  QString title, artist, album, year, comment;
  QString genre;  // the genre box's text
  bool tag = false;
  QString description;
};

class TTagPage : public QWidget {
  Q_OBJECT
 public:
  explicit TTagPage(QWidget* parent = nullptr);

  // The genre box's items ("<none>" and the genre names).
  void SetGenres(const QStringList& genres);
  // Shows the fields; the genre box is set to the item equal to the genre text (none when no
  // item is), with the text in its edit.
  void SetFields(const TagPageFields& fields);
  TagPageFields Fields() const;
  // The position of the chosen genre item; -1 when the box's text is no item.
  int GenreIndex() const;

  QLabel* FileLabel() const { return fileLabel_; }
  QComboBox* GenreBox() const { return genre_; }
  QLineEdit* Field(const QString& name) const;  // "Title", "Artist", "Album", "Year", "Comment"

 signals:
  void SaveRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowFileLabel();

  QString path_;
  QLabel* fileLabel_;
  QLineEdit* title_;
  QLineEdit* artist_;
  QLineEdit* album_;
  QLineEdit* year_;
  QLineEdit* comment_;
  QComboBox* genre_;
  QCheckBox* tag_;
  QPushButton* save_;
  QLabel* description_;
};
