#pragma once

namespace vardel {

struct Workspace;
class CommandHost;

// 1180: the left set's fibers lying on the kept side of all three slice
// planes, placed by sliders 1150-1152, become visible and all others hidden;
// no volume is needed. With an image volume loaded the planes are its
// slices at those positions, where they are drawn among the fibers.
void onFilterBySlicePlanes(Workspace& ws, CommandHost& host);

// 1501: the mean FA of every class of the left set as a bar chart, kept in
// faStatisticsImage and shown in the "FA Statistics" window with the
// statistics of each class, which it exports as CSV.
void onFaStatistics(Workspace& ws, CommandHost& host);

}  // namespace vardel
