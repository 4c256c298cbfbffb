// The tooltips of table and field nodes.
#include "schema/node_tips.h"

#include <vector>

namespace schema {
namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

std::string TableToolTip(const jet::TableDef& table) {
  std::vector<std::string> lines;
  if (table.IsLinked()) {
    lines.push_back("Linked table");
  } else if (jet::Result<int64_t> count = table.RecordCount(); count.ok()) {
    lines.push_back("Records: " + std::to_string(*count));
  }
  return JoinLines(lines);
}

}  // namespace schema
