// Pictures in the record list: bounded decoding, the memory budget, the
// thumbnail and tooltip the model gives, and the sample files' pictures.
#include "app/cell_pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "app/qt_application.h"
#include "app/record_model.h"
#include "fixture/ole_writer.h"
#include "jet/dao.h"
#include "jet/ole_object.h"
#include "support/corpus_manifest.h"

namespace app {
namespace {

// The save is checked with EXPECT, which leaves the test running, because ASSERT cannot be used in
// a function that returns a value. A format with no plugin to write it is named in the failure
// message.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QImage Picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  return image;
}

QByteArray FromFixture(const fixture::ByteString& b) {
  return QByteArray(reinterpret_cast<const char*>(b.data()),
                    static_cast<qsizetype>(b.size()));
}

// Gives a view of b's own bytes, not a copy, so b must outlive every use of the span.
std::span<const std::byte> Span(const QByteArray& b) {
  return {reinterpret_cast<const std::byte*>(b.data()),
          static_cast<size_t>(b.size())};
}

TEST(DecodeBoundedTest, EachFormatFitsTheBox) {
  Application();
  struct Case {
    const char* what;
    QByteArray file;
    QSize box;
    QSize want;
  };
  // The tighter side sets the scale and the other follows. For 300 × 100 in 40 × 20, the width
  // allows 40/300 and the height 20/100, so the width wins and the height becomes 100 × 40/300 =
  // 13.3, kept as 13. For 50 × 200 the height wins: 20/200 gives 5 × 20.
  const Case cases[] = {
      {"BMP from the fixture writer",
       FromFixture(fixture::BmpImage(300, 100)),
       {40, 20},
       {40, 13}},
      {"PNG", Encoded(Picture(50, 200), "PNG"), {40, 20}, {5, 20}},
      {"JPEG", Encoded(Picture(640, 480), "JPG"), {320, 320}, {320, 240}},
      {"TIFF (the image-formats plugin)",
       Encoded(Picture(64, 64), "TIFF"),
       {40, 20},
       {20, 20}},
      {"smaller than the box: not enlarged",
       Encoded(Picture(8, 6), "PNG"),
       {40, 20},
       {8, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage image = DecodeBounded(c.file, c.box);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), c.want);
  }
}

TEST(DecodeBoundedTest, DamagedAndOversizedPicturesDoNotDecode) {
  Application();
  QByteArray cut = Encoded(Picture(64, 64), "PNG");
  // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so a cut at 40 leaves the size
  // readable and the pixels gone. Reading the header alone is therefore not enough to pass this
  // case.
  cut.truncate(40);
  // A header that claims 100,000 × 100,000 pixels and nothing after it.
  const QByteArray huge = FromFixture(fixture::PngHeader(100000, 100000));
  const std::pair<const char*, QByteArray> cases[] = {
      {"PNG cut short", cut},
      {"PNG header past the pixel bound", huge},
      {"no image at all", QByteArray("%PDF-1.4\n")},
      {"empty", QByteArray()},
  };
  for (const auto& [what, file] : cases) {
    SCOPED_TRACE(what);
    // A null image is how DecodeBounded reports every one of these failures, empty input included.
    EXPECT_TRUE(DecodeBounded(file, {40, 20}).isNull());
  }
}

TEST(CellPicturesTest, BudgetBoundsWhatIsKept) {
  // The budget counts encoded bytes, as handed to Add, not decoded pixels. One 60-byte file fits
  // in 100 and two do not.
  CellPictures pictures(100);
  const QByteArray file(60, 'x');
  pictures.Add(0, 1, Span(file));
  EXPECT_TRUE(pictures.Has(0, 1));
  pictures.Add(1, 1, Span(file));  // 120 bytes would pass the budget
  EXPECT_FALSE(pictures.Has(1, 1));
  // The same cell again replaces its picture rather than adding one.
  pictures.Add(0, 1, Span(file));
  // Had the replacement been counted on top of the old picture, this would read 120.
  EXPECT_EQ(pictures.BytesKept(), 60u);
  // Clear has to reset the byte count along with the pictures, or the old total would go on using
  // up the budget.
  pictures.Clear();
  EXPECT_FALSE(pictures.Has(0, 1));
  EXPECT_EQ(pictures.BytesKept(), 0u);
}

TEST(CellPicturesTest, ModelGivesThumbnailAndTooltipOrFallsBackToText) {
  Application();
  RecordModel model;
  model.AddColumn("Id");
  model.AddColumn("Photo");
  // At 200 × 100 the picture has the same 2:1 shape as the 40 × 20 thumbnail, so it fills that box
  // exactly.
  const QByteArray good = Encoded(Picture(200, 100), "PNG");
  QByteArray bad = good;
  // Fifty bytes keep the PNG header whole, so this picture fails only when its pixels are decoded.
  bad.truncate(50);
  contents::RowId r0 = model.AddRow("1");
  model.SetCell(r0, 1, "PNG image, 200\u00D7100, 1 KB");
  model.SetCellImage(r0, 1, Span(good));
  contents::RowId r1 = model.AddRow("2");
  model.SetCell(r1, 1, "PNG image, 200\u00D7100, 50 bytes");
  model.SetCellImage(r1, 1, Span(bad));
  // Flush comes after the last cell is set and before the first read through an index. The same
  // order is kept below, after ClearRows.
  model.Flush();

  QVariant thumb = model.data(model.index(0, 1), Qt::DecorationRole);
  ASSERT_TRUE(thumb.canConvert<QImage>());
  EXPECT_EQ(thumb.value<QImage>().size(), QSize(40, 20));
  QString tip = model.data(model.index(0, 1), Qt::ToolTipRole).toString();
  EXPECT_TRUE(tip.startsWith(
      QString::fromUtf8("<p>PNG image, 200\u00D7100, 1 KB<br><img "
                        "src=\"data:image/png;base64,")))
      << tip.left(80).toStdString();
  // Only the two ends of the tooltip are compared, since the base64 text between them depends on
  // the PNG encoder.
  EXPECT_TRUE(tip.endsWith("width=\"200\" height=\"100\"></p>"))
      << tip.right(40).toStdString();
  // The picture that fails, and a cell without one, show text alone.
  for (QModelIndex i : {model.index(1, 1), model.index(0, 0)}) {
    // An invalid QVariant tells the view there is nothing to draw or show for that role, which is
    // not the same as a null image or an empty string.
    EXPECT_FALSE(model.data(i, Qt::DecorationRole).isValid());
    EXPECT_FALSE(model.data(i, Qt::ToolTipRole).isValid());
  }
  EXPECT_EQ(model.data(model.index(1, 1)).toString(),
            QString::fromUtf8("PNG image, 200\u00D7100, 50 bytes"));
  // Sorted the other way, the picture moves with its row.
  model.sort(0, Qt::DescendingOrder);
  // Descending by Id puts "2" first, so row 0 is now the one with the cut picture and row 1 the
  // one with the good picture. A picture tied to the position shown would fail both checks.
  EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
  EXPECT_TRUE(model.data(model.index(1, 1), Qt::DecorationRole).isValid());
  model.ClearRows();
  contents::RowId again = model.AddRow("3");
  model.SetCell(again, 1, "");
  model.Flush();
  // The new row stands where the cleared one did, so a picture that outlived ClearRows would show
  // up here.
  EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
}

// Every picture that an OLE Object value of the sample files holds decodes,
// whole, to the size its header gives.
TEST(CellPicturesCorpusTest, EverySamplePictureDecodes) {
  Application();
  const std::string dir = test_support::CorpusDir();
  // Without the sample files the test is skipped, not failed.
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  std::map<std::string, int> decoded;
  for (const test_support::CorpusFile& e :
       test_support::ReadCorpusManifest(dir)) {
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + e.file, false, true,
                                          e.Connect());
    // Files and tables that do not open are passed over quietly. The totals at the end are what
    // reveal a picture lost this way.
    if (!db.ok()) continue;
    for (const jet::TableDef& t : (*db)->TableDefs()) {
      auto rs = (*db)->OpenTable(t.Name());
      if (!rs.ok()) continue;
      while (!(*rs)->Eof()) {
        for (const jet::Field& f : (*rs)->Fields()) {
          const auto* bin = std::get_if<jet::Binary>(&f.Value());
          // The pointer is null when the field holds something other than Binary, so it is tested
          // before any use below.
          if (f.TypeInfo().decoding != jet::Decoding::kLongBinary || !bin) {
            continue;
          }
          auto ole = jet::ReadOleObject(
              {reinterpret_cast<const std::byte*>(bin->bytes.data()),
               bin->bytes.size()});
          if (!ole.ok() || !ole->found ||
              !jet::ContentInfoOf(ole->kind).image) {
            continue;
          }
          SCOPED_TRACE(e.file + " " + t.Name() + "." + f.Name());
          const auto& content = ole->content;
          // The box is far larger than the pictures, and DecodeBounded does not enlarge, so the
          // result keeps its full size and can be compared with the header's.
          QImage image = DecodeBounded(
              QByteArray(reinterpret_cast<const char*>(content.data()),
                         static_cast<qsizetype>(content.size())),
              {100000, 100000});
          ASSERT_FALSE(image.isNull());
          ASSERT_TRUE(ole->image.has_value());
          EXPECT_EQ(image.width(), static_cast<int>(ole->image->width));
          EXPECT_EQ(image.height(), static_cast<int>(ole->image->height));
          ++decoded[jet::ContentInfoOf(ole->kind).description];
        }
        // A failed move ends this table. Going on could loop for ever, as Eof might never become
        // true.
        if (!(*rs)->MoveNext().ok()) break;
      }
    }
  }
  // Northwind's bitmaps (5 copies × 8 categories, 3 copies × 9 employees)
  // and the JPEG photographs.
  const std::map<std::string, int> want = {{"Bitmap image", 67},
                                           {"JPEG image", 6}};
  // 5 × 8 = 40 and 3 × 9 = 27 make the 67 bitmaps. Comparing whole maps also catches a kind of
  // picture that is not expected.
  EXPECT_EQ(decoded, want);
}

}  // namespace
}  // namespace app
