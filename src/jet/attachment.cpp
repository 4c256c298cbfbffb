// Attachment data: the FileData an attachment field stores, to the file.
#include "jet/attachment.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string>

#include "jet/text.h"

namespace jet {
namespace {

constexpr uint32_t kStored = 0;
constexpr uint32_t kDeflated = 1;

// Memory for the inflated bytes starts at this, or at a few times the
// compressed size, and doubles as the stream yields more.
constexpr size_t kFirstOutput = 64 * 1024;

std::string Count(uint64_t n, const char* unit) {
  return std::to_string(n) + " " + unit;
}

// Inflates the zlib stream `in` (2-byte header, deflate, Adler-32) to
// exactly `declared` bytes.
Result<std::vector<uint8_t>> Inflate(Bytes in, uint32_t declared,
                                     uint32_t page) {
  if (declared > kMaxInflateRatio * in.size()) {
    return Corrupt(page, "attachment data declares " +
                             Count(declared, "bytes") + ", more than " +
                             std::to_string(kMaxInflateRatio) + " times its " +
                             Count(in.size(), "compressed bytes") +
                             " (deflate cannot give that much)");
  }
  if (in.size() > std::numeric_limits<uInt>::max()) {
    return Corrupt(page, "attachment data too large to inflate");
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    return Error(kErrUnsupported, "Cannot start inflating attachment data.");
  }
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&z};

  std::vector<uint8_t> out(
      std::min<size_t>(declared, std::max(kFirstOutput, 4 * in.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Once the declared length is reached, a byte more lands here and
  // tells that the stream goes on.
  uint8_t spill[16];
  bool spilling = false;
  for (;;) {
    if (z.avail_out == 0 && !spilling) {
      size_t done = out.size();
      if (done < declared) {
        out.resize(std::min<size_t>(declared, 2 * done));
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
      } else {
        spilling = true;
        z.next_out = spill;
        z.avail_out = sizeof spill;
      }
    }
    int r = inflate(&z, Z_NO_FLUSH);
    if (spilling && z.avail_out < sizeof spill) {
      return Corrupt(page, "attachment data inflates to more than its " +
                               Count(declared, "bytes") + " declared");
    }
    if (r == Z_STREAM_END) break;
    if (r == Z_OK) continue;
    if (r == Z_BUF_ERROR) {  // room to write, so the input ran out
      return Corrupt(page, "attachment's compressed stream cut short after " +
                               Count(z.total_out, "bytes"));
    }
    return Corrupt(
        page,
        std::string("attachment's compressed stream is "
                    "damaged: ") +
            (z.msg != nullptr ? z.msg : "zlib error " + std::to_string(r)));
  }
  if (z.total_out != declared) {
    return Corrupt(page, "attachment data inflates to " +
                             Count(z.total_out, "bytes") + ", not the " +
                             Count(declared, "declared"));
  }
  if (z.avail_in != 0) {
    return Corrupt(page, Count(z.avail_in, "bytes") +
                             " follow the attachment's compressed stream");
  }
  out.resize(declared);
  return out;
}

}  // namespace

// FileData:
//   0x00 4  1: the rest is a zlib stream; 0: the rest is stored as is
//   0x04 4  length of the content (after inflating)
//   0x08 .. the content
// Content:
//   0x00 4  header length h = 12 + 2 * n
//   0x04 4  1 in every file seen (meaning unknown, not checked)
//   0x08 4  n: characters of the extension, its terminating NUL included
//   0x0C 2n the extension, UTF-16LE
//   h    .. the file's bytes
Result<AttachmentContent> DecodeAttachmentData(Bytes stored, uint32_t page) {
  ByteCursor c(stored);
  uint32_t flag = 0;
  uint32_t length = 0;
  if (!c.U32(&flag) || !c.U32(&length)) {
    return Corrupt(page, "attachment data shorter than its 8-byte header");
  }
  Bytes rest;
  (void)c.Take(c.remaining(), &rest);
  std::vector<uint8_t> content;
  if (flag == kDeflated) {
    JET_ASSIGN_OR_RETURN(content, Inflate(rest, length, page));
  } else if (flag == kStored) {
    if (length != rest.size()) {
      return Corrupt(page, "attachment data declares " +
                               Count(length, "bytes") + " but holds " +
                               Count(rest.size(), "bytes"));
    }
    auto* p = reinterpret_cast<const uint8_t*>(rest.data());
    content.assign(p, p + rest.size());
  } else {
    return Corrupt(page, "attachment data has an unknown storage flag " +
                             std::to_string(flag));
  }

  ByteView head(std::as_bytes(std::span<const uint8_t>(content)));
  uint32_t header_length = 0;
  uint32_t chars = 0;
  if (!head.U32(0, &header_length) || !head.U32(8, &chars)) {
    return Corrupt(page, "attachment content shorter than its header");
  }
  Bytes extension;
  if (uint64_t{header_length} != 12 + uint64_t{chars} * 2 ||
      !head.Sub(12, uint64_t{chars} * 2, &extension)) {
    return Corrupt(
        page, "attachment content header of " + Count(header_length, "bytes") +
                  " does not hold its " + Count(chars, "extension characters") +
                  " in " + Count(content.size(), "bytes"));
  }
  AttachmentContent out;
  // The extension ends at its NUL.
  for (size_t i = 0; i + 1 < extension.size(); i += 2) {
    if (DecodeU16Le(extension.data() + i) == 0) {
      extension = extension.first(i);
      break;
    }
  }
  AppendUtf16Le(extension, &out.extension);
  content.erase(content.begin(), content.begin() + header_length);
  out.bytes = std::move(content);
  return out;
}

Result<std::vector<uint8_t>> AttachmentFileBytes(const File& file) {
  if (file.data.empty()) return std::vector<uint8_t>();
  JET_ASSIGN_OR_RETURN(
      AttachmentContent content,
      DecodeAttachmentData(std::as_bytes(std::span<const uint8_t>(file.data)),
                           file.page));
  return std::move(content.bytes);
}

}  // namespace jet
