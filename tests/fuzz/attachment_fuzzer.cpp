// libFuzzer entry: the fuzzer's bytes are an attachment's FileData, decoded
// to its file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "jet/attachment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jet::Bytes stored(reinterpret_cast<const std::byte*>(data), size);
  (void)jet::DecodeAttachmentData(stored, 0);
  return 0;
}
