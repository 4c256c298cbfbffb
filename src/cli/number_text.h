// The export's text for numbers and dates where it differs from the
// engine's display text: floating-point numbers whose plain form would run
// to hundreds of digits, and dates outside the years 0001-9999.
#ifndef OPENDB_CLI_NUMBER_TEXT_H_
#define OPENDB_CLI_NUMBER_TEXT_H_

#include <string>

#include "jet/value.h"

namespace cli {

// A Double or Single in its shortest round-trip form: plain digits from
// 1e-7 up to 1e21 (0.000001, 123.25, 100000), exponent form beyond, where
// plain digits would only add zeros (1e+300, -2.5e-08). NaN and the
// infinities as the engine writes them ("NaN", "Infinity", "-Infinity").
void AppendExportNumber(double value, std::string* out);
void AppendExportNumber(float value, std::string* out);

// A date as the engine writes it (YYYY-MM-DD HH:MM:SS, the time dropped at
// midnight, a time alone on day 0), but a year outside 0001-9999 in ISO
// 8601's expanded form, a sign and six digits: "+010000-01-01",
// "-000017-06-18". Days too far out for a calendar date (beyond three
// million either way) and non-finite ones as their number.
void AppendExportDate(double days, std::string* out);

// Any value other than text in the export's form: the engine's full text
// (binary whole) with the numbers and dates above.
void AppendExportValue(const jet::Value& v, std::string* out);

}  // namespace cli

#endif  // OPENDB_CLI_NUMBER_TEXT_H_
