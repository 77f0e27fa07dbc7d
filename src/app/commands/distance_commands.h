#pragma once

#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// Ribbon controls the distance matrix command reads.
inline constexpr int kDistanceDefinitionCombo = 1202;
inline constexpr int kAlphaSlider = 1203;
inline constexpr int kBetaSlider = 1204;

// 1201: the distance tables of the left set by the definition in combo 1202
// and the weights of sliders 1203 (alpha) and 1204 (beta), under a modal
// progress. Refuses with a "Warning!" box when the tables do not fit in
// memory; a cancel changes nothing and shows nothing. Above the
// representative size limit the fibers are grouped first (kept in the
// workspace) and the tables are those of the groups' representatives.
// Once the tables are made, status pane 121 tells how many fibers (and
// representatives) they cover and how long they took (distanceMatrixReport).
void onComputeDistanceMatrix(Workspace& ws, CommandHost& host);

// "Distance matrix of 1200 fibers in 3.25 s", or with representatives
// (representativeCount >= 0) "Analysis ran on 80 representatives of 1200
// fibers; distance matrix in 3.25 s".
std::string distanceMatrixReport(int fiberCount, int representativeCount, double seconds);

}  // namespace vardel
