// Vector math kernels, compiled once per instruction set by Highway and
// dispatched at run time; this file includes itself once per target.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "analysis/vecmath.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include <cmath>
#include <cstddef>

HWY_BEFORE_NAMESPACE();
namespace qv::analysis::vecmath::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// op: 0 log, 1 exp, 2 sin, 3 tanh
void Apply(const double* in, double* out, std::size_t n, int op) {
    const hn::ScalableTag<double> d;
    const std::size_t N = hn::Lanes(d);
    std::size_t i = 0;
    for (; i + N <= n; i += N) {
        auto v = hn::LoadU(d, in + i);
        switch (op) {
            case 0: v = hn::Log(d, v); break;
            case 1: v = hn::Exp(d, v); break;
            case 2: v = hn::Sin(d, v); break;
            default: v = hn::Tanh(d, v); break;
        }
        hn::StoreU(v, d, out + i);
    }
    for (; i < n; ++i) {
        const double x = in[i];
        out[i] = op == 0 ? std::log(x) : op == 1 ? std::exp(x) : op == 2 ? std::sin(x) : std::tanh(x);
    }
}

}  // namespace qv::analysis::vecmath::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "analysis/vecmath.h"

namespace qv::analysis::vecmath {

HWY_EXPORT(Apply);

void Log(const double* in, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(Apply)(in, out, n, 0); }
void Exp(const double* in, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(Apply)(in, out, n, 1); }
void Sin(const double* in, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(Apply)(in, out, n, 2); }
void Tanh(const double* in, double* out, std::size_t n) { HWY_DYNAMIC_DISPATCH(Apply)(in, out, n, 3); }

}  // namespace qv::analysis::vecmath
#endif  // HWY_ONCE
