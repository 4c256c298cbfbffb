// Sizes and offsets that differ between the Jet 3 and the Jet 4 / ACE layouts.
#ifndef OPENDB_JET_FORMAT_H_
#define OPENDB_JET_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace jet {

enum class Version : uint8_t { kJet3, kJet4, kAce12, kAce14, kAceLater };

// Everything the decoders need to know about a format's layout lives here,
// so that they read offsets from one description instead of branching.
struct Format {
  bool jet3;
  uint32_t page_size;

  // Header (page 0), after the RC4 region is decoded.
  size_t header_crypt_len;   // bytes of the RC4-encoded region at 0x18
  size_t password_len;       // stored password bytes at 0x42
  size_t sort_order_offset;  // default collation
  size_t sort_order_size;

  // Data pages.
  size_t data_row_count;    // u16 row count
  size_t data_row_offsets;  // first entry of the row offset table

  // Table definition.
  size_t tdef_row_count;
  size_t tdef_table_type;
  size_t tdef_max_cols;
  size_t tdef_var_cols;
  size_t tdef_num_cols;
  size_t tdef_num_logical_idx;
  size_t tdef_num_real_idx;
  size_t tdef_used_pages;
  size_t tdef_free_pages;
  size_t tdef_header_end;  // first real-index entry
  size_t real_idx_entry;   // bytes per real-index entry after the header
  size_t col_entry;        // bytes per column entry
  size_t col_type;
  size_t col_number;
  size_t col_var_index;
  size_t
      col_row_index;  // null-mask bit: real files keep it equal to the number
  size_t col_precision;
  size_t col_scale;
  size_t col_collation;  // u16 sort order of the column
  size_t col_flags;
  size_t col_flags2;  // 0 when the format has none
  size_t col_fixed_offset;
  size_t col_length;
  size_t col_name_len_size;  // 1: byte length + code page; 2: u16 + UTF-16LE

  // Index parts of a table definition (offsets inside each entry).
  size_t real_idx_def;         // bytes per real-index definition
  size_t real_idx_def_cols;    // its ten (column, order) slots
  size_t real_idx_def_used;    // u32 row pointer to its used-pages map
  size_t real_idx_def_root;    // u32 first (root) page
  size_t real_idx_def_flags;   // u8 unique / ignore nulls / required
  size_t logical_idx_entry;    // bytes per logical-index entry
  size_t logical_idx_number;   // u32 its number; the fields below follow it
  size_t index_name_len_size;  // like col_name_len_size

  // Index pages (kind 0x03 intermediate, 0x04 leaf).
  size_t idx_owner;        // u32 owning TDEF page
  size_t idx_prev;         // u32 previous page on the level
  size_t idx_next;         // u32 next page on the level
  size_t idx_tail;         // u32 right-most child (intermediate pages)
  size_t idx_prefix;       // shared prefix length
  size_t idx_prefix_size;  // its bytes: 1 or 2
  size_t idx_bitmap;       // first byte of the entry-end bitmap
  size_t idx_first_entry;  // where the first entry starts

  // Rows.
  size_t row_count_size;   // bytes of the column count and var count
  size_t row_offset_size;  // bytes per variable-column offset
};

inline constexpr Format kJet3Format = {
    .jet3 = true,
    .page_size = 2048,
    .header_crypt_len = 126,
    .password_len = 20,
    .sort_order_offset = 0x3A,
    .sort_order_size = 2,
    .data_row_count = 0x08,
    .data_row_offsets = 0x0A,
    .tdef_row_count = 0x0C,
    .tdef_table_type = 0x14,
    .tdef_max_cols = 0x15,
    .tdef_var_cols = 0x17,
    .tdef_num_cols = 0x19,
    .tdef_num_logical_idx = 0x1B,
    .tdef_num_real_idx = 0x1F,
    .tdef_used_pages = 0x23,
    .tdef_free_pages = 0x27,
    .tdef_header_end = 0x2B,
    .real_idx_entry = 8,
    .col_entry = 18,
    .col_type = 0,
    .col_number = 1,
    .col_var_index = 3,
    .col_row_index = 1,
    .col_precision = 11,
    .col_scale = 12,
    .col_collation = 9,
    .col_flags = 13,
    .col_flags2 = 0,
    .col_fixed_offset = 14,
    .col_length = 16,
    .col_name_len_size = 1,
    .real_idx_def = 39,
    .real_idx_def_cols = 0x00,
    .real_idx_def_used = 0x1E,
    .real_idx_def_root = 0x22,
    .real_idx_def_flags = 0x26,
    .logical_idx_entry = 20,
    .logical_idx_number = 0x00,
    .index_name_len_size = 1,
    .idx_owner = 0x04,
    .idx_prev = 0x08,
    .idx_next = 0x0C,
    .idx_tail = 0x10,
    .idx_prefix = 0x14,
    .idx_prefix_size = 1,
    .idx_bitmap = 0x16,
    .idx_first_entry = 0xF8,
    .row_count_size = 1,
    .row_offset_size = 1,
};

inline constexpr Format kJet4Format = {
    .jet3 = false,
    .page_size = 4096,
    .header_crypt_len = 128,
    .password_len = 40,
    .sort_order_offset = 0x6E,
    .sort_order_size = 4,
    .data_row_count = 0x0C,
    .data_row_offsets = 0x0E,
    .tdef_row_count = 0x10,
    .tdef_table_type = 0x28,
    .tdef_max_cols = 0x29,
    .tdef_var_cols = 0x2B,
    .tdef_num_cols = 0x2D,
    .tdef_num_logical_idx = 0x2F,
    .tdef_num_real_idx = 0x33,
    .tdef_used_pages = 0x37,
    .tdef_free_pages = 0x3B,
    .tdef_header_end = 0x3F,
    .real_idx_entry = 12,
    .col_entry = 25,
    .col_type = 0,
    .col_number = 5,
    .col_var_index = 7,
    .col_row_index = 5,
    .col_precision = 11,
    .col_scale = 12,
    .col_collation = 11,
    .col_flags = 15,
    .col_flags2 = 16,
    .col_fixed_offset = 21,
    .col_length = 23,
    .col_name_len_size = 2,
    .real_idx_def = 52,
    .real_idx_def_cols = 0x04,
    .real_idx_def_used = 0x22,
    .real_idx_def_root = 0x26,
    .real_idx_def_flags = 0x2E,
    .logical_idx_entry = 28,
    .logical_idx_number = 0x04,
    .index_name_len_size = 2,
    .idx_owner = 0x04,
    .idx_prev = 0x0C,
    .idx_next = 0x10,
    .idx_tail = 0x14,
    .idx_prefix = 0x18,
    .idx_prefix_size = 2,
    .idx_bitmap = 0x1B,
    .idx_first_entry = 0x1E0,
    .row_count_size = 2,
    .row_offset_size = 2,
};

}  // namespace jet

#endif  // OPENDB_JET_FORMAT_H_
