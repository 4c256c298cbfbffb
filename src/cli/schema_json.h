// `opendb-cli schema --format json`: the whole structure as one document.
#ifndef OPENDB_CLI_SCHEMA_JSON_H_
#define OPENDB_CLI_SCHEMA_JSON_H_

#include <ostream>

#include "cli/schema_model.h"

namespace cli {

// Writes `model` as one JSON object: "tables", each with its "fields"
// (type, size, attributes, every stored property), "properties" and
// "indexes", and "errors" naming the parts that could not be read. Names
// and texts are written exactly, as JSON strings.
void WriteSchemaJson(const SchemaModel& model, std::ostream& out);

}  // namespace cli

#endif  // OPENDB_CLI_SCHEMA_JSON_H_
