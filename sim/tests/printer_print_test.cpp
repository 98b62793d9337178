/*
 * These tests feed byte streams in the printer's command language to a printer held in memory and
 * compare the tickets, answers and counters that come out. The stream tests build printers of
 * their own and check that the result does not depend on how the bytes are cut into pieces, or
 * that a broken job leaves the next one alone. The fixture tests send through one printer that
 * lives for the whole test, so its counters and kept tickets add up from one send to the next
 * unless the test starts the printer again.
 */
#include <gtest/gtest.h>

#include <random>

#include "sim/configuration_block.h"
#include "sim/printer.h"
#include "sim/tests/printer_fixture.h"

namespace twl::sim {
namespace {
using namespace test_support;

using PrintTest = PrinterFixture;

// A row of equal bytes, the longest possible run for the packed form.
Bytes Row(size_t size, uint8_t value) { return Bytes(size, value); }

// The engine's sequence for a given seed is fixed by the standard, so equal arguments give the
// same row on every run and a failure can be repeated.
Bytes RandomRow(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes row(size);
  for (uint8_t& b : row) b = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);  // sparse, with runs of 00
  return row;
}

// Everything a printer shows after a stream, to compare two printers.
struct Outcome {
  // RunStream fills these fields by position. The last four have the same type, so swapping two of
  // them there or here still compiles and compares the wrong counters under each name.
  std::vector<KeptTicket> tickets;
  Bytes answers;
  PrinterCounters counters;
  uint64_t ignored;
  uint64_t commands;
  uint64_t malformed;
  uint64_t unhandled;
};

// Each cut is the end offset of a piece, counted from the start of the stream. Cuts of 3 and 7 in
// ten bytes give pieces of 3, 4 and 3. The cuts must not descend or pass the end of the stream, or
// the unsigned length of a piece wraps around.
Outcome RunStream(const Bytes& stream, std::span<const size_t> cuts) {
  MemoryTicketOutput output;
  const PrinterKind kind;
  Printer printer(kind, FactoryState(kind), output, [](const PrinterState&) { return true; });
  Bytes answers;
  size_t at = 0;
  for (size_t cut : cuts) {
    printer.Receive(std::span(stream).subspan(at, cut - at), answers);
    at = cut;
  }
  // The bytes behind the last cut. Without cuts this is the whole stream in one piece, which gives
  // the outcome the split runs are measured against.
  printer.Receive(std::span(stream).subspan(at), answers);
  const TrafficCounters& t = printer.traffic();
  // The counters are copied here because the reference points into the printer, which ends with
  // this function.
  return {output.tickets, answers, printer.state().counters, t.ignored_bytes, t.commands, t.malformed_commands,
          t.unhandled_commands};
}

// The failed size check leaves only this helper, before the loop could index tickets that are not
// there. The caller runs on, so one that wants to stop must ask for failures itself.
void ExpectSameOutcome(const Outcome& expected, const Outcome& actual, const std::string& how) {
  ASSERT_EQ(actual.tickets.size(), expected.tickets.size()) << how;
  for (size_t i = 0; i < expected.tickets.size(); ++i) {
    const KeptTicket& e = expected.tickets[i];
    const KeptTicket& a = actual.tickets[i];
    EXPECT_TRUE(a.image.SameDots(e.image)) << how << ", ticket " << i;
    EXPECT_EQ(a.details.number, e.details.number) << how;
    EXPECT_EQ(a.details.density, e.details.density) << how;
    EXPECT_EQ(a.details.speed, e.details.speed) << how;
    EXPECT_EQ(a.details.cut, e.details.cut) << how;
    EXPECT_EQ(a.origin, e.origin) << how;
  }
  EXPECT_EQ(actual.answers, expected.answers) << how;
  EXPECT_EQ(actual.counters, expected.counters) << how;
  EXPECT_EQ(actual.ignored, expected.ignored) << how;
  EXPECT_EQ(actual.commands, expected.commands) << how;
  EXPECT_EQ(actual.malformed, expected.malformed) << how;
  EXPECT_EQ(actual.unhandled, expected.unhandled) << how;
}

TEST(PrintStream, SplitAtAnyByteGivesTheSameTickets) {
  platform::FakeTickCounter clock(5000);
  const Bytes row_a = RandomRow(80, 1);
  const Bytes row_b = Row(40, 0xC3) + RandomRow(40, 2);
  // The three bytes after the repeat, a question mark, a lone lead byte and an x, are the ones
  // expected as ignored; the NULs and the form feed are not counted so. The later command with
  // five data bytes holds the start of another command as its data, so a split inside it would
  // show a reader that loses count.
  const Bytes stream =
      Nuls(5) + Density(-20) + SpeedOneByte(130) + DotLine(row_a) + PackedDotLine(PackRow(row_b)) + Repeat(3) +
      Bytes{'?', pcl::kEsc, 'x'} + RecordInquiry(0x05) + SpeedTwoBytes(300) + DotLine({0xF0, 0x0F}) + Nuls(10) +
      Bytes{pcl::kFormFeed} + EndOfPrint(pcl::kCutPartial) + Presenter(4, 5, 1, 0) +
      Bytes{pcl::kEsc, pcl::kFamilyFirmwarePatch, 0x03, 0x05, pcl::kEsc, pcl::kFamilyPrintControl, 0x06, 0x01, 0x02} +
      Density(30) + DotLine(row_b) + Repeat(200) + EndOfPrint(pcl::kCutFull) + InformationPrintout() +
      RecordInquiry(0x7F);

  const Outcome whole = RunStream(stream, {});
  ASSERT_EQ(whole.tickets.size(), 3u) << "two printed tickets and the information printout";
  // One plain row, one packed row, three repeats and the two-byte row make 6. The second ticket is
  // one row and 200 repeats, 201 in all.
  EXPECT_EQ(whole.tickets[0].image.rows(), 6u);
  EXPECT_EQ(whole.tickets[1].image.rows(), 201u);
  EXPECT_EQ(whole.ignored, 3u);

  // Splits at 0 and at the full size are left out, since one piece would be empty and the other
  // the whole stream.
  for (size_t split = 1; split < stream.size(); ++split) {
    const size_t cuts[] = {split};
    ExpectSameOutcome(whole, RunStream(stream, cuts), "split at " + std::to_string(split));
    if (::testing::Test::HasFailure()) return;  // one broken split tells enough
  }
  // Cuts at 1, 2 and so on up to the size less one. RunStream delivers the last byte as the rest,
  // so every piece is exactly one byte long.
  std::vector<size_t> every_byte(stream.size() - 1);
  for (size_t i = 0; i < every_byte.size(); ++i) every_byte[i] = i + 1;
  ExpectSameOutcome(whole, RunStream(stream, every_byte), "byte by byte");
}

TEST(PrintStream, ArbitraryBytesInArbitraryPiecesNeitherCrashNorDependOnThePieces) {
  // Bytes drawn mostly from the language's own lead, family and code bytes, so
  // that commands of every kind, truncated and malformed ones too, come up.
  platform::FakeTickCounter clock(0);
  // A fixed seed, so that the stream and the cuts drawn after it are the same on each run.
  std::mt19937 random(20240517);
  const uint8_t common[] = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kFamilyPrinterControl, pcl::kGs,
                            pcl::kRecordInquiry, 0x01, 0x02, 0x03, 0x04, 0x06, 0x80, 0xFF, 0x00, 0x0C};
  Bytes stream(200'000);
  // Two bytes in three come from the table and the third is drawn from all 256 values.
  for (uint8_t& b : stream) b = random() % 3 ? common[random() % std::size(common)] : static_cast<uint8_t>(random());
  const Outcome whole = RunStream(stream, {});
  // The stream did reach the printer's paths, not just the framer's.
  EXPECT_GT(whole.commands, 1000u);
  // Without malformed commands, answers and tickets in the stream, the comparison below would hold
  // for empty results and prove nothing about them.
  EXPECT_GT(whole.malformed, 0u);
  EXPECT_FALSE(whole.answers.empty());
  EXPECT_FALSE(whole.tickets.empty());
  std::vector<size_t> cuts;
  // The first cut lies between 0 and 299, where 0 gives an empty first piece, and each next one is
  // 1 to 300 bytes further. The cuts therefore rise strictly and stay below the size, as RunStream
  // needs.
  for (size_t at = random() % 300; at < stream.size(); at += 1 + random() % 300) cuts.push_back(at);
  ExpectSameOutcome(whole, RunStream(stream, cuts), "random pieces");
}

TEST_F(PrintTest, PackedAndPlainDotLinesGiveTheSamePixels) {
  Bytes counting(100);
  // Seven is odd, so its multiples repeat modulo 256 only after 256 steps and these 100 bytes all
  // differ. Byte 37 is 259, which wraps to 3. The packed form finds no run in them.
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i * 7);
  const struct {
    const char* what;
    Bytes row;
  } rows[] = {
      {"white head row", Row(80, 0x00)},
      {"black head row", Row(80, 0xFF)},
      {"short row", Row(8, 0x00)},
      {"no two bytes alike", counting},
      {"literal, run, literal", {0x11, 0x22, 0x33, 0x33, 0x33, 0x44}},
      {"run longer than one item", Row(200, 0xAA)},
      {"longest row, runs and literals", Row(127, 0x01) + counting + Row(28, 0x80)},
      {"sparse dots", RandomRow(80, 7)},
  };
  // Each row is sent twice, plain and then packed, each with its own end of print. Row i therefore
  // lies in tickets 2i and 2i + 1, which the loop below relies on.
  for (const auto& r : rows) {
    const Bytes packed = PackRow(r.row);
    ASSERT_LE(packed.size(), pcl::kMaxDotLineBytes) << r.what;
    Send(DotLine(r.row) + EndOfPrint(0) + PackedDotLine(packed) + EndOfPrint(0));
  }
  ASSERT_EQ(output_.tickets.size(), 2 * std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TicketImage& plain = output_.tickets[2 * i].image;
    const TicketImage& packed = output_.tickets[2 * i + 1].image;
    EXPECT_TRUE(packed.SameDots(plain)) << rows[i].what;
    // And the plain row is the row as sent, cut or padded to the head.
    Bytes expected = rows[i].row;
    // One call covers both cases: the row of 200 bytes loses what passes the head, and the row of
    // 8 gains white bytes up to its width.
    expected.resize(plain.row_bytes(), 0);
    const std::span<const uint8_t> printed = plain.Row(0);
    EXPECT_EQ(Bytes(printed.begin(), printed.end()), expected) << rows[i].what;
  }
  // A row longer than the head is clipped but is still a well-formed command.
  EXPECT_EQ(printer_->traffic().malformed_commands, 0u);
}

TEST_F(PrintTest, PackedFormsOfTheBuilderExamplesUnpackToTheirRows) {
  // An item starts with a count byte. With the high bit set, the low seven bits say how often the
  // next byte repeats, so 88 00 is eight white bytes. Without it, that many bytes follow as they
  // are: 02 11 22 is two literals, 83 33 three times 33, and 01 44 one literal.
  ASSERT_EQ(PackRow(Row(8, 0)), (Bytes{0x88, 0x00}));
  ASSERT_EQ(PackRow(Bytes{0x11, 0x22, 0x33, 0x33, 0x33, 0x44}), (Bytes{0x02, 0x11, 0x22, 0x83, 0x33, 0x01, 0x44}));
  Send(PackedDotLine({0x88, 0x00}) + PackedDotLine({0x02, 0x11, 0x22, 0x83, 0x33, 0x01, 0x44}) + EndOfPrint(0));
  Send(DotLine(Row(8, 0)) + DotLine({0x11, 0x22, 0x33, 0x33, 0x33, 0x44}) + EndOfPrint(0));
  ASSERT_EQ(output_.tickets.size(), 2u);
  EXPECT_TRUE(output_.tickets[0].image.SameDots(output_.tickets[1].image));
}

// The data is unpacked as far as it goes: a literal of five with two bytes present prints those
// two, and a run without its byte adds nothing. Three runs of 127 make 381 bytes, past the limit
// of 255, and still fill the head.
TEST_F(PrintTest, MalformedPackedLinesPrintWhatUnpacksAndAreCounted) {
  const struct {
    const char* what;
    Bytes packed;
    Bytes row;
  } cases[] = {
      {"literal longer than the data", {0x05, 0x01, 0x02}, {0x01, 0x02}},
      {"run without its byte", {0x02, 0x10, 0x20, 0x83}, {0x10, 0x20}},
      {"unpacks to more than 255 bytes", {0xFF, 0xAA, 0xFF, 0xAA, 0xFF, 0xAA}, Row(80, 0xAA)},
  };
  for (const auto& c : cases) {
    // The counter runs on over the cases, so each one is measured from where the last left it.
    const uint64_t malformed = printer_->traffic().malformed_commands;
    Send(PackedDotLine(c.packed) + EndOfPrint(0));
    EXPECT_EQ(printer_->traffic().malformed_commands, malformed + 1) << c.what;
    ASSERT_FALSE(output_.tickets.empty()) << c.what;
    Bytes expected = c.row;
    expected.resize(HeadBytes(kind_.model), 0);
    const std::span<const uint8_t> printed = output_.tickets.back().image.Row(0);
    EXPECT_EQ(Bytes(printed.begin(), printed.end()), expected) << c.what;
  }
}

TEST_F(PrintTest, RowsAreCutToTheHeadOfTheModel) {
  // This replaces the printer the fixture started. The head of this model has 448 dots, or 56
  // bytes, so the row of 60 bytes loses four and counts as clipped, while the row of one byte is
  // padded and does not.
  Start({Model::kM24, Edition::kFirst, true});
  Send(DotLine(Row(60, 0xFF)) + DotLine({0x81}) + EndOfPrint(0));
  ASSERT_EQ(output_.tickets.size(), 1u);
  const TicketImage& image = output_.tickets[0].image;
  EXPECT_EQ(image.width_dots(), 448u);
  EXPECT_EQ(image.clipped_rows(), 1u);
  const std::span<const uint8_t> first = image.Row(0);
  EXPECT_EQ(Bytes(first.begin(), first.end()), Row(56, 0xFF));
  Bytes second = {0x81};
  second.resize(56, 0);
  const std::span<const uint8_t> padded = image.Row(1);
  EXPECT_EQ(Bytes(padded.begin(), padded.end()), second);
}

TEST_F(PrintTest, RepeatedLinesRepeatTheLastRowReceived) {
  // Before any row the head's line buffer is white; after a reset it is again.
  Send(Repeat(2) + DotLine({0xFF}) + Repeat(3) + Repeat(0) + PackedDotLine({0x81, 0x0F}) + Repeat(1) + EndOfPrint(0));
  ASSERT_EQ(output_.tickets.size(), 1u);
  const TicketImage& image = output_.tickets[0].image;
  ASSERT_EQ(image.rows(), 2u + 1 + 3 + 1 + 1);
  // Two repeats of the white buffer, the row of FF with its three repeats, then the packed row, a
  // run of a single 0F, with its one repeat. The repeat of zero adds no row.
  const uint8_t expected_first_byte[] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0F};
  for (uint32_t i = 0; i < image.rows(); ++i) EXPECT_EQ(image.Row(i)[0], expected_first_byte[i]) << "row " << i;
  // Rows without a dot are not burned: the two white ones drop out of the eight.
  EXPECT_EQ(image.burned_rows(), 6u);
}

TEST_F(PrintTest, EndOfPrintKeepsTheTicketAndCountsCutsAndLength) {
  Send(Density(-30) + SpeedTwoBytes(300) + DotLine(Row(80, 0x0F)) + Repeat(15) + DotLine({}) + EndOfPrint(2));
  Send(EndOfPrint(1));  // nothing printed: no ticket, but the knife still cuts
  Send(DotLine({0x01}) + EndOfPrint(0));  // no cut: a ticket without a cut
  ASSERT_EQ(output_.tickets.size(), 2u);
  EXPECT_EQ(output_.tickets[0].details.number, 1u);
  EXPECT_EQ(output_.tickets[0].details.density, -30);
  EXPECT_EQ(output_.tickets[0].details.speed, 300);
  EXPECT_EQ(output_.tickets[0].details.cut, 2);
  EXPECT_EQ(output_.tickets[0].image.rows(), 17u);
  EXPECT_EQ(output_.tickets[1].details.number, 2u);
  EXPECT_EQ(output_.tickets[1].details.cut, 0);
  const PrinterCounters& counters = printer_->state().counters;
  // The first ticket has 1 + 15 + 1 rows, the last of them empty and so not burned, and the second
  // has one. That makes 18 printed and 17 burned. The cuts are those of the first and second ends
  // of print, one of them without a ticket.
  EXPECT_EQ(counters.tickets, 2u);
  EXPECT_EQ(counters.cuts, 2u);
  EXPECT_EQ(counters.printed_dot_rows, 18u);
  EXPECT_EQ(counters.burned_dot_rows, 17u);
  EXPECT_EQ(counters.next_ticket_number, 3u);
  // Every change reached the saver, the last with the final counters.
  ASSERT_FALSE(saved_.empty());
  EXPECT_EQ(saved_.back().counters, counters);
}

TEST_F(PrintTest, DensityIsClampedAndSpeedTakesBothForms) {
  // The ends of the signed byte are sent, and both must land on the limits of -100 and 100.
  Send(Density(static_cast<int8_t>(-128)) + SpeedOneByte(250));
  EXPECT_EQ(printer_->density(), -100);
  EXPECT_EQ(printer_->speed(), 250);
  Send(Density(127) + SpeedTwoBytes(251));
  EXPECT_EQ(printer_->density(), 100);
  EXPECT_EQ(printer_->speed(), 251);
  // Wrong parameter counts change nothing and are counted.
  Send(PrintControl(pcl::kPcDensity, {1, 2}) + PrintControl(pcl::kPcSpeed, {}) + PrintControl(pcl::kPcEndOfPrint, {}));
  EXPECT_EQ(printer_->density(), 100);
  EXPECT_EQ(printer_->speed(), 251);
  EXPECT_EQ(printer_->traffic().malformed_commands, 3u);
}

TEST_F(PrintTest, TicketWithoutEndIsKeptInPiecesNotDropped) {
  Bytes stream = DotLine({0xFF});
  for (int i = 0; i < 257; ++i) stream += Repeat(255);  // 1 + 65535 rows
  Send(stream);
  ASSERT_EQ(output_.tickets.size(), 1u);
  // The printer closes a ticket by itself, without a cut, when it holds the most rows allowed. Of
  // the 65536 rows sent, the one left over starts the next ticket, which the end of print then
  // closes.
  EXPECT_EQ(output_.tickets[0].image.rows(), kMaxTicketRows);
  EXPECT_EQ(output_.tickets[0].details.cut, 0);
  Send(EndOfPrint(2));
  ASSERT_EQ(output_.tickets.size(), 2u);
  EXPECT_EQ(output_.tickets[1].image.rows(), 1u);
  EXPECT_EQ(printer_->state().counters.printed_dot_rows, 65536u);
}

TEST_F(PrintTest, AFaultLosesTheTicketUnderWayAndHoldsTheNextUntilItClears) {
  // Each fault is a setter called with true to raise it and false to clear it, so the same steps
  // run for all three.
  const struct {
    const char* what;
    std::function<void(Printer&, bool)> fault;
  } faults[] = {
      {"paper out", [](Printer& p, bool on) { p.SetPaperOut(on); }},
      {"cover open", [](Printer& p, bool on) { p.SetCoverOpen(on); }},
      {"paper jam", [](Printer& p, bool on) { p.SetJam(on ? Jam::kPaper : Jam::kNone); }},
  };
  // All three faults strike the same printer, so its counters and tickets are compared with these
  // running totals.
  uint64_t lost = 0;
  size_t kept = 0;
  for (const auto& f : faults) {
    // In the middle of a ticket: it is lost at once, the rest of it is dropped.
    Send(DotLine({0xFF}));
    f.fault(*printer_, true);
    ++lost;
    EXPECT_EQ(printer_->state().counters.lost_tickets, lost) << f.what;
    EXPECT_TRUE(printer_->Snapshot().last_printout_lost) << f.what;
    // The next ticket waits in the receive buffer while the fault lasts.
    Send(DotLine({0xFF}) + EndOfPrint(2) + DotLine({0x0F}) + Repeat(2) + EndOfPrint(2));
    EXPECT_EQ(output_.tickets.size(), kept) << f.what;
    EXPECT_GT(printer_->bytes_waiting(), 0u) << f.what;
    f.fault(*printer_, false);
    Bytes answers;
    // Clearing the fault is followed by Resume, which takes the waiting bytes on. The row and end
    // sent first belonged to the lost ticket, so only the second ticket comes out, with one row
    // and two repeats.
    printer_->Resume(answers);
    ++kept;
    ASSERT_EQ(output_.tickets.size(), kept) << f.what;
    EXPECT_EQ(output_.tickets.back().image.rows(), 3u) << f.what << ": the held ticket, whole";
    EXPECT_EQ(printer_->bytes_waiting(), 0u) << f.what;
    EXPECT_EQ(printer_->state().counters.lost_tickets, lost) << f.what;
    EXPECT_FALSE(printer_->Snapshot().last_printout_lost) << f.what << ": a good ticket clears the loss";
  }
  // Each round sends two ends of print that ask for a cut, but the one that closes the lost ticket
  // does not move the knife.
  EXPECT_EQ(printer_->state().counters.cuts, kept) << "a lost ticket is not cut";
  EXPECT_EQ(printer_->state().counters.paper_loads, 1u);
  EXPECT_EQ(printer_->state().counters.paper_jams, 1u);
}

TEST_F(PrintTest, APrinterThatCannotPrintAnswersUntilPrintDataThenFillsItsBuffer) {
  printer_->SetPaperOut(true);
  EXPECT_FALSE(Send(RecordInquiry(0x01)).empty()) << "inquiries before any print data are answered";
  // The inquiry was taken at once, so the buffer is still empty. A printer that can print reports
  // unlimited room instead, as checked after Resume.
  EXPECT_EQ(printer_->ReceiveRoom(), kReceiveBufferBytes);
  Send(DotLine({0xFF}) + RecordInquiry(0x01));
  EXPECT_LT(printer_->ReceiveRoom(), kReceiveBufferBytes) << "what follows print data waits behind it";
  // Fill the buffer: the printer takes nothing more.
  while (printer_->ReceiveRoom() > 0) {
    // The last piece is cut to the room left, so the buffer ends exactly full. NULs print nothing,
    // and the single row stays the only content of the ticket.
    const size_t n = std::min<size_t>(printer_->ReceiveRoom(), 64);
    Send(Bytes(n, 0x00));
  }
  EXPECT_EQ(printer_->bytes_waiting(), kReceiveBufferBytes);
  printer_->SetPaperOut(false);
  Bytes answers;
  printer_->Resume(answers);
  EXPECT_FALSE(answers.empty()) << "the inquiry behind the row is answered once it goes on";
  EXPECT_EQ(printer_->ReceiveRoom(), SIZE_MAX);
  Send(EndOfPrint(0));
  ASSERT_EQ(output_.tickets.size(), 1u);
}

TEST_F(PrintTest, APortResetEmptiesTheReceiveBuffer) {
  printer_->SetCoverOpen(true);
  Send(DotLine({0xFF}) + EndOfPrint(2));
  EXPECT_GT(printer_->bytes_waiting(), 0u);
  printer_->ResetRequest();
  EXPECT_EQ(printer_->bytes_waiting(), 0u);
  // With the fault cleared and Resume called, anything still held would now print. Without these
  // steps an empty ticket list would prove nothing about the reset.
  printer_->SetCoverOpen(false);
  Bytes answers;
  printer_->Resume(answers);
  EXPECT_TRUE(output_.tickets.empty()) << "what the reset dropped never prints";
}

TEST_F(PrintTest, ResetLosesTheTicketUnderWayAndRestoresTheDefaults) {
  // Read beforehand so that only the start caused by the reset command is counted, whatever the
  // factory state begins with.
  const uint64_t starts = printer_->state().counters.system_starts;
  Send(Density(50) + SpeedOneByte(80) + DotLine({0xFF}) + ResetCommand() + EndOfPrint(2));
  EXPECT_TRUE(output_.tickets.empty());
  EXPECT_EQ(printer_->state().counters.lost_tickets, 1u);
  EXPECT_EQ(printer_->state().counters.system_starts, starts + 1);
  const PrinterState factory = FactoryState(kind_);
  EXPECT_EQ(printer_->density(), DefaultDensityOf(kind_.edition, factory.configuration));
  EXPECT_EQ(printer_->speed(), 130);
  // A repeat sent first shows what the line buffer holds: had the reset left the row of FF in it,
  // this ticket would have a burned row.
  Send(Repeat(1) + EndOfPrint(0));
  ASSERT_EQ(output_.tickets.size(), 1u);
  EXPECT_EQ(output_.tickets[0].image.burned_rows(), 0u) << "the line buffer is white after a reset";
}

// The longest command of the language: a head of four bytes and 255 parameter
// bytes. A job's data can hold one (a pre-print escape command can be any
// command), so a link lost in the middle of a job can leave that much of it
// unreceived.
constexpr size_t kLongestCommandBytes = pcl::kPrintControlHeadBytes + 255;

TEST_F(PrintTest, NulBytesCompleteACutDotLineWithWhite) {
  const Bytes row(80, 0xFF);
  const Bytes line = DotLine(row);
  const Bytes packed = PackedDotLine({0x05, 1, 2, 3, 4, 5, 0xC0, 0xAA});  // 5 literal bytes, 64 times AA
  // Cut after 4 + 30 of the 80 row bytes; the 50 NULs that follow are its rest.
  Send(Bytes(line.begin(), line.begin() + 34) + Nuls(50) + EndOfPrint(0));
  // Cut inside the literal item, and after a run's head, before its byte.
  Send(Bytes(packed.begin(), packed.begin() + 7) + Nuls(packed.size() - 7) + EndOfPrint(0));
  // Eleven bytes are the head of four, the literal item of six and the run's count byte. The
  // single NUL becomes the byte that is repeated 64 times.
  Send(Bytes(packed.begin(), packed.begin() + 11) + Nuls(packed.size() - 11) + EndOfPrint(0));
  ASSERT_EQ(output_.tickets.size(), 3u);
  Bytes expected(80, 0);
  std::fill_n(expected.begin(), 30, 0xFF);
  const auto row_of = [&](size_t ticket) {
    const std::span<const uint8_t> dots = output_.tickets[ticket].image.Row(0);
    return Bytes(dots.begin(), dots.end());
  };
  EXPECT_EQ(row_of(0), expected) << "the row as far as it came, then white";
  // Three of the five NULs finish the literal begun with 1 and 2. The other two stand where the
  // run was and leave the row white.
  EXPECT_EQ(row_of(1), Bytes({1, 2, 0, 0, 0}) + Bytes(75, 0));
  EXPECT_EQ(row_of(2), Bytes({1, 2, 3, 4, 5}) + Bytes(75, 0)) << "a run whose byte is a NUL is white";
  EXPECT_EQ(printer_->traffic().malformed_commands, 0u);
  // The NULs were taken as parameters of the cut commands, none of them as a stray byte.
  EXPECT_EQ(printer_->traffic().ignored_bytes, 0u);
}

TEST_F(PrintTest, TheLongestCommandCutAfterItsHeadTakesAsManyNulsAsItHasParameters) {
  // A print-control command of a later feature, whose data holds what looks
  // like a reset: data is never read as commands.
  Bytes data;
  while (data.size() < 255) data += ResetCommand();
  data.resize(255);
  const Bytes longest = PrintControl(0x20, data);
  ASSERT_EQ(longest.size(), kLongestCommandBytes);
  const Bytes head(longest.begin(), longest.begin() + 4);
  // With 254 NULs the command still lacks one parameter and takes the first byte of the reset, so
  // what is left of it is no reset. With 255 it is just complete. Any NULs beyond that fall
  // between commands and do no harm. Each round starts a new printer so that its counters begin
  // again.
  for (const size_t fill : {size_t{254}, size_t{255}, kLongestCommandBytes}) {
    Start();
    const uint64_t starts = printer_->state().counters.system_starts;
    Send(DotLine(Bytes(80, 0x0F)) + head + Nuls(fill) + ResetCommand() + DotLine(Bytes(80, 0xF0)) + EndOfPrint(2));
    const bool reset = printer_->state().counters.system_starts == starts + 1;
    EXPECT_EQ(reset, fill >= 255) << fill << " NULs: the reset is carried out only after the command is whole";
    EXPECT_EQ(printer_->state().counters.lost_tickets, reset ? 1u : 0u) << fill << " NULs";
  }
}

// A job cut anywhere, then the fill of the longest command, the reset and
// the next job: the cut job is lost or whole, never a part of it printed,
// and the next job prints alone.
TEST(PrintStream, AJobCutAnywhereThenNulsAndTheResetLeaveTheNextJobAlone) {
  Bytes long_data(255);
  // The data repeats 1B, 1C, 1D and 1E, among them the ASCII codes ESC and GS, so a reader that
  // took data for commands would fall out of step here.
  for (size_t i = 0; i < long_data.size(); ++i) long_data[i] = static_cast<uint8_t>(0x1B + i % 4);
  const Bytes row_a = RandomRow(80, 1);
  const Bytes row_b = RandomRow(80, 2);
  const Bytes cut_job = Nuls(2) + Density(20) + SpeedOneByte(130) + DotLine(row_a) + PrintControl(0x20, long_data) +
                        PackedDotLine(PackRow(row_b)) + Repeat(3) + RecordInquiry(0x01) + Nuls(10) +
                        Bytes{pcl::kFormFeed} + EndOfPrint(pcl::kCutFull) + Presenter(4, 0, 0, 0);
  const Bytes next_job = Density(0) + DotLine(Row(80, 0x3C)) + Repeat(1) + EndOfPrint(pcl::kCutFull);
  // The 4 is the head of the dot line, without its row bytes. Once the head is in, the NULs
  // complete the row with white, so from this cut on a ticket has been begun.
  const size_t first_row_done = Nuls(2).size() + Density(20).size() + SpeedOneByte(130).size() + 4;

  const PrinterKind kind;
  TicketImage whole_cut_job(HeadDots(kind.model));
  // The rows the uncut job prints: the first, the packed one and its three repeats. The command
  // with the long data between them adds none.
  for (const Bytes& row : {row_a, row_b, row_b, row_b, row_b}) whole_cut_job.AddRow(row);
  TicketImage next_ticket(HeadDots(kind.model));
  next_ticket.AddRow(Row(80, 0x3C));
  next_ticket.AddRow(Row(80, 0x3C));

  for (size_t cut = 1; cut < cut_job.size(); ++cut) {
    MemoryTicketOutput output;
    Printer printer(kind, FactoryState(kind), output, [](const PrinterState&) { return true; });
    const uint64_t starts = printer.state().counters.system_starts;
    Bytes answers;
    printer.Receive(std::span(cut_job).first(cut), answers);
    // The fill is as long as the longest command, so it completes whichever command the cut left
    // open, and the reset behind it is read as a command.
    printer.Receive(Nuls(kLongestCommandBytes) + ResetCommand() + next_job, answers);
    const std::string at = "cut after " + std::to_string(cut) + " of " + std::to_string(cut_job.size());
    ASSERT_EQ(printer.state().counters.system_starts, starts + 1) << at << ": the reset is carried out";
    ASSERT_FALSE(output.tickets.empty()) << at;
    EXPECT_TRUE(output.tickets.back().image.SameDots(next_ticket)) << at << ": the next job prints alone";
    // The last ticket is the next job's, so those before it can only come from the cut job.
    const size_t cut_job_kept = output.tickets.size() - 1;
    for (size_t i = 0; i < cut_job_kept; ++i) {
      EXPECT_TRUE(output.tickets[i].image.SameDots(whole_cut_job)) << at << ": only the whole cut job is kept";
    }
    const uint64_t lost = printer.state().counters.lost_tickets;
    // The cut job may be kept once or lost once, never both. Cuts before the first row's head is
    // complete may leave no ticket at all, so only the upper bound is checked for them.
    EXPECT_LE(cut_job_kept + lost, 1u) << at;
    if (cut >= first_row_done) {
      EXPECT_EQ(cut_job_kept + lost, 1u) << at << ": begun on paper, so kept or lost";
    }
    EXPECT_FALSE(printer.Snapshot().last_printout_lost) << at << ": the next job's ticket clears the loss";
  }
}

TEST_F(PrintTest, InformationPrintoutStandsOnItsOwnTicket) {
  Send(DotLine({0xFF}) + InformationPrintout());
  ASSERT_EQ(output_.tickets.size(), 2u);
  EXPECT_EQ(output_.tickets[0].origin, "print");
  EXPECT_EQ(output_.tickets[0].image.rows(), 1u);
  EXPECT_EQ(output_.tickets[1].origin, "information printout");
  EXPECT_EQ(output_.tickets[1].details.cut, pcl::kCutFull);
  EXPECT_GT(output_.tickets[1].image.burned_rows(), 50u) << "the printout carries text";
  // The printout closes the open ticket without cutting it, and the only cut is its own.
  EXPECT_EQ(printer_->state().counters.cuts, 1u);
}

// Both kinds of cut load a page, and one presenter command then hands out the two together.
TEST_F(PrintTest, PresenterLoadsCutTicketsAndHandsThemOut) {
  Send(DotLine({0xFF}) + EndOfPrint(2) + DotLine({0xFF}) + EndOfPrint(1));
  EXPECT_EQ(printer_->Snapshot().presenter_pages_loaded, 2);
  Send(Presenter(4, 5, 1, 0));
  EXPECT_EQ(printer_->Snapshot().presenter_pages_loaded, 0);
  EXPECT_EQ(printer_->state().counters.presenter_processed, 2u);
  EXPECT_EQ(printer_->state().counters.presenter_ejected, 2u);

  // A new printer whose kind has its last flag false: the cut ticket is not loaded, and the
  // presenter command counts nothing.
  Start({Model::kM37, Edition::kQz, false});
  Send(DotLine({0xFF}) + EndOfPrint(2) + Presenter(1, 0, 0, 0));
  EXPECT_EQ(printer_->Snapshot().presenter_pages_loaded, 0);
  EXPECT_EQ(printer_->state().counters.presenter_processed, 0u);
}

TEST_F(PrintTest, TicketThatCannotBeKeptIsReportedAndStillCounted) {
  // The output now refuses tickets. The failure reaches the report callback and its own counter,
  // while the ticket counter and the next number advance as if it had been kept.
  output_.fail = true;
  Send(DotLine({0xFF}) + EndOfPrint(2));
  EXPECT_EQ(printer_->traffic().ticket_output_failures, 1u);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].find("refused by the test"), std::string::npos);
  EXPECT_EQ(printer_->state().counters.tickets, 1u);
  EXPECT_EQ(printer_->state().counters.next_ticket_number, 2u) << "the number is not given twice";
}

TEST_F(PrintTest, CommandsOfLaterFeaturesAreReadWholeAndLeftAlone) {
  // A block inquiry, a damaged configuration upload and a data packet: none
  // may print or answer, and none may leave the stream out of step.
  Bytes upload = {pcl::kEsc, pcl::kFamilyExchange, 0x26, 120};
  // Had the 120 data bytes been read as commands, each would have counted as a form feed, which
  // the check for zero form feeds would show.
  upload.resize(4 + 120, pcl::kFormFeed);
  const Bytes stream = Bytes{pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlBlockInquiry, 0x04, 0, 0, 0x04, 0} +
                       upload + Bytes{pcl::kEsc, pcl::kFamilyExchange, 0x22, 0x02, pcl::kGs, pcl::kRecordInquiry} +
                       RecordInquiry(0x01);
  const Bytes answers = Send(stream);
  // The block inquiry and the data packet. The packet's two data bytes look like the start of a
  // record inquiry, so reading them as one would disturb the real inquiry behind it.
  EXPECT_EQ(printer_->traffic().unhandled_commands, 2u);
  EXPECT_EQ(printer_->traffic().malformed_commands, 1u) << "the upload's block is refused";
  EXPECT_EQ(printer_->traffic().form_feeds, 0u);
  const auto split = SplitAnswers(answers);
  ASSERT_TRUE(split.has_value());
  ASSERT_EQ(split->size(), 1u) << "only the record inquiry at the end is answered";
  EXPECT_EQ((*split)[0].id, pcl::kAnswerStatus);
}

}  // namespace
}  // namespace twl::sim
