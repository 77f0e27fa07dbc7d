#pragma once

#include <string>
#include <utility>

namespace vardel {

// What an operation that can fail or be cancelled ended with. A failed one
// carries a message for the user; readers name the file and the line.
struct Outcome {
    enum Kind { Done, Failed, Cancelled };
    Kind kind = Done;
    std::string message;

    static Outcome done() { return {}; }
    static Outcome failed(std::string why) { return {Failed, std::move(why)}; }
    static Outcome cancelled() { return {Cancelled, {}}; }
    bool ok() const { return kind == Done; }
};

}  // namespace vardel
