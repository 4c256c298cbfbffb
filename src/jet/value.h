// A cell's value as the engine decodes it, and its text form.
#ifndef OPENDB_JET_VALUE_H_
#define OPENDB_JET_VALUE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct Null {
  bool operator==(const Null&) const = default;
};
// Ten-thousandths of a currency unit.
struct Currency {
  int64_t scaled;
  bool operator==(const Currency&) const = default;
};
// Days since 1899-12-30 00:00; the fraction's absolute value is the time.
struct Date {
  double days;
  bool operator==(const Date&) const = default;
};
// The 16 bytes as stored (first three groups little-endian).
struct Guid {
  std::array<uint8_t, 16> bytes;
  bool operator==(const Guid&) const = default;
};
// magnitude / 10^scale, negated when `negative`.
struct Decimal {
  unsigned __int128 magnitude;
  uint8_t scale;
  bool negative;
  bool operator==(const Decimal&) const = default;
};
// Raw bytes of a Binary or OLE Object column.
struct Binary {
  std::vector<uint8_t> bytes;
  bool operator==(const Binary&) const = default;
};
// The id a complex column (attachment, multi-valued field) stores. A record
// set gives the column's List instead; only a row decoded on its own holds
// this.
struct ComplexId {
  int32_t id;
  bool operator==(const ComplexId&) const = default;
};

struct List;

// One file of an attachment field, as its hidden table keeps it. `data` is
// FileData as stored (a small header, then the content, maybe deflated):
// jet/attachment.h turns it into the file's bytes.
struct File {
  std::string name;  // FileName; empty when Null
  std::string type;  // FileType: the extension Access recorded
  std::string url;   // FileURL; empty when Null
  // FileTimeStamp, in days as Date keeps them; Null when not stored.
  std::variant<Null, Date> timestamp;
  int32_t flags = 0;  // FileFlags; 0 when Null
  std::vector<uint8_t> data;
  uint32_t page = 0;  // where the row holding it lies, for damage reports
  bool operator==(const File&) const = default;
};

// An attachment field's value: its files in stored order.
struct Attachments {
  std::vector<File> files;
  bool operator==(const Attachments&) const = default;
};

// One earlier value of an append-only memo.
struct HistoryEntry {
  std::variant<Null, Date> modified;
  std::string text;
  bool operator==(const HistoryEntry&) const = default;
};

// A version-history field's value: the memo's earlier values in stored
// order.
struct History {
  std::vector<HistoryEntry> entries;
  bool operator==(const History&) const = default;
};

// Text is UTF-8. Integer holds Byte, Integer and Long; BigInt the 64-bit type.
// List, Attachments and History are the values of complex columns; each is
// one vector, so that they leave a Value as small as it was.
using Value =
    std::variant<Null, bool, uint8_t, int16_t, int32_t, int64_t, Currency,
                 float, double, Date, std::string, Binary, Guid, Decimal,
                 ComplexId, List, Attachments, History>;

// A multi-valued field's value: the values its hidden table holds for the
// record, in stored order, each of the lookup's type.
struct List {
  std::vector<Value> items;
  uint8_t type = 0;  // the items' stored column type (jet/column_type.h)
  bool operator==(const List&) const = default;
};

inline bool IsNull(const Value& v) { return std::holds_alternative<Null>(v); }

// The text the window and the command line show for a value: Null is empty,
// Yes/No "True"/"False", numbers in plain decimal (floats in their shortest
// round-trip form), dates as YYYY-MM-DD HH:MM:SS, GUIDs braced upper-case hex,
// binary as lower-case hex cut after 64 bytes with the total size added;
// a list its items' texts joined with "; ", attachments their file names
// joined so, a history its entries so, each its date in brackets, a space
// and its text.
std::string FormatValue(const Value& v);

// The same, but binary data is written whole.
std::string FormatValueFull(const Value& v);

// Parts used by the formatter and the exporters.
std::string FormatDate(double days);
std::string FormatCurrency(int64_t scaled);
std::string FormatDecimal(const Decimal& d);
std::string FormatGuid(const Guid& g);
std::string HexBytes(const uint8_t* data, size_t len);

// The same texts added to the end of `out`, for writers of many values: no
// allocation once `out` has grown to hold them.
void AppendValue(const Value& v, std::string* out);
void AppendValueFull(const Value& v, std::string* out);
void AppendDate(double days, std::string* out);
void AppendCurrency(int64_t scaled, std::string* out);
void AppendDecimal(const Decimal& d, std::string* out);
void AppendGuid(const Guid& g, std::string* out);
void AppendHexBytes(const uint8_t* data, size_t len, std::string* out);

}  // namespace jet

#endif  // OPENDB_JET_VALUE_H_
