// `opendb-cli info FILE`: what the file's header tells, and its table count.
#include "cli/info_command.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/session.h"
#include "jet/header.h"
#include "jet/office_crypto.h"
#include "jet/page_reader.h"
#include "jet/password.h"
#include "jet/text.h"

namespace cli {
namespace {

// Reports on a file in two passes and writes one labelled line per fact to standard output.
// RunInfo first reads the raw header through jet::DatabaseFile and jet::ReadHeader, which ask for
// no password, and prints what it holds. It then drops that handle and goes through OpenDatabase
// to count the tables, so a failure there comes after the header's lines.
const char* VersionName(int version_byte) {
  switch (version_byte) {
    case 0:
      return "Jet 3 (Access 97)";
    case 1:
      return "Jet 4 (Access 2000-2003)";
    case 2:
      return "ACE 12 (Access 2007)";
    case 3:
      return "ACE 14 (Access 2010)";
    default:
      return "ACE (Access 2013 or later)";
  }
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

int RunInfo(const Options& o) {
  const std::string& path = o.file();
  // OpenDatabase has to fail for "-", as its error is taken without asking ok() first.
  if (path == "-") return ReportError(path, OpenDatabase(o).error());
  auto file = jet::DatabaseFile::Open(path);
  if (!file.ok()) return ReportError(path, file.error());
  auto header = jet::ReadHeader((*file)->head(), path);
  if (!header.ok()) return ReportError(path, header.error());
  const jet::Header& h = *header;
  const uint32_t page_size = h.format->page_size;
  // A partial page at the end is not counted: 10000 bytes at 4096 a page give 2.
  const uint64_t pages = (*file)->size() / page_size;
  const int code_page = h.format->jet3 && o.code_page != 0
                            ? o.code_page
                            : jet::Jet3CodePage(h.code_page, h.sort_order);
  jet::Bytes head = (*file)->head();
  // The clamp keeps first() within the span when the head is shorter than a page.
  const bool office_encrypted = jet::HasOfficeEncryption(
      head.first(std::min<size_t>(head.size(), page_size)));
  // The low half is the order and the high half its flags: 0x00010409 prints as 1033 (flags
  // 0x0001).
  const auto sort_order = static_cast<uint16_t>(h.sort_order & 0xFFFF);
  const auto sort_flags = static_cast<uint16_t>(h.sort_order >> 16);

  std::cout << "version: " << VersionName(h.version_byte) << " (version byte "
            << h.version_byte << ")\n"
            << "page size: " << page_size << "\n"
            << "pages: " << std::min<uint64_t>(pages, UINT32_MAX) << "\n"
            << "code page: " << code_page << "\n"
            << "sort order: " << sort_order;
  if (sort_flags != 0) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "%04X", sort_flags);
    std::cout << " (flags 0x" << flags << ")";
  }
  std::cout << "\n"
            << "password: "
            << YesNo(office_encrypted || jet::HasStoredPassword(h)) << "\n"
            << "encoded: " << YesNo(h.db_key != 0 && !h.ace) << "\n"
            << "encrypted: " << YesNo(h.db_key != 0 && h.ace) << "\n";
  file->reset();

  auto opened = OpenDatabase(o);
  if (!opened.ok()) {
    const jet::Error& e = opened.error();
    auto given = GivenPassword(o);
    // Succeeds only if no password was given; a wrong one, or a failed lookup of it, is an error.
    if (e.number() == jet::kErrNotValidPassword && given.ok() && !*given) {
      std::cout << "tables: (the password is needed to read them)\n";
      return kExitOk;
    }
    return ReportError(path, e);
  }
  size_t tables = 0;
  for (const jet::TableDef& t : (*opened)->TableDefs()) {
    tables += t.IsSystem() ? 0 : 1;
  }
  std::cout << "tables: " << tables << "\n";
  return kExitOk;
}

}  // namespace cli
