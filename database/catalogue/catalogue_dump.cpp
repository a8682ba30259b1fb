/*
 * Builds the JSON object by hand: a table fixes the order of the text fields, their values are
 * escaped, and two numbers close it.
 */
#include "database/catalogue/catalogue_dump.h"

namespace {

void AppendJsonString(QByteArray& out, const QString& text) {
  out += '"';
  for (const char c : text.toUtf8()) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the 0x20 test
    // below.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else
          out += c;
    }
  }
  out += '"';
}

}  // namespace

QByteArray CatalogueRecordJson(const CatalogueRecord& record) {
  // Names are written unescaped, so they must contain no quotes or backslashes.
  const struct {
    const char* name;
    QString text;
  } fields[] = {
      {"title", record.title.Text()},     {"artist", record.artist.Text()},
      {"album", record.album.Text()},     {"year", record.year.Text()},
      {"comment", record.comment.Text()}, {"genre", record.genre.Text()},
      {"file", record.file.Text()},
  };
  QByteArray out = "{";
  for (const auto& field : fields) {
    out += '"';
    out += field.name;
    out += "\":";
    AppendJsonString(out, field.text);
    // Valid after the last text field too, since duration_ms follows.
    out += ',';
  }
  out += "\"duration_ms\":" + QByteArray::number(record.duration);
  out += ",\"size\":" + QByteArray::number(record.size) + "}";
  return out;
}
