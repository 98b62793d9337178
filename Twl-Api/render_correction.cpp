// Correction rendering: error diffusion. Three forms give the same values
// and dots: the general one pushes each pixel's shares into its neighbours;
// the fast one (grey values and levels below 128) pulls them through tables,
// two rows at a time; the wide one steps 64 rows at once in a vector.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Twl-Api/render_kernels.h"

namespace twl::render::internal {
namespace {

// What a pixel passes on: its error's shares for the right, below-left, below
// and below-right neighbours. They depend only on the value the pixel is
// written back as. A share beyond a full grey range acts as that range once
// the receiver is clamped, so it is kept saturated.
struct Shares {
  int16_t right = 0, below_left = 0, below = 0, below_right = 0;
};

int16_t Share(int k, int e, int levels) {
  const int share = (k * e + 8) / 16;
  return static_cast<int16_t>(std::clamp(share, -(levels - 1), levels - 1));
}

class DiffusionRules {
 public:
  DiffusionRules(int levels, const EngineLevels& l)
      : levels_(levels),
        top_(levels - 1),
        grey_black_((100 - l.black) * (levels - 1) / 100),
        grey_white_((100 - l.white) * (levels - 1) / 100) {
    const bool adjusting = l.brightness != 0 || l.contrast != 0;
    for (int g = 0; g < 256; ++g) {
      const int v = Darkness(g, levels);
      int adjusted = v;
      switch (TestLevels(v, l)) {
        case LevelTest::kWhite: adjusted = kDarknessWhite; break;
        case LevelTest::kBlack: adjusted = kDarknessBlack; break;
        case LevelTest::kBetween:
          if (adjusting) adjusted = ClampedAdjusted(v, l, kDarknessWhite, kDarknessBlack);
          break;
      }
      value_[g] = static_cast<uint8_t>((100 - adjusted) * top_ / 100);
    }
  }

  int top() const { return top_; }
  // The value a pixel of grey value g is written back as (0..top).
  uint8_t ValueOf(int g) const { return value_[g]; }
  bool IsDot(int value) const { return value <= levels_ / 2; }

  Shares SharesOf(int value) const {
    Shares s;
    if (grey_black_ < value && value < grey_white_) {
      const int error = value - (IsDot(value) ? grey_black_ : grey_white_);
      s.right = Share(7, error, levels_);
      s.below_left = Share(3, error, levels_);
      s.below = Share(5, error, levels_);
      s.below_right = Share(1, error, levels_);
    }
    return s;
  }

 private:
  int levels_;
  int top_;
  int grey_black_;
  int grey_white_;
  std::array<uint8_t, 256> value_{};
};

// A neighbour takes its share unless it is pure white (or beyond).
inline int Receive(int neighbour, int share, int top) {
  return neighbour < top ? std::clamp(neighbour + share, 0, top) : neighbour;
}

// The general form: one pixel after the other, pushing shares into the
// neighbours as it goes. Used when grey values or levels exceed 7 bits.
template <bool kHasNextRow>
void DiffuseRow(uint8_t* row, uint8_t* next, int32_t width, const DiffusionRules& rules,
                const std::array<Shares, 256>& shares) {
  const int top = rules.top();
  int g = row[0];
  int below_previous = 0;                      // next[x - 1]
  int below_here = kHasNextRow ? next[0] : 0;  // next[x]
  for (int32_t x = 0; x < width; ++x) {
    const int value = rules.ValueOf(g);
    const Shares& s = shares[value];
    row[x] = static_cast<uint8_t>(value);
    const bool has_right = x + 1 < width;
    if (has_right) g = Receive(row[x + 1], s.right, top);
    if constexpr (kHasNextRow) {
      if (x > 0) {
        below_previous = Receive(below_previous, s.below_left, top);
        next[x - 1] = static_cast<uint8_t>(below_previous);
      }
      below_here = Receive(below_here, s.below, top);
      if (has_right) {
        below_previous = below_here;
        below_here = Receive(next[x + 1], s.below_right, top);
      } else {
        next[x] = static_cast<uint8_t>(below_here);
      }
    }
  }
}

void RenderCorrectionGeneral(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                             int32_t width, int32_t height, const DiffusionRules& rules) {
  std::array<Shares, 256> shares;
  for (int value = 0; value < 256; ++value) shares[value] = rules.SharesOf(value);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = grey + static_cast<size_t>(y) * grey_pitch;
    if (y + 1 < height) {
      DiffuseRow<true>(row, row + grey_pitch, width, rules, shares);
    } else {
      DiffuseRow<false>(row, nullptr, width, rules, shares);
    }
    DotsAtOrBelow(row, width, levels / 2, dots + static_cast<size_t>(y) * dot_pitch);
  }
}

// The fast form, for grey values and levels below 128, which is every page
// of the rendering plug-in and every image print. Instead of pushing shares
// forward, each pixel pulls them in the order the general form would have
// delivered them: from the three pixels above (below-right, below,
// below-left shares) and then from the pixel to its left. Every step is one
// lookup in a table made for the levels in use, and two rows are rendered
// at once, the lower one pixel behind, so that the two chains of lookups
// overlap. A missing neighbour (at the edges, above the first row) is the
// index kNoSource, whose share is nothing.
constexpr int kNoSource = kFastValues;

struct FastDiffusionTables {
  int levels = 0;
  EngineLevels key{};
  // [source value][receiver] -> the receiver after the source's share.
  std::array<uint8_t, (kFastValues + 1) * kFastValues> below_right, below, below_left;
  // [receiver][value of the pixel to the left] -> the value the pixel is written back as.
  std::array<uint8_t, kFastValues * 256> right;

  bool Matches(int l, const EngineLevels& e) const {
    return levels == l && key.black == e.black && key.white == e.white && key.brightness == e.brightness &&
           key.contrast == e.contrast;
  }

  void Fill(int l, const EngineLevels& e, const DiffusionRules& rules) {
    levels = l;
    key = e;
    const int top = rules.top();
    for (int source = 0; source <= kNoSource; ++source) {
      const Shares s = source == kNoSource ? Shares{} : rules.SharesOf(source);
      for (int n = 0; n < kFastValues; ++n) {
        const size_t at = static_cast<size_t>(source) * kFastValues + static_cast<size_t>(n);
        below_right[at] = static_cast<uint8_t>(Receive(n, s.below_right, top));
        below[at] = static_cast<uint8_t>(Receive(n, s.below, top));
        below_left[at] = static_cast<uint8_t>(Receive(n, s.below_left, top));
        right[static_cast<size_t>(n) * 256 + static_cast<size_t>(source)] =
            rules.ValueOf(Receive(n, s.right, top));
      }
    }
  }
};

// The tables of the levels last used on this thread: the pages of a job share them.
thread_local std::unique_ptr<FastDiffusionTables> t_fast_tables;

// One pixel: `above` points at the written-back values of the row above,
// padded, so that above[0..2] are the columns x - 1, x, x + 1.
inline int FastPixel(const FastDiffusionTables& t, int original, const uint8_t* above, int left) {
  int n = t.below_right[static_cast<size_t>(above[0]) * kFastValues + static_cast<size_t>(original)];
  n = t.below[static_cast<size_t>(above[1]) * kFastValues + static_cast<size_t>(n)];
  n = t.below_left[static_cast<size_t>(above[2]) * kFastValues + static_cast<size_t>(n)];
  return t.right[static_cast<size_t>(n) * 256 + static_cast<size_t>(left)];
}

// Renders row a below the values `above`, and row b (when given) below row
// a. Written-back values go to the padded rows out_a and out_b (column x at
// index x + 1; both ends hold kNoSource).
void FastRows(const FastDiffusionTables& t, const uint8_t* above, const uint8_t* row_a, uint8_t* out_a,
              const uint8_t* row_b, uint8_t* out_b, int32_t width) {
  int left_a = kNoSource;
  left_a = out_a[1] = static_cast<uint8_t>(FastPixel(t, row_a[0], above, left_a));
  if (row_b == nullptr) {
    for (int32_t x = 1; x < width; ++x) {
      left_a = out_a[x + 1] = static_cast<uint8_t>(FastPixel(t, row_a[x], above + x, left_a));
    }
    return;
  }
  int left_b = kNoSource;
  for (int32_t x = 1; x < width; ++x) {
    left_a = out_a[x + 1] = static_cast<uint8_t>(FastPixel(t, row_a[x], above + x, left_a));
    left_b = out_b[x] = static_cast<uint8_t>(FastPixel(t, row_b[x - 1], out_a + x - 1, left_b));
  }
  out_b[width] = static_cast<uint8_t>(FastPixel(t, row_b[width - 1], out_a + width - 1, left_b));
}

void RenderCorrectionFast(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                          int32_t width, int32_t height, const EngineLevels& l, const DiffusionRules& rules) {
  if (!t_fast_tables) t_fast_tables = std::make_unique<FastDiffusionTables>();
  FastDiffusionTables& tables = *t_fast_tables;
  if (!tables.Matches(levels, l)) tables.Fill(levels, l, rules);

  const size_t padded = static_cast<size_t>(width) + 2;
  std::vector<uint8_t> buffers(3 * padded, static_cast<uint8_t>(kNoSource));
  uint8_t* above = buffers.data();  // nothing above the first row
  uint8_t* out_a = above + padded;
  uint8_t* out_b = out_a + padded;
  const int half = levels / 2;
  for (int32_t y = 0; y < height; y += 2) {
    uint8_t* row_a = grey + static_cast<size_t>(y) * grey_pitch;
    uint8_t* row_b = y + 1 < height ? row_a + grey_pitch : nullptr;
    FastRows(tables, above, row_a, out_a, row_b, out_b, width);
    std::memcpy(row_a, out_a + 1, static_cast<size_t>(width));
    DotsAtOrBelow(row_a, width, half, dots + static_cast<size_t>(y) * dot_pitch);
    if (row_b != nullptr) {
      std::memcpy(row_b, out_b + 1, static_cast<size_t>(width));
      DotsAtOrBelow(row_b, width, half, dots + static_cast<size_t>(y + 1) * dot_pitch);
    }
    // Row b's values lie above the next pair.
    std::swap(above, out_b);
  }
}

#if defined(TWL_WIDE_KERNELS)
// The wide form, on processors with 512-bit byte permutes: each of the 64
// bytes of a vector is one row of a band of 64 rows, and the vector steps
// along the rows with each row two pixels behind the one above it, so that
// every share a pixel pulls was made in an earlier step. The shares and the
// written-back values come from 128-entry tables held in registers. The band
// is turned into that skewed order before and back after.
constexpr int kBandRows = 64;

// Each byte of n takes its share unless it is pure white (or beyond).
TWL_WIDE_TARGET inline __m512i ReceiveWide(__m512i n, __m512i share, __m512i top) {
  const __m512i sum = _mm512_adds_epi8(n, share);
  const __m512i clamped = _mm512_min_epi8(_mm512_max_epi8(sum, _mm512_setzero_si512()), top);
  return _mm512_mask_mov_epi8(n, _mm512_cmplt_epi8_mask(n, top), clamped);
}

// Rows first .. first + rows - 1 of the band are active at `step` where
// their column step - 2r lies within the row.
inline __mmask64 ActiveRows(int64_t step, int32_t width, int rows) {
  const int64_t highest = std::min<int64_t>(step / 2, rows - 1);
  const int64_t lowest = step >= width ? (step - width) / 2 + 1 : 0;
  if (step < 0 || lowest > highest) return 0;
  const uint64_t upto = highest == 63 ? ~uint64_t{0} : (uint64_t{1} << (highest + 1)) - 1;
  return upto & ~((uint64_t{1} << lowest) - 1);
}

struct WideTables {
  std::array<int8_t, 128> below_right, below, below_left, right, value;
};

// Moves the values a step made one lane down, to lie above the next row;
// lane 0 gets the value of the row above the band, column step + 2.
struct ShiftIn {
  const uint8_t* above;  // null for the first band
  int32_t width;
  __m512i order;

  TWL_WIDE_TARGET void operator()(__m512i made, __mmask64 made_active, int64_t step, __m512i& out,
                                  __mmask64& out_active) const {
    const int64_t column = step + 2;
    const bool from_above = above != nullptr && column >= 0 && column < width;
    const __m512i incoming = _mm512_set1_epi8(static_cast<char>(from_above ? above[column] : 0));
    out = _mm512_permutex2var_epi8(made, order, incoming);
    out_active = (made_active << 1) | (from_above ? 1u : 0u);
  }
};

// A band's rows copied with room on both sides, so that every 64-byte piece
// a skewed block needs lies inside: kLead bytes before column 0 (at least
// two per row of the band) and kTrail after the last column.
struct StagedBand {
  static constexpr size_t kLead = 2 * kBandRows;
  static constexpr size_t kTrail = 3 * kBandRows;

  explicit StagedBand(int32_t width) : pitch(kLead + static_cast<size_t>(width) + kTrail), bytes(pitch * kBandRows) {}
  uint8_t* column(int r, int64_t c) { return bytes.data() + static_cast<size_t>(r) * pitch + kLead + c; }

  size_t pitch;
  std::vector<uint8_t> bytes;
};

// Byte indexes of one round of the 64 x 64 transpose: in each pair of rows
// d apart, the d x d blocks off the diagonal change places.
struct TransposeRound {
  alignas(64) uint8_t upper[64];
  alignas(64) uint8_t lower[64];
};

constexpr std::array<TransposeRound, 6> kTransposeRounds = [] {
  std::array<TransposeRound, 6> rounds{};
  for (int k = 0; k < 6; ++k) {
    const int d = 1 << k;
    for (int j = 0; j < 64; ++j) {
      rounds[k].upper[j] = static_cast<uint8_t>((j & d) != 0 ? 64 + j - d : j);
      rounds[k].lower[j] = static_cast<uint8_t>((j & d) != 0 ? 64 + j : j + d);
    }
  }
  return rounds;
}();

// Transposes 64 vectors of 64 bytes: byte j of vector i becomes byte i of vector j.
TWL_WIDE_TARGET void Transpose64(__m512i* v) {
  for (int k = 0; k < 6; ++k) {
    const int d = 1 << k;
    const __m512i upper = _mm512_load_si512(kTransposeRounds[k].upper);
    const __m512i lower = _mm512_load_si512(kTransposeRounds[k].lower);
    for (int i = 0; i < 64; ++i) {
      if ((i & d) != 0) continue;
      const __m512i a = v[i];
      const __m512i b = v[i + d];
      v[i] = _mm512_permutex2var_epi8(a, upper, b);
      v[i + d] = _mm512_permutex2var_epi8(a, lower, b);
    }
  }
}

TWL_WIDE_TARGET
void RenderBandWide(const WideTables& tables, int top_value, const uint8_t* above, uint8_t* band, size_t grey_pitch,
                    int rows, int32_t width, StagedBand& staged, uint8_t* skewed) {
  const int64_t steps = int64_t{width} + 2 * (rows - 1);
  // Into skewed order (step x, lane r: column x - 2r of row r), 64 steps at
  // a time: row r's piece from column x0 - 2r, transposed.
  for (int r = 0; r < rows; ++r) {
    std::memcpy(staged.column(r, 0), band + static_cast<size_t>(r) * grey_pitch, static_cast<size_t>(width));
  }
  alignas(64) __m512i block[kBandRows];
  for (int64_t x0 = 0; x0 < steps; x0 += kBandRows) {
    for (int r = 0; r < kBandRows; ++r) {
      block[r] = r < rows ? _mm512_loadu_si512(staged.column(r, x0 - 2 * r)) : _mm512_setzero_si512();
    }
    Transpose64(block);
    for (int j = 0; j < kBandRows; ++j) _mm512_store_si512(skewed + static_cast<size_t>(x0 + j) * kBandRows, block[j]);
  }

  const WideTable below_right = LoadWideTable(tables.below_right.data());
  const WideTable below = LoadWideTable(tables.below.data());
  const WideTable below_left = LoadWideTable(tables.below_left.data());
  const WideTable right = LoadWideTable(tables.right.data());
  const WideTable value = LoadWideTable(tables.value.data());
  const __m512i top = _mm512_set1_epi8(static_cast<char>(top_value));
  // Lane r takes lane r - 1; lane 0 takes the first byte of the second source.
  alignas(64) uint8_t shift_order[64];
  shift_order[0] = 64;
  for (int i = 1; i < 64; ++i) shift_order[i] = static_cast<uint8_t>(i - 1);
  const __m512i shift = _mm512_load_si512(shift_order);

  // The values above each lane, as made 1, 2 and 3 steps ago, and which
  // lanes of them exist; lane 0 takes them from the row above the band.
  const ShiftIn shifted{above, width, shift};
  __m512i up3, up2, up1, made = _mm512_setzero_si512();
  __mmask64 up3_active, up2_active, up1_active, made_active = 0;
  shifted(made, 0, -3, up3, up3_active);
  shifted(made, 0, -2, up2, up2_active);
  shifted(made, 0, -1, up1, up1_active);
  for (int64_t x = 0; x < steps; ++x) {
    uint8_t* cell = skewed + static_cast<size_t>(x) * kBandRows;
    __m512i n = _mm512_loadu_si512(cell);
    n = ReceiveWide(n, LookUp(below_right, up3_active, up3), top);
    n = ReceiveWide(n, LookUp(below, up2_active, up2), top);
    n = ReceiveWide(n, LookUp(below_left, up1_active, up1), top);
    n = ReceiveWide(n, LookUp(right, made_active, made), top);
    made = LookUp(value, ~__mmask64{0}, n);
    made_active = ActiveRows(x, width, rows);
    _mm512_storeu_si512(cell, made);
    up3 = up2;
    up3_active = up2_active;
    up2 = up1;
    up2_active = up1_active;
    shifted(made, made_active, x, up1, up1_active);
  }

  // Back into rows the same way; pieces beyond the row's ends land in the
  // staged band's margins.
  for (int64_t x0 = 0; x0 < steps; x0 += kBandRows) {
    for (int j = 0; j < kBandRows; ++j) block[j] = _mm512_load_si512(skewed + static_cast<size_t>(x0 + j) * kBandRows);
    Transpose64(block);
    for (int r = 0; r < rows; ++r) _mm512_storeu_si512(staged.column(r, x0 - 2 * r), block[r]);
  }
  for (int r = 0; r < rows; ++r) {
    std::memcpy(band + static_cast<size_t>(r) * grey_pitch, staged.column(r, 0), static_cast<size_t>(width));
  }
}

void RenderCorrectionWide(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                          int32_t width, int32_t height, const DiffusionRules& rules) {
  WideTables tables;
  for (int i = 0; i < kFastValues; ++i) {
    const Shares s = rules.SharesOf(i);
    tables.below_right[i] = static_cast<int8_t>(s.below_right);
    tables.below[i] = static_cast<int8_t>(s.below);
    tables.below_left[i] = static_cast<int8_t>(s.below_left);
    tables.right[i] = static_cast<int8_t>(s.right);
    tables.value[i] = static_cast<int8_t>(rules.ValueOf(i));
  }
  // Whole blocks of 64 steps, aligned for the vector stores.
  const size_t steps = (static_cast<size_t>(width) + 2 * (kBandRows - 1) + kBandRows - 1) / kBandRows * kBandRows;
  std::unique_ptr<uint8_t[], void (*)(void*)> skewed(
      static_cast<uint8_t*>(std::aligned_alloc(64, steps * kBandRows)), std::free);
  if (skewed == nullptr) throw std::bad_alloc();
  StagedBand staged(width);
  const int half = levels / 2;
  for (int32_t y = 0; y < height; y += kBandRows) {
    const int rows = static_cast<int>(std::min<int32_t>(kBandRows, height - y));
    uint8_t* band = grey + static_cast<size_t>(y) * grey_pitch;
    const uint8_t* above = y > 0 ? band - grey_pitch : nullptr;
    RenderBandWide(tables, rules.top(), above, band, grey_pitch, rows, width, staged, skewed.get());
    for (int r = 0; r < rows; ++r) {
      DotsAtOrBelow(band + static_cast<size_t>(r) * grey_pitch, width, half,
                    dots + static_cast<size_t>(y + r) * dot_pitch);
    }
  }
}

#endif

}  // namespace

void RenderCorrection(uint8_t* grey, size_t grey_pitch, int levels, uint8_t* dots, size_t dot_pitch,
                      int32_t width, int32_t height, const EngineLevels& l) {
  const DiffusionRules rules(levels, l);
  if (!FitsFastTables(grey, grey_pitch, levels, width, height)) {
    RenderCorrectionGeneral(grey, grey_pitch, levels, dots, dot_pitch, width, height, rules);
    return;
  }
#if defined(TWL_WIDE_KERNELS)
  if (UseWideKernels()) {
    RenderCorrectionWide(grey, grey_pitch, levels, dots, dot_pitch, width, height, rules);
    return;
  }
#endif
  RenderCorrectionFast(grey, grey_pitch, levels, dots, dot_pitch, width, height, l, rules);
}

}  // namespace twl::render::internal
