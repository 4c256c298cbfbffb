// `opendb-cli schema FILE [--format text|json|sql] [--dialect ...]`.
#include "cli/schema_command.h"

#include "cli/schema_json.h"
#include "cli/schema_model.h"
#include "cli/schema_sql.h"
#include "cli/schema_text.h"
#include "cli/session.h"

namespace cli {

// Reads the whole model before writing anything, prints it in the chosen format, then lists the
// model's errors on `err`. A partial structure is therefore still printed, and the errors alone
// decide the status.
int RunSchema(jet::Database& db, const Options& o, std::ostream& out,
              std::ostream& err) {
  SchemaModel model = ReadSchema(db, o.system);
  switch (o.schema_format) {
    case SchemaFormat::kText:
      WriteSchemaText(model, OutText(), out);
      break;
    case SchemaFormat::kJson:
      WriteSchemaJson(model, out);
      break;
    case SchemaFormat::kSql:
      WriteSchemaSql(model, o.dialect, out);
      break;
  }
  for (const SchemaError& e : model.errors) {
    err << "opendb-cli: " << ErrText()(o.file());
    // Errors of relationships and queries carry no part, so their line goes from the file's name
    // to the description.
    if (!e.part.empty()) err << ": " << ErrText()(e.part);
    err << ": " << ErrText()(e.error.description()) << " (" << e.error.number()
        << ")\n";
  }
  return model.errors.empty() ? kExitOk : kExitPartial;
}

}  // namespace cli
