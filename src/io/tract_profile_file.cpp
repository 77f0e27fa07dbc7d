#include "io/tract_profile_file.h"

#include <limits>

#include "io/text_writer.h"

namespace vardel {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

Outcome writeTractProfileCsv(const std::string& path, const TractProfiles& profiles) {
    TextWriter out;
    if (Outcome o = out.open(path); !o.ok()) return o;
    out.text("class,name,node,mean,sd,fibers\n");
    for (const TractProfile& p : profiles.profiles) {
        const std::string name = csvField(p.name);
        for (size_t k = 0; k < p.mean.size(); ++k) {
            out.integer(p.classId);
            out.character(',');
            out.text(name);
            out.character(',');
            out.integer(static_cast<int32_t>(k));
            out.character(',');
            out.exact(p.mean[k]);
            out.character(',');
            out.exact(k < p.sd.size() ? p.sd[k] : std::numeric_limits<float>::quiet_NaN());
            out.character(',');
            out.integer(p.fibers);
            out.character('\n');
        }
    }
    return out.finish();
}

}  // namespace vardel
