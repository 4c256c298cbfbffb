// Properties of tables and fields as DAO offers them.
#ifndef OPENDB_JET_DAO_PROPERTY_H_
#define OPENDB_JET_DAO_PROPERTY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/dao.h"
#include "jet/value.h"

namespace jet {

// One stored property of a table or a field (Description, Caption, Format,
// DefaultValue, Required, RowSource ...), by the name Access gives it.
class Property {
 public:
  Property() = default;
  Property(std::string name, int16_t type, jet::Value value, bool engine)
      : name_(std::move(name)),
        type_(type),
        value_(std::move(value)),
        engine_(engine) {}

  const std::string& Name() const { return name_; }
  // The DAO type code of the value (dbText 10, dbMemo 12, dbBoolean 1 ...);
  // 0 for a stored type DAO has no code for.
  int16_t Type() const { return type_; }
  const jet::Value& Value() const { return value_; }
  // True for the properties the engine itself keeps (Description,
  // Required, ValidationRule ...), false for the ones only Access's
  // display reads (ColumnWidth, ColumnOrder ...).
  bool IsEngineProperty() const { return engine_; }

 private:
  std::string name_;
  int16_t type_ = 0;
  jet::Value value_;
  bool engine_ = false;
};

// The property named `name` (without regard to case), or null.
const Property* FindProperty(const std::vector<Property>& props,
                             std::string_view name);

}  // namespace jet

#endif  // OPENDB_JET_DAO_PROPERTY_H_
