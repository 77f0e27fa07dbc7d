#pragma once

#include <functional>
#include <vector>

namespace vardel {

// Powell's direction-set method: derivative-free minimisation by line
// searches (bracketing, then Brent's parabolic interpolation) along a set
// of directions that adapts to the valleys of the function. Deterministic:
// the same function and start give the same evaluations in the same order.
// The parameters should be scaled so that a step of 1 is a sensible first
// move along every axis.
struct PowellOptions {
    double ftol = 1e-6;    // stop when an iteration lowers f by less than this, relatively
    double xtol = 1e-3;    // line searches stop at this precision (scaled units)
    int maxIterations = 40;
    int maxEvaluations = 3000;
};

struct PowellResult {
    std::vector<double> x;
    double value = 0.0;
    int evaluations = 0;
    int iterations = 0;
    bool stopped = false;  // `keepGoing` said no
};

// `keepGoing` is asked after every evaluation; once it says no, the search
// ends and returns the best point so far with `stopped` set.
PowellResult minimisePowell(const std::function<double(const std::vector<double>&)>& f, std::vector<double> start,
                            const PowellOptions& options, const std::function<bool()>& keepGoing);

}  // namespace vardel
