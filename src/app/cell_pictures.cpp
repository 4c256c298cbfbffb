// Pictures of the record list's cells, decoded with bounds.
#include "app/cell_pictures.h"

#include <QBuffer>
#include <QImageReader>

namespace app {

// Keeps the image files of list cells within a byte budget and turns them into pictures on demand.
// Add stores the raw file, the first Thumbnail call decodes it, and ToolTip decodes a larger view
// and caches it as HTML. Both decode through DecodeBounded, which checks the size in the header
// first. The three share one key per cell, so Add must drop the old thumbnail and the old preview
// when it replaces a file.
QImage DecodeBounded(const QByteArray& file, QSize box) {
  QByteArray bytes = file;  // QBuffer wants a non-const array
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kAllocationLimitMb);
  // The header's size, before any pixel is decoded.
  const QSize size = reader.size();
  // Widened before multiplying, since two large int sides could overflow.
  if (!size.isValid() || size.isEmpty() ||
      static_cast<int64_t>(size.width()) * size.height() > kMaxPixels) {
    return {};
  }
  if (size.width() > box.width() || size.height() > box.height()) {
    // An 800 by 200 picture in a 40 by 20 box becomes 40 by 10. One of 4000 by 10 would become 40
    // by 0, so each side is raised to at least 1.
    QSize scaled = size.scaled(box, Qt::KeepAspectRatio);
    reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
  }
  return reader.read();
}

void CellPictures::Clear() {
  entries_.clear();
  previews_.clear();
  bytes_ = 0;
}

void CellPictures::Add(size_t row, size_t column,
                       std::span<const std::byte> file) {
  // The inner min keeps the unsigned subtraction from wrapping when the budget is already used up.
  if (file.empty() || file.size() > kMaxFileBytes ||
      file.size() > budget_ - std::min(budget_, bytes_)) {
    return;
  }
  Entry& e = entries_[Key(row, column)];
  // For a new cell the entry was just created empty, so this subtracts 0; for a replaced one it
  // gives back the old file's bytes.
  bytes_ -= static_cast<size_t>(e.file.size());
  e = Entry();
  e.file = QByteArray(reinterpret_cast<const char*>(file.data()),
                      static_cast<qsizetype>(file.size()));
  bytes_ += file.size();
  previews_.remove(Key(row, column));
}

bool CellPictures::Has(size_t row, size_t column) const {
  return entries_.count(Key(row, column)) != 0;
}

QImage CellPictures::Thumbnail(size_t row, size_t column) const {
  auto it = entries_.find(Key(row, column));
  if (it == entries_.end()) return {};
  Entry& e = it->second;
  if (!e.decoded) {
    // Set before decoding, so a file that fails is tried once and its null image is kept.
    e.decoded = true;
    e.thumbnail = DecodeBounded(e.file, kThumbnailBox);
  }
  return e.thumbnail;
}

QString CellPictures::ToolTip(size_t row, size_t column,
                              const QString& caption) const {
  const uint64_t key = Key(row, column);
  // A picture that fails as a thumbnail fails here too, without a second
  // try at decoding it.
  if (Thumbnail(row, column).isNull()) return {};
  if (const QString* cached = previews_.object(key)) return *cached;
  QImage preview = DecodeBounded(entries_.at(key).file, kPreviewBox);
  if (preview.isNull()) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!preview.save(&buffer, "PNG")) return {};
  auto* html = new QString(
      QStringLiteral("<p>%1<br><img src=\"data:image/png;base64,%2\" "
                     "width=\"%3\" height=\"%4\"></p>")
          .arg(caption.toHtmlEscaped(), QString::fromLatin1(png.toBase64()))
          .arg(preview.width())
          .arg(preview.height()));
  // Copied before the insert, because QCache takes ownership and deletes an object at once when
  // its cost is over the limit. The cost is in bytes, two for each QChar.
  QString text = *html;
  previews_.insert(key, html, static_cast<qsizetype>(html->size() * 2));
  return text;
}

}  // namespace app
