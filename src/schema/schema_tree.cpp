// Builds the schema tree from the engine's table definitions.
#include "schema/schema_tree.h"

#include <memory>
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
  auto tips = std::make_shared<NodeTips>(db.weak_from_this());
  tv.SetToolTipSource([tips](NodeId node) { return tips->ToolTip(node); });
  NodeId tableRoot = tv.AddRoot(kTableRootText);
  NodeId systemRoot = tv.AddRoot(kSystemRootText);
  jet::Status first_damage = jet::Status::Ok();
  const std::vector<jet::TableDef>& tables = db.TableDefs();
  for (size_t t = 0; t < tables.size(); ++t) {
    const jet::TableDef& table = tables[t];
    NodeId table_node = tv.AddChild(
        IsSystemTableName(table.Name()) ? systemRoot : tableRoot, table.Name());
    tips->AddTable(table_node, t);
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
    for (size_t f = 0; f < fields->size(); ++f) {
      tips->AddField(AddFieldNodes(tv, table_node, (*fields)[f]), t, f);
    }
  }
  return first_damage;
}

}  // namespace schema
