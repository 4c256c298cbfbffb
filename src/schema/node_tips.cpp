// The tooltips of table and field nodes.
#include "schema/node_tips.h"

#include <variant>
#include <vector>

#include "jet/dao_index.h"
#include "jet/dao_property.h"

namespace schema {
namespace {

// Produces tooltip text on demand for the nodes of a schema tree. While the tree is built,
// AddTable and AddField record which table and field indexes a node stands for. Later ToolTip
// looks the node up, reads the definition through those indexes and passes it to TableToolTip or
// FieldToolTip. Both collect facts as separate lines, joined at the end, and leave out a fact
// whose read fails.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// The text of the Description property among `props`; empty when there is
// none or the properties cannot be read (the tooltip goes without it).
std::string Description(const jet::Result<std::vector<jet::Property>>& props) {
  if (!props.ok()) return {};
  const jet::Property* description = jet::FindProperty(*props, "Description");
  if (description == nullptr) return {};
  // get_if gives null when the property holds something other than text, so such a Description
  // counts as none.
  const auto* text = std::get_if<std::string>(&description->Value());
  return text != nullptr ? *text : std::string();
}

}  // namespace

std::string TableToolTip(const jet::TableDef& table) {
  std::vector<std::string> lines;
  if (std::string text = Description(table.Properties()); !text.empty()) {
    lines.push_back(std::move(text));
  }
  if (table.IsLinked()) {
    lines.push_back("Linked table");
  } else if (jet::Result<int64_t> count = table.RecordCount(); count.ok()) {
    lines.push_back("Records: " + std::to_string(*count));
  }
  return JoinLines(lines);
}

std::vector<std::string> PrimaryKeyFields(const jet::TableDef& table) {
  std::vector<std::string> names;
  jet::Result<std::vector<jet::Index>> indexes = table.Indexes();
  if (!indexes.ok()) return names;
  for (const jet::Index& index : *indexes) {
    if (!index.Primary()) continue;
    for (const jet::IndexField& field : index.Fields()) {
      names.push_back(field.name);
    }
    // Stops at the first primary index, so the names come from one key only and their positions
    // match its field order.
    break;
  }
  return names;
}

std::string FieldToolTip(const jet::Field& field,
                         const std::vector<std::string>& primary_key) {
  std::vector<std::string> lines;
  if (std::string text = Description(field.Properties()); !text.empty()) {
    lines.push_back(std::move(text));
  }
  for (size_t i = 0; i < primary_key.size(); ++i) {
    if (primary_key[i] != field.Name()) continue;
    // The position shown counts from 1: with the key {A, B}, field B matches at i = 1 and gives
    // "field 2 of 2".
    lines.push_back(primary_key.size() == 1
                        ? std::string("Primary key")
                        : "Part of the primary key (field " +
                              std::to_string(i + 1) + " of " +
                              std::to_string(primary_key.size()) + ")");
    break;
  }
  return JoinLines(lines);
}

void NodeTips::Set(NodeId node, Place place) {
  if (node < 0) return;
  auto at = static_cast<size_t>(node);
  // Ids index the vector directly. Setting node 5 when the size is 2 grows it to 6, and nodes 2 to
  // 4 keep the default table of -1, for which ToolTip returns empty text.
  if (places_.size() <= at) places_.resize(at + 1);
  places_[at] = place;
}

void NodeTips::AddTable(NodeId node, size_t table) {
  Set(node, {static_cast<int64_t>(table), -1});
}

void NodeTips::AddField(NodeId node, size_t table, size_t field) {
  Set(node, {static_cast<int64_t>(table), static_cast<int64_t>(field)});
}

std::string NodeTips::ToolTip(NodeId node) const {
  if (node < 0 || static_cast<size_t>(node) >= places_.size()) return {};
  const Place& place = places_[static_cast<size_t>(node)];
  // The locked pointer keeps the database alive until the function returns, as `table` below
  // refers into it.
  std::shared_ptr<const jet::Database> db = db_.lock();
  if (place.table < 0 || db == nullptr) return {};
  const jet::TableDef& table =
      db->TableDefs().at(static_cast<size_t>(place.table));
  if (place.field < 0) return TableToolTip(table);
  jet::Result<std::vector<jet::Field>> fields = table.Fields();
  // The fields are read afresh here, so the read can fail or yield fewer than when the index was
  // recorded.
  if (!fields.ok() || static_cast<size_t>(place.field) >= fields->size()) {
    return {};
  }
  return FieldToolTip((*fields)[static_cast<size_t>(place.field)],
                      PrimaryKeyFields(table));
}

}  // namespace schema
