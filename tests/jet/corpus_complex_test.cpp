// Complex columns in the real files: Northwind's multi-valued suppliers and
// empty attachment fields, and every attachment of the corpus decoded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "jet/attachment.h"
#include "jet/dao.h"
#include "jet/value.h"
#include "support/corpus_manifest.h"

namespace jet {
namespace {

constexpr char kNorthwind[] = "netkawai-datagridview__Northwind.accdb";

std::shared_ptr<Database> OpenCorpusFile(const std::string& name,
                                         const std::string& connect = "") {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) return nullptr;
  auto db = DBEngine::OpenDatabase(dir + "/" + name, false, true, connect);
  EXPECT_TRUE(db.ok()) << name << ": " << db.error().description();
  return db.ok() ? *db : nullptr;
}

// Moves to the next row; false, with the failure reported, when that fails.
bool Step(Recordset& rs) {
  Status s = rs.MoveNext();
  EXPECT_TRUE(s.ok()) << s.error().description();
  return s.ok();
}

// Product ID -> the Suppliers.ID values of its "Supplier IDs" field.
const std::map<int32_t, std::vector<int32_t>> kSupplierIds = {
    {1, {4}},     {3, {10}},  {4, {10}},    {5, {10}}, {6, {2, 6}},
    {7, {2}},     {8, {8}},   {14, {2, 6}}, {17, {6}}, {19, {1}},
    {20, {2, 6}}, {21, {1}},  {34, {4}},    {40, {7}}, {41, {6}},
    {43, {3, 4}}, {48, {10}}, {51, {2}},    {52, {1}}, {56, {1}},
    {57, {1}},    {65, {8}},  {66, {8}},    {72, {5}}, {74, {2, 6}},
    {77, {10}},   {80, {2}},  {81, {3}},    {82, {1}}, {83, {9}},
    {85, {1}},    {86, {1}},  {87, {7}},    {88, {6}}, {89, {6}},
    {90, {6}},    {91, {6}},  {92, {6}},    {93, {6}}, {94, {6}},
    {95, {7}},    {96, {7}},  {97, {1}},    {98, {6}}, {99, {6}},
};

TEST(CorpusComplexTest, NorthwindSupplierIdsAreSuppliers) {
  auto db = OpenCorpusFile(kNorthwind);
  if (db == nullptr) GTEST_SKIP() << "no sample files";
  auto rs = db->OpenTable("Products");
  ASSERT_TRUE(rs.ok()) << rs.error().description();
  int16_t id_at = -1, suppliers_at = -1, attachments_at = -1;
  for (int16_t i = 0; i < static_cast<int16_t>((*rs)->Fields().size()); ++i) {
    const std::string& n = (*rs)->Fields(i).Name();
    if (n == "ID") id_at = i;
    if (n == "Supplier IDs") suppliers_at = i;
    if (n == "Attachments") attachments_at = i;
  }
  ASSERT_GE(id_at, 0);
  ASSERT_GE(suppliers_at, 0);
  ASSERT_GE(attachments_at, 0);
  std::map<int32_t, std::vector<int32_t>> seen;
  size_t values = 0;
  for (bool ok = true; ok && !(*rs)->Eof(); ok = Step(**rs)) {
    int32_t id = std::get<int32_t>((*rs)->Fields(id_at).Value());
    SCOPED_TRACE(id);
    const auto& list = std::get<List>((*rs)->Fields(suppliers_at).Value());
    EXPECT_EQ(list.type, kColLong);
    for (const Value& v : list.items) {
      seen[id].push_back(std::get<int32_t>(v));
      ++values;
    }
    // The template ships without attachments: every field is empty, not
    // the row's complex value.
    const Value& files = (*rs)->Fields(attachments_at).Value();
    ASSERT_TRUE(std::holds_alternative<Attachments>(files));
    EXPECT_TRUE(std::get<Attachments>(files).files.empty());
    EXPECT_EQ(FormatValue(files), "");
  }
  EXPECT_EQ(seen, kSupplierIds);
  EXPECT_EQ(values, 50u);
}

TEST(CorpusComplexTest, NorthwindThemeAndEmptyFields) {
  auto db = OpenCorpusFile(kNorthwind);
  if (db == nullptr) GTEST_SKIP() << "no sample files";
  auto rs = db->OpenTable("MSysResources");
  ASSERT_TRUE(rs.ok()) << rs.error().description();
  ASSERT_FALSE((*rs)->Eof());
  const Value& data = (*rs)->Fields(0).Value();
  ASSERT_EQ((*rs)->Fields(0).Name(), "Data");
  EXPECT_EQ(FormatValue(data), "Office Theme.thmx");
  const File& theme = std::get<Attachments>(data).files.at(0);
  EXPECT_EQ(theme.type, "thmx");
  auto content = DecodeAttachmentData(
      std::as_bytes(std::span<const uint8_t>(theme.data)), theme.page);
  ASSERT_TRUE(content.ok()) << content.error().description();
  EXPECT_EQ(content->extension, "thmx");
  ASSERT_GE(content->bytes.size(), 4u);
  EXPECT_EQ(content->bytes[0], 'P');  // a ZIP file
  EXPECT_EQ(content->bytes[1], 'K');

  // The version history of Orders.Notes holds nothing.
  auto orders = db->OpenTable("Orders");
  ASSERT_TRUE(orders.ok()) << orders.error().description();
  const Value& history = (*orders)->Fields(1).Value();
  ASSERT_TRUE(std::holds_alternative<History>(history));
  EXPECT_TRUE(std::get<History>(history).entries.empty());
}

bool HasComplexField(const TableDef& t) {
  auto fields = t.Fields();
  if (!fields.ok()) return false;
  for (const Field& f : *fields) {
    if (f.TypeInfo().code == kColComplex) return true;
  }
  return false;
}

// FileData of every row of `t`, a hidden table of attachment shape, by the
// extension its content names.
void CountHiddenFiles(Database& db, const TableDef& t,
                      std::map<std::string, int>* by_extension) {
  auto rs = db.OpenTable(t.Name());
  ASSERT_TRUE(rs.ok()) << rs.error().description();
  int16_t data_at = -1;
  for (int16_t i = 0; i < static_cast<int16_t>((*rs)->Fields().size()); ++i) {
    if ((*rs)->Fields(i).Name() == "FileData") data_at = i;
  }
  if (data_at < 0) return;
  for (bool ok = true; ok && !(*rs)->Eof(); ok = Step(**rs)) {
    const auto& data = std::get<Binary>((*rs)->Fields(data_at).Value()).bytes;
    auto content =
        DecodeAttachmentData(std::as_bytes(std::span<const uint8_t>(data)), 0);
    ASSERT_TRUE(content.ok()) << content.error().description();
    ++(*by_extension)[content->extension];
  }
}

// Every attachment of the corpus, read from the hidden tables and through
// the complex fields of the tables that have them: each decodes, its
// content's extension is the one Access recorded, and the counts by
// extension are the corpus's. No complex field shows its stored id.
TEST(CorpusComplexTest, EveryAttachmentDecodes) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files";
  std::map<std::string, int> by_extension;
  std::map<std::string, int> hidden_by_extension;
  int lists = 0, histories = 0;
  for (const test_support::CorpusFile& f :
       test_support::ReadCorpusManifest(dir)) {
    auto db =
        DBEngine::OpenDatabase(dir + "/" + f.file, false, true, f.Connect());
    if (!db.ok()) continue;  // the corpus tests say which and why
    SCOPED_TRACE(f.file);
    for (const TableDef& t : (*db)->HiddenTableDefs()) {
      CountHiddenFiles(**db, t, &hidden_by_extension);
    }
    for (const TableDef& t : (*db)->TableDefs()) {
      if (t.IsLinked() || !HasComplexField(t)) continue;
      auto rs = (*db)->OpenTable(t.Name());
      ASSERT_TRUE(rs.ok()) << f.file << " " << t.Name() << ": "
                           << rs.error().description();
      for (bool ok = true; ok && !(*rs)->Eof(); ok = Step(**rs)) {
        for (const Field& field : (*rs)->Fields()) {
          const Value& v = field.Value();
          ASSERT_FALSE(std::holds_alternative<ComplexId>(v))
              << f.file << " " << t.Name() << "." << field.Name();
          if (std::holds_alternative<List>(v)) ++lists;
          if (std::holds_alternative<History>(v)) ++histories;
          const auto* a = std::get_if<Attachments>(&v);
          if (a == nullptr) continue;
          for (const File& file : a->files) {
            SCOPED_TRACE(f.file + " " + t.Name() + " " + file.name);
            auto content = DecodeAttachmentData(
                std::as_bytes(std::span<const uint8_t>(file.data)), file.page);
            ASSERT_TRUE(content.ok()) << content.error().description();
            EXPECT_EQ(content->extension, file.type);
            ++by_extension[content->extension];
          }
        }
      }
    }
  }
  // 22 themes and 2 pictures in the plain files, 10 themes in the
  // encrypted ones; 3 of the themes sit in Jet 4 files without
  // MSysComplexColumns, where no field names them.
  const std::map<std::string, int> hidden = {{"png", 2}, {"thmx", 32}};
  const std::map<std::string, int> in_fields = {{"png", 2}, {"thmx", 29}};
  EXPECT_EQ(hidden_by_extension, hidden);
  EXPECT_EQ(by_extension, in_fields);
  EXPECT_GT(lists, 0);
  EXPECT_GT(histories, 0);
}

}  // namespace
}  // namespace jet
