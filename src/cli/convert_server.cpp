// `opendb-cli convert` into a PostgreSQL or MySQL/MariaDB server.
#include "cli/convert_target.h"

namespace cli {

jet::Result<std::unique_ptr<ConvertTarget>> OpenServerTarget(
    std::string_view url, const TargetOptions&) {
  const bool postgres = url.substr(0, 8) == "postgres";
  return jet::Error(jet::kErrUnsupported,
                    std::string(postgres ? "PostgreSQL" : "MySQL") +
                        " targets are not built into this opendb-cli");
}

}  // namespace cli
