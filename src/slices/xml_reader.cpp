#include "slices/xml_reader.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MAROVESQUE_XML_SSE2 1
#endif

namespace {

// Byte classes, one table lookup per byte in the hot loops.
enum : uint8_t {
  kSpace = 1,    // 0x20 and below: separates everything
  kNameEnd = 2,  // ends a tag name: space, "/", ">"
  kAttrEnd = 4,  // ends an attribute name: space, "/", "=", ">"
};

struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c <= 0x20; ++c) of[c] = kSpace | kNameEnd | kAttrEnd;
    of[static_cast<int>('/')] = kNameEnd | kAttrEnd;
    of[static_cast<int>('>')] = kNameEnd | kAttrEnd;
    of[static_cast<int>('=')] = kAttrEnd;
  }
};
constexpr ByteClasses kClasses;

inline uint8_t classOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

// Spans between tags and attribute values are mostly a few to a few dozen bytes: a 16-byte
// vector compare inline beats a library call per span, and long spans still go 16 bytes a
// step.

// First `c` in [p, end), or null.
inline const char* findByte(const char* p, const char* end, char c) {
#ifdef MAROVESQUE_XML_SSE2
  const __m128i needle = _mm_set1_epi8(c);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, needle));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

// First `quote` in [p, end), or null; `amp` tells whether a "&" came before it.
inline const char* findQuote(const char* p, const char* end, char quote, bool& amp) {
#ifdef MAROVESQUE_XML_SSE2
  const __m128i q = _mm_set1_epi8(quote);
  const __m128i a = _mm_set1_epi8('&');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned qm = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, q)));
    const unsigned am = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a)));
    if (qm) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(qm));
      if (am & ((1u << at) - 1u)) amp = true;
      return p + at;
    }
    if (am) amp = true;
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (*p == quote) return p;
    if (*p == '&') amp = true;
  }
  return nullptr;
}

// Names and the blanks between attributes are a few bytes long: plain loops whose exits the
// branch predictor learns beat vector compares, whose results every next step would wait for.
inline const char* skipSpaces(const char* p, const char* end) {
  while (p < end && (classOf(*p) & kSpace)) ++p;
  return p;
}

#ifdef MAROVESQUE_XML_SSE2
// Nearly every attribute in a screen setup has the form name="value": a short name, "=", a
// double-quoted value without references, closed within a few dozen bytes. Such an attribute
// is read from one 32-byte window at its first byte: the value's end comes from the first two
// quote-or-"&" bytes, and the next attribute's position depends on that alone. The name's end
// is found in the same window, but it only confirms the form (a branch that is predicted), so
// the processor does not wait for it; a byte loop over the name mispredicts its exit about
// once per name. True with the offsets of the "=" and of the closing quote when the
// attribute at `a` (32 readable bytes, `a[0]` not blank, "/" or ">") has this form; anything
// else (single quotes, blanks around "=", a "&" in the value, a name of 16 bytes or more, a
// value running past the window) is left to the byte-wise reading.
inline bool plainAttribute(const char* a, unsigned& eq, unsigned& close) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16));
  const __m128i quote = _mm_set1_epi8('"'), amp = _mm_set1_epi8('&');
  // Bytes that end an attribute name, in the first 16 bytes: 0x20 and below, "/", "=", ">".
  const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(lo, _mm_set1_epi8(0x20)), lo);
  const __m128i ends = _mm_or_si128(
      _mm_or_si128(blank, _mm_cmpeq_epi8(lo, _mm_set1_epi8('='))),
      _mm_or_si128(_mm_cmpeq_epi8(lo, _mm_set1_epi8('/')), _mm_cmpeq_epi8(lo, _mm_set1_epi8('>'))));
  const unsigned nameEnds = static_cast<unsigned>(_mm_movemask_epi8(ends));
  const unsigned marks =
      static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(lo, quote), _mm_cmpeq_epi8(lo, amp)))) |
      static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(hi, quote), _mm_cmpeq_epi8(hi, amp))))
          << 16;
  const unsigned next = marks & (marks - 1);  // all but the first mark
  const unsigned open = static_cast<unsigned>(__builtin_ctz(marks | 0x80000000u));
  close = static_cast<unsigned>(__builtin_ctz(next | 0x80000000u));
  eq = open - 1;  // wraps for open == 0, which the size test below rejects
  // The name [0, eq) holds no byte that ends it, byte eq does and is the "=", the value
  // opens right after it and the next mark is its closing quote, not a "&".
  return next != 0 && eq < 16 && (nameEnds & ((2u << eq) - 1u)) == (1u << eq) && a[eq] == '=' &&
         a[open] == '"' && a[close] == '"';
}
#endif

// Position of the pair (a, b) at or after `p`, or null.
const char* findPair(const char* p, const char* end, char a, char b) {
  while (p + 1 < end) {
    const char* q = static_cast<const char*>(std::memchr(p, a, static_cast<size_t>(end - p - 1)));
    if (!q) return nullptr;
    if (q[1] == b) return q;
    p = q + 1;
  }
  return nullptr;
}

// Position of a "-->" that starts at or after `p`, or null.
const char* findCommentEnd(const char* p, const char* end) {
  const char* q = p + 2;  // the ">" of a terminator starting at p
  while (q < end) {
    const char* gt = static_cast<const char*>(std::memchr(q, '>', static_cast<size_t>(end - q)));
    if (!gt) return nullptr;
    if (gt[-1] == '-' && gt[-2] == '-') return gt - 2;
    q = gt + 1;
  }
  return nullptr;
}

// The C library's strtoul over [p, end) as a 32-bit value: leading white space, an optional
// sign, "0x" in base 16, digits up to the first non-digit; no digits give 0.
uint32_t readUnsigned(const char* p, const char* end, unsigned base) {
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto digit = [base](char c) -> int {
    int d = 99;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    return d < static_cast<int>(base) ? d : -1;
  };
  while (p < end && isSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (base == 16 && end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit(p[2]) >= 0)
    p += 2;
  uint64_t value = 0;
  bool any = false;
  for (; p < end; ++p) {
    const int d = digit(*p);
    if (d < 0) break;
    any = true;
    value = value * base + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // saturates below
  }
  if (!any) return 0;
  if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  const uint32_t v = static_cast<uint32_t>(value);
  return negative ? static_cast<uint32_t>(0u - v) : v;
}

void appendUtf8(uint32_t cp, std::string& out) {
  if (cp <= 0x7F) {
    out.push_back(static_cast<char>(cp));
  } else if (cp <= 0x7FF) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Tags between two looks at the cancel flag: frequent enough to give up within
// microseconds, rare enough to cost nothing measurable.
constexpr unsigned kCancelInterval = 256;

}  // namespace

void decodeXmlEntities(const char* first, const char* last, std::string& out) {
  const char* p = first;
  while (p < last) {
    const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(last - p)));
    if (!amp) {
      out.append(p, last);
      return;
    }
    out.append(p, amp);
    const char* limit = last - amp > static_cast<std::ptrdiff_t>(XmlReader::kMaxEntity)
                            ? amp + XmlReader::kMaxEntity
                            : last;
    const char* semi =
        static_cast<const char*>(std::memchr(amp, ';', static_cast<size_t>(limit - amp)));
    if (!semi) {
      out.push_back('&');
      p = amp + 1;
      continue;
    }
    const std::string_view body(amp + 1, static_cast<size_t>(semi - amp - 1));
    p = semi + 1;
    if (body == "amp") {
      out.push_back('&');
    } else if (body == "lt") {
      out.push_back('<');
    } else if (body == "gt") {
      out.push_back('>');
    } else if (body == "quot") {
      out.push_back('"');
    } else if (body == "apos") {
      out.push_back('\'');
    } else if (body.size() >= 2 && body[0] == '#') {
      const bool hex = body[1] == 'x' || body[1] == 'X';
      appendUtf8(
          readUnsigned(body.data() + (hex ? 2 : 1), body.data() + body.size(), hex ? 16 : 10), out);
    } else {
      out.append(amp, p);
    }
  }
}

std::string decodeXmlEntities(const char* first, const char* last) {
  std::string out;
  out.reserve(static_cast<size_t>(last - first));
  decodeXmlEntities(first, last, out);
  return out;
}

bool XmlReader::read(std::string_view text, XmlHandler& handler, const std::atomic<bool>* cancel) {
  complete_ = false;
  if (text.size() < kMinInput) return false;
#ifdef MAROVESQUE_XML_SSE2
  if (options_.attributeWindow) return readWith<true>(text, handler, cancel);
#endif
  return readWith<false>(text, handler, cancel);
}

// Every "return true" before the end of the text leaves complete_ false: the input stopped
// inside a construct.
template <bool kWindow>
bool XmlReader::readWith(std::string_view text, XmlHandler& handler,
                         const std::atomic<bool>* cancel) {
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  stack_.clear();
  bool sawElement = false;
  unsigned untilCancelCheck = kCancelInterval;

  for (;;) {
    const char* lt = findByte(p, end, '<');
    if (!lt) {
      complete_ = sawElement && stack_.empty();
      return true;
    }
    if (lt + 1 >= end) return true;  // "<" as the last byte
    const char kind = lt[1];

    if (kind == '?') {
      const char* q = findPair(lt + 1, end, '?', '>');
      if (!q) return true;
      p = q + 2;
      continue;
    }
    if (kind == '!') {
      const char* q;
      if (end - lt > 3 && lt[2] == '-' && lt[3] == '-') {
        q = findCommentEnd(lt + 4, end);
        if (q) q += 2;
      } else {
        q = static_cast<const char*>(std::memchr(lt + 2, '>', static_cast<size_t>(end - lt - 2)));
      }
      if (!q) return true;  // swallows the rest, unterminated
      p = q + 1;
      continue;
    }

    if (cancel && --untilCancelCheck == 0) {
      untilCancelCheck = kCancelInterval;
      if (cancel->load(std::memory_order_relaxed)) return false;
    }

    const bool isStart = kind != '/';
    bool closing = !isStart;
    const char* q = isStart ? lt + 1 : lt + 2;
    const char* nameBegin = q;
    while (q < end && !(classOf(*q) & kNameEnd)) ++q;
    const std::string_view name(nameBegin, static_cast<size_t>(q - nameBegin));

    // Attribute area, up to the ">" that completes the tag.
    size_t count = 0;
    for (;;) {
      q = skipSpaces(q, end);
      if (q == end) return true;  // tag cut off by the end of the input
      const char c = *q;
      if (c == '>') {
        ++q;
        break;
      }
      if (c == '/') {
        closing = true;
        ++q;
        continue;
      }
#ifdef MAROVESQUE_XML_SSE2
      unsigned eq, close;
      if (kWindow && end - q >= 32 && plainAttribute(q, eq, close)) {
        if (isStart && count < kMaxAttributes) {
          attributes_[count++] = {std::string_view(q, eq),
                                  std::string_view(q + eq + 2, close - eq - 2)};
        }
        q += close + 1;
        continue;
      }
#endif
      const char* attrBegin = q;
      while (q < end && !(classOf(*q) & kAttrEnd)) ++q;
      const char* attrEnd = q;
      q = skipSpaces(q, end);
      if (q == end || *q != '=') continue;  // no value: ignored
      q = skipSpaces(q + 1, end);
      if (q == end) return true;
      const char quote = *q;
      if (quote != '"' && quote != '\'') continue;  // unquoted: rescanned as names
      const char* valueBegin = q + 1;
      bool amp = false;
      const char* valueEnd = findQuote(valueBegin, end, quote, amp);
      if (!valueEnd) return true;  // unterminated value ends the reading
      q = valueEnd + 1;
      if (!isStart || count >= kMaxAttributes) continue;
      XmlAttribute& a = attributes_[count];
      a.name = std::string_view(attrBegin, static_cast<size_t>(attrEnd - attrBegin));
      const size_t valueSize = static_cast<size_t>(valueEnd - valueBegin);
      if (amp) {
        std::string& decoded = decoded_[count];
        decoded.clear();
        decodeXmlEntities(valueBegin, valueEnd, decoded);
        a.value = decoded;
      } else {
        a.value = std::string_view(valueBegin, valueSize);
      }
      ++count;
    }
    p = q;

    if (isStart) {
      sawElement = true;
      const int level = static_cast<int>(stack_.size());
      const std::string_view parent = stack_.empty() ? name : stack_.back();
      handler.onElementStart(name, attributes_, count, level, parent, closing);
      if (closing) {
        handler.onElementClose(level);
      } else {
        if (stack_.size() >= kMaxDepth) return false;
        stack_.push_back(name);
      }
    } else if (!stack_.empty()) {
      stack_.pop_back();
      handler.onElementClose(static_cast<int>(stack_.size()));
    }
  }
}
