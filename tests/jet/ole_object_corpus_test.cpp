// Every OLE Object value in the shared sample files either unwraps to a
// file of a known kind or is kept raw with a reason.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "jet/dao.h"
#include "jet/ole_object.h"
#include "support/corpus_manifest.h"

namespace jet {
namespace {

struct Survey {
  // "user"/"system", then what each value held, with its count.
  std::map<std::string, int> counts;
  // Northwind's category pictures: file, row, size.
  std::vector<std::string> pictures;
  int failures = 0;
};

std::string Outcome(const Result<OleObject>& ole) {
  if (!ole.ok()) return "damaged: " + ole.error().description();
  if (!ole->found) return "raw: " + ole->reason;
  std::string what = ContentInfoOf(ole->kind).description;
  if (ole->wrapped) {
    what += " in " + (ole->ole_class.empty() ? "a wrapper" : ole->ole_class);
  } else {
    what += ", bare";
  }
  return what;
}

void SurveyTable(Database& db, const TableDef& t, const std::string& file,
                 Survey* s) {
  auto fields = t.Fields();
  if (!fields.ok()) return;
  bool any = false;
  for (const Field& f : *fields) {
    any = any || f.TypeInfo().decoding == Decoding::kLongBinary;
  }
  if (!any) return;
  auto rs = db.OpenTable(t.Name());
  if (!rs.ok()) return;
  const std::string where = t.IsSystem() ? "system" : "user";
  for (int row = 0; !(*rs)->Eof(); ++row) {
    for (const Field& f : (*rs)->Fields()) {
      if (f.TypeInfo().decoding != Decoding::kLongBinary) continue;
      const auto* bin = std::get_if<Binary>(&f.Value());
      if (bin == nullptr) continue;
      Bytes bytes(reinterpret_cast<const std::byte*>(bin->bytes.data()),
                  bin->bytes.size());
      Result<OleObject> ole = ReadOleObject(bytes);
      ++s->counts[where + "\t" + Outcome(ole)];
      if (!ole.ok() && !t.IsSystem()) ++s->failures;
      if (t.Name() == "Categories" && f.Name() == "Picture") {
        EXPECT_TRUE(ole.ok() && ole->found && ole->kind == ContentKind::kBmp &&
                    ole->image)
            << file << " row " << row << ": " << Outcome(ole);
        if (ole.ok() && ole->image) {
          s->pictures.push_back(file + " row " + std::to_string(row) + ": " +
                                DescribeOleObject(*ole));
        }
      }
    }
    if (!(*rs)->MoveNext().ok()) break;
  }
}

TEST(OleObjectCorpusTest, EveryValueUnwrapsOrIsKeptRawWithAReason) {
  const std::string dir = test_support::CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "no sample files at " << OPENDB_CORPUS_DIR;
  Survey s;
  for (const test_support::CorpusFile& e :
       test_support::ReadCorpusManifest(dir)) {
    auto db =
        DBEngine::OpenDatabase(dir + "/" + e.file, false, true, e.Connect());
    if (!db.ok()) continue;
    for (const TableDef& t : (*db)->TableDefs())
      SurveyTable(**db, t, e.file, &s);
    for (const TableDef& t : (*db)->HiddenTableDefs()) {
      SurveyTable(**db, t, e.file, &s);
    }
  }
  for (const auto& [what, n] : s.counts) std::cout << n << "\t" << what << "\n";
  EXPECT_EQ(s.failures, 0);
  // Five copies of Northwind, eight categories each, all 172 x 120.
  EXPECT_EQ(s.pictures.size(), 40u);
  for (const std::string& p : s.pictures) {
    EXPECT_NE(p.find(": Bitmap image, 172\u00D7120, 10 KB"), std::string::npos)
        << p;
  }
  // The user tables' values, by what they hold; the system tables' (forms,
  // modules, attachments' stored form) are no OLE objects and stay raw.
  const std::map<std::string, int> user = {
      {"user\tBitmap image in PBrush", 67},
      {"user\tCompiled help file, bare", 2},
      {"user\tJPEG image, bare", 6},
  };
  for (const auto& [what, n] : user) EXPECT_EQ(s.counts[what], n) << what;
  for (const auto& [what, n] : s.counts) {
    if (what.starts_with("user")) {
      EXPECT_TRUE(user.count(what)) << what;
    } else {
      EXPECT_TRUE(what.starts_with("system\traw: ")) << what;
    }
  }
}

}  // namespace
}  // namespace jet
