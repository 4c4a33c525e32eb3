/*
 * Converts pictures to and from PNG bytes held in memory. Encoding prefixes each row with filter
 * byte 0, wraps the rows in uncompressed deflate blocks inside a zlib stream and cuts that stream
 * into checksummed chunks. Decoding walks the chunks, joins the IDAT data, inflates it, undoes the
 * row filters in place and converts each supported colour type and depth to 8-bit RGBA. The
 * inflater appends to a vector owned by the decoder and stops at the exact size computed from the
 * header, so that computation must come first. Its errors travel up as constant strings, with null
 * meaning success, until the decoder turns them into a false return.
 */
#include "hostlib/png_codec.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace hostlib::png {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Stored deflate blocks hold at most this many bytes each (LEN is 16 bits).
constexpr std::size_t kStoredBlock = 65535;
// IDAT chunks written are at most this long: any size is valid, but readers buffer chunks.
constexpr std::size_t kIdatChunk = 1 << 20;

// Built once, on first use. Entry n is the remainder left after pushing the byte n through eight
// single-bit steps of the reflected polynomial, which lets crc32 advance a whole byte per lookup.
const std::array<std::uint32_t, 256>& crcTable() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Passing an earlier result as adler continues the sum over further data. The low half is the
// running byte sum starting at 1, the high half the sum of those sums: the single byte 97 gives a
// = 98 and b = 98, so 0x00620062.
std::uint32_t adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler = 1) {
  std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
  while (size > 0) {
    // 5552 bytes is the most that can be summed before b may overflow 32 bits.
    const std::size_t n = size < 5552 ? size : 5552;
    for (std::size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    data += n;
    size -= n;
  }
  return (b << 16) | a;
}

void putBig32(std::string& out, std::uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The bytes are widened before shifting: a plain uint8_t promotes to int, and a top byte of 0x80
// or more would then reach the sign bit.
std::uint32_t big32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         p[3];
}

void putChunk(std::string& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  putBig32(out, std::uint32_t(size));
  // An offset rather than a pointer, because the appends below may reallocate the string. The CRC
  // starts here, so it covers the type and the data but not the length field.
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  putBig32(out, crc32(reinterpret_cast<const std::uint8_t*>(out.data()) + start, size + 4));
}

// Returns false in every case, so a caller can report and leave in one statement. A null error
// pointer just drops the text.
bool fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// ---- Inflate (RFC 1951) ----

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
  // Indexed by code length; count[0] is the number of symbols that have no code.
  std::uint16_t count[16] = {};
  // Sorted by code length, then by symbol value. 288 entries hold the largest alphabet used here,
  // that of the fixed literal/length code.
  std::uint16_t symbol[288] = {};
};

// Builds the code from per-symbol lengths. False for an over-subscribed set of lengths;
// incomplete codes are allowed (a single distance code is legal), decoding then fails on
// the unused codes.
bool buildHuffman(Huffman& h, const std::uint8_t* lengths, int n) {
  std::memset(h.count, 0, sizeof h.count);
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  if (h.count[0] == n) return true;  // no codes: only an error if one is ever decoded
  // Counts the codes still free at the current length; it doubles with each extra bit. Lengths {2,
  // 1, 2} leave 1 after length 1 and 0 after length 2, a complete code. Three codes of length 1
  // give 2 - 3 = -1 and are refused.
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return false;
  }
  // offset[len] is the next free slot in symbol for codes of that length. Lengths {2, 1, 2} give
  // offset[1] = 0 and offset[2] = 1, so symbol becomes {1, 0, 2}. offset[0] stays unset, which is
  // why symbols of length 0 must be skipped below.
  std::uint16_t offset[16];
  offset[1] = 0;
  for (int len = 1; len < 15; ++len) offset[len + 1] = std::uint16_t(offset[len] + h.count[len]);
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offset[lengths[s]]++] = std::uint16_t(s);
  return true;
}

// Decodes one raw deflate stream, without the zlib header or checksum. It keeps a pointer to the
// input and a reference to the output, so both must outlive it. The output doubles as the history
// that back-references copy from.
class Inflater {
 public:
  Inflater(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
           std::size_t limit)
      : in_(data), size_(size), out_(out), limit_(limit) {}

  // Returns null on success, otherwise a constant message. Output produced before a failure stays
  // in the vector.
  const char* run() {
    int last = 0;
    do {
      last = bits(1);
      const int type = bits(2);
      const char* problem = nullptr;
      if (type == 0)
        problem = stored();
      else if (type == 1)
        problem = fixed();
      else if (type == 2)
        problem = dynamic();
      else
        problem = "invalid deflate block type";
      // The block's own message takes precedence. The check after it catches input that ran out
      // without the block noticing, since bits() then hands out plain zeros.
      if (problem) return problem;
      if (overrun_) return "deflate data ends early";
    } while (!last);
    return nullptr;
  }

  // Bytes consumed, counting a partly used byte as used.
  std::size_t consumed() const { return pos_; }

 private:
  // Takes the lowest bits first: from the byte 0x03, bits(1) gives 1 and bits(2) then gives 1. A
  // byte is loaded only when needed, so fewer than 8 bits are left over after a successful call;
  // stored() and consumed() depend on that. Asking for 0 bits returns 0 and reads nothing. At the
  // end of input it returns 0 and sets overrun_, which is never cleared.
  int bits(int need) {
    std::uint32_t value = bitBuffer_;
    while (bitCount_ < need) {
      if (pos_ >= size_) {
        overrun_ = true;
        return 0;
      }
      value |= std::uint32_t(in_[pos_++]) << bitCount_;
      bitCount_ += 8;
    }
    bitBuffer_ = value >> need;
    bitCount_ -= need;
    return int(value & ((1u << need) - 1));
  }

  // Reads a code bit by bit, highest bit first. first is the lowest code of the current length and
  // index the position of its symbol. With counts of 1 at length 1 and 2 at length 2, the bits 1,
  // 1 make code 3, first 2 and index 1, hence symbol[2]. Returns -1 when the input ends or when 15
  // bits match no code.
  int decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= bits(1);
      if (overrun_) return -1;
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  const char* stored() {
    // A stored block starts on a byte boundary. The buffer holds less than one byte at this point,
    // so clearing it drops only padding.
    bitBuffer_ = 0;
    bitCount_ = 0;
    if (pos_ + 4 > size_) return "stored block header cut off";
    const unsigned len = in_[pos_] | (unsigned(in_[pos_ + 1]) << 8);
    const unsigned nlen = in_[pos_ + 2] | (unsigned(in_[pos_ + 3]) << 8);
    pos_ += 4;
    // The second field must be the complement of the first: a length of 5 goes with 0xFFFA.
    if (len != (~nlen & 0xFFFF)) return "stored block length check failed";
    if (pos_ + len > size_) return "stored block cut off";
    if (out_.size() + len > limit_) return "more image data than the header allows";
    out_.insert(out_.end(), in_ + pos_, in_ + pos_ + len);
    pos_ += len;
    return nullptr;
  }

  // Decodes the body of a compressed block up to its end symbol, for both fixed and dynamic codes.
  // Lengths and distances are a base plus extra bits: symbol 266 is entry 9, base 13 with one
  // extra bit, so a length of 13 or 14.
  const char* codes(const Huffman& lengthCode, const Huffman& distanceCode) {
    static const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const std::uint16_t kDistanceBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const std::uint8_t kDistanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int symbol = decode(lengthCode);
      if (symbol < 0) return "invalid literal/length code";
      if (symbol < 256) {
        if (out_.size() >= limit_) return "more image data than the header allows";
        out_.push_back(std::uint8_t(symbol));
      } else if (symbol == 256) {
        return nullptr;
      } else {
        symbol -= 257;
        // The fixed code can produce symbols 286 and 287, which would index past the 29 table
        // entries.
        if (symbol >= 29) return "invalid length symbol";
        const std::size_t length = kLengthBase[symbol] + std::size_t(bits(kLengthExtra[symbol]));
        const int d = decode(distanceCode);
        if (d < 0 || d >= 30) return "invalid distance code";
        const std::size_t distance = kDistanceBase[d] + std::size_t(bits(kDistanceExtra[d]));
        // Must precede the copy: if the input ran out, the extra bits were read as 0 and the
        // length or distance is wrong.
        if (overrun_) return "deflate data ends early";
        if (distance > out_.size()) return "distance reaches before the start";
        if (out_.size() + length > limit_) return "more image data than the header allows";
        // An index survives a reallocation during push_back. The copy goes byte by byte because
        // source and target may overlap: distance 1 with length 5 repeats the last byte five
        // times.
        const std::size_t from = out_.size() - distance;
        for (std::size_t i = 0; i < length; ++i) out_.push_back(out_[from + i]);
      }
    }
  }

  const char* fixed() {
    // Built once and shared by all inflaters. The 30 distance codes of 5 bits leave two codes
    // unused, and decode() answers those with -1.
    static const std::pair<Huffman, Huffman> kFixed = [] {
      std::pair<Huffman, Huffman> h;
      std::uint8_t lengths[288];
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < 288; ++s) lengths[s] = 8;
      buildHuffman(h.first, lengths, 288);
      for (s = 0; s < 30; ++s) lengths[s] = 5;
      buildHuffman(h.second, lengths, 30);
      return h;
    }();
    return codes(kFixed.first, kFixed.second);
  }

  const char* dynamic() {
    static const std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    // The three counts must be read in this order, as each read consumes bits.
    const int nlen = bits(5) + 257, ndist = bits(5) + 1, ncode = bits(4) + 4;
    // Besides refusing invalid counts, this keeps nlen + ndist at 316 or less, within the 320
    // entries of lengths.
    if (nlen > 286 || ndist > 30) return "bad dynamic block counts";
    std::uint8_t lengths[320] = {};
    // The array is used twice: first for the code that encodes the lengths, then, once lengthsCode
    // is built from it, for the lengths themselves. Entries not sent stay 0.
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = std::uint8_t(bits(3));
    if (overrun_) return "deflate data ends early";
    Huffman lengthsCode;
    if (!buildHuffman(lengthsCode, lengths, 19)) return "bad code length code";
    int index = 0;
    // Literal/length and distance lengths form one run, so a repeat may cross from the first set
    // into the second.
    while (index < nlen + ndist) {
      int symbol = decode(lengthsCode);
      if (symbol < 0) return "invalid code length symbol";
      if (symbol < 16) {
        lengths[index++] = std::uint8_t(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times = 0;
      if (symbol == 16) {
        if (index == 0) return "repeat with no previous length";
        repeated = lengths[index - 1];
        times = 3 + bits(2);
      } else if (symbol == 17) {
        times = 3 + bits(3);
      } else {
        times = 11 + bits(7);
      }
      // Checked before writing, since a single repeat can add up to 138 entries.
      if (index + times > nlen + ndist) return "code lengths overflow";
      while (times-- > 0) lengths[index++] = repeated;
    }
    if (lengths[256] == 0) return "no end-of-block code";
    Huffman lengthCode, distanceCode;
    if (!buildHuffman(lengthCode, lengths, nlen)) return "bad literal/length code";
    // A set with no distance codes at all is accepted, which suits a block of literals only; a
    // length symbol in it then fails in codes().
    if (!buildHuffman(distanceCode, lengths + nlen, ndist)) return "bad distance code";
    return codes(lengthCode, distanceCode);
  }

  const std::uint8_t* in_;
  std::size_t size_;
  // The next byte of in_ to load; bits already in bitBuffer_ lie before it.
  std::size_t pos_ = 0;
  // The low bitCount_ bits are loaded but not yet used, the next one lowest.
  std::uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  bool overrun_ = false;
  std::vector<std::uint8_t>& out_;
  // Upper bound for the total size of out_, tested before each append.
  std::size_t limit_;
};

// Picks whichever neighbour is closest to a + b - c, with ties going to a, then b. For a = 10, b =
// 20, c = 12 the estimate is 18, the differences are 8, 2 and 6, and b is returned. The tie order
// must match the writer's, or rows decode wrongly.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// The value is inverted on entry and on exit, so an earlier result passed as crc continues the
// checksum over further data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  const auto& table = crcTable();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Expects image.rgba to hold width * height * 4 bytes, row 0 first. Nothing is compressed: a 2 x 2
// picture has 18 raw bytes and a zlib stream of 2 + 5 + 18 + 4 = 29.
std::string encode(const Image& image) {
  const std::size_t rowBytes = std::size_t(image.width) * 4;
  // Filter byte 0 ("none") before each row.
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const std::uint8_t* row = image.rgba.data() + rowBytes * std::size_t(y);
    raw.insert(raw.end(), row, row + rowBytes);
  }
  // zlib stream: header (deflate, 32 KiB window, check bits), stored blocks, Adler-32.
  std::vector<std::uint8_t> z = {0x78, 0x01};
  std::size_t done = 0;
  // The body runs at least once, so even empty data gets the final block a deflate stream must
  // have.
  do {
    const std::size_t n = raw.size() - done < kStoredBlock ? raw.size() - done : kStoredBlock;
    const bool last = done + n == raw.size();
    // Bit 0 marks the last block and the type bits are 0 for stored. The remaining bits are
    // padding up to the byte boundary, so a whole byte can be written.
    z.push_back(last ? 1 : 0);
    // Length, then its complement, both low byte first: n = 18 gives 12 00 ED FF in hex. The
    // Adler-32 after the blocks is high byte first instead.
    z.push_back(std::uint8_t(n));
    z.push_back(std::uint8_t(n >> 8));
    z.push_back(std::uint8_t(~n));
    z.push_back(std::uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + std::ptrdiff_t(done), raw.begin() + std::ptrdiff_t(done + n));
    done += n;
  } while (done < raw.size());
  const std::uint32_t adler = adler32(raw.data(), raw.size());
  for (int shift = 24; shift >= 0; shift -= 8) z.push_back(std::uint8_t(adler >> shift));

  std::string out(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  std::uint8_t header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = std::uint8_t(std::uint32_t(image.width) >> (24 - 8 * i));
    header[4 + i] = std::uint8_t(std::uint32_t(image.height) >> (24 - 8 * i));
  }
  header[8] = 8;   // bit depth
  header[9] = 6;   // colour type: RGBA
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering
  header[12] = 0;  // not interlaced
  putChunk(out, "IHDR", header, sizeof header);
  for (std::size_t at = 0; at < z.size(); at += kIdatChunk)
    putChunk(out, "IDAT", z.data() + at, z.size() - at < kIdatChunk ? z.size() - at : kIdatChunk);
  putChunk(out, "IEND", nullptr, 0);
  return out;
}

// *out is assigned only after everything has succeeded, so a failed call leaves it untouched.
bool decode(const std::string& bytes, Image* out, std::string* error) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return fail(error, "not a PNG file");

  std::uint32_t width = 0, height = 0;
  int depth = 0, colorType = 0;
  bool haveHeader = false, haveEnd = false;
  std::vector<std::uint8_t> compressed;
  std::uint8_t palette[256][4];
  int paletteSize = 0;
  // Opaque black by default: a tRNS chunk may list fewer entries than the palette, and the rest
  // must keep alpha 255.
  for (auto& entry : palette) entry[0] = entry[1] = entry[2] = 0, entry[3] = 255;
  // -1 can't equal a sample, so without a tRNS chunk no pixel matches.
  int transparent[3] = {-1, -1, -1};  // grey or RGB sample that means alpha 0

  std::size_t at = 8;
  while (!haveEnd) {
    // at never exceeds size, so the subtraction can't wrap. 12 is the length, type and CRC of an
    // empty chunk. A file without IEND ends up here too, once its chunks are used up.
    if (size - at < 12) return fail(error, "chunk cut off");
    const std::uint32_t length = big32(p + at);
    // Compared by subtraction so that a huge length can't overflow a sum.
    if (length > size - at - 12) return fail(error, "chunk longer than the file");
    const std::uint8_t* type = p + at + 4;
    const std::uint8_t* data = p + at + 8;
    if (crc32(type, length + 4) != big32(data + length)) return fail(error, "chunk CRC mismatch");
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (name == "IHDR") {
      if (length != 13 || haveHeader) return fail(error, "bad IHDR");
      width = big32(data);
      height = big32(data + 4);
      depth = data[8];
      colorType = data[9];
      if (data[10] != 0 || data[11] != 0) return fail(error, "unknown compression or filter");
      if (data[12] != 0) return fail(error, "interlaced PNG files are not supported");
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return fail(error, "picture size out of range");
      const bool valid =
          (colorType == 0 &&
           (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
          (colorType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
          ((colorType == 2 || colorType == 4 || colorType == 6) && (depth == 8 || depth == 16));
      if (!valid) return fail(error, "invalid colour type and bit depth");
      haveHeader = true;
    } else if (!haveHeader) {
      return fail(error, "first chunk is not IHDR");
    } else if (name == "PLTE") {
      if (length % 3 != 0 || length / 3 > 256 || length == 0) return fail(error, "bad PLTE");
      paletteSize = int(length / 3);
      for (int i = 0; i < paletteSize; ++i)
        for (int c = 0; c < 3; ++c) palette[i][c] = data[3 * i + c];
    } else if (name == "tRNS") {
      if (colorType == 3) {
        if (length > 256) return fail(error, "bad tRNS");
        for (std::uint32_t i = 0; i < length; ++i) palette[i][3] = data[i];
      } else if (colorType == 0 && length == 2) {
        transparent[0] = (data[0] << 8) | data[1];
      } else if (colorType == 2 && length == 6) {
        for (int c = 0; c < 3; ++c) transparent[c] = (data[2 * c] << 8) | data[2 * c + 1];
      }
    } else if (name == "IDAT") {
      // The zlib stream may be split at any byte between chunks, so it is joined before any of it
      // is parsed.
      compressed.insert(compressed.end(), data, data + length);
    } else if (name == "IEND") {
      haveEnd = true;
    } else if (!(type[0] & 0x20)) {
      // An upper-case first letter (bit 0x20 clear) marks a chunk the picture can't be decoded
      // without. Unknown lower-case ones are skipped.
      return fail(error, "unknown critical chunk");
    }
    at += 12 + std::size_t(length);
  }
  if (!haveHeader) return fail(error, "no IHDR");
  if (colorType == 3 && paletteSize == 0) return fail(error, "palette picture without PLTE");

  // Indexed by colour type; the zeros are types 1 and 5, which the IHDR check has refused.
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const int channels = kChannels[colorType];
  const std::size_t bitsPerPixel = std::size_t(channels) * std::size_t(depth);
  // Rows are padded to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  const std::size_t rowBytes = (std::size_t(width) * bitsPerPixel + 7) / 8;
  const std::size_t pixelBytes = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;  // filter distance
  const std::size_t expected = (rowBytes + 1) * height;

  if (compressed.size() < 2) return fail(error, "no image data");
  const std::uint8_t cmf = compressed[0], flg = compressed[1];
  // Requires deflate, a window of at most 32 KiB, a header divisible by 31 (0x7801 is 31 * 991)
  // and no preset dictionary.
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
    return fail(error, "bad zlib header");
  std::vector<std::uint8_t> raw;
  raw.reserve(expected);
  Inflater inflater(compressed.data() + 2, compressed.size() - 2, raw, expected);
  if (const char* problem = inflater.run()) return fail(error, problem);
  if (raw.size() != expected) return fail(error, "image data of the wrong size");
  // consumed() counts from after the 2 header bytes. Bits left in the last byte are padding, so
  // the checksum starts at the next byte.
  const std::size_t tail = 2 + inflater.consumed();
  if (compressed.size() < tail + 4) return fail(error, "Adler-32 missing");
  if (big32(compressed.data() + tail) != adler32(raw.data(), raw.size()))
    return fail(error, "Adler-32 mismatch");

  // Undo the row filters in place.
  std::vector<std::uint8_t> zero(rowBytes, 0);
  // Rows must be restored from the top down and bytes from left to right, because each prediction
  // uses neighbours that are already restored.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = raw.data() + y * (rowBytes + 1);
    const int filter = row[0];
    std::uint8_t* cur = row + 1;
    // row points at the filter byte, so going back rowBytes lands just past the previous row's
    // filter byte. The first row uses zeros as its upper neighbour.
    const std::uint8_t* up = y == 0 ? zero.data() : row - rowBytes;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int a = i >= pixelBytes ? cur[i - pixelBytes] : 0;
      const int b = up[i];
      const int c = i >= pixelBytes ? up[i - pixelBytes] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          return fail(error, "unknown row filter");
      }
      // The sum wraps modulo 256 as the filters require: 250 + 10 gives 4.
      cur[i] = std::uint8_t(cur[i] + predicted);
    }
  }

  Image image{int(width), int(height)};
  const int maxSample = (1 << depth) - 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = raw.data() + y * (rowBytes + 1) + 1;
    // Sample `i` of the row at the file's depth.
    auto sample = [&](std::size_t i) -> int {
      if (depth == 8) return row[i];
      if (depth == 16) return (row[2 * i] << 8) | row[2 * i + 1];
      // Samples below 8 bits are packed from the high end of each byte. At depth 2, sample 1
      // starts at bit 2 and is shifted down by 8 - 2 - 2 = 4.
      const std::size_t bit = i * std::size_t(depth);
      return (row[bit / 8] >> (8 - depth - int(bit % 8))) & maxSample;
    };
    // 16-bit samples keep their high byte; smaller ones are stretched to the full range, so 1 at
    // depth 2 becomes 1 * 255 / 3 = 85.
    auto to8 = [&](int v) { return std::uint8_t(depth == 16 ? v >> 8 : v * 255 / maxSample); };
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* o = image.pixel(int(x), int(y));
      const std::size_t s = std::size_t(x) * std::size_t(channels);
      switch (colorType) {
        case 0: {
          const int v = sample(s);
          o[0] = o[1] = o[2] = to8(v);
          // Compared at the file's depth, since different 16-bit samples can become the same 8-bit
          // value.
          o[3] = v == transparent[0] ? 0 : 255;
          break;
        }
        case 2: {
          const int r = sample(s), g = sample(s + 1), b = sample(s + 2);
          o[0] = to8(r), o[1] = to8(g), o[2] = to8(b);
          o[3] = (r == transparent[0] && g == transparent[1] && b == transparent[2]) ? 0 : 255;
          break;
        }
        case 3: {
          const int index = sample(s);
          // The sample is an index and isn't scaled. Entries beyond those given by PLTE are
          // refused rather than shown in the default black.
          if (index >= paletteSize) return fail(error, "palette index out of range");
          std::memcpy(o, palette[index], 4);
          break;
        }
        case 4:
          o[0] = o[1] = o[2] = to8(sample(s));
          o[3] = to8(sample(s + 1));
          break;
        default:
          // Only colour type 6 gets here, with its four samples already in RGBA order.
          for (int c = 0; c < 4; ++c) o[c] = to8(sample(s + std::size_t(c)));
          break;
      }
    }
  }
  *out = std::move(image);
  return true;
}

}  // namespace hostlib::png
