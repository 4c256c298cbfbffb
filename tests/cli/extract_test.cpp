// opendb-cli extract: hostile names from the database stay inside the
// output directory, links planted there are not followed, nothing is
// overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/extract_command.h"
#include "fixture/jet_complex.h"
#include "fixture/jet_writer.h"
#include "fixture/ole_writer.h"
#include "jet/file_signature.h"
#include "support/corpus_manifest.h"
#include "support/open_bytes.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using fixture::ByteString;

// Far past kMaxNameBytes, so the name has to be cut; the expected result gives up four bytes of
// the limit to keep ".txt".
const std::string kLong(10000, 'n');

// A package label and the file name it must lead to. The place in the list matters too: case i
// becomes row i + 1 of the table Files, and the tests work out directories from that.
struct NameCase {
  std::string stored;  // ANSI label as the package stores it
  std::string wide;    // its Unicode label, when it differs
  // Both the result of SafeFileName and the last part of the extracted path. A label with nothing
  // usable left, such as "..", falls back to "Doc.bin".
  std::string written;
};

// SetUp and the tests walk this one list, so their row numbers agree. New cases belong at the end:
// the link test names rows 1 and 2 outright and expects "x" and "abs" there.
const std::vector<NameCase>& NameCases() {
  // The explicit length 12 keeps the NUL inside the wide label; built from the bare literal, the
  // string would stop at "nul". In that case only the wide label carries the NUL, which shows
  // which label was read.
  static const std::vector<NameCase> cases = {
      {"../../etc/x", "", "x"},
      {"/abs", "", "abs"},
      {"a\\b", "", "b"},
      {"nulname.txt", std::string("nul\0name.txt", 12), "nulname.txt"},
      {kLong + ".txt", "", std::string(kMaxNameBytes - 4, 'n') + ".txt"},
      {"..", "", "Doc.bin"},
      {"\x1b[31mred\x7f.txt", "", "[31mred.txt"},
      {"C:\\Users\\me\\report.doc", "", "report.doc"},
      {" .hidden. ", "", "hidden"},
      {"\xFC"
       "ber.txt",
       "",
       "\xC3\xBC"
       "ber.txt"},  // Windows-1252 read
  };
  return cases;
}

// The two functions treat separators differently. SafeFileName keeps what follows the last slash
// or backslash, while SafeComponent must keep the whole value as one directory name and turns each
// into '_', so "a/b\\c" gives "c" from the first rule and "a_b_c" from the second.
TEST(SafeNameTest, FileNamesAndComponents) {
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.stored.substr(0, 40));
    const std::string& name = c.wide.empty() ? c.stored : c.wide;
    // The test's names are ASCII but for one, which the package read turns
    // into UTF-8 first.
    if (c.stored[0] == '\xFC') continue;
    EXPECT_EQ(SafeFileName(name, "Doc.bin"), c.written);
  }
  const std::pair<std::string, std::string> components[] = {
      {"a/b\\c", "a_b_c"},
      {"../x", "_x"},
      {"..", "7"},
      {"", "7"},
      {"Order Details", "Order Details"},
      {"\xC2\x85tab\tle", "table"},  // NEL (C1) and TAB dropped
  };
  // "7" is the fallback, expected where nothing usable remains, as for "..".
  for (const auto& [text, want] : components) {
    EXPECT_EQ(SafeComponent(text, "7"), want) << text;
  }
  // A cut never splits a character: 199 bytes of 'a' then 'é' (2 bytes).
  std::string cut = SafeFileName(std::string(199, 'a') + "\xC3\xA9", "x");
  EXPECT_EQ(cut, std::string(199, 'a'));
}

// Holds a database built in memory and a path for the output. Extract runs the command and leaves
// its two streams in log_ and errors_, which the tests then compare with the tree on disk.
class ExtractTest : public ::testing::Test {
 protected:
  // A table Files (N Long, Doc OLE Object) with one package per name case,
  // then a PBrush bitmap, a bare JPEG, a value of no known kind and a
  // damaged wrapper.
  void SetUp() override {
    fixture::Table t;
    t.name = "Files";
    t.columns = {{"N", fixture::kLong}, {"Doc", fixture::kOle}};
    // Rows count from 1 and the table has no primary key, so the tests expect that number as the
    // directory name. Ten name cases take rows 1 to 10; the bitmap, the JPEG, the unknown bytes,
    // the damaged wrapper and the Null follow as 11 to 15.
    int32_t n = 1;
    for (const NameCase& c : NameCases()) {
      fixture::OleWrapperSpec spec;
      spec.name = spec.class_name = spec.ole_class = "Package";
      // The content is "row " and the row's number, so a file read back shows which package it
      // came from even when its name was changed.
      spec.native =
          fixture::PackageData(c.stored, "C:\\in\\" + c.stored,
                               fixture::BytesOf("row " + std::to_string(n)),
                               !c.wide.empty(), c.wide);
      t.rows.push_back({n++, jet::Binary{fixture::OleWrapper(spec)}});
    }
    fixture::OleWrapperSpec pbrush;
    pbrush.native = fixture::BmpImage(2, 2);
    t.rows.push_back({n++, jet::Binary{fixture::OleWrapper(pbrush)}});
    t.rows.push_back({n++, jet::Binary{fixture::JpegHeader(8, 8)}});
    t.rows.push_back({n++, jet::Binary{{1, 2, 3}}});
    // Thirty bytes end inside the OLE header. This row makes every full extraction of the fixture
    // return 1, whatever else the test arranges.
    ByteString cut = fixture::OleWrapper(pbrush);
    cut.resize(30);
    t.rows.push_back({n++, jet::Binary{cut}});
    // A Null must give neither a file nor an error; the expected output stops at the damaged row
    // before it.
    t.rows.push_back({n++, jet::Null{}});
    fixture::Database file;
    file.tables = {t};
    db_.emplace(fixture::Build(file), "files.mdb", "", jet::OpenSettings{});
    ASSERT_TRUE(db_->ok()) << db_->error().ToString();
    // Only the path is set. The directory does not exist yet, and extraction has to create it
    // unless a test does so first.
    out_ = (dir_.path() / "out").string();
  }

  // Clears the streams but not the directory, so a second call in one test reports its own run
  // while meeting the files of the first. The empty list of tables selects the database's tables
  // rather than none.
  int Extract() {
    log_.str("");
    errors_.str("");
    return ExtractFiles(***db_, {}, out_, log_, errors_);
  }

  // Every entry under `root`, relative, with "@" after a link's name.
  static std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> entries;
    // The iterator does not descend into linked directories by default, so what a link points to
    // is not listed as if it were inside. The root must exist, or the iterator throws.
    for (auto it = fs::recursive_directory_iterator(root);
         it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), root).string();
      entries.insert(it->is_symlink() ? rel + "@" : rel);
    }
    return entries;
  }

  // A file that cannot be opened reads as an empty string, so comparing with the expected content
  // also fails when the file is missing. Binary mode keeps the bytes as written.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  test_support::ScopedTempDir dir_;
  // Optional because the database is opened in SetUp, where a failure can be asserted, and not
  // when the fixture is constructed.
  std::optional<test_support::OpenedBytes> db_;
  std::string out_;
  std::ostringstream log_, errors_;
};

TEST_F(ExtractTest, HostileNamesStayInsideTheDirectory) {
  EXPECT_EQ(Extract(), 1);  // the damaged wrapper
  std::set<std::string> files;
  for (const std::string& e : Tree(out_)) {
    if (fs::is_regular_file(fs::path(out_) / e)) files.insert(e);
  }
  std::set<std::string> want;
  int n = 1;
  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.stored.substr(0, 40));
    // The path is table, row, column, file name. n must advance with the cases just as it did in
    // SetUp.
    const std::string rel = "Files/" + std::to_string(n) + "/Doc/" + c.written;
    want.insert(rel);
    EXPECT_EQ(Slurp(fs::path(out_) / rel), "row " + std::to_string(n));
    ++n;
  }
  const size_t names = NameCases().size();
  // These values carry no label, so the column's name serves, with an extension taken from the
  // content: .bmp, .jpg, or .bin when the kind is unknown.
  want.insert("Files/" + std::to_string(names + 1) + "/Doc/Doc.bmp");
  want.insert("Files/" + std::to_string(names + 2) + "/Doc/Doc.jpg");
  want.insert("Files/" + std::to_string(names + 3) + "/Doc/Doc.bin");
  // Comparing whole sets catches an extra file as well as a missing one, including a partial file
  // left by the damaged row.
  EXPECT_EQ(files, want);
  // Nothing but those files and their directories, no links.
  for (const std::string& e : Tree(out_)) {
    EXPECT_EQ(e.find('@'), std::string::npos) << e;
  }
  // One line per file, path then what it holds.
  std::string log = log_.str();
  EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')),
            want.size());
  // The 5 bytes are the content "row 1".
  EXPECT_NE(log.find(out_ + "/Files/1/Doc/x\tPackage: x, 5 bytes\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("/Doc/Doc.bin\tBinary data, 3 bytes (kept raw: no OLE "
                     "header and no known file signature)\n"),
            std::string::npos)
      << log;
  // The whole stream is compared, so the damaged row must be the sole complaint. With ten name
  // cases it is row 14.
  EXPECT_EQ(errors_.str(),
            "opendb-cli: Files row " + std::to_string(names + 4) +
                " Doc: The database is damaged and cannot be read: OLE "
                "object: the header is longer than the value (page 0). "
                "(3049)\n");
}

// The status of 1 in the first two runs comes from the damaged wrapper. A name already taken is no
// failure: the file is written under the next free one.
TEST_F(ExtractTest, NeverOverwritesAndNeverFollowsALink) {
  // A file already where the first package goes, a link where the second
  // goes, and the table's directory of a second run replaced by a link.
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // extraction starts.
  std::ofstream(outside / "victim") << "keep";
  fs::create_directories(fs::path(out_) / "Files/1/Doc");
  fs::create_directories(fs::path(out_) / "Files/2/Doc");
  std::ofstream(fs::path(out_) / "Files/1/Doc/x") << "old";
  // Rows 1 and 2 are written as "x" and "abs", which is why the obstacles carry those names.
  fs::create_symlink(outside / "victim", fs::path(out_) / "Files/2/Doc/abs");
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(Slurp(fs::path(out_) / "Files/1/Doc/x"), "old");
  EXPECT_EQ(Slurp(fs::path(out_) / "Files/1/Doc/x (2)"), "row 1");
  // A link counts as a name already taken: the package goes beside it as "abs (2)", and the target
  // keeps its content.
  EXPECT_EQ(Slurp(fs::path(out_) / "Files/2/Doc/abs (2)"), "row 2");
  EXPECT_EQ(Slurp(outside / "victim"), "keep");

  // A second run adds copies beside the first ones.
  EXPECT_EQ(Extract(), 1);
  // Both "x" and "x (2)" exist by now, so the search for a free name goes on to 3.
  EXPECT_EQ(Slurp(fs::path(out_) / "Files/1/Doc/x (3)"), "row 1");

  const std::string second = (dir_.path() / "second").string();
  fs::create_directories(second);
  // Here the link stands for a directory on the way, where adding " (2)" to the file name would
  // not help. The table has to be refused as a whole: an empty log, and nothing new in the target.
  fs::create_directory_symlink(outside, fs::path(second) / "Files");
  out_ = second;
  EXPECT_EQ(Extract(), 1);
  EXPECT_EQ(log_.str(), "");
  EXPECT_NE(errors_.str().find(
                "Files: a symbolic link or no directory, not followed"),
            std::string::npos)
      << errors_.str();
  EXPECT_EQ(Tree(outside), (std::set<std::string>{"victim"}));
}

// Rows are named by their primary key's values, made safe as any name is.
TEST(ExtractKeyTest, RowsAreNamedByThePrimaryKey) {
  fixture::Table t;
  t.name = "Keyed";
  t.columns = {{"Code", fixture::kText, 20},
               {"N", fixture::kLong},
               {"Doc", fixture::kOle}};
  const ByteString jpeg = fixture::JpegHeader(4, 4);
  t.rows = {{std::string("a/b"), int32_t{7}, jet::Binary{jpeg}},
            {std::string("../up"), int32_t{8}, jet::Binary{jpeg}},
            {std::string(".."), int32_t{9}, jet::Binary{jpeg}}};
  fixture::Index pk;
  pk.name = "PrimaryKey";
  // Columns are given by position, Code then N, and the row's directory joins their values with
  // '_'. ("a/b", 7) becomes "a_b_7", and (".." , 9) becomes "_9" because the dots are dropped.
  pk.columns = {{0}, {1}};
  pk.kind = fixture::IndexKind::kPrimaryKey;
  pk.unique = true;
  t.indexes = {pk};
  fixture::Database file;
  file.tables = {t};
  test_support::OpenedBytes db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok()) << db.error().ToString();
  test_support::ScopedTempDir dir;
  const std::string out = (dir.path() / "out").string();
  std::ostringstream log, errors;
  // The lower-case "keyed" must still find the table, while the paths below use the name as
  // stored.
  EXPECT_EQ(ExtractFiles(**db, {"keyed"}, out, log, errors), 0) << errors.str();
  EXPECT_EQ(log.str(), out +
                           "/Keyed/a_b_7/Doc/Doc.jpg\tJPEG image, 4\u00D74, "
                           "47 bytes\n" +
                           out +
                           "/Keyed/_up_8/Doc/Doc.jpg\tJPEG image, "
                           "4\u00D74, 47 bytes\n" +
                           out +
                           "/Keyed/_9/Doc/Doc.jpg\tJPEG image, "
                           "4\u00D74, 47 bytes\n");
}

// Attachment files are named by the database too: every hostile name stays
// inside the directory, duplicates get " (2)", and a damaged file is named
// on the error stream while the others are written.
TEST(ExtractAttachmentTest, FilesOfEveryRowInsideTheDirectory) {
  fixture::Database file;
  // Attachment columns exist only in the ACE formats, so the version has to be set before the file
  // is built.
  file.version = fixture::Version::kAce14;
  fixture::Table t;
  t.name = "Docs";
  t.columns = {{"ID", fixture::kLong}, {"Files", fixture::kComplex}};
  // The ComplexId ties a record to its attachments: the first number of each entry in files.rows
  // is this id. Row 3 has none and must leave no file.
  t.rows = {{int32_t{1}, jet::ComplexId{1}},
            {int32_t{2}, jet::ComplexId{2}},
            {int32_t{3}, jet::Null{}}};
  file.tables = {t};
  fixture::ComplexColumn files;
  files.kind = fixture::ComplexColumn::Kind::kAttachment;
  files.table = "Docs";
  files.column = "Files";
  // The callers pass the expected file name as the content, so each file proves which attachment
  // it holds. That tells the two "same.txt" entries apart: the second must contain "same (2).txt".
  auto stored = [](const std::string& text) {
    return fixture::EncodeFileData(
        "txt", std::vector<uint8_t>(text.begin(), text.end()),
        fixture::FileDataForm::kStored);
  };
  // The number for a duplicate goes before the extension, giving "same (2).txt". An attachment
  // without a name takes the column's name and its own type, giving "Files.txt".
  const std::vector<std::pair<std::string, std::string>> names = {
      {"../../etc/x", "x"},
      {"/abs", "abs"},
      {"a\\b", "b"},
      {std::string("nul\0name.txt", 12), "nulname.txt"},
      // FileName holds 255 characters at most.
      {std::string(250, 'n') + ".txt",
       std::string(kMaxNameBytes - 4, 'n') + ".txt"},
      {"same.txt", "same.txt"},
      {"same.txt", "same (2).txt"},
      {"", "Files.txt"},
  };
  for (const auto& [name, written] : names) {
    files.rows.push_back(
        {1, fixture::AttachmentCells(name, "txt", stored(written))});
  }
  // No name and a type too long for an extension: the content's is used.
  files.rows.push_back({1, fixture::AttachmentCells("", std::string(250, 't'),
                                                    stored("Files.bin"))});
  // A picture, deflated, and a file whose compressed stream is cut short.
  const ByteString bmp = fixture::BmpImage(3, 2);
  files.rows.push_back(
      {2, fixture::AttachmentCells(
              "pic.bmp", "bmp",
              fixture::EncodeFileData("bmp", {bmp.begin(), bmp.end()},
                                      fixture::FileDataForm::kDeflated))});
  std::vector<uint8_t> cut = fixture::EncodeFileData(
      "txt", std::vector<uint8_t>(300, 'z'), fixture::FileDataForm::kDeflated);
  // Dropping four bytes leaves the compressed stream without its end. It shares row 2 with the
  // good picture, so the test also shows that one bad file does not stop its neighbours.
  cut.resize(cut.size() - 4);
  files.rows.push_back({2, fixture::AttachmentCells("cut.txt", "txt", cut)});
  // The braces copy files, so its rows must be complete by this call, and the call must come
  // before Build.
  fixture::AddComplexColumns(file, {files});
  test_support::OpenedBytes db = test_support::OpenBytes(fixture::Build(file));
  ASSERT_TRUE(db.ok()) << db.error().ToString();

  test_support::ScopedTempDir dir;
  const fs::path out = dir.path() / "out";
  std::ostringstream log, errors;
  EXPECT_EQ(ExtractFiles(**db, {}, out.string(), log, errors), 1);
  std::set<std::string> want;
  for (const auto& [name, written] : names) {
    SCOPED_TRACE(written.substr(0, 40));
    const fs::path path = out / "Docs/1/Files" / written;
    want.insert(path.string());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), written);
  }
  want.insert((out / "Docs/1/Files/Files.bin").string());
  want.insert((out / "Docs/2/Files/pic.bmp").string());
  std::set<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    EXPECT_FALSE(e.is_symlink()) << e.path();
    if (e.is_regular_file()) found.insert(e.path().string());
  }
  // "cut.txt" is not among the wanted paths, so a damaged attachment must leave no partial file
  // behind.
  EXPECT_EQ(found, want);
  EXPECT_NE(log.str().find(out.string() +
                           "/Docs/2/Files/pic.bmp\tBitmap image, "
                           "3\u00D72, " +
                           std::to_string(bmp.size()) + " bytes\n"),
            std::string::npos)
      << log.str();
  // One byte, because the content of this file is its expected name, "x".
  EXPECT_NE(log.str().find("/Docs/1/Files/x\tBinary data, 1 bytes\n"),
            std::string::npos)
      << log.str();
  // rfind from position 0 tests for a prefix; the rest of the message is left open. The count of
  // newlines below then makes sure that this is the only error.
  EXPECT_EQ(errors.str().rfind("opendb-cli: Docs row 2 Files: The database "
                               "is damaged and cannot be read: attachment",
                               0),
            0u)
      << errors.str();
  const std::string error_text = errors.str();
  EXPECT_EQ(std::count(error_text.begin(), error_text.end(), '\n'), 1)
      << error_text;
}

TEST_F(ExtractTest, UnknownTableIsAnError) {
  log_.str("");
  // Asking for a table by name that does not exist must fail, not be skipped as if there were
  // nothing to extract.
  EXPECT_EQ(ExtractFiles(***db_, {"Nope"}, out_, log_, errors_), 1);
  EXPECT_EQ(
      errors_.str(),
      "opendb-cli: " + jet::Error::TableNotFound("Nope").ToString() + "\n");
  EXPECT_EQ(log_.str(), "");
}

// Every sample file's objects: each file written lies inside the directory,
// and its bytes are of the kind its line names.
TEST(ExtractCorpusTest, EveryFileWrittenIsWhatItSays) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  test_support::ScopedTempDir out;
  // Links in the temporary path are resolved first, because the check below compares with
  // canonical paths. If /tmp were itself a link, files in the right place would otherwise seem to
  // lie outside.
  const fs::path root = fs::canonical(out.path());
  std::map<std::string, int> kinds;
  int n = 0;
  for (const test_support::CorpusFile& e :
       test_support::ReadCorpusManifest(dir)) {
    auto db = jet::DBEngine::OpenDatabase(dir + "/" + e.file, false, true,
                                          e.Connect());
    if (!db.ok()) continue;
    SCOPED_TRACE(e.file);
    // A directory for each database keeps equal table and row names in different samples from
    // meeting.
    const std::string to = (root / std::to_string(n++)).string();
    std::ostringstream log, errors;
    EXPECT_EQ(ExtractFiles(**db, {}, to, log, errors), 0) << errors.str();
    std::istringstream lines(log.str());
    for (std::string line; std::getline(lines, line);) {
      // The first tab ends the path: tabs are control characters, which are dropped from names
      // made safe, so a stored name cannot move the split.
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      const fs::path written = line.substr(0, tab);
      const std::string what = line.substr(tab + 1);
      // symlink_status looks at the entry itself, so a link to a regular file fails here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << line;
      const std::string inside = fs::canonical(written).string();
      // The slash at the end matters: without it, a file under directory 12 would pass as being
      // inside directory 1.
      EXPECT_EQ(inside.rfind(to + "/", 0), 0u) << inside;
      std::ifstream in(written, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      // The kind is worked out again from the bytes on disk, so a log line that is right about the
      // object but not about the file written is caught.
      const jet::ContentKind kind = jet::IdentifyContent(
          {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
      const std::string name = jet::ContentInfoOf(kind).description;
      EXPECT_EQ(what.rfind(name + ", ", 0), 0u) << line;
      ++kinds[name];
    }
  }
  const std::map<std::string, int> want = {
      {"Bitmap image", 67}, {"Compiled help file", 2}, {"JPEG image", 6}};
  // Exact totals, 75 files in all, also cover what the loop passes over: a sample that no longer
  // opens, or an object no longer found, shows up as a lower count.
  EXPECT_EQ(kinds, want);
}

}  // namespace
}  // namespace cli
