// The JSON forms of attachment and version-history values.
#include "cli/export_complex.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/export.h"
#include "fixture/jet_complex.h"
#include "fixture/jet_writer.h"
#include "support/open_bytes.h"

namespace cli {
namespace {

// Builds an attachment whose data is the encoded form, not the raw bytes, so the exporter has to
// decode it to get at the content. The page number 9 is arbitrary but turns up in the error text
// checked below.
jet::File FileOf(const std::string& name, const std::string& bytes,
                 fixture::FileDataForm form) {
  jet::File f;
  f.name = name;
  f.type = "txt";
  f.page = 9;
  f.data = fixture::EncodeFileData(
      "txt", std::vector<uint8_t>(bytes.begin(), bytes.end()), form);
  return f;
}

// Size and digest must describe the decoded content: "abc" is deflated yet reported as 3 bytes,
// and the empty file still gets a digest. The quotes in the second name check JSON escaping.
TEST(ExportComplexTest, AttachmentsAsObjects) {
  jet::Attachments a;
  a.files.push_back(FileOf("abc.txt", "abc", fixture::FileDataForm::kDeflated));
  a.files.push_back(
      FileOf("say \"x\".txt", "", fixture::FileDataForm::kStored));
  // SHA-256 of the three bytes "abc", the same whether the data was stored or deflated.
  const std::string abc_digest =
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string empty_digest =
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  struct Case {
    bool with_files;
    std::string expected;
  };
  const Case cases[] = {
      {false,
       "[{\"name\":\"abc.txt\",\"type\":\"txt\",\"size\":3,\"sha256\":\"" +
           abc_digest +
           "\"},{\"name\":\"say \\\"x\\\".txt\",\"type\":\"txt\","
           "\"size\":0,\"sha256\":\"" +
           empty_digest + "\"}]"},
      {true,
       "[{\"name\":\"abc.txt\",\"type\":\"txt\",\"size\":3,\"sha256\":\"" +
           abc_digest +
           "\",\"data\":\"YWJj\"},{\"name\":\"say \\\"x\\\".txt\","
           "\"type\":\"txt\",\"size\":0,\"sha256\":\"" +
           empty_digest + "\",\"data\":\"\"}]"},
  };
  // Asking for the files adds a data member in base64, "YWJj" for "abc". An empty file keeps the
  // member with an empty string, so it differs from content that was not asked for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_files);
    std::string out;
    ASSERT_TRUE(AppendJsonAttachments(a, {.with_files = c.with_files}, &out));
    EXPECT_EQ(out, c.expected);
  }
  // No attachments give an empty array, not null and not an empty string.
  std::string none;
  ASSERT_TRUE(AppendJsonAttachments(jet::Attachments{}, {}, &none));
  EXPECT_EQ(none, "[]");
}

TEST(ExportComplexTest, DamagedAttachmentFails) {
  jet::Attachments a;
  a.files.push_back(FileOf("abc.txt", "abc", fixture::FileDataForm::kStored));
  // Cutting one byte off the end leaves the declared length at 23 while 22 bytes remain; both
  // numbers appear in the message.
  a.files[0].data.pop_back();
  std::string out;
  jet::Status s = AppendJsonAttachments(a, {}, &out);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().number(), jet::kErrCorrupt);
  EXPECT_EQ(s.error().description(),
            "The database is damaged and cannot be read: attachment data "
            "declares 23 bytes but holds 22 bytes (page 9).");
}

TEST(ExportComplexTest, HistoryAsObjects) {
  jet::History h;
  // Dates count days from 1899-12-30: day 36526 is 2000-01-01, and .75 of a day is 18:00. The line
  // break in the text must come out escaped.
  h.entries.push_back({jet::Date{36526.75}, "first\nline"});
  // A missing date becomes null while empty text stays an empty string.
  h.entries.push_back({jet::Null{}, ""});
  std::string out;
  AppendJsonHistory(h, &out);
  EXPECT_EQ(out,
            "[{\"modified\":\"2000-01-01 18:00:00\",\"text\":\"first\\nline\"},"
            "{\"modified\":null,\"text\":\"\"}]");
}

// A table with a multi-valued text field and an attachment field, written
// out whole: CSV quotes the display text where it holds a comma, JSON gives
// arrays.
TEST(ExportComplexTest, WholeTable) {
  fixture::Database db;
  db.version = fixture::Version::kAce14;
  fixture::Table t;
  t.name = "Items";
  t.columns = {{"ID", fixture::kLong},
               {"Tags", fixture::kComplex},
               {"Files", fixture::kComplex}};
  // The cells hold ids, not values; the values are listed in the complex columns below. Both
  // columns use id 1 in the first row without mixing, since ids are looked up per column. Row 2
  // has no id at all for Files.
  t.rows = {{int32_t{1}, jet::ComplexId{1}, jet::ComplexId{1}},
            {int32_t{2}, jet::ComplexId{2}, jet::Null{}}};
  db.tables.push_back(t);
  fixture::ComplexColumn tags;
  tags.table = "Items";
  tags.column = "Tags";
  tags.value_type = fixture::kText;
  // The leading number is the id a table cell refers to, so id 1 collects two tags and id 2 one.
  tags.rows = {{1, {std::string("red, dark")}},
               {1, {std::string("blue")}},
               {2, {std::string("green")}}};
  fixture::ComplexColumn files;
  files.kind = fixture::ComplexColumn::Kind::kAttachment;
  files.table = "Items";
  files.column = "Files";
  files.rows = {
      {1, fixture::AttachmentCells(
              "abc.txt", "txt",
              fixture::EncodeFileData("txt", {'a', 'b', 'c'},
                                      fixture::FileDataForm::kDeflated))}};
  fixture::AddComplexColumns(db, {tags, files});
  auto opened = test_support::OpenBytes(fixture::Build(db));
  ASSERT_TRUE(opened.ok()) << opened.error().description();

  std::ostringstream csv;
  // CSV joins several values with "; " and shows an attachment by its file name. The first Tags
  // cell is quoted because "red, dark" contains a comma.
  ASSERT_TRUE(ExportTable(**opened, "Items", ExportFormat::kCsv, csv).ok());
  EXPECT_EQ(csv.str(),
            "ID,Tags,Files\r\n1,\"red, dark; blue\",abc.txt\r\n2,green,\r\n");

  std::ostringstream json;
  // The arguments up to with_files are spelled out just to reach it. A single tag still gives an
  // array, but the null Files cell gives null, not the empty array of an attachment list without
  // entries.
  ASSERT_TRUE(ExportTable(**opened, "Items", ExportFormat::kJson, json,
                          ExportOrder::kPhysical, {}, OleForm::kStored,
                          {.with_files = true})
                  .ok());
  EXPECT_EQ(
      json.str(),
      "{\"ID\":1,\"Tags\":[\"red, dark\",\"blue\"],\"Files\":[{\"name\":"
      "\"abc.txt\",\"type\":\"txt\",\"size\":3,\"sha256\":"
      "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\","
      "\"data\":\"YWJj\"}]}\n"
      "{\"ID\":2,\"Tags\":[\"green\"],\"Files\":null}\n");
}

}  // namespace
}  // namespace cli
