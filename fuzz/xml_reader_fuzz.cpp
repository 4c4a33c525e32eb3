// libFuzzer target: the streaming XML reader and entity decoding on arbitrary bytes. Besides
// memory errors it traps when the events break the reader's own promises.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "slices/xml_reader.h"

namespace {

class CheckingHandler final : public XmlHandler {
 public:
  void onElementStart(std::string_view name, const XmlAttribute* attributes, size_t count,
                      int level, std::string_view parent, bool selfClosing) override {
    if (level != open_ || count > XmlReader::kMaxAttributes || level > 65) __builtin_trap();
    if (level == 0 && parent != name) __builtin_trap();
    for (size_t i = 0; i < count; ++i) {
      // Views must stay inside readable memory: touch every byte.
      for (char c : attributes[i].name) sink_ += static_cast<unsigned char>(c);
      for (char c : attributes[i].value) sink_ += static_cast<unsigned char>(c);
    }
    if (!selfClosing) ++open_;
    pendingSelfClose_ = selfClosing ? level : -1;
  }
  void onElementClose(int level) override {
    if (pendingSelfClose_ >= 0) {
      if (level != pendingSelfClose_) __builtin_trap();
      pendingSelfClose_ = -1;
      return;
    }
    if (level != open_ - 1 || level < 0) __builtin_trap();
    --open_;
  }
  bool allClosed() const { return open_ == 0 && pendingSelfClose_ < 0; }
  unsigned sink_ = 0;

 private:
  int open_ = 0;
  int pendingSelfClose_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckingHandler handler;
  XmlReader reader;
  const bool ok = reader.read(text, handler);
  if (size < XmlReader::kMinInput && ok) __builtin_trap();
  // A complete document was read to its end, with every element closed again.
  if (reader.complete() && (!ok || !handler.allClosed())) __builtin_trap();
  const std::string decoded = decodeXmlEntities(text.data(), text.data() + text.size());
  // Decoding never grows the text: every reference is at least as long as its UTF-8 form.
  if (decoded.size() > size) __builtin_trap();
  return 0;
}
