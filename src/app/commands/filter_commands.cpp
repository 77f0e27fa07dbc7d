#include "app/commands/filter_commands.h"

#include <memory>

#include <opencv2/core.hpp>

#include "analysis/fa_statistics.h"
#include "analysis/fiber_filters.h"
#include "app/command_host.h"
#include "workspace/workspace.h"

namespace vardel {

void onFilterBySlicePlanes(Workspace& ws, CommandHost& host) {
    const float x = slicePlaneOffset(host.slider(1150).position);
    const float y = slicePlaneOffset(host.slider(1151).position);
    const float z = slicePlaneOffset(host.slider(1152).position);
    filterBySlicePlanes(ws.leftSet, x, y, z);
}

void onFaStatistics(Workspace& ws, CommandHost& host) {
    ws.faStatisticsImage = std::make_shared<cv::Mat>(makeFaStatisticsImage(ws.leftSet));
    host.showImageWindow("FA Statistics", *ws.faStatisticsImage);
}

}  // namespace vardel
