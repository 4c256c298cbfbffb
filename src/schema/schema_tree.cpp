// Builds the schema tree from the engine's table definitions.
#include "schema/schema_tree.h"

#include <vector>

#include "schema/node_tips.h"

namespace schema {

std::string fieldTypeName(int16_t type) {
  switch (type) {
    case jet::kTypeBoolean:
      return "Boolean";
    case jet::kTypeText:
      return "Text";
    case jet::kTypeLong:
      return "Long Integer";
    case jet::kTypeInteger:
      return "Integer";
    case jet::kTypeMemo:
      return "Memo";
    default:
      return "Unknown";
  }
}

bool IsSystemTableName(std::string_view name) {
  return name.starts_with("MSys");
}

NodeId AddFieldNodes(TreeView& tv, NodeId table_node, const jet::Field& field) {
  NodeId field_node = tv.AddChild(table_node, field.Name());
  tv.AddChild(field_node, "Jenis=" + fieldTypeName(field.Type()));
  tv.AddChild(field_node, "Ukuran=" + std::to_string(field.Size()));
  return field_node;
}

jet::Status BuildTree(const jet::Database& db, TreeView& tv) {
  tv.Clear();
  NodeId tableRoot = tv.AddRoot(kTableRootText);
  NodeId systemRoot = tv.AddRoot(kSystemRootText);
  jet::Status first_damage = jet::Status::Ok();
  for (const jet::TableDef& table : db.TableDefs()) {
    NodeId table_node = tv.AddChild(
        IsSystemTableName(table.Name()) ? systemRoot : tableRoot, table.Name());
    tv.SetToolTip(table_node, TableToolTip(table));
    jet::Result<std::vector<jet::Field>> fields = table.Fields();
    if (!fields.ok()) {
      // Each definition is read on its own, so one that is damaged, or a
      // link that cannot be followed, says nothing about the tables after
      // it; hiding them would leave a tree that looks whole but is not.
      tv.AddChild(table_node, fields.error().description());
      if (first_damage.ok() && !table.IsLinked()) {
        first_damage = fields.take_error();
      }
      continue;
    }
    const std::vector<std::string> primary_key = PrimaryKeyFields(table);
    for (const jet::Field& field : *fields) {
      NodeId field_node = AddFieldNodes(tv, table_node, field);
      std::string tip = FieldToolTip(field, primary_key);
      if (!tip.empty()) tv.SetToolTip(field_node, tip);
    }
  }
  return first_damage;
}

}  // namespace schema
