// End to end: a page goes through the band collection, the engines and the
// command stream, and the simulated printer prints the stream. The printed
// ticket must hold exactly the dots the engines make of the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/render_engines.h"
#include "Twl-UniDrv/tests/page_stream_support.h"
#include "platform/core/tick.h"
#include "sim/printer.h"

namespace twl::unidrv {
namespace {
using namespace test_support;

// Collects what the simulated printer puts out. The four vectors grow together, so one index
// describes the same ticket in each of them.
class KeptTickets final : public sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const sim::TicketImage& image, const sim::TicketDetails& details,
                               std::string&) override {
    tickets.push_back(image);
    cuts.push_back(details.cut);
    densities.push_back(details.density);
    speeds.push_back(details.speed);
    // Answers with the ticket's own number, never with an empty optional.
    return details.number;
  }
  std::vector<sim::TicketImage> tickets;
  std::vector<uint8_t> cuts;
  std::vector<int8_t> densities;
  std::vector<uint16_t> speeds;
};

// Prints `stream` on a simulated M37 (a 640-dot head).
KeptTickets PrintOnSimulator(const Bytes& stream) {
  platform::FakeTickCounter clock(1000);
  KeptTickets output;
  const sim::PrinterKind kind;
  sim::Printer printer(kind, sim::FactoryState(kind), output, [](const sim::PrinterState&) { return true; });
  std::vector<uint8_t> answers;
  printer.Receive(stream, answers);
  // No answer bytes, no malformed command and no ignored byte together mean that the printer
  // understood the stream from end to end. A matching picture alone would not show stray bytes.
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(printer.traffic().malformed_commands, 0u);
  EXPECT_EQ(printer.traffic().ignored_bytes, 0u);
  return output;
}

// A photo: smooth colour gradients with a little noise. A text page: white
// with black strokes and a few grey boxes.
Picture MakePicture(bool photo, int32_t width, int32_t height, uint32_t seed) {
  Picture p(width, height);
  // The standard fixes the sequence of mt19937 for a seed, and taking remainders keeps the picture
  // the same on every platform, which the standard distributions do not promise.
  std::mt19937 random(seed);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (photo) {
        const int noise = static_cast<int>(random() % 17) - 8;
        auto channel = [&](double phase) {
          // The wave stays within 18 to 238 and the noise adds -8 to 8, so channels lie between 10
          // and 246. A photo therefore has no pure white row that blank removal could take.
          const double v = 128 + 110 * std::sin(x * 0.013 + y * 0.021 + phase);
          return static_cast<uint8_t>(std::clamp(static_cast<int>(v) + noise, 0, 255));
        };
        p.Set(x, y, channel(0), channel(2), channel(4));
      } else if ((y / 24) % 2 == 0 && (x / 6) % 3 != 2 && random() % 5 != 0) {
        // Text fills every second strip of 24 rows. Of 18 columns the first 12 are inked, and
        // about one dot in five is left out at random. The random number is drawn only where the
        // other two conditions hold.
        p.Black(x, y);
      } else if ((y / 24) % 4 == 3 && x < width / 3) {
        // Boxes lie in the fourth of every four strips, rows 72 to 95 for example, on the left
        // third of the page.
        p.Grey(x, y, 200);
      }
    }
  }
  return p;
}

// The dots the engines make of `picture` with `settings`, rendered on a
// fresh thread; rows of the dot bitmap's pitch.
Bytes EngineDots(const Picture& picture, const DriverSettings& settings, size_t dot_pitch) {
  const size_t pitch = picture.pitch;
  Bytes colour(picture.bits.size());
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* from = picture.bits.data() + static_cast<size_t>(y) * pitch + 3 * static_cast<size_t>(x);
      uint8_t* to = colour.data() + static_cast<size_t>(y) * pitch + 3 * static_cast<size_t>(x);
      // The picture has red first while the page bitmap stores the bytes of a pixel in reverse.
      // Without the swap the red adjustment would act on blue and the dots would differ.
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  Bytes grey(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  // Starts at zero so that unused bits at the end of a row match white dots.
  Bytes dots(dot_pitch * static_cast<size_t>(picture.height), 0);
  // The lambda uses locals by reference, so the join has to come before the return. A new thread
  // also keeps any per-thread state of earlier renders away from the expected dots.
  std::thread([&] {
    EXPECT_TRUE(render::ColourToGrey(colour.data(), pitch, 24, grey.data(), static_cast<size_t>(picture.width),
                                     render::kPageGreyLevels, picture.width, picture.height,
                                     render::AdjustmentsOf(settings)));
    EXPECT_TRUE(render::GreyToMono(grey.data(), static_cast<size_t>(picture.width), render::kPageGreyLevels,
                                   dots.data(), dot_pitch, picture.width, picture.height,
                                   settings.Gsc2MonRenderEngine, render::LevelsOf(settings)));
  }).join();
  return dots;
}

Bytes StreamOf(const std::vector<Picture>& pages, const DriverSettings& settings) {
  RecordingSpool spool;
  const DebugSettings debug = NoDumps();
  std::thread([&] {
    // The raster takes its size from the first page, so the pages of one call must share width and
    // height.
    PageRaster raster(false, pages.front().width, pages.front().height);
    const PageContext context{settings, debug, spool, ""};
    for (size_t i = 0; i < pages.size(); ++i) {
      // Follows the driver's order, where the start of a page flushes the one before. The first
      // call finds no page, which is why the result is not checked; EndDocument flushes the last
      // page.
      raster.FlushPage(context, false);
      EXPECT_TRUE(FeedBands(raster, pages[i], 100));
    }
    EXPECT_EQ(raster.EndDocument(context), FlushOutcome::kWritten);
  }).join();
  return spool.All();
}

TEST(PageStreamPrint, TheTicketHoldsTheEnginesDotsForEveryEngineAndContent) {
  for (int engine = 0; engine <= 2; ++engine) {
    for (bool photo : {true, false}) {
      DriverSettings settings = DefaultSettings();
      settings.Gsc2MonRenderEngine = engine;
      settings.Rgb2GscRedAdjustment = 30;
      // Contrast is stored per engine, so only the entry of the engine under test is changed.
      settings.Gsc2MonContrast[engine] = 20;
      settings.CutterControlEndOfPage = 1;
      settings.PrintDensity = 15;
      // A speed above 250 takes the two-byte form of the speed command, so the simulator has to
      // decode that form as well.
      settings.PrintSpeed = 300;
      const Picture page = MakePicture(photo, 640, 400, 17u + static_cast<uint32_t>(engine));
      const KeptTickets printed = PrintOnSimulator(StreamOf({page}, settings));
      ASSERT_EQ(printed.tickets.size(), 1u) << "engine " << engine;
      const sim::TicketImage& ticket = printed.tickets[0];
      ASSERT_EQ(ticket.rows(), 400u);
      EXPECT_EQ(ticket.clipped_rows(), 0u);
      // 640 dots make 80 bytes, a multiple of 4, so the rows have no padding and compare directly
      // with the ticket's.
      const Bytes expected = EngineDots(page, settings, 80);
      // With both end iterators given, a difference in length fails too.
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ticket.dots().begin(), ticket.dots().end()))
          << "engine " << engine << (photo ? " photo" : " text");
      // Keeps the comparison from passing on two blank images.
      EXPECT_GT(ticket.burned_rows(), 100u);
      EXPECT_EQ(printed.cuts[0], 1);
      EXPECT_EQ(printed.densities[0], 15);
      EXPECT_EQ(printed.speeds[0], 300);
    }
  }
}

TEST(PageStreamPrint, ATrimmedTwoPageDocumentPrintsTwoTicketsCutAsAsked) {
  DriverSettings settings = DefaultSettings();
  settings.RemoveTrailingBlanks = 1;
  settings.MaxPaperLengthEnabled = 1;
  // Shorter than the 500 rows of a page but longer than the 250 rows left of the first one, so it
  // limits the second ticket only.
  settings.MaxPaperLength = 300;
  settings.CutterControlEndOfPage = 1;
  settings.CutterControlEndOfDocument = 2;
  settings.InitiateFormFeed = 1;
  // The first page: text on its upper 250 rows, white below; the second page
  // is longer than the paper length allows.
  Picture first = MakePicture(false, 640, 500, 3);
  for (int32_t y = 250; y < 500; ++y)
    for (int32_t x = 0; x < 640; ++x) first.Grey(x, y, 0xFF);
  const Picture second = MakePicture(true, 640, 500, 4);

  const KeptTickets printed = PrintOnSimulator(StreamOf({first, second}, settings));
  ASSERT_EQ(printed.tickets.size(), 2u);
  EXPECT_LE(printed.tickets[0].rows(), 250u);
  // Rows 240 to 249 belong to a text strip, since 240 / 24 = 10 is even, so the last inked row
  // lies close to 249. The range allows for gaps in the random strokes.
  EXPECT_GT(printed.tickets[0].rows(), 230u);
  EXPECT_EQ(printed.tickets[1].rows(), 300u);
  // The first page gets the page cut, and the last one gets the document cut in its place.
  EXPECT_EQ(printed.cuts, (std::vector<uint8_t>{1, 2}));
}

}  // namespace
}  // namespace twl::unidrv
