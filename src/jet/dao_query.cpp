// Saved queries as DAO's QueryDef.
#include "jet/dao_query.h"

namespace jet {

// Type 0 and any code without a case both give "select"; only Type() tells them apart.
std::string_view QueryDef::KindName() const {
  switch (type_) {
    case 16:
      return "crosstab";
    case 32:
      return "delete";
    case 48:
      return "update";
    case 64:
      return "append";
    case 80:
      return "make-table";
    case 96:
      return "data-definition";
    case 112:
      return "pass-through";
    case 128:
      return "union";
    default:
      return "select";
  }
}

}  // namespace jet
