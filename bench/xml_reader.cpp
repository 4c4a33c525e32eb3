// Throughput of the streaming XML reader and of the screen setup parser, side by side with
// pugixml (in-situ load), expat (start-element callbacks) and a bare scan for '<' over the
// same bytes: a generated 48 MiB setup and the largest host-written setup collected beside
// the project (when present). "MB/s" counters are decimal megabytes per second.
#include "slices/xml_reader.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "slices/screen_setup.h"

namespace {

// A setup in the host's own style (tabs, Params with T/default/value, rectangles, contours,
// warp meshes, exponent numbers) grown to `bytes`. Each slice carries a 12 x 16 warp mesh, as
// large projection setups do, so that a 48 MiB file holds fewer slices than the parser keeps
// (4096) and every input outline point is converted.
std::string generateSetup(size_t bytes) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"Generated\">\n"
      "\t<versionInfo name=\"Resolume Arena\" majorVersion=\"7\" minorVersion=\"22\" "
      "microVersion=\"9\" revision=\"47596\"/>\n\t<ScreenSetup name=\"ScreenSetup\">\n"
      "\t\t<Params name=\"ScreenSetupParams\"/>\n"
      "\t\t<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/>\n\t\t<screens>\n";
  s.reserve(bytes + 4096);
  unsigned seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  auto coord = [&](char* buf) {
    const unsigned r = rnd();
    if (r % 7 == 0) return std::snprintf(buf, 40, "%.10e", (r % 1920) * 1.0000305);
    return std::snprintf(buf, 40, "%.17g", (r % 1920) + (rnd() / 65536.0));
  };
  int screen = 0, slice = 0;
  while (s.size() < bytes) {
    s += "\t\t\t<Screen name=\"Screen " + std::to_string(++screen) +
         "\" uniqueId=\"1666869875352\">\n\t\t\t\t<Params name=\"Params\">\n"
         "\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"\" value=\"Screen\"/>\n"
         "\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n"
         "\t\t\t\t</Params>\n\t\t\t\t<layers>\n";
    for (int k = 0; k < 40; ++k) {
      const bool polygon = k % 4 == 3;
      const char* kind = polygon ? "Polygon" : "Slice";
      ++slice;
      s += std::string("\t\t\t\t\t<") + kind + " uniqueId=\"16668698" + std::to_string(slice) +
           "\">\n\t\t\t\t\t\t<Params name=\"Common\">\n"
           "\t\t\t\t\t\t\t<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"Slice " +
           std::to_string(slice) +
           "\"/>\n\t\t\t\t\t\t\t<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"1\"/>\n"
           "\t\t\t\t\t\t</Params>\n\t\t\t\t\t\t<Params name=\"Input\">\n"
           "\t\t\t\t\t\t\t<ParamChoice name=\"Input Source\" default=\"0:1\" value=\"0:1\"/>\n"
           "\t\t\t\t\t\t</Params>\n\t\t\t\t\t\t<InputRect orientation=\"0\">\n";
      char x[40], y[40];
      for (int p = 0; p < 4; ++p) {
        coord(x);
        coord(y);
        s += std::string("\t\t\t\t\t\t\t<v x=\"") + x + "\" y=\"" + y + "\"/>\n";
      }
      s += "\t\t\t\t\t\t</InputRect>\n\t\t\t\t\t\t<OutputRect orientation=\"0\">\n";
      for (int p = 0; p < 4; ++p) {
        coord(x);
        coord(y);
        s += std::string("\t\t\t\t\t\t\t<v x=\"") + x + "\" y=\"" + y + "\"/>\n";
      }
      s += "\t\t\t\t\t\t</OutputRect>\n\t\t\t\t\t\t<Warper>\n"
           "\t\t\t\t\t\t\t<Params name=\"Warper\">\n"
           "\t\t\t\t\t\t\t\t<Param name=\"Mode\" T=\"UINT8\" default=\"0\" value=\"1\"/>\n"
           "\t\t\t\t\t\t\t</Params>\n\t\t\t\t\t\t\t<BezierWarper controlWidth=\"12\" "
           "controlHeight=\"16\">\n\t\t\t\t\t\t\t\t<vertices>\n";
      for (int p = 0; p < 192; ++p) {
        coord(x);
        coord(y);
        s += std::string("\t\t\t\t\t\t\t\t\t<v x=\"") + x + "\" y=\"" + y + "\"/>\n";
      }
      s += "\t\t\t\t\t\t\t\t</vertices>\n\t\t\t\t\t\t\t</BezierWarper>\n"
           "\t\t\t\t\t\t</Warper>\n";
      if (polygon) {
        s += "\t\t\t\t\t\t<InputContour closed=\"1\">\n\t\t\t\t\t\t\t<points>\n";
        for (int p = 0; p < 12; ++p) {
          coord(x);
          coord(y);
          s += std::string("\t\t\t\t\t\t\t\t<v x=\"") + x + "\" y=\"" + y + "\"/>\n";
        }
        s += "\t\t\t\t\t\t\t</points>\n\t\t\t\t\t\t\t<segments>LLLLLLLLLLLL</segments>\n"
             "\t\t\t\t\t\t</InputContour>\n";
      }
      s += std::string("\t\t\t\t\t</") + kind + ">\n";
    }
    s += "\t\t\t\t</layers>\n\t\t\t</Screen>\n";
  }
  s += "\t\t</screens>\n\t</ScreenSetup>\n</XmlState>\n";
  return s;
}

const std::string& generated() {
  static const std::string text = generateSetup(48u * 1024u * 1024u - 64u * 1024u);
  return text;
}

const std::string& largestReal() {
  static const std::string text = [] {
    const std::filesystem::path dir = MAROVESQUE_SHARED_SETUPS;
    std::error_code ec;
    std::filesystem::path best;
    uintmax_t bestSize = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const uintmax_t size = e.is_regular_file() ? e.file_size() : 0;
      if (e.path().extension() == ".xml" && size > bestSize) {
        bestSize = size;
        best = e.path();
      }
    }
    if (best.empty()) return std::string();
    std::ifstream in(best, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return text;
}

const std::string& input(int which) { return which == 0 ? generated() : largestReal(); }

void finish(benchmark::State& state, const std::string& text) {
  const double bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) == 0 ? "generated 48 MiB" : "largest real file");
}

bool skipWithoutInput(benchmark::State& state, const std::string& text) {
  if (!text.empty()) return false;
  state.SkipWithError("no collected setups beside the project");
  return true;
}

struct CountingHandler final : XmlHandler {
  size_t starts = 0, closes = 0;
  void onElementStart(std::string_view, const XmlAttribute*, size_t, int, std::string_view,
                      bool) override {
    ++starts;
  }
  void onElementClose(int) override { ++closes; }
};

void BM_XmlReader(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  if (skipWithoutInput(state, text)) return;
  XmlReader reader;
  for (auto _ : state) {
    CountingHandler handler;
    benchmark::DoNotOptimize(reader.read(text, handler));
    benchmark::DoNotOptimize(handler.starts);
  }
  finish(state, text);
}

void BM_ParseScreenSetup(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  if (skipWithoutInput(state, text)) return;
  ScreenSetupContent content;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseScreenSetup(text, content));
    benchmark::DoNotOptimize(content.slices.data());
  }
  finish(state, text);
  state.counters["slices"] = static_cast<double>(content.slices.size());
}

void BM_PugixmlInSitu(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  if (skipWithoutInput(state, text)) return;
  std::vector<char> buffer(text.size());
  for (auto _ : state) {
    state.PauseTiming();  // in-situ parsing writes into its buffer: a fresh copy each time
    std::memcpy(buffer.data(), text.data(), text.size());
    pugi::xml_document doc;
    state.ResumeTiming();
    benchmark::DoNotOptimize(doc.load_buffer_inplace(buffer.data(), buffer.size()).status);
    state.PauseTiming();
    doc.reset();  // freeing the tree is not part of the load
    state.ResumeTiming();
  }
  finish(state, text);
}

void BM_ExpatStartElements(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  if (skipWithoutInput(state, text)) return;
  for (auto _ : state) {
    size_t starts = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &starts);
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char**) {
      ++*static_cast<size_t*>(data);
    });
    benchmark::DoNotOptimize(XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1));
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(starts);
  }
  finish(state, text);
}

void BM_ScanForLessThan(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  if (skipWithoutInput(state, text)) return;
  for (auto _ : state) {
    size_t count = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p))))) {
      ++count;
      ++p;
    }
    benchmark::DoNotOptimize(count);
  }
  finish(state, text);
}

// Argument 0: the generated 48 MiB setup; 1: the largest collected host file.
BENCHMARK(BM_ScanForLessThan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseScreenSetup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlInSitu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatStartElements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Keep freed heap memory and serve pugixml's 32 KiB tree pages from the heap, so that every
  // load reuses warm pages instead of mapping and faulting in fresh ones (which costs it a
  // factor of ten here and is no property of the parser).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
