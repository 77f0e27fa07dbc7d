#pragma once

#include <optional>
#include <string>

namespace vardel {

struct Workspace;
class CommandHost;

// 1212 "Perform": clusters the embedding by the method of combo 1211 with the
// parameter of slider 1213 and describes it in edit box 1215.
void onEmbeddingClassify(Workspace& ws, CommandHost& host);
// The description of the 2D clustering that combo 1211 and slider 1213 now
// choose ("KMeans: k=%d", "Mean-Shift: r=%f"); nothing for no method.
std::optional<std::string> embeddingClusteringDescription(CommandHost& host);
// 1213: the slider moved; only the description changes.
void onEmbeddingClassifyParameter(Workspace& ws, CommandHost& host);
// 1221: the 3D classification chosen in combo 1220.
void onClassify3D(Workspace& ws, CommandHost& host);
// 1222: labels the fibers with the linkage level of slider 1222.
void onLinkageLevel(Workspace& ws, CommandHost& host);
// 1226: spreads the user's classes over the unlabelled fibers.
void onSemiSupervised(Workspace& ws, CommandHost& host);
// 1227: builds the single-linkage hierarchy.
void onSingleLinkage(Workspace& ws, CommandHost& host);

}  // namespace vardel
