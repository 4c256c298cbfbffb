// Properties of tables and fields as DAO offers them.
#include "jet/dao_property.h"

#include "jet/dao.h"
#include "jet/database_state.h"
#include "jet/property_block.h"
#include "jet/table_def.h"

namespace jet {
namespace {

Error ObjectClosed() {
  return Error(kErrObjectClosed, "Object invalid or no longer set.");
}

// Each stored type code is turned into DAO's through ColumnTypeOf; the order of the entries is
// kept.
std::vector<Property> PropertiesOf(const std::vector<PropertyEntry>& entries) {
  std::vector<Property> out;
  out.reserve(entries.size());
  for (const PropertyEntry& e : entries) {
    out.emplace_back(e.name, ColumnTypeOf(e.type).dao_type, e.value, e.engine);
  }
  return out;
}

// `index` is a position in state.catalog and is not checked here. The catalog table's own
// definition is read again on every call.
Result<PropertyBlock> BlockOf(const DatabaseState& state, size_t index) {
  JET_ASSIGN_OR_RETURN(TableDefinition catalog,
                       ReadTableDefinition(*state.read, kCatalogPage));
  return ReadPropertyBlock(*state.read, catalog, state.catalog[index]);
}

}  // namespace

const Property* FindProperty(const std::vector<Property>& props,
                             std::string_view name) {
  for (const Property& p : props) {
    // The first match wins. The pointer leads into `props`, so it dangles once that vector is
    // changed or destroyed.
    if (NameEquals(p.Name(), name)) return &p;
  }
  return nullptr;
}

Result<std::vector<Property>> TableDef::Properties() const {
  // The locked pointer keeps the state alive until the read is done; once the database has let it
  // go, the call fails instead.
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  JET_ASSIGN_OR_RETURN(PropertyBlock block, BlockOf(*state, index_));
  return PropertiesOf(block.object);
}

Result<std::vector<Property>> Field::Properties() const {
  if (attributes_ == 0) return std::vector<Property>();  // no column
  std::shared_ptr<const DatabaseState> state = state_.lock();
  if (state == nullptr) return ObjectClosed();
  // The whole block of the field's table is read, then searched by column name.
  JET_ASSIGN_OR_RETURN(PropertyBlock block, BlockOf(*state, table_index_));
  const std::vector<PropertyEntry>* entries = block.Column(name_);
  if (entries == nullptr) return std::vector<Property>();
  return PropertiesOf(*entries);
}

}  // namespace jet
