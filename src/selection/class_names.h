#pragma once

#include <string>
#include <vector>

namespace vardel {

struct FiberSet;

// The name class `classId` of `set` is shown and written with: the name
// the user or the file it came from gave it, else its default "Class N"
// for id N. Everything that names a class asks here.
std::string className(const FiberSet& set, int classId);
std::string defaultClassName(int classId);

// Gives class `classId` (0 or more) the name `name`, without the blanks at
// its ends; an empty name or the default one gives the default back.
void renameClass(FiberSet& set, int classId, const std::string& name);

// Whether two lists of class names name every class alike (an empty entry
// and a missing one both mean the default name).
bool sameClassNames(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Moves the names along with their classes when ids are renumbered: the
// name of id k goes to newId[k] (ids mapped to -1 lose theirs), and the
// list ends with the last id that has a name.
void renumberClassNames(std::vector<std::string>& names, const std::vector<int32_t>& newId);

}  // namespace vardel
