// What every decoder needs to read one open file: its layout, its pages and
// the code page of its Jet 3 text, passed as one reference.
#ifndef OPENDB_JET_READ_CONTEXT_H_
#define OPENDB_JET_READ_CONTEXT_H_

#include <cstdint>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_reader.h"
#include "jet/text.h"

namespace jet {

// The three outlive every decoder that holds the context.
struct ReadContext {
  ReadContext(const Format& f, const PageReader& p, const CodePage& cp)
      : format(f), pages(p), code_page(cp) {}

  const Format& format;
  const PageReader& pages;
  // Jet 3 text and names; a Jet 4 file's text is UTF-16 whatever it says.
  const CodePage& code_page;

  Result<Page> Read(uint32_t n) const { return pages.Read(n); }

  // Appends a stored text value as UTF-8: code-page bytes in Jet 3,
  // UTF-16LE (plain or compressed) later.
  void AppendText(Bytes data, std::string* out) const {
    if (format.jet3) {
      code_page.Append(data, out);
    } else {
      AppendJet4Text(data, out);
    }
  }
};

}  // namespace jet

#endif  // OPENDB_JET_READ_CONTEXT_H_
