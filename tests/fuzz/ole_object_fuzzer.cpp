// libFuzzer entry: the fuzzer's bytes are an OLE Object field's value,
// unwrapped, described and its image header read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "jet/file_signature.h"
#include "jet/ole_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jet::Bytes value(reinterpret_cast<const std::byte*>(data), size);
  jet::Result<jet::OleObject> ole = jet::ReadOleObject(value);
  if (ole.ok()) {
    (void)jet::DescribeOleObject(*ole);
    (void)jet::ReadImageSize(ole->kind, ole->content);
  }
  (void)jet::ReadImageSize(jet::IdentifyContent(value), value);
  return 0;
}
