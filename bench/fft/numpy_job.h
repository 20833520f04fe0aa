// numpy's side of bench_fft, timed in a /usr/bin/python3 subprocess on the
// same numbers as the plug-in:
//   array  np.fft.fft(a) of a float64 array made beforehand;
//   list   the whole job a script does with a Python list in and a list
//          out: np.abs(np.fft.fft(np.array(x)))[1:n//2+1].tolist(), the
//          counterpart of DoFFT(list, 1).
#pragma once

#include <string>
#include <vector>

namespace fftbench {

struct NumpyFigures {
    bool ok = false;       // false: python3 or numpy missing, or it failed
    double arrayNs = 0;    // per np.fft.fft of the array
    double listNs = 0;     // per list-in/list-out job
    double listSum = 0;    // sum of the list job's magnitudes (a check)
};

// python: the interpreter to run; seconds: time per figure (five batches).
NumpyFigures MeasureNumpy(const std::string& python, const std::vector<double>& x, double seconds);

// Folds a later round into *best: the lower time of each figure; a failed
// round makes the whole figure failed.
void KeepBest(NumpyFigures* best, const NumpyFigures& next);

}  // namespace fftbench
