#include "generator/playlist_generator.h"

#ifdef VALMORA_HAVE_TAGS
#include "common/tags/file_info.h"
#endif

ListTagReader DefaultListTagReader() {
#ifdef VALMORA_HAVE_TAGS
  return [](const QString& path, CatalogueRecord& entry) {
    TagRecord tag = EmptyTagRecord();
    QString ioError;  // an unreadable entry keeps empty texts and is listed under its file name
    if (!GetFileInfo(path, tag, nullptr, &ioError)) return;
    // Each fixed-width tag field keeps its full width, as the catalogue stores tag texts.
    entry.title.SetRaw(tag.title, sizeof tag.title);
    entry.artist.SetRaw(tag.artist, sizeof tag.artist);
    entry.album.SetRaw(tag.album, sizeof tag.album);
    entry.year.SetRaw(tag.year, sizeof tag.year);
    entry.comment.SetRaw(tag.comment, sizeof tag.comment);
    entry.genre.Set(TagGenreText(tag));
  };
#else
  return {};
#endif
}
