// Pictures in the record list: the image files the contents handler hands
// over for OLE Object cells, kept within a memory budget and decoded, when a
// cell is first shown, into a thumbnail beside its text and a larger view
// for its tooltip.
#ifndef OPENDB_APP_CELL_PICTURES_H_
#define OPENDB_APP_CELL_PICTURES_H_

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

namespace app {

// Decodes an image file to fit in `box` (its aspect ratio kept, never
// enlarged). Refuses a picture whose header gives more than kMaxPixels or
// whose decoding would allocate more than kAllocationLimitMb; a null image
// when it does not decode.
inline constexpr int64_t kMaxPixels = 40'000'000;
inline constexpr int kAllocationLimitMb = 256;
QImage DecodeBounded(const QByteArray& file, QSize box);

class CellPictures {
 public:
  static constexpr QSize kThumbnailBox{40, 20};
  static constexpr QSize kPreviewBox{320, 320};
  // The files of all pictures together, and of one, that are kept; a
  // picture past either is shown as its text alone.
  static constexpr size_t kBudgetBytes = size_t{64} << 20;
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;

  explicit CellPictures(size_t budget_bytes = kBudgetBytes)
      : budget_(budget_bytes) {}

  void Clear();
  // Keeps a copy of `file` for the cell when it fits the budget.
  void Add(size_t row, size_t column, std::span<const std::byte> file);
  bool Has(size_t row, size_t column) const;
  size_t BytesKept() const { return bytes_; }

  // The cell's thumbnail; a null image when it has none or it does not
  // decode (the cell then shows its text alone).
  QImage Thumbnail(size_t row, size_t column) const;
  // Rich text for the cell's tooltip: `caption` over the larger view; empty
  // when there is no picture that decodes.
  QString ToolTip(size_t row, size_t column, const QString& caption) const;

 private:
  struct Entry {
    QByteArray file;
    bool decoded = false;  // Thumbnail() has been tried
    QImage thumbnail;
  };
  static uint64_t Key(size_t row, size_t column) {
    return (static_cast<uint64_t>(row) << 16) | (column & 0xFFFF);
  }

  size_t budget_;
  size_t bytes_ = 0;
  // Decoding is lazy, and its results are kept, from const accessors.
  mutable std::unordered_map<uint64_t, Entry> entries_;
  // The larger views' tooltip text (a PNG in base64), the recent ones.
  mutable QCache<uint64_t, QString> previews_{8 << 20};
};

}  // namespace app

#endif  // OPENDB_APP_CELL_PICTURES_H_
