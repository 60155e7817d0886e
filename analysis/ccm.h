#pragma once
// Colour matrix computations of the colour correction page.
//
// The ISP holds two 3 x 3 matrices: CC (camera RGB to corrected RGB) and CV
// (camera RGB to Y, Cb, Cr). The page keeps one of each per light source
// (D65, CWF, A), fits them from the 24 patches of a colour chart and shows
// the remaining colour error (see colorerror.h).
//
// Coefficient encoding: x (1.0 = unity) becomes q = x x 256 rounded half away
// from zero, a signed 16-bit number; registers take 12 bits (a negative q is
// sent as q & 0xFFF). Representable: -2048..2047, that is -8.0..7.996.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/reglist.h"
#include "link/codes.h"

namespace qv::analysis::ccm {

enum Method : int { kCC = 0, kCV = 1 };
enum Illuminant : int { kD65 = 0, kCWF = 1, kA = 2 };
enum Format : int { kFloating = 0, kDec = 1, kHex = 2 };

constexpr int kPatches = 24;
constexpr int kWhitePatch = 18;

using Coeffs = std::array<double, 9>;  // row by row: m00, m01, m02, m10, ..., m22

// ---- encoding ----
std::int16_t encode(double x);          // q, saturated to the 16-bit range
std::uint32_t registerForm(std::int16_t q);  // q & 0xFFF when negative
inline double decode(int q) { return q / 256.0; }
// The five register words of a matrix: (enc(c[2k]) | enc(c[2k+1]) << 16),
// the fifth enc(c[8]).
std::array<std::uint32_t, 5> registerWords(const Coeffs& c);
// ApplyAll's five-entry list: 0x438.. for CC, 0x44C.. for CV.
std::vector<RegWrite> matrixRegisters(Method method, const Coeffs& c);
// "Apply": 54 bytes, 27 signed 16-bit q values (little-endian, not masked),
// the matrices of D65, CWF and A in that order.
std::vector<std::uint8_t> matricesPayload(const std::array<Coeffs, 3>& m);

// Defaults: CC identity, CV (76, 150, 30, -44, -84, 128, 128, -108, -20) / 256.
Coeffs identity();
Coeffs cvDefault();

// ---- display and typing (edit boxes) ----
std::string coefficientText(double x, Format f);  // "%.3f", "%d" of q, "%X" of q & 0xFFF
// Enter in an edit box: the stored value, or nullopt for text that is not a
// number (nothing changes). Floating is limited to -8.0..7.996 and kept as
// typed; Dec is taken as signed 16-bit, limited to -2048..2047, / 256; Hex
// is & 0xFFF, 2048 and above less 4096, / 256.
std::optional<double> typedCoefficient(const std::string& text, Format f);

// ---- the page's matrix type ----
class Matrix {
public:
    Matrix() = default;
    Matrix(int rows, int cols) : rows_(rows), cols_(cols), d_(std::size_t(rows) * std::size_t(cols), 0.0) {}
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    double& operator()(int r, int c) { return d_[std::size_t(r) * cols_ + c]; }
    double operator()(int r, int c) const { return d_[std::size_t(r) * cols_ + c]; }
    void Clear();
    // Cofactor expansion along the first row; 0 for an empty matrix.
    double Determinant() const;
    // Adjugate / determinant (square matrices). The caller checks the
    // determinant: a singular matrix gives infinities.
    Matrix Inverse() const;
    Matrix Transpose() const;
    static Matrix Multiply(const Matrix& a, const Matrix& b);  // a.cols == b.rows

private:
    int rows_ = 0, cols_ = 0;
    std::vector<double> d_;
};

// ---- patches ----
struct Patches {
    std::array<int, kPatches> R{}, G{}, B{};
};
// The "X-Rite Reference" target (8-bit R, G, B).
Patches referencePatches();

// ---- fits ----
struct FitResult {
    bool ok = false;
    Coeffs m{};
    // "Correction matrix : Out of range !" when a coefficient is above 7 or
    // below -8; other texts for inputs that cannot be fitted. Empty when ok.
    std::string message;
    int rounds = 0;      // CV: simplex rounds used
    bool converged = true;
};
extern const char* const kOutOfRange;
// Range check: every coefficient within -8..7.
bool inRange(const Coeffs& c);
// CC fit. preserveWhite (the page's only variant): each row sums to 1.
FitResult fitCC(const Patches& camera, const Patches& target, bool preserveWhite = true);
// CV fit: the chroma search (simplex over the 2 x 2 chroma mixing), white
// balanced on the white patch. correctWithY selects the least-squares
// variant in YCbCr (hidden on the page).
FitResult fitCV(const Patches& camera, const Patches& target, bool correctWithY = false);
// QV5320: rbRatio of an illuminant from the white patch, 128 x R18 / B18
// rounded half away from zero; nullopt when B18 is 0.
std::optional<std::uint32_t> rbRatioFromWhite(const Patches& camera);

// ---- error map data ----
struct LabSet {
    std::array<double, kPatches> L{}, a{}, b{};
};
struct ErrorMapData {
    LabSet target, camera;
    double saturationFactor = 1.0;  // k of "Fix saturation" (1 when not used)
};
// Target L*a*b* of the target patches, camera L*a*b* of the camera patches
// seen through the matrix (CV: Y/Cb/Cr back to RGB; CC: RGB rounded and
// limited). With fixSaturation and CV the chroma is scaled by k =
// sum(target chroma) / sum(camera chroma) x fraction.
ErrorMapData errorMapData(Method method, const Coeffs& m, const Patches& camera, const Patches& target,
                          bool fixSaturation = false, float fraction = 1.0f);
// The fix-saturation fraction of the "%" edit's value: the page keeps it as
// a 32-bit float (80 gives 0.800000011920929), and k is computed from that.
float fixSaturationFraction(double percent);
// "D65_", "CWF_", "A_"
const char* titlePrefix(int illuminant);

// ---- configuration keys ----
// Reads a key of a section: (section, key, default) -> value text.
using SectionReader = std::function<std::string(const std::string&, const std::string&, const std::string&)>;
struct SectionKey {
    std::string section, key, value;
};
struct Model {
    std::array<std::array<Coeffs, 3>, 2> matrices{};  // [method][illuminant]
    std::array<std::uint32_t, 3> rbRatio{128, 128, 128};  // QV5320
    int method = kCV;
};
Model load(const SectionReader& read, Chip chip);
std::vector<SectionKey> keys(const Model& m, Chip chip);

}  // namespace qv::analysis::ccm
