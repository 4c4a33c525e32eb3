// The streaming XML reader: events, limits and the forgiving handling of damaged input.
#include "slices/xml_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "temp_tree.h"

namespace {

// Records every event as text: "<name@level^parent{k=v,...}" ("/" appended when
// self-closing) and ")level" for a close.
class Trace : public XmlHandler {
 public:
  std::string text;
  size_t lastAttributeCount = 0;

  void onElementStart(std::string_view name, const XmlAttribute* attributes, size_t count,
                      int level, std::string_view parent, bool selfClosing) override {
    text += "<" + std::string(name) + "@" + std::to_string(level) + "^" + std::string(parent);
    if (count) {
      text += "{";
      for (size_t i = 0; i < count; ++i) {
        if (i) text += ",";
        text += std::string(attributes[i].name) + "=" + std::string(attributes[i].value);
      }
      text += "}";
    }
    if (selfClosing) text += "/";
    text += " ";
    lastAttributeCount = count;
  }
  void onElementClose(int level) override { text += ")" + std::to_string(level) + " "; }
};

struct ReadCase {
  const char* what;
  std::string input;
  bool result;
  std::string trace;
};

// Pads a document to the reader's minimum length with trailing character data.
std::string doc(std::string s) {
  while (s.size() < XmlReader::kMinInput) s += ' ';
  return s;
}

TEST(XmlReader, ReadsEventsAndSurvivesDamagedInput) {
  const std::vector<ReadCase> cases = {
      {"15 bytes are rejected even when complete", "<roo>xyzw</roo>", false, ""},
      {"16 bytes without a tag are read", "sixteen bytes!!!", true, ""},
      {"nesting, parents and closes", "<a><b x=\"1\"/><c></c></a>", true,
       "<a@0^a <b@1^a{x=1}/ )1 <c@1^a )1 )0 "},
      {"declaration, comment, doctype and CDATA are skipped",
       "<?xml version=\"1.0\"?><!DOCTYPE a><!-- <b/> --><a><![CDATA[x]]></a>", true, "<a@0^a )0 "},
      {"a processing instruction may end right after its question mark", doc("<?><a/>"), true,
       "<a@0^a/ )0 "},
      {"an unterminated comment swallows the rest", doc("<a><!-- <b/>"), true, "<a@0^a "},
      {"'<!-->' does not end a comment", doc("<!--><a/>--><b/>"), true, "<b@0^b/ )0 "},
      {"a blank after '<' starts a tag with an empty name", doc("x < y=\"1\">z"), true,
       "<@0^{y=1} "},
      {"single quotes, and '>' inside a value", doc("<a v='x>y' w=\"it's\"/>"), true,
       "<a@0^a{v=x>y,w=it's}/ )0 "},
      {"values are decoded once", doc("<a v=\"x=&amp;lt;\"/>"), true, "<a@0^a{v=x=&lt;}/ )0 "},
      {"a lone '/' among the attributes makes the tag self-closing", doc("<a / b=\"1\">"), true,
       "<a@0^a{b=1}/ )0 "},
      {"an unquoted value is read as further attribute names", doc("<a x=y z=\"1\" w>"), true,
       "<a@0^a{z=1} "},
      {"blanks around '='", doc("<a x \t=\n \"1\"/>"), true, "<a@0^a{x=1}/ )0 "},
      {"an end tag closes the innermost element whatever its name", doc("<a><b></a><c/></b>"), true,
       "<a@0^a <b@1^a )1 <c@1^a/ )1 )0 "},
      {"surplus end tags are ignored", doc("</x><a/></y></z>"), true, "<a@0^a/ )0 "},
      {"elements left open get no close", doc("<a><b><c/>"), true, "<a@0^a <b@1^a <c@2^b/ )2 "},
      {"an unterminated value ends the reading", doc("<a><b v=\"x/><c/>"), true, "<a@0^a "},
      {"a tag cut off at the end is dropped", doc("<a></a><b x=\"1\""), true, "<a@0^a )0 "},
      {"'<' as the last byte ends the reading", doc("<a/>") + "<", true, "<a@0^a/ )0 "},
      {"bytes above 0x7F are name and value bytes", doc("<\xC3\xA4 n=\"\xE2\x82\xAC\"/>"), true,
       "<\xC3\xA4@0^\xC3\xA4{n=\xE2\x82\xAC}/ )0 "},
      {"a UTF-16 file is no XML to the reader", std::string("<\0a\0/\0>\0 \0 \0 \0 \0", 16), true,
       "<@0^/ )0 "},
  };
  for (const ReadCase& c : cases) {
    Trace trace;
    XmlReader reader;
    EXPECT_EQ(reader.read(c.input, trace), c.result) << c.what;
    EXPECT_EQ(trace.text, c.trace) << c.what;
  }
}

// With 32 bytes or more behind it, the common form name="value" is read from one window; every
// other form, and that form at the window's limits, must read as it does near the end.
TEST(XmlReader, ReadsAttributesAlikeInLongTexts) {
  const std::string pad(40, ' ');  // trailing character data: leaves room for the window
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a n=\"v\" mm=\"\"/>", "<a@0^a{n=v,mm=}/ )0 "},
      {"<a abcdefghijklmno=\"v\"/>", "<a@0^a{abcdefghijklmno=v}/ )0 "},    // 15-byte name
      {"<a abcdefghijklmnop=\"v\"/>", "<a@0^a{abcdefghijklmnop=v}/ )0 "},  // 16 bytes
      {"<a n=\"" + std::string(27, 'x') + "\"/>",  // closes at the window's last byte
       "<a@0^a{n=" + std::string(27, 'x') + "}/ )0 "},
      {"<a n=\"" + std::string(28, 'x') + "\"/>",  // closes one byte past it
       "<a@0^a{n=" + std::string(28, 'x') + "}/ )0 "},
      {"<a x=\"1\"y=\"2\"/>", "<a@0^a{x=1,y=2}/ )0 "},
      {"<a =\"1\"/>", "<a@0^a{=1}/ )0 "},
      {"<a v=\"x&amp;y\" w=\"&\"/>", "<a@0^a{v=x&y,w=&}/ )0 "},
      {"<a v='\"q\"' w=\"'\"/>", "<a@0^a{v=\"q\",w='}/ )0 "},
      {"<a q\"b=\"1\" c&d=\"2\"/>", "<a@0^a{q\"b=1,c&d=2}/ )0 "},
      {"<a x =\"1\" y= \"2\" z=3 f g=\"4\">", "<a@0^a{x=1,y=2,g=4} "},
      {"<a x=\"1\" / y=\"2\" >", "<a@0^a{x=1,y=2}/ )0 "},
      {"<a x=\"1\"></a x=\"2\">", "<a@0^a{x=1} )0 "},
      {"<a x=\"<b>\" y=\"2\"/>", "<a@0^a{x=<b>,y=2}/ )0 "},
  };
  for (const auto& [input, expected] : cases) {
    Trace trace;
    XmlReader reader;
    EXPECT_TRUE(reader.read(input + pad, trace)) << input;
    EXPECT_EQ(trace.text, expected) << input;
    // The byte-wise path gives the same events.
    Trace plain;
    XmlReader plainReader(XmlReader::Options{false});
    EXPECT_TRUE(plainReader.read(input + pad, plain)) << input;
    EXPECT_EQ(plain.text, expected) << input;
  }
}

// A file caught while it is written ends inside some construct or with elements open: the
// reader reads what it can (true) but does not call the document complete.
TEST(XmlReader, TellsAWholeDocumentFromOneCutShort) {
  struct CompleteCase {
    const char* what;
    std::string input;
    bool complete;
  };
  const std::string whole = "<?xml version=\"1.0\"?><a x=\"1\"><b y='2'/><!-- c --></a>";
  const std::vector<CompleteCase> cases = {
      {"a whole document", whole, true},
      {"blanks, comments and instructions after the root", whole + "\n<!-- end -->\r\n<?p?>", true},
      {"end tags close whatever their names", doc("<a><b></a></b>"), true},
      {"a second root after the first", doc("<a/><b></b>"), true},
      {"an unterminated attribute value", doc("<a><b v=\"x/></a>"), false},
      {"a value cut off after '='", doc("<a><b v="), false},
      {"a start tag cut off", doc("<a></a><b x=\"1\""), false},
      {"an end tag cut off", doc("<a><b/></a"), false},
      {"'<' as the last byte", doc("<a/>") + "<", false},
      {"the root left open", doc("<a><b/>"), false},
      {"an inner element left open", doc("<a><b><c/></a>"), false},
      {"an unterminated comment", doc("<a/><!-- <b/>"), false},
      {"an unterminated processing instruction", doc("<a/><?xml "), false},
      {"an unterminated declaration", doc("<a/><!DOCTYPE a "), false},
      {"no element at all", "<?xml version=\"1.0\"?>  ", false},
      {"shorter than the minimum", "<a/>", false},
  };
  for (const bool window : {true, false}) {
    for (const CompleteCase& c : cases) {
      Trace trace;
      XmlReader reader(XmlReader::Options{window});
      reader.read(c.input, trace);
      EXPECT_EQ(reader.complete(), c.complete) << c.what << (window ? "" : " (byte-wise)");
    }
  }
  // A read that failed is never complete, and completeness is the last read's.
  std::string open66;
  for (int i = 0; i < 66; ++i) open66 += "<e>";
  for (int i = 0; i < 66; ++i) open66 += "</e>";
  Trace trace;
  XmlReader reader;
  EXPECT_TRUE(reader.read(whole, trace));
  EXPECT_TRUE(reader.complete());
  EXPECT_FALSE(reader.read(open66, trace));
  EXPECT_FALSE(reader.complete());
  std::atomic<bool> cancel{true};
  std::string big = "<r>";
  for (int i = 0; i < 1000; ++i) big += "<v/>";
  big += "</r>";
  EXPECT_FALSE(reader.read(big, trace, &cancel));
  EXPECT_FALSE(reader.complete());
}

// Every prefix of a host file that stops before its root element's end is incomplete, by
// both attribute paths; from that end on it is complete.
TEST(XmlReader, NoPrefixOfASetupFileIsComplete) {
  const std::string text = testing_files::readFile(MAROVESQUE_FIXTURES "/setups/two_screens.xml");
  ASSERT_GT(text.size(), 1000u);
  const size_t rootEnd = text.rfind('>') + 1;
  for (const bool window : {true, false}) {
    XmlReader reader(XmlReader::Options{window});
    size_t wrong = 0;
    for (size_t n = XmlReader::kMinInput; n <= text.size(); ++n) {
      Trace trace;
      ASSERT_TRUE(reader.read(std::string_view(text.data(), n), trace)) << n;
      if (reader.complete() != (n >= rootEnd)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << (window ? "window" : "byte-wise");
  }
}

TEST(XmlReader, KeepsTheFirst32Attributes) {
  std::string tag = "<a";
  for (int i = 0; i < 40; ++i) tag += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  tag += "/>";
  Trace trace;
  XmlReader reader;
  ASSERT_TRUE(reader.read(tag, trace));
  EXPECT_EQ(trace.lastAttributeCount, 32u);
  EXPECT_NE(trace.text.find("k31=31}"), std::string::npos);
  EXPECT_EQ(trace.text.find("k32"), std::string::npos);
}

TEST(XmlReader, AcceptsLevel64AndStopsAtLevel65) {
  std::string open65;  // opens the levels 0 to 64
  for (int i = 0; i < 65; ++i) open65 += "<e>";
  {
    Trace trace;
    XmlReader reader;
    EXPECT_TRUE(reader.read(open65, trace));
    EXPECT_NE(trace.text.find("<e@64^e "), std::string::npos);
  }
  {
    // Self-closing elements at level 65 do not count against the limit; a start tag that
    // would stay open there is still reported, then the read fails.
    Trace trace;
    XmlReader reader;
    EXPECT_FALSE(reader.read(open65 + "<leaf/><e><never/>", trace));
    EXPECT_NE(trace.text.find("<leaf@65^e/ )65 <e@65^e "), std::string::npos);
    EXPECT_EQ(trace.text.find("never"), std::string::npos);
  }
}

TEST(XmlReader, GivesUpWhenCancelled) {
  std::string big = "<root>";
  for (int i = 0; i < 100000; ++i) big += "<v x=\"1\" y=\"2\"/>";
  big += "</root>";
  struct Counter : XmlHandler {
    size_t starts = 0;
    void onElementStart(std::string_view, const XmlAttribute*, size_t, int, std::string_view,
                        bool) override {
      ++starts;
    }
    void onElementClose(int) override {}
  } counter;
  std::atomic<bool> cancel{true};
  XmlReader reader;
  EXPECT_FALSE(reader.read(big, counter, &cancel));
  EXPECT_LT(counter.starts, 1000u);
  cancel = false;
  counter.starts = 0;
  EXPECT_TRUE(reader.read(big, counter, &cancel));
  EXPECT_EQ(counter.starts, 100001u);
}

TEST(DecodeXmlEntities, DecodesOneLevelOfReferences) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"x=&amp;lt;", "x=&lt;"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#xE9;|&#x20AC;|&#x1F600;", "\xC3\xA9|\xE2\x82\xAC|\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#x110000;", ""},                  // above the last code point: nothing
      {"&#123456789;", ""},                // exactly 12 bytes: decoded, out of range
      {"&#1234567890;", "&#1234567890;"},  // 13 bytes: copied
      {"&copy;", "&copy;"},
      {"&;|&#;", "&;|&#;"},
      {"&#x;", std::string(1, '\0')},  // no digits read as 0
      {"&#12ab;", "\x0C"},             // digits stop at the first non-digit
      {"a & b;", "a & b;"},            // the ";" is within 12 bytes: body " b" is unknown
      {"tail &amp", "tail &amp"},      // no ";" before the end
  };
  for (const auto& [raw, decoded] : cases)
    EXPECT_EQ(decodeXmlEntities(raw.data(), raw.data() + raw.size()), decoded) << raw;
}

}  // namespace
