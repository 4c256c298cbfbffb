// Export of OLE Object fields with the objects' files unwrapped.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/export.h"
#include "fixture/jet_writer.h"
#include "fixture/ole_writer.h"
#include "jet/value.h"
#include "support/open_bytes.h"

namespace cli {
namespace {

using fixture::ByteString;

// Expected cells are built with these encoders, so the test below is about which bytes get
// exported, not how they are encoded.
std::string Hex(const ByteString& b) {
  return jet::HexBytes(b.data(), b.size());
}
std::string B64(const ByteString& b) { return Base64(b.data(), b.size()); }

// Exports one table in five combinations of format, encoding and OLE form, and compares the whole
// output with text built from the same rows.
TEST(ExportOleTest, UnwrappedFilesInEachForm) {
  // Doc is an OLE Object column, Raw a Binary one that is never unwrapped.
  const ByteString bmp = fixture::BmpImage(2, 1);
  fixture::OleWrapperSpec pbrush;
  pbrush.native = bmp;
  const ByteString wrapped = fixture::OleWrapper(pbrush);
  fixture::OleWrapperSpec package;
  package.name = package.class_name = package.ole_class = "Package";
  const ByteString text = fixture::BytesOf("notes");
  package.native = fixture::PackageData("a.txt", "C:\\a.txt", text);
  const ByteString packaged = fixture::OleWrapper(package);
  ByteString damaged = wrapped;
  // Cut to 30 bytes, the wrapper can no longer be unwrapped, and the stored bytes are expected
  // back unchanged instead of an error.
  damaged.resize(30);
  // Not a wrapper at all; it must also pass through as stored.
  const ByteString raw = {1, 2, 3};
  // What each row's Doc holds, and what --unwrap-ole writes for it.
  const std::vector<std::pair<ByteString, ByteString>> docs = {
      {wrapped, bmp}, {packaged, text}, {damaged, damaged}, {raw, raw}};
  fixture::Table t;
  t.name = "Docs";
  t.columns = {{"Doc", fixture::kOle}, {"Raw", fixture::kBinary, 200}};
  for (const auto& [stored, file] : docs) {
    // Raw holds a valid wrapper in these rows, so unwrapping by content instead of by column type
    // would change the output.
    t.rows.push_back({jet::Binary{stored}, jet::Binary{wrapped}});
  }
  t.rows.push_back({jet::Null{}, jet::Null{}});
  fixture::Database db;
  db.tables.push_back(t);
  test_support::OpenedBytes opened =
      test_support::OpenBytes(fixture::Build(db));
  ASSERT_TRUE(opened.ok()) << opened.error().ToString();

  CsvOptions base64;
  base64.binary = BinaryForm::kBase64;
  struct Case {
    const char* what;
    ExportFormat format;
    CsvOptions csv;
    OleForm ole;
  };
  const Case cases[] = {
      {"CSV hex, stored", ExportFormat::kCsv, {}, OleForm::kStored},
      {"CSV hex, unwrapped", ExportFormat::kCsv, {}, OleForm::kUnwrapped},
      {"CSV base64, unwrapped", ExportFormat::kCsv, base64,
       OleForm::kUnwrapped},
      {"JSON, stored", ExportFormat::kJson, {}, OleForm::kStored},
      {"JSON, unwrapped", ExportFormat::kJson, {}, OleForm::kUnwrapped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool json = c.format == ExportFormat::kJson;
    const bool hex = !json && c.csv.binary == BinaryForm::kHex;
    // JSON uses quoted base64 whatever the CSV options say; CSV follows its binary option. Neither
    // hex nor base64 contains a comma or quote, so the CSV cells need no quoting.
    auto form = [&](const ByteString& b) {
      return json ? "\"" + B64(b) + "\"" : hex ? Hex(b) : B64(b);
    };
    // JSON output is one object per line and has no header.
    std::string want = json ? "" : "Doc,Raw\r\n";
    for (const auto& [stored, file] : docs) {
      // Doc alone depends on the OLE form; Raw is expected wrapped in both.
      const std::string doc =
          form(c.ole == OleForm::kUnwrapped ? file : stored);
      want += json ? "{\"Doc\":" + doc + ",\"Raw\":" + form(wrapped) + "}\n"
                   : doc + "," + form(wrapped) + "\r\n";
    }
    // The last row is null in both columns: null in JSON, two empty cells in CSV, with or without
    // unwrapping.
    want += json ? "{\"Doc\":null,\"Raw\":null}\n" : ",\r\n";
    std::ostringstream out;
    jet::Status s = ExportTable(**opened, "Docs", c.format, out,
                                ExportOrder::kPhysical, c.csv, c.ole);
    ASSERT_TRUE(s.ok()) << s.error().ToString();
    EXPECT_EQ(out.str(), want);
  }
}

}  // namespace
}  // namespace cli
