#include "selection/class_names.h"

namespace vardel {

std::string className(const FiberSet& /*set*/, int classId) { return "Class " + std::to_string(classId); }

}  // namespace vardel
