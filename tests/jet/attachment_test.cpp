// Attachment FileData: the stored and deflated forms, and each way their
// lengths or streams can fail to add up.
#include "jet/attachment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture/jet_complex.h"
#include "jet/bytes.h"

namespace jet {
namespace {

using fixture::FileDataForm;
using Buffer = std::vector<uint8_t>;

// The decoder puts this page in its messages, and the text in Damaged spells out the same 7, so
// the two must change together.
constexpr uint32_t kPage = 7;

Buffer Ascii(const std::string& s) { return Buffer(s.begin(), s.end()); }

Result<AttachmentContent> Decode(const Buffer& stored) {
  return DecodeAttachmentData(std::as_bytes(std::span<const uint8_t>(stored)),
                              kPage);
}

std::string Damaged(const std::string& what) {
  return "The database is damaged and cannot be read: " + what + " (page 7).";
}

// Overwrites four bytes in place and never grows the buffer, so `at` + 4 must not pass its end. In
// FileData the storage flag is at 0 and the length at 4.
void PutU32(Buffer& b, size_t at, uint32_t v) {
  EncodeU32Le(reinterpret_cast<std::byte*>(b.data() + at), v);
}

// FileData with `content` deflated and the head saying `declared`.
Buffer DeflatedWith(const Buffer& content, uint32_t declared) {
  // The 8-byte head stays uncompressed: flag 1 for deflated, then the length. `declared` is
  // written without a check against `content`, which lets a test claim 24 or 22 bytes for a
  // content of 23.
  Buffer out(8);
  PutU32(out, 0, 1);
  PutU32(out, 4, declared);
  Buffer z = fixture::Deflate(content);
  out.insert(out.end(), z.begin(), z.end());
  return out;
}

TEST(AttachmentDataTest, DecodesBothForms) {
  Buffer png = Ascii("\x89PNG\r\n\x1a\n small picture");
  // A megabyte of zeros deflates to about a thousandth of its size: close
  // to deflate's best, and still within the limit.
  Buffer zeros(1 << 20, 0);
  struct Case {
    const char* name;
    std::string extension;
    Buffer bytes;
    FileDataForm form;
  };
  // The empty file still gives a content to deflate, since the extension is stored ahead of the
  // file's bytes.
  const Case cases[] = {
      {"stored picture", "png", png, FileDataForm::kStored},
      {"deflated picture", "png", png, FileDataForm::kDeflated},
      {"deflated theme", "thmx", Ascii("PK\x03\x04 theme"),
       FileDataForm::kDeflated},
      {"empty file", "txt", {}, FileDataForm::kDeflated},
      {"no extension", "", Ascii("x"), FileDataForm::kStored},
      {"extension beyond ASCII", "データ", Ascii("y"), FileDataForm::kStored},
      {"highly compressible", "bin", zeros, FileDataForm::kDeflated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Decode(fixture::EncodeFileData(c.extension, c.bytes, c.form));
    ASSERT_TRUE(got.ok()) << got.error().description();
    EXPECT_EQ(got->extension, c.extension);
    EXPECT_EQ(got->bytes, c.bytes);
  }
}

TEST(AttachmentDataTest, DamageIsNamed) {
  const Buffer content = fixture::EncodeAttachmentContent("png", Ascii("abc"));
  // 12 fixed bytes and 4 extension characters of 2 bytes each (one more than "png" has) make a
  // 20-byte header; the 3 bytes of "abc" follow.
  const auto size = static_cast<uint32_t>(content.size());  // 23
  const Buffer deflated = DeflatedWith(content, size);
  struct Case {
    const char* name;
    std::function<Buffer()> make;
    std::string expected;
  };
  // Deflated, the content is a 26-byte stream. Cutting 6 bytes takes its 4-byte checksum and 2
  // bytes of data, so 22 of the 23 bytes come out: that message counts inflated bytes, not stored
  // ones. The bomb fails on the ratio, as 26 * 1032 is only 26832.
  const Case cases[] = {
      {"head cut short",
       [] {
         return Buffer{1, 0, 0, 0, 9};
       },
       "attachment data shorter than its 8-byte header"},
      {"unknown flag",
       [&] {
         Buffer b = fixture::EncodeFileData("png", Ascii("abc"),
                                            FileDataForm::kStored);
         PutU32(b, 0, 2);
         return b;
       },
       "attachment data has an unknown storage flag 2"},
      {"stored length overruns",
       [&] {
         Buffer b = fixture::EncodeFileData("png", Ascii("abc"),
                                            FileDataForm::kStored);
         PutU32(b, 4, 100);
         return b;
       },
       "attachment data declares 100 bytes but holds 23 bytes"},
      {"stream cut short",
       [&] { return Buffer(deflated.begin(), deflated.end() - 6); },
       "attachment's compressed stream cut short after 22 bytes"},
      {"stream damaged",
       [&] {
         Buffer b = deflated;
         // Byte 8 is the first after the head. The first two bytes of a zlib stream, read as one
         // big-endian number, must be a multiple of 31, and changing this one breaks that.
         b[8] = 0x79;  // the zlib header's check fails
         return b;
       },
       "attachment's compressed stream is damaged: incorrect header check"},
      {"inflates short of the length",
       [&] { return DeflatedWith(content, size + 1); },
       "attachment data inflates to 23 bytes, not the 24 declared"},
      {"inflates past the length",
       [&] { return DeflatedWith(content, size - 1); },
       "attachment data inflates to more than its 22 bytes declared"},
      {"bytes after the stream",
       [&] {
         Buffer b = deflated;
         b.push_back(0);
         b.push_back(0);
         return b;
       },
       "2 bytes follow the attachment's compressed stream"},
      {"bomb", [&] { return DeflatedWith(content, 0xFFFFFFFFu); },
       "attachment data declares 4294967295 bytes, more than 1032 times its "
       "26 compressed bytes (deflate cannot give that much)"},
      {"content header too short",
       [] {
         // A flag of 0 means stored, so the 6 bytes after the head are the content itself, fewer
         // than the 12 its header needs. The declared 6 is true, so the length check does not fail
         // first.
         Buffer b(8 + 6, 0);
         PutU32(b, 4, 6);
         return b;
       },
       "attachment content shorter than its header"},
      {"extension overruns the content",
       [&] {
         Buffer c = content;
         // Header length and character count agree with each other here, 12 + 2 * 100 = 212; what
         // fails is fitting them into 23 bytes.
         PutU32(c, 0, 12 + 2 * 100);
         PutU32(c, 8, 100);
         Buffer b(8);
         PutU32(b, 4, size);
         b.insert(b.end(), c.begin(), c.end());
         return b;
       },
       "attachment content header of 212 bytes does not hold its 100 "
       "extension characters in 23 bytes"},
      {"header length disagrees with the extension",
       [&] {
         Buffer c = content;
         // Here the header length fits the content, but the count of 4 at offset 8 needs 12 + 2 *
         // 4 = 20 bytes.
         PutU32(c, 0, 12);
         Buffer b(8);
         PutU32(b, 4, size);
         b.insert(b.end(), c.begin(), c.end());
         return b;
       },
       "attachment content header of 12 bytes does not hold its 4 extension "
       "characters in 23 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = Decode(c.make());
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().number(), kErrCorrupt);
    EXPECT_EQ(got.error().description(), Damaged(c.expected));
  }
}

TEST(AttachmentDataTest, FileBytesOfAnAttachment) {
  File file;
  file.name = "a.png";
  file.page = kPage;
  // No data at all is an attachment without bytes, not damage, whereas a head cut to 5 bytes is an
  // error.
  auto none = AttachmentFileBytes(file);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  file.data =
      fixture::EncodeFileData("png", Ascii("pixels"), FileDataForm::kDeflated);
  auto bytes = AttachmentFileBytes(file);
  ASSERT_TRUE(bytes.ok()) << bytes.error().description();
  EXPECT_EQ(*bytes, Ascii("pixels"));

  // Takes 3 of the checksum's 4 bytes. The whole content, a 20-byte header and the 6 bytes of
  // "pixels", still inflates, but a stream without its full checksum is refused.
  file.data.resize(file.data.size() - 3);
  auto cut = AttachmentFileBytes(file);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().description(),
            Damaged("attachment's compressed stream cut short after 26 bytes"));
}

}  // namespace
}  // namespace jet
