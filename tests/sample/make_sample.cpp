// opendb-sample [PATH]: writes a small Jet 4 database (default sample.mdb in
// the current directory) for trying the viewer without a file of one's own.
#include <cstdio>
#include <exception>
#include <string>

#include "fixture/jet_writer.h"

namespace {

// Builds an in-memory description of three tables (one with nulls, one of fifty computed rows, one
// with no rows) and writes it out as a database file. SampleDatabase does no I/O; main passes its
// result to fixture::WriteFile with the path from the command line. A standard exception becomes a
// line on stderr and exit status 1, while success prints the path on stdout.
fixture::Database SampleDatabase() {
  fixture::Database db;
  db.version = fixture::Version::kJet4;

  fixture::Table customer;
  customer.name = "Customer";
  customer.columns = {{"Id", fixture::kLong},
                      {"Name", fixture::kText, 100},
                      {"City", fixture::kText, 100},
                      {"Active", fixture::kBoolean},
                      {"Notes", fixture::kMemo}};
  customer.rows = {
      {int32_t{1}, std::string("Budi Santoso"), std::string("Bandung"), true,
       std::string("Pelanggan lama")},
      {int32_t{2}, std::string("Siti Aminah"), std::string("Surabaya"), false,
       jet::Null{}},
      {int32_t{3}, std::string("Made Wirawan"), jet::Null{}, true,
       std::string("Alamat belum lengkap")},
  };
  db.tables.push_back(customer);

  fixture::Table orders;
  orders.name = "Order Details";
  orders.columns = {{"OrderId", fixture::kLong},
                    {"CustomerId", fixture::kLong},
                    {"Qty", fixture::kInteger},
                    {"Price", fixture::kCurrency},
                    {"Ordered", fixture::kDate}};
  for (int i = 1; i <= 50; ++i) {
    // CustomerId stays within 1 to 3, so each order matches a Customer row. For i = 50 the row
    // holds CustomerId 3, Qty 2, Currency 625000 and Date 45050.5, where the half day is noon.
    orders.rows.push_back(
        {int32_t{i}, int32_t{1 + i % 3}, static_cast<int16_t>(i % 7 + 1),
         jet::Currency{int64_t{12500} * i}, jet::Date{45000.0 + i + 0.5}});
  }
  db.tables.push_back(orders);

  fixture::Table empty;
  empty.name = "Empty";
  empty.columns = {{"Nothing", fixture::kText, 20}};
  db.tables.push_back(empty);
  return db;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::string path = argc > 1 ? argv[1] : "sample.mdb";
  try {
    fixture::WriteFile(SampleDatabase(), path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "opendb-sample: %s\n", e.what());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
