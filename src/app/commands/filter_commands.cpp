#include "app/commands/filter_commands.h"

#include <array>
#include <memory>

#include <opencv2/core.hpp>

#include "analysis/fa_statistics.h"
#include "analysis/fiber_filters.h"
#include "app/command_host.h"
#include "workspace/workspace.h"

namespace vardel {

void onFilterBySlicePlanes(Workspace& ws, CommandHost& host) {
    const int yz = host.slider(1150).position, xz = host.slider(1151).position, xy = host.slider(1152).position;
    // An image volume's planes stand on its voxel slices among the fibers;
    // the fibers are compared against those planes, as drawn.
    if (const VolumeData& v = ws.volume; v.voxelToWorld) {
        if (const auto worldToVoxel = invert(*v.voxelToWorld)) {
            const std::array<int, 3> slice{sliceIndex(v, SliceYZ, yz), sliceIndex(v, SliceXZ, xz),
                                           sliceIndex(v, SliceXY, xy)};
            filterByImageSlicePlanes(ws.leftSet, *worldToVoxel, slice);
            return;
        }
    }
    filterBySlicePlanes(ws.leftSet, slicePlaneOffset(yz), slicePlaneOffset(xz), slicePlaneOffset(xy));
}

void onFaStatistics(Workspace& ws, CommandHost& host) {
    const ClassStatisticsTable table = classStatistics(ws.leftSet);
    ws.faStatisticsImage = std::make_shared<cv::Mat>(makeFaStatisticsImage(table));
    host.showFaStatistics(*ws.faStatisticsImage, table);
}

}  // namespace vardel
