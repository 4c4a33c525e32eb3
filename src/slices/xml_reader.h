// A small, forgiving, single-pass streaming XML reader: no tree, no character data, only
// start tags (name, decoded attributes, level, parent name) and element closes. Malformed
// input never raises: damaged constructs are skipped or reading stops early.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One attribute of the current tag. Both views are valid only during the handler call.
struct XmlAttribute {
  std::string_view name;   // bytes as written
  std::string_view value;  // bytes between the quotes, entity references decoded once
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Every complete start tag, in document order. `level` is the number of elements open
  // when the tag was read (root: 0); `parentName` is the innermost open element's name, or
  // the tag's own name when none is open.
  virtual void onElementStart(std::string_view name, const XmlAttribute* attributes,
                              size_t attributeCount, int level, std::string_view parentName,
                              bool selfClosing) = 0;
  // An element ended: right after onElementStart for a self-closing one (same level), or
  // when an end tag pops an element (the popped element's level).
  virtual void onElementClose(int level) = 0;
};

class XmlReader {
 public:
  struct Options {
    // Read the common form name="value" from one 32-byte window (SSE2 builds). False reads
    // every attribute byte by byte. Both give the same events; the choice exists so that a
    // differential fuzz target can hold one path against the other.
    bool attributeWindow = true;
  };

  XmlReader() = default;
  explicit XmlReader(Options options) : options_(options) {}

  static constexpr size_t kMinInput = 16;       // shorter inputs are rejected
  static constexpr size_t kMaxAttributes = 32;  // per tag; later ones are dropped
  static constexpr size_t kMaxDepth = 65;       // open elements
  static constexpr size_t kMaxEntity = 12;      // bytes from "&" to ";" inclusive

  // Walks the whole text once. False when the text is shorter than kMinInput, when a 66th
  // element would be opened, or when `cancel` was set (checked every few hundred tags);
  // true otherwise, including when reading stopped early at damaged input.
  bool read(std::string_view text, XmlHandler& handler, const std::atomic<bool>* cancel = nullptr);

  // Whether the last read saw a whole document: at least one element, every element closed
  // again, and no construct (tag, attribute value, comment, processing instruction,
  // declaration) cut off by the end of the text. False after a read that returned false. A
  // file caught while it is being written reads true above but is not complete.
  bool complete() const { return complete_; }

 private:
  template <bool kWindow>
  bool readWith(std::string_view text, XmlHandler& handler, const std::atomic<bool>* cancel);

  Options options_;
  bool complete_ = false;
  std::vector<std::string_view> stack_;  // open element names, views into the text
  std::string decoded_[kMaxAttributes];  // decoded values of attributes holding a "&"
  XmlAttribute attributes_[kMaxAttributes];
};

// The decoded form of the raw attribute value [first, last): the five XML entities and
// decimal/hexadecimal character references (as UTF-8); anything else is copied unchanged.
std::string decodeXmlEntities(const char* first, const char* last);
// Appends the decoded form to `out` (reuses its capacity).
void decodeXmlEntities(const char* first, const char* last, std::string& out);
