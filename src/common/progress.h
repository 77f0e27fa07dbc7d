#pragma once

#include <string>

namespace vardel {

// Progress of a long computation. `update` returns false once the user has
// asked to cancel; the computation then stops and leaves its inputs as they
// were.
class Progress {
public:
    virtual ~Progress() = default;
    virtual bool update(double fraction) = 0;
};

// A progress that never cancels and shows nothing.
class NoProgress final : public Progress {
public:
    bool update(double) override { return true; }
};

// One phase of a longer computation: maps the phase's own 0..1 onto its
// share [from, to] of the whole, so one display moves forward through all
// phases.
class ProgressShare final : public Progress {
public:
    ProgressShare(Progress& whole, double from, double to) : whole_(whole), from_(from), to_(to) {}
    bool update(double fraction) override { return whole_.update(from_ + (to_ - from_) * fraction); }

private:
    Progress& whole_;
    double from_, to_;
};

}  // namespace vardel
