#pragma once
// Figures of the colour error map: how far the camera's colours of the 24
// chart patches lie from their reference colours, in the CIE 1976 (dE*ab)
// family or the CIEDE2000 family.
#include <array>
#include <string>

#include "analysis/ccm.h"
#include "imaging/image.h"

namespace qv::analysis::colorerror {

// CIEDE2000 between a reference and a camera colour (kL = kC = kH = 1, pi
// taken as 3.14159265): dE00, and dC00, the same without the lightness term.
struct De2000 {
    double dE = 0;
    double dC = 0;
};
De2000 ciede2000(double L1, double a1, double b1, double L2, double a2, double b2);

struct Stat {
    double mean = 0;
    double max = 0;
};
struct Figures {
    double meanSaturation = 0;  // percent: 100 x sum camera chroma / sum reference chroma
    // dE*ab, dC*ab uncorrected, dC*ab corrected, dE00, dC00 uncorrected, dC00 corrected
    Stat dEab, dCab, dCabCorr, dE00, dC00, dC00Corr;
    // Axis limits: smallest/largest a* and b* of both sets (running limits
    // from 0, truncated toward zero after each patch) x 1.1.
    double aMin = 0, aMax = 0, bMin = 0, bMax = 0;
    // The label texts (UTF-8; the delta is U+0394). accuracyRef is empty when
    // the label is hidden (the dE*ab family).
    std::string meanChroma, deltaCabCorr, deltaCab, deltaEab, accuracyRef, title;
};
// All 24 entries are evaluated. A camera set without any chroma (mean
// saturation 0) leaves the corrected colours uncorrected instead of
// dividing by zero.
Figures compute(const ccm::LabSet& target, const ccm::LabSet& camera, int illuminant, bool useCiede2000,
                const std::string& titlePrefix);

// The a*b* background: every pixel gets LabToRgb(85, a*, b*) with a* from
// aMin (left) to aMax (right) and b* from bMin (bottom) to bMax (top).
BgrImage paintAbPlane(int width, int height, double bMax, double bMin, double aMax, double aMin);

}  // namespace qv::analysis::colorerror
