/*
 * Carries a tag edit from catalogue rows to the editor, and from the editor back to files and
 * rows. The editor's choice becomes one TagEdit, which serves all selected rows; ApplyTagEdit
 * adjusts a copy of it for each file's kind, because the writers differ in what an empty field or
 * a keep byte means to them. After writing, the file is read again and the row is filled from that
 * reading, so the catalogue shows what the file holds, not what was typed.
 */
#include "database/operations/tag_edit.h"

#include <QFile>
#include <QFileInfo>

#include "common/platform/report.h"
#include "common/util/codepage.h"
#include "database/catalogue/catalogue.h"

namespace {

enum class FileKind { Id3v1, Ogg, Wma, Other };

// Only the name decides, in any letter case; the file is not opened. "line.in" is matched as a
// whole name because its suffix is just "in".
FileKind KindOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("mp3") || ext == QLatin1String("wav") || QFileInfo(path).fileName().toLower() == QLatin1String("line.in"))
    return FileKind::Id3v1;
  if (ext == QLatin1String("ogg")) return FileKind::Ogg;
  if (ext == QLatin1String("wma")) return FileKind::Wma;
  return FileKind::Other;
}

QString Cut(const QString& text, int characters) { return text.left(characters); }

// A field of blanks counts as empty too, so it does not replace a file's own text.
template <std::size_t N>
bool FieldEmpty(const char (&field)[N]) {
  return TagFieldText(field).trimmed().isEmpty();
}

}  // namespace

TagEditorInput TagEditorInputFor(const Catalogue& catalogue, const std::vector<qsizetype>& rows) {
  TagEditorInput input;
  if (rows.size() != 1) {
    input.several = rows.size() > 1;
    return input;
  }
  const CatalogueRecord& r = catalogue.Row(rows.front());
  input.file = r.file.Text();
  input.title = Cut(r.title.Text(), 30);
  input.artist = Cut(r.artist.Text(), 30);
  input.album = Cut(r.album.Text(), 30);
  input.year = Cut(r.year.Text(), 4);
  input.comment = Cut(r.comment.Text(), 30);
  // Not cut like the others: GenreItemFor compares the whole name with the list.
  input.genre = r.genre.Text();
  return input;
}

int GenreItemFor(const QString& genreText) {
  const QString text = genreText.trimmed();
  if (text.isEmpty() || text == QLatin1String("<none>")) return 0;
  const QStringList& names = GenreNames();
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(text, Qt::CaseInsensitive) == 0) return i + 1;
  return -1;
}

TagEdit MakeTagEdit(const TagEditorChoice& choice) {
  TagEdit edit;
  edit.record = EmptyTagRecord();
  std::memcpy(edit.record.marker, choice.id3v1 ? "TAG" : "000", 3);
  SetTagField(edit.record.title, codepage::FromUnicode(choice.title));
  SetTagField(edit.record.artist, codepage::FromUnicode(choice.artist));
  SetTagField(edit.record.album, codepage::FromUnicode(choice.album));
  SetTagField(edit.record.year, codepage::FromUnicode(choice.year));
  SetTagField(edit.record.comment, codepage::FromUnicode(choice.comment));
  // Tested first so that the keep flag beats a chosen item: item 5 with the flag gives kGenreKeep,
  // not 4.
  if (choice.noChangeGenre) {
    edit.genreByte = kGenreKeep;
  } else if (choice.genreItem == 0) {
    edit.genreByte = kGenreNone;  // "<none>": an empty genre
  } else if (choice.genreItem > 0 && choice.genreItem <= kGenreCount) {
    edit.genreByte = static_cast<uint8_t>(choice.genreItem - 1);
  } else {
    edit.genreByte = 254;  // typed: the ID3v1 write keeps the stored byte
  }
  if (choice.genreItem != 0 || choice.noChangeGenre) SetTagGenreText(edit.record, codepage::FromUnicode(choice.genreText));
  return edit;
}

bool HasId3v1Tag(const QString& path) {
  // The size is tested before the seek because a shorter file would give a negative offset. In a
  // 1000-byte file the marker is read at 872.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 128 || !file.seek(file.size() - 128)) return false;
  return file.read(3) == "TAG";
}

bool ApplyTagEdit(Catalogue& catalogue, const std::vector<qsizetype>& rows, const TagEdit& edit) {
  if (rows.empty()) return false;
  const bool several = rows.size() > 1;
  const bool removing = std::memcmp(edit.record.marker, "TAG", 3) != 0;
  if (several && removing &&
      !Reporter().AskYesNo(QStringLiteral("Tag editor"),
                           QStringLiteral("Удалить теги ID3v1 у %1 файлов?").arg(rows.size()), false))
    return false;
  for (qsizetype row : rows) {
    if (row < 0 || row >= catalogue.RowCount()) continue;
    const QString file = catalogue.Row(row).file.Text().trimmed();
    // A fresh copy for each row, so texts filled in from one file do not reach the next.
    TagEdit own = edit;
    const FileKind kind = KindOf(file);
    if (kind == FileKind::Id3v1) {
      // A new tag has no byte to keep: it gets "no genre".
      if (!removing && (own.genreByte == kGenreKeep || own.genreByte == 254) && !HasId3v1Tag(file))
        own.genreByte = kGenreNone;
    } else if (kind == FileKind::Ogg || kind == FileKind::Wma) {
      // These writers take every field as given: what is to stay is filled in from the file.
      TagRecord current = EmptyTagRecord();
      if (GetFileInfo(file, current)) {
        // With one row an empty field means the operator cleared it; with several it means the
        // field was left alone.
        if (several) {
          if (FieldEmpty(own.record.title)) std::memcpy(own.record.title, current.title, 30);
          if (FieldEmpty(own.record.artist)) std::memcpy(own.record.artist, current.artist, 30);
          if (FieldEmpty(own.record.album)) std::memcpy(own.record.album, current.album, 30);
          if (FieldEmpty(own.record.comment)) std::memcpy(own.record.comment, current.comment, 30);
        }
        if (own.genreByte == kGenreKeep) SetTagGenreText(own.record, TagGenreText(current));
      }
    }
    SetFileTag(file, own.record, own.genreByte);

    TagRecord back = EmptyTagRecord();
    QString error;
    GetFileInfo(file, back, nullptr, &error);
    // After an error the row keeps its old texts, and the catalogue is still marked modified at
    // the end.
    if (!error.isEmpty()) {
      catalogue.LogError(QStringLiteral("id3v11Click"), error);
      continue;
    }
    CatalogueRecord& r = catalogue.EditRow(row);
    r.title.SetRaw(back.title, 30);
    r.artist.SetRaw(back.artist, 30);
    r.album.SetRaw(back.album, 30);
    r.year.SetRaw(back.year, 4);
    r.comment.SetRaw(back.comment, 30);
    r.genre.Set(TagGenreText(back));
  }
  catalogue.SetModified(true);
  return true;
}
