// `opendb-cli schema --format text`: each table, its fields with type and
// size, which are keys or required, and its indexes; then the relationships
// and the saved queries.
#ifndef OPENDB_CLI_SCHEMA_TEXT_H_
#define OPENDB_CLI_SCHEMA_TEXT_H_

#include <ostream>

#include "cli/schema_model.h"
#include "cli/terminal_text.h"

namespace cli {

// Writes `model` as lines of text, names through `names` (escaped for a
// terminal). A table whose fields could not be read is named alone.
void WriteSchemaText(const SchemaModel& model, const StreamText& names,
                     std::ostream& out);

}  // namespace cli

#endif  // OPENDB_CLI_SCHEMA_TEXT_H_
