#pragma once
// Dynamic range compression (local tone mapping) computations of the DRC page.
//
// The ISP applies three tone curves held as 32-point piecewise-linear tables:
// F (global tone curve), A (local gain curve, "G" on the chart) and PG
// (pre-gamma). Data are W = 12, 16 or 20 bits wide; max = 2^W - 1 and
// n = max + 1. A curve has an entry for every code 0..n.
//
// F and PG tables use log-spaced segments: segment j covers
// [start_j, start_j + len_j) with len = 256, 256, 512, 1024, ... and
// start = 0, 256, 512, 1024, ...; 5 segments for 12-bit, 9 for 16-bit, 13 for
// 20-bit data; a segment holds 2^e points, e = 0..4. The A table has 16
// uniform segments of n / 16 codes with e = 0..3. Every table has 32 points;
// an index word is (e << 8) | start, start being the number of points before
// the segment; a point sits at the right end of its piece.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/controlpoints.h"
#include "analysis/reglist.h"
#include "link/codes.h"

namespace qv::analysis::drc {


struct Table {
    std::array<std::uint16_t, 16> index{};
    std::array<std::int32_t, 32> value{};
    bool operator==(const Table&) const = default;
};

struct CurveControl {
    int x = 0;
    int y = 0;
    std::uint32_t colour = 0x0000FF;
};

// One DRC context: section "DRC" (12-bit data) or "DRC_WDR" (16/20-bit).
struct Context {
    int imgW = 1280, imgH = 720;    // image size for the background window
    double fDelta = 1.0;            // "Virtual_F"
    double fContrast = 1.0;         // "Virtual_F_Contrast" (1.0..2.0)
    double aDelta = 0.3;            // "Virtual_A"
    double aMin = 0.1;              // "Virtual_A_Min"
    int preGamma = 100;             // hundredths, 100..240
    int pgBlack = 0;                // 0..15
    int pgContrast = 100;           // hundredths, 100..200
    std::map<int, CurveControl> controls;  // F control points (manual F)
    bool fManual = false;
    int bgw2 = 0, bgh2 = 0;         // log2 of the background block size
    int bgho = 0, bgvo = 0;         // block step
    int bghskip = 0, bgvskip = 0;
    int bghno = 8, bgvno = 8;       // blocks across and down
    int strength = 128;             // 0..255
    std::array<int, 3> qCoeff{2364, 1831, 1548};  // QV5310 only
    int maxGainRatio = 48;          // QV5320 only
    int intensityBlend = 5, intensityLocalMax = 0, intensityVarTh = 511;
    Table f, a, pg;
    bool enable = false;
};

// ---- data width ----
// Width from the ISP: register 8 bit 0 clear means 12 bits; otherwise
// register 12 bit 1 set means 20 bits, else 16.
int widthFromRegisters(std::uint32_t reg8, std::uint32_t reg12);
int segmentCount(int width);  // 5, 9 or 13 (F and PG tables)

// ---- curves ----
struct CurveParams {
    int width = 12;
    double fDelta = 1.0, fContrast = 1.0, aDelta = 0.3, aMin = 0.1;
    double preGamma = 1.0;  // the pre-gamma value itself (slider / 100)
    int pgBlack = 0, pgContrast = 100;
    bool fManual = false;
};
CurveParams paramsOf(const Context& c, int width);

// The curve buffers (n + 2 entries each); allocated once and reused. They
// remember what each curve was computed from, so a slider release only
// recomputes the curves (and tables) that slider changes.
struct Curves {
    int width = 0;
    std::vector<std::int32_t> F, A, PG, S;
    void resize(int width);  // also forgets every cached curve

    // cache state (managed by computeCurves / recompute)
    struct Cache {
        bool pg = false, a = false, s = false, f = false;  // curve valid for 'last'
        bool pgTable = false, aTable = false, fTable = false;
        CurveParams last;
        Table pgT, aT, fT;
    } cache;
};
// A parameter out of its domain (fDelta or aDelta not above 0, aDelta 10 or
// more, a width other than 12/16/20) as a message; nullopt when usable.
std::optional<std::string> checkParams(const CurveParams& p);
// Fills PG and A always, F unless fManual, and S when F uses it (F contrast
// above 1). Curves whose parameters did not change since the last call on
// the same buffers are kept. Precondition: checkParams ok.
void computeCurves(const CurveParams& p, Curves& out);

// ---- tables ----
// The 32-point log-segment table of an F or PG curve.
Table compressLog(const std::vector<std::int32_t>& curve, int width);
// The 32-point table of the A curve (exhaustive exponent search).
Table compressA(const std::vector<std::int32_t>& curve, int width);
// The A search's exponents (fewer than 32 points) brought to exactly 32:
// segment 15 raised by 0..3 with the last segments above 0 lowered while
// the total exceeds 32; when no attempt gives 32 (an odd total with segment
// 15 above 0, for one), the last segment whose raise still fits is raised
// by one, again and again, until the total is 32.
std::array<int, 16> aExponentsTo32(const std::array<int, 16>& searched);
// Manual F curve from a table: straight lines between consecutive table
// points starting at (0, 0); entries after the last point keep its value.
void curveFromLogTable(const Table& t, int width, std::vector<std::int32_t>& curve);
// Manual F mode: control points that are missing or do not end at n are
// reset to (0, 0) and (n, n). True when they were reset. Loading, entering
// manual F mode and recompute call it, so the saved points always end at n.
bool ensureFControls(Context& c, int width);
// Ticks or clears "F Manual  Mode"; ticking it checks the control points.
void setFManual(Context& c, bool on, int width);
// Editing the manual F curve by its control points, as on the gamma chart:
// x and y run 0..n, and a point is near within 50 x n / 4096 codes across
// and 3 x n / 256 codes up (the gamma chart's distances scaled to the range).
controlpoints::Space fSpace(int width);
// One drag step: moves the point (merging as on the gamma chart), refits the
// F curve around it and compresses it into the F table. The F curve in
// curves is rebuilt from the F table first when it is not of this width.
// Returns the dragged key afterwards.
int dragF(Context& c, int key, int px, int py, int width, Curves& curves);
// Button up: the point is keyed again at its final x (end points stay).
int releaseF(Context& c, int key, int px, int py, int width);
// x positions (codes) of a log-segment table's points, in order.
std::vector<int> logTablePositions(const Table& t, int width);

// ---- background window ----
struct BgWindow {
    int bgw2 = 0, bgh2 = 0, bgho = 0, bgvo = 0, bghskip = 0, bgvskip = 0, bghno = 0, bgvno = 0;
    std::string error;  // "HDR raw internal error 1" / "... 2", or empty
};
// Block grid for an image of imageW x imageH pixels with blocksAcross x
// blocksDown blocks requested (each limited to 2..8). When no block count
// remains the error is set and the values reached are returned (the count
// never falls to 1, which would divide by 0).
BgWindow backgroundWindow(int imageW, int imageH, int blocksAcross, int blocksDown);
std::uint32_t reg928(const BgWindow& w);
std::uint32_t reg932(const BgWindow& w);

// ---- slider conversions ("Standard" tab) ----
double fDeltaFromSlider(int p);          // 1..37
int sliderFromFDelta(double fDelta);
double aDeltaFromSlider(int p);          // 1..20: p x 0.05
int sliderFromADelta(double aDelta);
double aMinFromSlider(int p);            // 0..10: p x 0.1
int sliderFromAMin(double aMin);
int sliderFromFContrast(double fContrast);  // 10..20

// ---- recompute and registers ----
struct RecomputeResult {
    std::optional<std::string> error;  // parameter or background window message
};
// Curves, tables and background window of a context for the given width
// (the page's Recompute with sending enabled). Uses c.bghno/c.bgvno as the
// requested block counts and writes the resulting grid back. In manual F
// mode the F table is kept, the F curve comes from it and the control points
// are checked (ensureFControls).
RecomputeResult recompute(Context& c, int width, Curves& curves);

// One step of ApplyAll's register traffic.
struct RegOp {
    enum Kind { kList, kWrite, kModify } kind = kWrite;
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    std::uint32_t mask = 0xFFFFFFFF;  // kModify: bits replaced in the value read
    std::vector<RegWrite> list;       // kList
};
// The 36-entry list of a table: 4 index registers then 32 values.
std::vector<RegWrite> tableList(const Table& t, std::uint32_t indexBase, std::uint32_t valueBase);
// Everything ApplyAll writes after Recompute, in order: F, A and PG lists,
// 928, the two halves of 932, 940, 976, then 980/984 (QV5310) or 936 (QV5320).
std::vector<RegOp> applyOps(const Context& c, Chip chip);

// ---- configuration keys ----
// The context of a section for data of the given width (12 for "DRC");
// in manual F mode the control points are checked for that width.
Context load(const KeyReader& read, Chip chip, int width);
KeyTexts keys(const Context& c, Chip chip);

}  // namespace qv::analysis::drc
