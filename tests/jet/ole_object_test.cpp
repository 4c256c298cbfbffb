// OLE Object values built in memory: each wrapper Access writes, the files
// inside them, and damaged forms of each.
#include "jet/ole_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/ole_writer.h"
#include "jet/compound_file.h"
#include "jet/error.h"

namespace jet {
namespace {

using fixture::BytesOf;
using fixture::ByteString;

// The view owns nothing, so `b` must outlive it and anything read from it; the tests hold their
// values in a case table or a local for that reason.
Bytes View(const ByteString& b) {
  return Bytes(reinterpret_cast<const std::byte*>(b.data()), b.size());
}

// `a` is taken by value, so the caller's string is left as it was and one fixture can go into
// several cases.
ByteString Concat(ByteString a, const ByteString& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A file of `n` bytes that no signature matches.
ByteString Filler(size_t n) {
  // The bytes run from 'a' to 'z' and start over, so a reader that returns the wrong offset or
  // length gives content that differs from what the test expects.
  ByteString b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>('a' + i % 26);
  return b;
}

ByteString PdfFile() { return Concat(BytesOf("%PDF-1.4\n"), Filler(3000)); }

// A ZIP whose first entry is a Word part, stored.
ByteString DocxFile() {
  // A ZIP local file header is 30 bytes, with the name length at offset 26 and the name right
  // behind the header. With the 17 letters of the name and 10 bytes of data the file is 57 bytes,
  // the size the Word case expects in its description.
  ByteString b = {'P', 'K', 3, 4, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0,   0,   0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::string name = "word/document.xml";
  fixture::PutU16(b, 26, static_cast<uint16_t>(name.size()));
  return Concat(Concat(b, BytesOf(name)), Filler(10));
}

const ByteString kPackageClsid = {0x0C, 0x00, 0x03, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x46};

// Builds an embedded object with the spec's default format. The three names are all strings in a
// row, so swapping two of them still compiles: `name` and `cls` go into the Access header,
// `ole_class` into the OLE 1.0 header behind it.
ByteString Wrapped(const std::string& name, const std::string& cls,
                   const std::string& ole_class, const ByteString& native) {
  fixture::OleWrapperSpec spec;
  spec.name = name;
  spec.class_name = cls;
  spec.ole_class = ole_class;
  spec.native = native;
  return fixture::OleWrapper(spec);
}

// One value that must be unwrapped, with all that ReadOleObject and DescribeOleObject should say
// of it. `content` is the inner file alone, without wrapper or package fields; for a bare file it
// equals `value`.
struct GoodCase {
  const char* what;
  ByteString value;
  bool wrapped;
  ContentKind kind;
  ByteString content;
  // Empty unless the object is a package, as no other wrapper in these cases carries a file name.
  std::string file_name;
  std::string description;
};

std::vector<GoodCase> GoodCases() {
  const ByteString bmp = fixture::BmpImage(172, 120);
  const ByteString jpeg = fixture::JpegHeader(320, 240);
  const ByteString png = fixture::PngHeader(640, 480);
  const ByteString pdf = PdfFile();
  const ByteString docx = DocxFile();
  const ByteString report = Filler(40 * 1024);
  const ByteString package =
      fixture::PackageData("report.doc", "C:\\Users\\me\\report.doc", report);
  // An Ole10Native stream starts with the length of the package in 4 bytes. Behind it lies the
  // same package that another case wraps directly, so both routes must give the same file and
  // name.
  ByteString native_stream(4);
  fixture::PutU32(native_stream, 0, static_cast<uint32_t>(package.size()));
  native_stream = Concat(native_stream, package);
  // Both streams hold filler, so the bytes in them cannot give the kind away; the names have to.
  // The expected content is the whole compound file, because a Word 97 document is that file and
  // not one stream of it.
  const ByteString word97 =
      fixture::CompoundFileImage(
          {{"WordDocument", Filler(5000)}, {"1Table", Filler(100)}})
          .bytes;
  // The report is filler, so its kind stays kUnknown in spite of the .doc name, yet it counts as
  // found because the package says where it lies. The TIFF height of 70000 does not fit in 16 bits
  // and so needs a 32-bit directory field.
  return {
      {"Paintbrush bitmap",
       Wrapped("Bitmap Image", "Paint.Picture", "PBrush", bmp), true,
       ContentKind::kBmp, bmp, "", "Bitmap image, 172\u00D7120, 61 KB"},
      {"package with a file name",
       Wrapped("Package", "Package", "Package", package), true,
       ContentKind::kUnknown, report, "report.doc",
       "Package: report.doc, 40 KB"},
      {"package with Unicode names",
       Wrapped(
           "Package", "Package", "Package",
           fixture::PackageData("LABEL.PDF", "C:\\x\\LABEL.PDF", pdf, true)),
       true, ContentKind::kPdf, pdf, "LABEL.PDF", "Package: LABEL.PDF, 3 KB"},
      {"package in a compound file",
       Wrapped("Package", "Package", "Package",
               fixture::CompoundFileImage({{"\x01Ole10Native", native_stream}},
                                          kPackageClsid)
                   .bytes),
       true, ContentKind::kUnknown, report, "report.doc",
       "Package: report.doc, 40 KB"},
      {"Acrobat document",
       Wrapped("Adobe Acrobat Document", "AcroExch.Document.7",
               "AcroExch.Document.7",
               fixture::CompoundFileImage({{"CONTENTS", pdf}}).bytes),
       true, ContentKind::kPdf, pdf, "", "PDF document, 3 KB"},
      {"Word 97 document",
       Wrapped("Microsoft Word Document", "Word.Document.8", "Word.Document.8",
               word97),
       true, ContentKind::kDoc, word97, "", "Word document, 8 KB"},
      {"Word document in a Package stream",
       Wrapped("Microsoft Word Document", "Word.Document.12",
               "Word.Document.12",
               fixture::CompoundFileImage({{"Package", docx}}).bytes),
       true, ContentKind::kDocx, docx, "", "Word document, 57 bytes"},
      {"photo editor's PNG",
       Wrapped("Picture", "PhotoEd.Image", "PhotoEd", png), true,
       ContentKind::kPng, png, "", "PNG image, 640\u00D7480, 29 bytes"},
      {"bare JPEG", jpeg, false, ContentKind::kJpeg, jpeg, "",
       "JPEG image, 320\u00D7240, 47 bytes"},
      {"bare GIF", fixture::GifHeader(16, 9), false, ContentKind::kGif,
       fixture::GifHeader(16, 9), "", "GIF image, 16\u00D79, 14 bytes"},
      {"bare TIFF, little-endian", fixture::TiffHeader(100, 70000, false),
       false, ContentKind::kTiff, fixture::TiffHeader(100, 70000, false), "",
       "TIFF image, 100\u00D770000, 38 bytes"},
      {"bare TIFF, big-endian", fixture::TiffHeader(3, 4, true), false,
       ContentKind::kTiff, fixture::TiffHeader(3, 4, true), "",
       "TIFF image, 3\u00D74, 38 bytes"},
  };
}

TEST(OleObjectTest, UnwrapsEachKindOfObject) {
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.what);
    // The result can point into `c.value` rather than hold a copy, so the value has to stay alive
    // through the checks below.
    Result<OleObject> ole = ReadOleObject(View(c.value));
    ASSERT_TRUE(ole.ok()) << ole.error().ToString();
    EXPECT_TRUE(ole->found) << ole->reason;
    EXPECT_EQ(ole->wrapped, c.wrapped);
    EXPECT_EQ(ole->kind, c.kind);
    // The content is made of std::byte, so it is copied into a ByteString to compare it with the
    // fixture byte by byte.
    EXPECT_EQ(ByteString(reinterpret_cast<const uint8_t*>(ole->content.data()),
                         reinterpret_cast<const uint8_t*>(ole->content.data()) +
                             ole->content.size()),
              c.content);
    EXPECT_EQ(ole->file_name, c.file_name);
    EXPECT_EQ(DescribeOleObject(*ole), c.description);
  }
}

// The empty label makes the reader fall back on the path for the file name, while the path itself
// is still reported in full.
TEST(OleObjectTest, HeaderNamesAndPackagePathAreRead) {
  ByteString value =
      Wrapped("Package", "Package", "Package",
              fixture::PackageData("", "D:\\in\\notes.txt", Filler(3)));
  Result<OleObject> ole = ReadOleObject(View(value));
  ASSERT_TRUE(ole.ok()) << ole.error().ToString();
  EXPECT_EQ(ole->name, "Package");
  EXPECT_EQ(ole->class_name, "Package");
  EXPECT_EQ(ole->ole_class, "Package");
  EXPECT_EQ(ole->source_path, "D:\\in\\notes.txt");
  // Without a label the name is the path's last part.
  EXPECT_EQ(ole->file_name, "notes.txt");
}

// One value that is well formed but holds nothing that can be taken out. That is a success with
// `found` false and a reason, not an error as for the damaged values further down.
struct RawCase {
  const char* what;
  ByteString value;
  std::string reason;
  std::string description;
};

// Covers each way to end up raw: no wrapper and no signature, a wrapper around unknown data, a
// compound file without a known stream, a link, and a format without embedded data.
TEST(OleObjectTest, KeepsWhatItCannotFindRaw) {
  fixture::OleWrapperSpec linked;
  linked.name = "Microsoft Word Document";
  linked.class_name = "Word.Document.8";
  linked.ole_class = "Word.Document.8";
  // Format 1 marks a link: the value names a document by its topic and holds no data, so the
  // description shows the path instead of a size.
  linked.format = 1;
  linked.topic = "C:\\docs\\a.doc";
  // Copied after the topic is set, so it carries the same path; with format 3 the description must
  // still give the object's name and size and not call it a link.
  fixture::OleWrapperSpec static_picture = linked;
  static_picture.format = 3;
  const ByteString unknown_cf =
      fixture::CompoundFileImage({{"Data", Filler(10)}}).bytes;
  // Sizes in these descriptions are those of the whole value, wrapper included: 70 bytes of sound
  // data are described as 150 bytes. Bytes without a wrapper get an empty description.
  const std::vector<RawCase> cases = {
      {"bytes of no known kind", Filler(100),
       "no OLE header and no known file signature", ""},
      {"a class whose data is of no known kind",
       Wrapped("Sound", "SoundRec", "SoundRec", Filler(70)),
       "class SoundRec holds data of no known kind",
       "OLE object: Sound, 150 bytes"},
      {"a compound file of no known kind",
       Wrapped("Chart", "MSGraph.Chart.8", "MSGraph.Chart.8", unknown_cf),
       "the compound file holds no stream of a known kind",
       "OLE object: Chart, 3 KB"},
      {"a linked object", fixture::OleWrapper(linked),
       "a linked object holds no data", "Linked object: C:\\docs\\a.doc"},
      {"an OLE 1.0 format with no data", fixture::OleWrapper(static_picture),
       "OLE 1.0 format 3 holds no embedded data",
       "OLE object: Microsoft Word Document, 122 bytes"},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.what);
    Result<OleObject> ole = ReadOleObject(View(c.value));
    ASSERT_TRUE(ole.ok()) << ole.error().ToString();
    EXPECT_FALSE(ole->found);
    EXPECT_EQ(ole->reason, c.reason);
    EXPECT_EQ(ole->kind, ContentKind::kUnknown);
    // Compares addresses, not just bytes: a raw result has to be a view of the very value passed
    // in, from its first byte to its last.
    EXPECT_EQ(ole->content.data(), View(c.value).data());
    EXPECT_EQ(ole->content.size(), c.value.size());
    EXPECT_EQ(DescribeOleObject(*ole), c.description);
  }
}

// The text shown for a value must exist whatever the value holds, so an error from the reader may
// not surface here; it turns into the plain text of the value.
TEST(OleObjectTest, WindowTextFallsBackToHexForRawAndDamagedValues) {
  struct Case {
    const char* what;
    Value value;
    std::string text;
  };
  ByteString cut = Wrapped("Bitmap Image", "Paint.Picture", "PBrush",
                           fixture::BmpImage(2, 2));
  cut.resize(30);
  // The damaged case takes its expected text from FormatValue, so it checks that the fallback is
  // used and not how that text looks. Raw bytes give lower-case hex, and Null adds nothing.
  const std::vector<Case> cases = {
      {"an image", Binary{fixture::JpegHeader(32, 31)},
       "JPEG image, 32\u00D731, 47 bytes"},
      {"raw bytes", Binary{{0x01, 0xAB}}, "01ab"},
      {"a damaged wrapper", Binary{cut}, FormatValue(Binary{cut})},
      {"Null", Null{}, ""},
      {"text", std::string("x"), "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text starts with a mark so that a function which replaced the string instead of
    // appending to it would fail.
    std::string out = "<";
    AppendOleText(c.value, &out);
    EXPECT_EQ(out, "<" + c.text);
  }
}

// The full message for a corrupt value. The page is 0 because the readers tested here are given
// bytes alone and know of no page.
std::string Damage(const std::string& what) {
  return "The database is damaged and cannot be read: " + what + " (page 0).";
}

// One broken value and the whole message it must give, so that an error raised by a different
// check than the one meant fails the test.
struct DamageCase {
  const char* what;
  ByteString value;
  std::string error;
};

// Starts from one good wrapper and breaks one field at a time. The offsets depend on the exact
// names in `good`, so changing a name means changing them too.
std::vector<DamageCase> DamageCases() {
  const ByteString bmp = fixture::BmpImage(4, 4);
  const ByteString good =
      Wrapped("Bitmap Image", "Paint.Picture", "PBrush", bmp);
  // The two names in the header take 13 and 14 bytes with their NULs: "Bitmap Image" has 12
  // letters and "Paint.Picture" 13. The OLE 1.0 header begins right after them.
  const size_t header = fixture::kOleNameAt + 13 + 14;
  // version, format, class "PBrush\0", empty topic and item.
  const size_t data_length_at = header + 8 + 4 + 7 + 4 + 4;
  std::vector<DamageCase> cases;
  // Each change is made to a fresh copy of `good`, so damage does not add up from one case to the
  // next.
  auto damaged = [&](const char* what, auto change, const std::string& error) {
    ByteString b = good;
    change(b);
    cases.push_back({what, b, Damage("OLE object: " + error)});
  };
  damaged(
      "header longer than the value",
      [](ByteString& b) {
        fixture::PutU16(b, fixture::kOleHeaderSizeAt, 0xFFFF);
      },
      "the header is longer than the value");
  damaged(
      "header shorter than its fields",
      [](ByteString& b) { fixture::PutU16(b, fixture::kOleHeaderSizeAt, 8); },
      "the header is too short");
  // The name has 12 letters, so offset 12 from its start is its NUL; the length field still counts
  // 13 bytes.
  damaged(
      "name without its NUL",
      [](ByteString& b) { b[fixture::kOleNameAt + 12] = 'X'; },
      "the name has no terminating NUL");
  damaged(
      "name longer than the header",
      [](ByteString& b) { fixture::PutU16(b, fixture::kOleNameLengthAt, 200); },
      "the name runs past the header");
  damaged(
      "data length past the value",
      [&](ByteString& b) { fixture::PutU32(b, data_length_at, 0x7FFFFFFF); },
      "the data runs past the value");
  // 8 bytes of version and format and 4 of length come before the class, and its NUL is the
  // seventh byte of "PBrush\0".
  damaged(
      "OLE class name without its NUL",
      [&](ByteString& b) { b[header + 8 + 4 + 6] = 'X'; },
      "the OLE class name has no terminating NUL");
  // The class starts at header + 12. Adding 0xFFFFFFF0 to that in 32 bits would wrap round to
  // header - 4, which looks like a valid end, so this case also catches a bounds check that
  // overflows.
  damaged(
      "OLE class name past the value",
      [&](ByteString& b) { fixture::PutU32(b, header + 8, 0xFFFFFFF0); },
      "the OLE class name runs past the value");
  // Six bytes leave the version whole but just two of the four bytes of the format.
  damaged(
      "cut inside the OLE header", [&](ByteString& b) { b.resize(header + 6); },
      "the OLE 1.0 header is cut off");

  const ByteString package =
      fixture::PackageData("a.txt", "C:\\a.txt", Filler(9));
  // Two lead bytes and then a label that runs to the end of the data without a NUL.
  ByteString cut_label = {2, 0, 'a', 'b', 'c'};
  cases.push_back(
      {"package label without its NUL",
       Wrapped("Package", "Package", "Package", cut_label),
       Damage("OLE object: the package label has no terminating NUL")});
  // The offset adds up to 39, where the length of the packaged file stands. It then claims 1000
  // bytes although the file has 9.
  ByteString long_file = package;
  // lead, "a.txt\0", "C:\a.txt\0", 0, 3, temp path (4 + 14 bytes).
  fixture::PutU32(long_file, 2 + 6 + 9 + 4 + 4 + 14, 1000);
  cases.push_back({"packaged file past the data",
                   Wrapped("Package", "Package", "Package", long_file),
                   Damage("OLE object: the packaged file runs past the data")});
  return cases;
}

TEST(OleObjectTest, DamagedWrappersFailWithTheField) {
  for (const DamageCase& c : DamageCases()) {
    SCOPED_TRACE(c.what);
    Result<OleObject> ole = ReadOleObject(View(c.value));
    ASSERT_FALSE(ole.ok());
    EXPECT_EQ(ole.error().number(), kErrCorrupt);
    EXPECT_EQ(ole.error().description(), c.error);
  }
}

// A compound file whose chains are broken one way each.
TEST(OleObjectTest, DamagedCompoundFilesFailWithTheFault) {
  const ByteString big = PdfFile();  // 3009 bytes: in the mini stream
  // 6009 bytes are above the 4096-byte limit of the mini stream, so this one lies in ordinary
  // sectors. It takes 12 sectors of 512 bytes and the small one 48 of 64, so in both the first
  // table entry has to lead on to another.
  const ByteString large = Concat(BytesOf("%PDF-1.4\n"), Filler(6000));
  struct Case {
    const char* what;
    bool mini;
    uint32_t next;  // what the stream's first table entry is set to
    std::string error;
  };
  // 0xFFFFFFFE is the end-of-chain mark, so that chain stops after 512 of 6009 bytes. The sectors
  // 100000 and 5000 lie far beyond the file and the mini stream, and both give the same message.
  const std::vector<Case> cases = {
      {"chain loops", false, 0xFFFFFFFF, "a sector chain loops"},
      {"chain leaves the file", false, 100000,
       "a sector chain leaves the file"},
      {"chain ends early", false, 0xFFFFFFFE,
       "a sector chain ends before its stream"},
      {"mini chain loops", true, 0xFFFFFFFF, "a sector chain loops"},
      {"mini chain leaves the mini stream", true, 5000,
       "a sector chain leaves the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since the edit below writes into the image.
    fixture::CompoundImage cf =
        fixture::CompoundFileImage({{"CONTENTS", c.mini ? big : large}});
    // If the fixture had placed the stream elsewhere, the edit would hit a table that the stream
    // does not use, so the case stops here.
    ASSERT_EQ(cf.in_mini[0], c.mini);
    const uint32_t start = cf.starts[0];
    // Each table is an array of 4-byte entries indexed by sector, and each entry names the next
    // sector; the mini stream has a table of its own.
    const size_t table = c.mini ? cf.mini_fat_at : cf.fat_at;
    // 0xFFFFFFFF stands for "the stream's own first sector".
    fixture::PutU32(cf.bytes, table + 4 * size_t{start},
                    c.next == 0xFFFFFFFF ? start : c.next);
    // The broken file goes through the wrapper reader, which must pass the compound file's error
    // on and not treat the value as raw.
    ByteString value = Wrapped("Acrobat", "AcroExch.Document.7",
                               "AcroExch.Document.7", cf.bytes);
    Result<OleObject> ole = ReadOleObject(View(value));
    ASSERT_FALSE(ole.ok());
    EXPECT_EQ(ole.error().number(), kErrCorrupt);
    EXPECT_EQ(ole.error().description(), Damage("compound file: " + c.error));
  }
}

// Opens the compound file directly, because these faults must be caught before any stream is asked
// for.
TEST(OleObjectTest, DamagedCompoundHeadersFail) {
  fixture::CompoundImage good =
      fixture::CompoundFileImage({{"CONTENTS", PdfFile()}});
  struct Case {
    const char* what;
    ByteString bytes;
    std::string error;
  };
  // The header of a compound file takes 512 bytes, so 100 cannot hold it.
  ByteString cut(good.bytes.begin(), good.bytes.begin() + 100);
  ByteString sector = good.bytes;
  // Offset 0x1E holds the sector size as a power of two. 9 stands for 512 bytes; 16 would mean
  // 65536, which the format does not define.
  fixture::PutU16(sector, 0x1E, 16);
  ByteString fat_count = good.bytes;
  // Offset 0x2C counts the sectors of the allocation table. A thousand of them would take 512000
  // bytes, far more than this file has.
  fixture::PutU32(fat_count, 0x2C, 1000);
  ByteString dir_loop = good.bytes;
  // The stream's entry (the second) names itself as its right sibling.
  const uint32_t dir_start = [&] {
    uint32_t s = 0;
    (void)ByteView(View(good.bytes)).U32(0x30, &s);
    return s;
  }();
  // Sector 0 comes after the 512-byte header, hence the + 1. Directory entries take 128 bytes and
  // keep the right sibling at 0x48, so writing 1 there makes entry 1 point to itself.
  fixture::PutU32(dir_loop, (size_t{dir_start} + 1) * 512 + 128 + 0x48, 1);
  const std::vector<Case> cases = {
      {"cut header", cut, "the header is cut short"},
      {"unknown sector size", sector, "unknown sector size"},
      {"too many table sectors", fat_count,
       "more allocation sectors than the file holds"},
      {"directory loops", dir_loop, "the directory tree loops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<CompoundFile> cf = CompoundFile::Open(View(c.bytes));
    ASSERT_FALSE(cf.ok());
    EXPECT_EQ(cf.error().description(), Damage("compound file: " + c.error));
  }
}

TEST(OleObjectTest, CompoundFileStreamsReadWhole) {
  // One stream on each side of the 4096-byte limit, so that a single file has to be read through
  // both tables.
  const ByteString small = Filler(100), large = Filler(9000);
  fixture::CompoundImage image =
      fixture::CompoundFileImage({{"Small", small}, {"Large", large}});
  Result<CompoundFile> cf = CompoundFile::Open(View(image.bytes));
  ASSERT_TRUE(cf.ok()) << cf.error().ToString();
  ASSERT_EQ(cf->RootStreams().size(), 2u);
  EXPECT_EQ(cf->RootStreams()[0].name, "Small");
  // The lookup ignores case, and returns a pointer into the file's own list of streams rather than
  // a copy.
  EXPECT_EQ(cf->Find("large"), &cf->RootStreams()[1]);
  EXPECT_EQ(cf->Find("Missing"), nullptr);
  for (const auto& [name, want] :
       {std::pair{"Small", small}, std::pair{"Large", large}}) {
    SCOPED_TRACE(name);
    Result<std::vector<std::byte>> got = cf->Read(*cf->Find(name));
    ASSERT_TRUE(got.ok()) << got.error().ToString();
    // The size must be the stream's own, not that of its sectors: 100 bytes and not 128, 9000 and
    // not 9216.
    EXPECT_EQ(got->size(), want.size());
    EXPECT_TRUE(std::equal(got->begin(), got->end(), View(want).begin()));
  }
}

// An image whose header is incomplete must give no size at all, rather than zeros or half-read
// numbers.
TEST(OleObjectTest, ImageSizesNeedWholeHeaders) {
  struct Case {
    const char* what;
    ContentKind kind;
    ByteString bytes;
  };
  ByteString jpeg = fixture::JpegHeader(10, 10);
  jpeg.resize(24);  // before the frame header
  ByteString png = fixture::PngHeader(10, 10);
  // The PNG width ends at byte 20 and the height follows, so one of the two numbers is still
  // there.
  png.resize(20);
  ByteString tiff = fixture::TiffHeader(10, 10, false);
  fixture::PutU32(tiff, 4, 0xFFFFFF00);  // directory past the end
  ByteString bmp = fixture::BmpImage(10, 10);
  // The BMP width starts at byte 18, so the cut goes through the middle of it.
  bmp.resize(20);
  const std::vector<Case> cases = {
      {"JPEG cut before its frame", ContentKind::kJpeg, jpeg},
      {"PNG cut in IHDR", ContentKind::kPng, png},
      {"TIFF directory past the end", ContentKind::kTiff, tiff},
      {"BMP cut in its header", ContentKind::kBmp, bmp},
      {"not an image", ContentKind::kPdf, PdfFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReadImageSize(c.kind, View(c.bytes)).has_value());
  }
  // A BMP stored from the top row down has a negative height, at offset 22. The size must come out
  // as 7, not as the 4294967289 that the same bits give when unsigned.
  ByteString top_down = fixture::BmpImage(5, 7);
  fixture::PutU32(top_down, 22, static_cast<uint32_t>(-7));
  EXPECT_EQ(ReadImageSize(ContentKind::kBmp, View(top_down)),
            (ImageSize{5, 7}));
}

TEST(OleObjectTest, SizeText) {
  // Covers both sides of the step to KB and the rounding: 12888 bytes are about 12.6 KB and show
  // as 13. From MB on there is one decimal. The 5 is widened before the shift, as 5 << 30 does not
  // fit in a 32-bit int.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 bytes"},      {1023, "1023 bytes"},
      {1024, "1 KB"},      {12 * 1024 + 600, "13 KB"},
      {1258291, "1.2 MB"}, {uint64_t{5} << 30, "5.0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text);
}

}  // namespace
}  // namespace jet
