#include "atlas/powell.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace vardel {
namespace {

constexpr double kGold = 1.618033988749895;
constexpr double kCGold = 0.3819660112501051;
constexpr double kGrowLimit = 100.0;
constexpr double kTiny = 1e-20;

// Counts evaluations, remembers the best point seen and stops everything
// once the budget is spent or the caller cancels.
class Objective {
public:
    Objective(const std::function<double(const std::vector<double>&)>& f, const std::function<bool()>& keepGoing,
              int budget)
        : f_(f), keepGoing_(keepGoing), budget_(budget) {}

    double operator()(const std::vector<double>& x) {
        if (done()) return best_;
        const double v = f_(x);
        ++evaluations_;
        if (evaluations_ == 1 || v < best_) {
            best_ = v;
            bestX_ = x;
        }
        if (!keepGoing_()) stopped_ = true;
        return v;
    }
    bool done() const { return stopped_ || evaluations_ >= budget_; }
    bool stopped() const { return stopped_; }
    int evaluations() const { return evaluations_; }
    double best() const { return best_; }
    const std::vector<double>& bestX() const { return bestX_; }

private:
    const std::function<double(const std::vector<double>&)>& f_;
    const std::function<bool()>& keepGoing_;
    int budget_;
    int evaluations_ = 0;
    bool stopped_ = false;
    double best_ = 0.0;
    std::vector<double> bestX_;
};

// Minimises f(p + t d) over t; moves p to the minimum, returns f there.
double lineMinimise(Objective& f, std::vector<double>& p, const std::vector<double>& d, double fp, double xtol) {
    const std::size_t n = p.size();
    std::vector<double> trial(n);
    auto along = [&](double t) {
        for (std::size_t i = 0; i < n; ++i) trial[i] = p[i] + t * d[i];
        return f(trial);
    };

    // Bracket: a < b < c (or reversed) with f(b) below both ends.
    double a = 0.0, b = 1.0;
    double fa = fp, fb = along(b);
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = b + kGold * (b - a);
    double fc = along(c);
    for (int guard = 0; fb > fc && guard < 60 && !f.done(); ++guard) {
        const double r = (b - a) * (fb - fc);
        const double q = (b - c) * (fb - fa);
        const double denom = 2.0 * std::copysign(std::max(std::fabs(q - r), kTiny), q - r);
        double u = b - ((b - c) * q - (b - a) * r) / denom;
        const double ulim = b + kGrowLimit * (c - b);
        double fu;
        if ((b - u) * (u - c) > 0.0) {
            fu = along(u);
            if (fu < fc) {
                a = b; fa = fb; b = u; fb = fu;
                break;
            }
            if (fu > fb) {
                c = u; fc = fu;
                break;
            }
            u = c + kGold * (c - b);
            fu = along(u);
        } else if ((c - u) * (u - ulim) > 0.0) {
            fu = along(u);
            if (fu < fc) {
                b = c; c = u; u = c + kGold * (c - b);
                fb = fc; fc = fu; fu = along(u);
            }
        } else if ((u - ulim) * (ulim - c) >= 0.0) {
            u = ulim;
            fu = along(u);
        } else {
            u = c + kGold * (c - b);
            fu = along(u);
        }
        a = b; b = c; c = u;
        fa = fb; fb = fc; fc = fu;
    }

    // Brent's method inside the bracket.
    double lo = std::min(a, c), hi = std::max(a, c);
    double x = b, w = b, v = b, fx = fb, fw = fb, fv = fb;
    double e = 0.0, step = 0.0;
    for (int iter = 0; iter < 100 && !f.done(); ++iter) {
        const double mid = 0.5 * (lo + hi);
        const double tol1 = xtol * (std::fabs(x) + 1.0);
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - mid) <= tol2 - 0.5 * (hi - lo)) break;
        bool golden = true;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double pp = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) pp = -pp;
            q = std::fabs(q);
            const double eOld = e;
            e = step;
            if (!(std::fabs(pp) >= std::fabs(0.5 * q * eOld) || pp <= q * (lo - x) || pp >= q * (hi - x))) {
                step = pp / q;
                const double u = x + step;
                if (u - lo < tol2 || hi - u < tol2) step = std::copysign(tol1, mid - x);
                golden = false;
            }
        }
        if (golden) {
            e = x >= mid ? lo - x : hi - x;
            step = kCGold * e;
        }
        const double u = std::fabs(step) >= tol1 ? x + step : x + std::copysign(tol1, step);
        const double fu = along(u);
        if (fu <= fx) {
            if (u >= x) lo = x; else hi = x;
            v = w; fv = fw; w = x; fw = fx; x = u; fx = fu;
        } else {
            if (u < x) lo = u; else hi = u;
            if (fu <= fw || w == x) {
                v = w; fv = fw; w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
    if (fx < fp) {
        for (std::size_t i = 0; i < n; ++i) p[i] += x * d[i];
        return fx;
    }
    return fp;
}

}  // namespace

PowellResult minimisePowell(const std::function<double(const std::vector<double>&)>& f, std::vector<double> start,
                            const PowellOptions& options, const std::function<bool()>& keepGoing) {
    const std::size_t n = start.size();
    Objective objective(f, keepGoing, options.maxEvaluations);
    PowellResult result;
    std::vector<std::vector<double>> directions(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) directions[i][i] = 1.0;

    std::vector<double> p = std::move(start);
    double value = objective(p);
    std::vector<double> anchor = p;
    int iteration = 0;
    while (iteration < options.maxIterations && !objective.done()) {
        ++iteration;
        const double before = value;
        std::size_t biggest = 0;
        double biggestDrop = 0.0;
        for (std::size_t i = 0; i < n && !objective.done(); ++i) {
            const double old = value;
            value = lineMinimise(objective, p, directions[i], value, options.xtol);
            if (old - value > biggestDrop) {
                biggestDrop = old - value;
                biggest = i;
            }
        }
        if (2.0 * (before - value) <= options.ftol * (std::fabs(before) + std::fabs(value)) + kTiny) break;
        // Try the direction of the whole iteration's move.
        std::vector<double> extrapolated(n), move(n);
        for (std::size_t i = 0; i < n; ++i) {
            extrapolated[i] = 2.0 * p[i] - anchor[i];
            move[i] = p[i] - anchor[i];
        }
        anchor = p;
        const double fe = objective(extrapolated);
        if (fe < before) {
            const double t = 2.0 * (before - 2.0 * value + fe) * (before - value - biggestDrop) *
                                 (before - value - biggestDrop) -
                             biggestDrop * (before - fe) * (before - fe);
            if (t < 0.0) {
                value = lineMinimise(objective, p, move, value, options.xtol);
                directions[biggest] = directions[n - 1];
                directions[n - 1] = move;
            }
        }
    }
    // The best point ever evaluated: once the budget is spent or the caller
    // cancels, the line searches only see stand-in values, so the position
    // they end at means nothing.
    if (objective.evaluations() > 0) {
        p = objective.bestX();
        value = objective.best();
    }
    result.x = std::move(p);
    result.value = value;
    result.evaluations = objective.evaluations();
    result.iterations = iteration;
    result.stopped = objective.stopped();
    return result;
}

}  // namespace vardel
