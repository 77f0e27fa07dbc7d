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

}  // namespace vardel
