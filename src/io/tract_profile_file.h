#pragma once

#include <string>

#include "analysis/tract_profile.h"
#include "common/outcome.h"

namespace vardel {

// Writes the profiles as CSV: the header "class,name,node,mean,sd,fibers",
// then one row per node of each profile in order. Numbers are written so
// that they read back as the same float; a node without a value has "nan"
// for its mean and SD. A name holding a comma, quote or line break is
// quoted, its quotes doubled. Fails, naming the file, when it cannot be
// written.
Outcome writeTractProfileCsv(const std::string& path, const TractProfiles& profiles);

// `text` as one CSV field.
std::string csvField(const std::string& text);

}  // namespace vardel
