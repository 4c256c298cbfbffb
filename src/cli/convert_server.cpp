// `opendb-cli convert` into a PostgreSQL or MySQL/MariaDB server: the URL's
// scheme picks the target.
#include "cli/convert_target.h"
#include "cli/mysql_target.h"
#include "cli/postgresql_target.h"

namespace cli {

jet::Result<std::unique_ptr<ConvertTarget>> OpenServerTarget(
    std::string_view url, const TargetOptions& options) {
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    return OpenPostgresqlTarget(url, options);
  }
  if (url.starts_with("mysql://") || url.starts_with("mariadb://")) {
    return OpenMysqlTarget(url, options);
  }
  return jet::Error(jet::kErrUnsupported,
                    "not a postgresql:// or mysql:// URL");
}

}  // namespace cli
