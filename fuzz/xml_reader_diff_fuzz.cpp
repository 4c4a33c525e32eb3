// libFuzzer target, differential: the reader's 32-byte attribute window and its byte-wise
// attribute path are two copies of one grammar. Both read every input; their events (names,
// levels, parents, attributes, closes), results and completeness must agree byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "slices/xml_reader.h"

namespace {

// Every event as bytes, each field length-prefixed so that no two event streams collide.
class Recorder final : public XmlHandler {
 public:
  void onElementStart(std::string_view name, const XmlAttribute* attributes, size_t count,
                      int level, std::string_view parent, bool selfClosing) override {
    events_.push_back(selfClosing ? 'S' : 's');
    put(static_cast<uint32_t>(level));
    field(name);
    field(parent);
    put(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
      field(attributes[i].name);
      field(attributes[i].value);
    }
  }
  void onElementClose(int level) override {
    events_.push_back('c');
    put(static_cast<uint32_t>(level));
  }
  const std::string& events() const { return events_; }

 private:
  void put(uint32_t v) { events_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void field(std::string_view s) {
    put(static_cast<uint32_t>(s.size()));
    events_.append(s.data(), s.size());
  }
  std::string events_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that AddressSanitizer sees any read past the end.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Recorder window, plain;
  XmlReader windowReader(XmlReader::Options{true});
  XmlReader plainReader(XmlReader::Options{false});
  const bool a = windowReader.read(text, window);
  const bool b = plainReader.read(text, plain);
  if (a != b || windowReader.complete() != plainReader.complete()) __builtin_trap();
  if (window.events() != plain.events()) __builtin_trap();
  return 0;
}
