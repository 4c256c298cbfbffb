// Property blocks (MSysObjects.LvProp): the properties of a catalog object
// and of each of its columns.
#ifndef OPENDB_JET_PROPERTY_BLOCK_H_
#define OPENDB_JET_PROPERTY_BLOCK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/bytes.h"
#include "jet/catalog.h"
#include "jet/error.h"
#include "jet/read_context.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

inline constexpr char kPropertyMagicJet3[4] = {'K', 'K', 'D', '\0'};
inline constexpr char kPropertyMagicJet4[4] = {'M', 'R', '2', '\0'};

// Chunk types of a property block.
enum PropertyChunk : uint16_t {
  kChunkObject = 0x00,  // the object's own properties
  kChunkColumn = 0x01,  // one column's (or a query's output column's)
  kChunkNames = 0x80,   // the name pool the entries refer to
};

struct PropertyEntry {
  std::string name;
  uint8_t type = 0;  // a stored column type code
  // Set on the properties the engine itself keeps (Description, Required,
  // Caption ...), clear on the display ones (ColumnWidth ...).
  bool engine = false;
  Value value;
};

struct PropertyBlock {
  struct Target {
    std::string name;  // a column's name; empty for the object itself
    std::vector<PropertyEntry> entries;
  };
  std::vector<PropertyEntry> object;  // the object's own properties
  std::vector<Target> columns;        // in stored order

  // The properties of column `name` (compared without regard to case);
  // null when the block holds none for it.
  const std::vector<PropertyEntry>* Column(std::string_view name) const;
};

// Parses the bytes of a property block. `page` is named in errors: the page
// the block was reached from. Fails with a corruption error on a wrong
// magic, a chunk or entry whose length runs past what holds it, a name
// index beyond the name pool, or a value whose length does not suit its
// type.
Result<PropertyBlock> ParsePropertyBlock(const ReadContext& ctx, Bytes block,
                                         uint32_t page);

// Reads and parses the property block of the catalog entry `entry`; an
// entry without one gives an empty block. `catalog` is the definition of
// MSysObjects. Fails when the entry's catalog row, its long value or the
// block is damaged.
Result<PropertyBlock> ReadPropertyBlock(const ReadContext& ctx,
                                        const TableDefinition& catalog,
                                        const CatalogEntry& entry);

}  // namespace jet

#endif  // OPENDB_JET_PROPERTY_BLOCK_H_
