#pragma once
// Element-wise math over arrays of doubles, vectorised for the machine at run
// time. Accuracy is within a few units in the last place of the standard
// library functions; used where a curve takes a million evaluations.
#include <cstddef>

namespace qv::analysis::vecmath {

// n may be any count. in and out may be the same array.
void Log(const double* in, double* out, std::size_t n);
void Exp(const double* in, double* out, std::size_t n);
void Sin(const double* in, double* out, std::size_t n);
void Tanh(const double* in, double* out, std::size_t n);

}  // namespace qv::analysis::vecmath
