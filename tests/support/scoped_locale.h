#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

namespace vardel::test {

// Sets the process locale (every category) to `name` while it lives, as
// the window does from the user's environment, and restores the previous
// one. `active()` says whether the system has the locale; tools/setup.sh
// generates the one the tests use (de_DE.UTF-8, a comma decimal mark).
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // The locale is set and really reads a decimal comma.
    bool active() const { return active_ && std::strtod("0,5", nullptr) == 0.5; }

private:
    std::string previous_;
    bool active_ = false;
};

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";
inline constexpr const char* kMissingCommaLocale =
    "the locale de_DE.UTF-8 is missing: tools/setup.sh generates it (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";

}  // namespace vardel::test
