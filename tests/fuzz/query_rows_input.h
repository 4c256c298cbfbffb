// The query_rows fuzz target's input: stored rows of one saved query
// (MSysQueries) or of MSysRelationships, framed simply, so that the fuzzer
// drives the SQL builder and the grouping directly.
//   byte 0   0: query rows, else relationship rows
//   query row:        u8 attribute, u8 order, i16le flag (0x7FFF: Null),
//                     then Name1, Name2, Expression
//   relationship row: i8 ccolumn, i8 icolumn, i32le grbit, then
//                     szRelationship, szObject, szColumn,
//                     szReferencedObject, szReferencedColumn
//   each text: u8 length, then its bytes
// A record cut short ends the input.
#ifndef OPENDB_TESTS_FUZZ_QUERY_ROWS_INPUT_H_
#define OPENDB_TESTS_FUZZ_QUERY_ROWS_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "jet/dao_relation.h"
#include "jet/query_sql.h"

namespace fuzz {

struct QueryRowsInput {
  bool relationships = false;
  std::vector<jet::QueryRow> query;
  std::vector<jet::RelationshipRow> relations;
};

class QueryRowsReader {
 public:
  explicit QueryRowsReader(std::span<const uint8_t> in) : in_(in) {}
  bool Byte(uint8_t& b) {
    if (at_ >= in_.size()) return false;
    b = in_[at_++];
    return true;
  }
  bool Text(std::string& s) {
    uint8_t n = 0;
    if (!Byte(n) || in_.size() - at_ < n) return false;
    s.assign(reinterpret_cast<const char*>(in_.data() + at_), n);
    at_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

inline QueryRowsInput ParseQueryRows(std::span<const uint8_t> bytes) {
  QueryRowsInput out;
  QueryRowsReader r(bytes);
  uint8_t mode = 0;
  if (!r.Byte(mode)) return out;
  out.relationships = mode != 0;
  for (;;) {
    uint8_t b[6] = {};
    size_t fixed = out.relationships ? 6 : 4;
    for (size_t i = 0; i < fixed; ++i) {
      if (!r.Byte(b[i])) return out;
    }
    if (out.relationships) {
      jet::RelationshipRow row;
      row.column_count = static_cast<int8_t>(b[0]);
      row.position = static_cast<int8_t>(b[1]);
      row.attributes =
          static_cast<int32_t>(uint32_t{b[2]} | uint32_t{b[3]} << 8 |
                               uint32_t{b[4]} << 16 | uint32_t{b[5]} << 24);
      for (std::string* s : {&row.name, &row.object, &row.column,
                             &row.referenced_object, &row.referenced_column}) {
        if (!r.Text(*s)) return out;
      }
      out.relations.push_back(std::move(row));
    } else {
      jet::QueryRow row;
      row.attribute = b[0];
      row.order = b[1];
      auto flag = static_cast<int16_t>(uint16_t{b[2]} | uint16_t{b[3]} << 8);
      if (flag != 0x7FFF) row.flag = flag;
      for (std::string* s : {&row.name1, &row.name2, &row.expression}) {
        if (!r.Text(*s)) return out;
      }
      out.query.push_back(std::move(row));
    }
  }
}

// The input for `rows`, for the seeds; texts are cut at 255 bytes.
inline std::vector<std::byte> EncodeQueryRows(
    const std::vector<jet::QueryRow>& rows) {
  std::vector<std::byte> out{std::byte{0}};
  auto put = [&](uint8_t b) { out.push_back(std::byte{b}); };
  for (const jet::QueryRow& r : rows) {
    put(static_cast<uint8_t>(r.attribute));
    put(static_cast<uint8_t>(r.order));
    auto flag = static_cast<uint16_t>(r.flag.value_or(0x7FFF));
    put(static_cast<uint8_t>(flag));
    put(static_cast<uint8_t>(flag >> 8));
    for (const std::string* s : {&r.name1, &r.name2, &r.expression}) {
      size_t n = std::min<size_t>(s->size(), 255);
      put(static_cast<uint8_t>(n));
      for (size_t i = 0; i < n; ++i) put(static_cast<uint8_t>((*s)[i]));
    }
  }
  return out;
}

}  // namespace fuzz

#endif  // OPENDB_TESTS_FUZZ_QUERY_ROWS_INPUT_H_
