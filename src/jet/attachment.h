// Attachment data: the FileData an attachment field stores, to the file.
#ifndef OPENDB_JET_ATTACHMENT_H_
#define OPENDB_JET_ATTACHMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/value.h"

namespace jet {

// An inflated attachment may be at most this many times its compressed
// stream: deflate cannot do better (a 258-byte match costs at least two
// bits), so no real stream is refused, and a header that claims more is a
// lie told to make the reader allocate.
inline constexpr uint64_t kMaxInflateRatio = 1032;

// What FileData holds once decoded.
struct AttachmentContent {
  std::string extension;       // from the content's own header: "png"
  std::vector<uint8_t> bytes;  // the file itself
};

// Decodes FileData as stored. Fails with a corruption error naming `page`
// when the header is short, its storage flag unknown, a length does not
// match the bytes there, the compressed stream is damaged, cut short,
// followed by other bytes or inflates to another length than declared, or
// the declared length is more than kMaxInflateRatio times the compressed
// bytes. Memory grows with what the stream yields, never with what the
// header claims.
Result<AttachmentContent> DecodeAttachmentData(Bytes stored, uint32_t page);

// The bytes of one file of an attachment field (an item of the Attachments
// value a record set gives for it), as the user attached it: for writing
// attachments out (`opendb-cli extract`) and for their size and digest in
// exports. A file whose FileData is Null or empty has no bytes. Fails as
// DecodeAttachmentData does, naming the page of the row that holds the
// file.
Result<std::vector<uint8_t>> AttachmentFileBytes(const File& file);

}  // namespace jet

#endif  // OPENDB_JET_ATTACHMENT_H_
