#pragma once

#include <string>

namespace vardel {

struct FiberSet;

// The name class `classId` of `set` is shown and written with: "Class N"
// for id N. Everything that names a class asks here, so that names the user
// gives replace these in one place.
std::string className(const FiberSet& set, int classId);

}  // namespace vardel
