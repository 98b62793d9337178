// Throughput of the page path that runs for every printed page: a full 80 mm
// ticket page (640 x 3000 dots) converted by each render engine into the
// printer's command stream, reported as dot lines per second. The printer's
// top speed is 350 mm/s at 8 dots/mm, 2800 dot lines per second.
//
//   BM_PageConversion      trim, grey, dots, packing and framing of a
//                          collected page (the flush)
//   BM_PageWithBands       the same plus collecting the page from its bands
//                          (allocating and filling the page bitmaps)
//   BM_TicketOnTheForm     a ticket as a print job makes it: a 400-row photo
//                          at the top of the driver's 3000 mm form, the rest
//                          of the form in blank bands, into a fresh raster;
//                          with variable paper size (1) or the whole form (0)
//   BM_Stage*              one stage alone, to see where the time goes
//   BM_PlainEngines        the engines written the plain way (the tests'
//                          oracle), for comparison
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Twl-Api/render_engines.h"
#include "Twl-Api/tests/reference_render_engines.h"
#include "Twl-UniDrv/page_commands.h"
#include "Twl-UniDrv/page_raster.h"
#include "bench/render_page_common.h"

namespace {

using twl::bench::BandPicture;

// Both pages are built on the first call, whichever one is asked for, and live until the program
// ends, so the returned reference stays valid throughout a run. The benchmarks call this before
// their timed loop, which keeps the drawing of the pages out of the figures.
const BandPicture& Page(bool photo) {
  static const BandPicture photo_page = twl::bench::PhotoPage();
  static const BandPicture text_page = twl::bench::TextPage();
  return photo ? photo_page : text_page;
}

// A rate counter is divided by the measured time, which here is CPU time because no benchmark in
// this program asks for real time. An x_top_speed of 1.0 means the code just keeps pace with the
// printer: a 3000-line page converted in 10 ms gives 300000 lines per second, about 107 times the
// top speed.
void ReportLines(benchmark::State& state, int64_t lines_per_iteration) {
  state.counters["dot_lines/s"] =
      benchmark::Counter(static_cast<double>(lines_per_iteration) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["x_top_speed"] = benchmark::Counter(
      static_cast<double>(lines_per_iteration) * static_cast<double>(state.iterations()) / 2800.0,
      benchmark::Counter::kIsRate);
}

// Arguments: engine (0, 1, 2), content (1 photo, 0 text).
void BM_PageConversion(benchmark::State& state) {
  twl::DriverSettings settings = twl::bench::InstalledSettings();
  settings.Gsc2MonRenderEngine = static_cast<int32_t>(state.range(0));
  const twl::DebugSettings debug = twl::bench::NoDumps();
  const BandPicture& page = Page(state.range(1) != 0);
  twl::bench::MemorySpool spool;
  // Space is reserved up front so that a stream of up to 1 MiB does not make the buffer grow
  // inside the timed part.
  spool.data.reserve(1 << 20);
  twl::unidrv::PageRaster raster(false, page.width, page.height);
  const twl::unidrv::PageContext context{settings, debug, spool, ""};
  size_t stream_bytes = 0;
  for (auto _ : state) {
    // Emptying the spool and feeding the bands happen with the clock stopped, which leaves the
    // flush as the measured work. Pausing has a cost of its own, tolerable here because it occurs
    // once per whole page and not once per row.
    state.PauseTiming();
    spool.data.clear();
    twl::bench::FeedPicture(raster, page);
    state.ResumeTiming();
    benchmark::DoNotOptimize(raster.FlushPage(context, true));
    // Overwritten on each pass, so the counter shows the size of the last page's stream and not a
    // sum.
    stream_bytes = spool.data.size();
  }
  ReportLines(state, page.height);
  state.counters["stream_bytes"] = static_cast<double>(stream_bytes);
}

// The clock is never paused here, so for equal arguments the extra time over BM_PageConversion is
// what feeding the bands costs.
void BM_PageWithBands(benchmark::State& state) {
  twl::DriverSettings settings = twl::bench::InstalledSettings();
  settings.Gsc2MonRenderEngine = static_cast<int32_t>(state.range(0));
  const twl::DebugSettings debug = twl::bench::NoDumps();
  const BandPicture& page = Page(state.range(1) != 0);
  twl::bench::MemorySpool spool;
  spool.data.reserve(1 << 20);
  twl::unidrv::PageRaster raster(false, page.width, page.height);
  const twl::unidrv::PageContext context{settings, debug, spool, ""};
  for (auto _ : state) {
    spool.data.clear();
    twl::bench::FeedPicture(raster, page);
    benchmark::DoNotOptimize(raster.FlushPage(context, true));
  }
  ReportLines(state, page.height);
}

void BM_TicketOnTheForm(benchmark::State& state) {
  constexpr int32_t kFormRows = 23976;  // 3000 mm at 203 dpi
  constexpr int32_t kPictureRows = 400;
  constexpr int32_t kBandRows = 128;
  twl::DriverSettings settings = twl::bench::InstalledSettings();
  settings.RemoveTrailingBlanks = static_cast<int32_t>(state.range(0));
  const twl::DebugSettings debug = twl::bench::NoDumps();
  // The bands that hold the picture, white below it; then one white band
  // for every blank band of the form.
  static const BandPicture top = [] {
    const BandPicture photo = twl::bench::PhotoPage(twl::bench::kTicketWidth, kPictureRows);
    BandPicture bands;
    // Rounds the picture's rows up to whole bands: (400 + 127) / 128 * 128 = 512, that is four
    // bands, the last of which has 112 rows below the photo.
    bands.Resize(photo.width, (kPictureRows + kBandRows - 1) / kBandRows * kBandRows);
    // One copy is enough because both pictures have the same width and therefore the same row
    // layout; the photo fills the first 400 rows and the rest stay as Resize left them.
    std::memcpy(bands.bits.data(), photo.bits.data(), photo.bits.size());
    return bands;
  }();
  static const BandPicture white = [] {
    BandPicture band;
    band.Resize(twl::bench::kTicketWidth, kBandRows);
    return band;
  }();
  twl::bench::MemorySpool spool;
  spool.data.reserve(1 << 20);
  for (auto _ : state) {
    spool.data.clear();
    // Built inside the loop, so making and destroying the raster counts towards the time of each
    // ticket.
    twl::unidrv::PageRaster raster(false, top.width, kFormRows);
    const twl::unidrv::PageContext context{settings, debug, spool, ""};
    twl::bench::FeedPicture(raster, top, kBandRows);
    // Starts at row 512, where the picture's bands end, and hands over 184 bands to reach row
    // 23976.
    for (int32_t y = top.height; y < kFormRows; y += kBandRows) {
      twl::unidrv::BandImage band;
      band.bits = white.bits.data();
      band.width = white.width;
      // The form is not a whole number of bands: the last one starts at row 23936 and has just 40
      // rows.
      band.height = std::min(kBandRows, kFormRows - y);
      band.blank = true;
      raster.TakeBand(band);
    }
    benchmark::DoNotOptimize(raster.FlushPage(context, true));
  }
  state.counters["stream_bytes"] = static_cast<double>(spool.data.size());
}

// The page in the page raster's own order (bytes reversed), for the stages.
struct Rasters {
  // Grey takes one byte per pixel, and the dots take 80 bytes per row, one bit for each of 640
  // dots. A wider page would not fit that fixed row size.
  explicit Rasters(const BandPicture& page)
      : width(page.width), height(page.height), colour_pitch(page.pitch), colour(page.bits.size()),
        grey(static_cast<size_t>(width) * static_cast<size_t>(height)), dots(80 * static_cast<size_t>(height)) {
    // Swaps the outer bytes of each three-byte pixel, running straight across row ends. This
    // relies on a pitch divisible by three, as with 640 * 3 = 1920; row padding that broke this
    // would shift the colours of the following rows.
    for (size_t i = 0; i + 2 < page.bits.size(); i += 3) {
      colour[i] = page.bits[i + 2];
      colour[i + 1] = page.bits[i + 1];
      colour[i + 2] = page.bits[i];
    }
  }
  // Width and height must stay declared before the vectors: members are initialised in declaration
  // order, and the sizes of grey and dots are computed from these two.
  int32_t width, height;
  size_t colour_pitch;
  std::vector<uint8_t> colour, grey, dots;
};

void BM_StageColourToGrey(benchmark::State& state) {
  Rasters r(Page(state.range(0) != 0));
  for (auto _ : state) {
    twl::render::ColourToGrey(r.colour.data(), r.colour_pitch, 24, r.grey.data(), static_cast<size_t>(r.width),
                              twl::render::kPageGreyLevels, r.width, r.height, {});
    // Makes the compiler treat the written buffer as observed, so the conversion cannot be dropped
    // as unused work.
    benchmark::ClobberMemory();
  }
  ReportLines(state, r.height);
}

void BM_StageGreyToMono(benchmark::State& state) {
  const twl::DriverSettings settings = twl::bench::InstalledSettings();
  const int engine = static_cast<int>(state.range(0));
  Rasters r(Page(state.range(1) != 0));
  twl::render::ColourToGrey(r.colour.data(), r.colour_pitch, 24, r.grey.data(), static_cast<size_t>(r.width),
                            twl::render::kPageGreyLevels, r.width, r.height, {});
  // An untouched copy of the grey page, from which each pass is restored.
  const std::vector<uint8_t> grey = r.grey;
  twl::DriverSettings engine_settings = settings;
  engine_settings.Gsc2MonRenderEngine = engine;
  const twl::render::EngineLevels levels = twl::render::LevelsOf(engine_settings);
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass must start from the same grey values and an empty dot bitmap, whatever the
    // previous pass left in either buffer. The restoring is not timed.
    std::memcpy(r.grey.data(), grey.data(), grey.size());
    std::memset(r.dots.data(), 0, r.dots.size());
    state.ResumeTiming();
    twl::render::GreyToMono(r.grey.data(), static_cast<size_t>(r.width), twl::render::kPageGreyLevels, r.dots.data(),
                            80, r.width, r.height, engine, levels);
    benchmark::ClobberMemory();
  }
  ReportLines(state, r.height);
}

void BM_PlainEngines(benchmark::State& state) {
  const twl::DriverSettings settings = twl::bench::InstalledSettings();
  const int engine = static_cast<int>(state.range(0));
  Rasters r(Page(state.range(1) != 0));
  twl::DriverSettings engine_settings = settings;
  engine_settings.Gsc2MonRenderEngine = engine;
  const twl::render::EngineLevels levels = twl::render::LevelsOf(engine_settings);
  // Used by engine 1 alone, and made before the loop so that setting it up is not timed.
  twl::render::reference::Generator generator;
  for (auto _ : state) {
    std::memset(r.dots.data(), 0, r.dots.size());
    // Grey is made afresh inside the timed loop, so the result covers both stages. Compare it with
    // BM_StageColourToGrey and BM_StageGreyToMono added together, not with either alone.
    twl::render::reference::ColourToGrey(r.colour.data(), r.colour_pitch, 24, r.grey.data(),
                                         static_cast<size_t>(r.width), twl::render::kPageGreyLevels, r.width, r.height,
                                         {});
    const size_t gp = static_cast<size_t>(r.width);
    switch (engine) {
      case 0:
        twl::render::reference::Correction(r.grey.data(), gp, 101, r.dots.data(), 80, r.width, r.height, levels);
        break;
      case 1:
        twl::render::reference::Randomized(r.grey.data(), gp, 101, r.dots.data(), 80, r.width, r.height, levels,
                                           generator);
        break;
      // Engine 2, the one remaining value that EngineAndContent registers.
      default:
        twl::render::reference::Form(r.grey.data(), gp, 101, r.dots.data(), 80, r.width, r.height, levels);
        break;
    }
    benchmark::ClobberMemory();
  }
  ReportLines(state, r.height);
}

void BM_StageCommands(benchmark::State& state) {
  const twl::DriverSettings settings = twl::bench::InstalledSettings();
  const BandPicture& page = Page(state.range(0) != 0);
  twl::unidrv::PageRaster raster(false, page.width, page.height);
  twl::bench::MemorySpool spool;
  spool.data.reserve(1 << 20);
  // The dot bitmap of the page, made once.
  Rasters r(page);
  twl::render::ColourToGrey(r.colour.data(), r.colour_pitch, 24, r.grey.data(), static_cast<size_t>(r.width),
                            twl::render::kPageGreyLevels, r.width, r.height, {});
  auto dots = twl::unidrv::PageBitmap::Create(twl::unidrv::PageBitmapKind::kDots, page.width, page.height);
  // The engine is fixed at 0, so this benchmark takes the content as its one argument. The bitmap
  // brings its own pitch, which is passed on instead of the 80 used with Rasters.
  twl::render::GreyToMono(r.grey.data(), static_cast<size_t>(r.width), twl::render::kPageGreyLevels, dots->rows(),
                          dots->pitch(), r.width, r.height, 0, twl::render::LevelsOf(settings));
  for (auto _ : state) {
    spool.data.clear();
    twl::unidrv::EmitPageCommands(*dots, settings, false, spool);
    benchmark::DoNotOptimize(spool.data.data());
  }
  ReportLines(state, page.height);
}

// Registers six runs, three engines with photo and then text. The order of the names must match
// the order in which the benchmarks read their arguments: range(0) is the engine, range(1) the
// content.
void EngineAndContent(benchmark::internal::Benchmark* b) {
  b->ArgNames({"engine", "photo"});
  for (int engine = 0; engine <= 2; ++engine)
    for (int photo = 1; photo >= 0; --photo) b->Args({engine, photo});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PageConversion)->Apply(EngineAndContent);
BENCHMARK(BM_PageWithBands)->Apply(EngineAndContent);
BENCHMARK(BM_TicketOnTheForm)->ArgName("variable_paper_size")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageColourToGrey)->ArgName("photo")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageGreyToMono)->Apply(EngineAndContent);
BENCHMARK(BM_StageCommands)->ArgName("photo")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEngines)->Apply(EngineAndContent);

}  // namespace

BENCHMARK_MAIN();
