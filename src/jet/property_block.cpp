// Property blocks (MSysObjects.LvProp): the properties of a catalog object
// and of each of its columns.
#include "jet/property_block.h"

#include <cstring>
#include <optional>

#include "jet/column_type.h"
#include "jet/data_page.h"
#include "jet/database_state.h"
#include "jet/row_decoder.h"

namespace jet {
namespace {

// Block:
//   0  4  magic "KKD\0" (Jet 3) or "MR2\0" (Jet 4, ACE)
//   4  .. chunks to the end
// Chunk:
//   0  4  chunk length, these 6 bytes included
//   4  2  chunk type (PropertyChunk)
//   6  .. body
// Name pool body (0x80): to the chunk's end, u16 byte length + the name
//   (UTF-16LE; Jet 3: code-page bytes); entries name them by position.
// Object (0x00) and column (0x01) body:
//   0  4  6 + n
//   4  2  n
//   6  n  the target's name (empty for the object), then entries to the
//         chunk's end
// Entry:
//   0  2  entry length, these 8 bytes included
//   2  1  1: a property the engine keeps; 0: a display one
//   3  1  data type (stored column type code)
//   4  2  name: position in the name pool
//   6  2  value length n
//   8  n  the value, stored as a column value of its type (text plain,
//         never compressed)
constexpr size_t kChunkHead = 6;
constexpr size_t kTargetHead = 6;
constexpr size_t kEntryHead = 8;

class Parser {
 public:
  Parser(const ReadContext& ctx, uint32_t page) : ctx_(ctx), page_(page) {}

  Result<PropertyBlock> Parse(Bytes block) {
    const char* magic =
        ctx_.format.jet3 ? kPropertyMagicJet3 : kPropertyMagicJet4;
    if (block.size() < 4 || std::memcmp(block.data(), magic, 4) != 0) {
      return Bad("property block has no magic");
    }
    PropertyBlock out;
    ByteCursor in(block, 4);
    while (in.remaining() > 0) {
      uint32_t length = 0;
      uint16_t type = 0;
      if (!in.U32(&length) || !in.U16(&type)) {
        return Bad("property chunk header cut short");
      }
      Bytes body;
      if (length < kChunkHead || !in.Take(length - kChunkHead, &body)) {
        return Bad("property chunk length runs past the block");
      }
      if (type == kChunkNames) {
        JET_RETURN_IF_ERROR(ReadNames(body));
      } else if (type == kChunkObject || type == kChunkColumn) {
        PropertyBlock::Target target;
        JET_RETURN_IF_ERROR(ReadTarget(body, &target));
        if (type == kChunkObject) {
          for (PropertyEntry& e : target.entries) {
            out.object.push_back(std::move(e));
          }
        } else {
          out.columns.push_back(std::move(target));
        }
      }
      // Chunks of other types are skipped whole: their length says where
      // the next one starts.
    }
    return out;
  }

 private:
  Error Bad(std::string_view what) const { return Corrupt(page_, what); }

  void AppendName(Bytes bytes, std::string* out) const {
    if (ctx_.format.jet3) {
      ctx_.code_page.Append(bytes, out);
    } else {
      AppendUtf16Le(bytes, out);
    }
  }

  Status ReadNames(Bytes body) {
    ByteCursor in(body);
    while (in.remaining() > 0) {
      uint16_t length = 0;
      Bytes name;
      if (!in.U16(&length) || !in.Take(length, &name)) {
        return Bad("property name runs past the name pool");
      }
      AppendName(name, &names_.emplace_back());
    }
    return Status::Ok();
  }

  Status ReadTarget(Bytes body, PropertyBlock::Target* target) {
    ByteCursor in(body);
    uint32_t head = 0;
    uint16_t length = 0;
    Bytes name;
    if (!in.U32(&head) || !in.U16(&length)) {
      return Bad("property target cut short");
    }
    if (head != kTargetHead + size_t{length} || !in.Take(length, &name)) {
      return Bad("property target name runs past its chunk");
    }
    AppendName(name, &target->name);
    while (in.remaining() > 0) {
      uint16_t entry_length = 0;
      uint8_t engine = 0, type = 0;
      uint16_t name_index = 0, value_length = 0;
      if (!in.U16(&entry_length) || !in.U8(&engine) || !in.U8(&type) ||
          !in.U16(&name_index) || !in.U16(&value_length)) {
        return Bad("property entry cut short");
      }
      Bytes value;
      if (entry_length != kEntryHead + size_t{value_length} ||
          !in.Take(value_length, &value)) {
        return Bad("property value length runs past its entry");
      }
      if (name_index >= names_.size()) {
        return Bad("property name index beyond the name pool");
      }
      PropertyEntry& e = target->entries.emplace_back();
      e.name = names_[name_index];
      e.type = type;
      e.engine = engine != 0;
      JET_RETURN_IF_ERROR(DecodeValue(type, value, &e.value));
    }
    return Status::Ok();
  }

  // Integers come in more widths than their type's: Integer properties
  // (ColumnWidth, ColumnOrder) are mostly stored in 4 bytes, Yes/No ones in
  // 1, 2 or 4. The value keeps its type when it fits.
  Status DecodeInteger(const ColumnType& type, Bytes data, Value* out) const {
    int64_t v = 0;
    switch (data.size()) {
      case 1:
        v = DecodeU8(data.data());
        break;
      case 2:
        v = static_cast<int16_t>(DecodeU16Le(data.data()));
        break;
      case 4:
        v = static_cast<int32_t>(DecodeU32Le(data.data()));
        break;
      default:
        return Bad("property value length does not suit its type");
    }
    switch (type.decoding) {
      case Decoding::kBool:
        *out = v != 0;
        return Status::Ok();
      case Decoding::kByte:
        if (v >= 0 && v <= 0xFF) {
          *out = static_cast<uint8_t>(v);
          return Status::Ok();
        }
        break;
      case Decoding::kInt16:
        if (v >= INT16_MIN && v <= INT16_MAX) {
          *out = static_cast<int16_t>(v);
          return Status::Ok();
        }
        break;
      default:
        break;
    }
    *out = static_cast<int32_t>(v);
    return Status::Ok();
  }

  Status DecodeValue(uint8_t code, Bytes data, Value* out) const {
    const ColumnType& type = ColumnTypeOf(code);
    switch (type.decoding) {
      case Decoding::kBool:
      case Decoding::kByte:
      case Decoding::kInt16:
      case Decoding::kInt32:
        return DecodeInteger(type, data, out);
      case Decoding::kText:
      case Decoding::kMemo:
      case Decoding::kAsciiText: {
        std::string text;
        if (type.decoding == Decoding::kAsciiText) {
          text.assign(reinterpret_cast<const char*>(data.data()), data.size());
        } else {
          AppendName(data, &text);
        }
        *out = std::move(text);
        return Status::Ok();
      }
      case Decoding::kBinary:
      case Decoding::kLongBinary: {
        const auto* p = reinterpret_cast<const uint8_t*>(data.data());
        *out = Binary{std::vector<uint8_t>(p, p + data.size())};
        return Status::Ok();
      }
      default:
        if (data.size() != type.width) {
          return Bad("property value length does not suit its type");
        }
        DecodeFixedWidthValue(type.decoding, 0, data.data(), *out);
        return Status::Ok();
    }
  }

  const ReadContext& ctx_;
  uint32_t page_;
  std::vector<std::string> names_;
};

std::optional<size_t> PropertyColumn(const TableDefinition& catalog) {
  for (size_t i = 0; i < catalog.columns.size(); ++i) {
    if (catalog.columns[i].name == "LvProp") return i;
  }
  return std::nullopt;
}

}  // namespace

const std::vector<PropertyEntry>* PropertyBlock::Column(
    std::string_view name) const {
  for (const Target& t : columns) {
    if (t.name == name) return &t.entries;
  }
  for (const Target& t : columns) {
    if (NameEquals(t.name, name)) return &t.entries;
  }
  return nullptr;
}

Result<PropertyBlock> ParsePropertyBlock(const ReadContext& ctx, Bytes block,
                                         uint32_t page) {
  return Parser(ctx, page).Parse(block);
}

Result<PropertyBlock> ReadPropertyBlock(const ReadContext& ctx,
                                        const TableDefinition& catalog,
                                        const CatalogEntry& entry) {
  std::optional<size_t> column = PropertyColumn(catalog);
  if (!column || entry.row_length == 0) return PropertyBlock{};
  JET_ASSIGN_OR_RETURN(Page page, ctx.Read(entry.row_page));
  if (!InBounds(page.size(), entry.row_offset, entry.row_length)) {
    return page.Corrupt("catalog row outside its page");
  }
  Row row{page.number, page.bytes.subspan(entry.row_offset, entry.row_length),
          page.hold, entry.row_offset};
  std::vector<bool> wanted(catalog.columns.size(), false);
  wanted[*column] = true;
  std::vector<Value> values(catalog.columns.size());
  RowOptions options{&wanted, FreedLongValue::kDamage};
  JET_RETURN_IF_ERROR(DecodeRow(ctx, catalog, row, values, options));
  JET_RETURN_IF_ERROR(ctx.pages.Intact());
  const Binary* bytes = std::get_if<Binary>(&values[*column]);
  if (bytes == nullptr || bytes->bytes.empty()) return PropertyBlock{};
  Bytes block(reinterpret_cast<const std::byte*>(bytes->bytes.data()),
              bytes->bytes.size());
  return ParsePropertyBlock(ctx, block, row.page);
}

}  // namespace jet
