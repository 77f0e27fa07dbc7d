#include "app/commands/classification_commands.h"

#include <chrono>
#include <optional>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding_clustering.h"
#include "analysis/label_propagation.h"
#include "analysis/single_linkage.h"
#include "app/command_host.h"
#include "workspace/workspace.h"

namespace vardel {
namespace {

constexpr const char* kWarning = "Warning!";

enum EmbeddingClusterMethod : int { KMeansMethod = 1, MeanShiftMethod = 2 };
enum Classification3DMethod : int { SingleLinkageMethod = 1, SemiSupervisedMethod = 2 };

// Combo 1211: index 0 KMeans, 1 Mean Shift; any other index selects nothing.
std::optional<int> embeddingMethodOfCombo(CommandHost& host) {
    switch (host.comboIndex(1211)) {
        case 0: return KMeansMethod;
        case 1: return MeanShiftMethod;
        default: return std::nullopt;
    }
}

std::string describeEmbeddingClustering(int method, float s) {
    return method == KMeansMethod ? kMeansDescription(kMeansClusterCount(s))
                                  : meanShiftDescription(meanShiftRadius(s));
}

void report(const Outcome& outcome, CommandHost& host) {
    if (outcome.kind == Outcome::Failed) host.messageBox(outcome.message, kWarning);
}

// Different runs should start k-means from different centres, as the
// library's own generator would; tests seed clusterKMeans directly.
uint64_t clockSeed64() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void runSingleLinkage(Workspace& ws, CommandHost& host) {
    ws.classification3DMethod = SingleLinkageMethod;
    if (!hasDistanceMatrix(ws.leftSet)) {
        host.messageBox(kNoDistanceMatrixMessage, kWarning);
        return;
    }
    report(withProgress(host, "Single-Linkage",
                        [&](Progress& progress) { return buildSingleLinkage(ws.leftSet, progress); }),
           host);
}

void runSemiSupervised(Workspace& ws, CommandHost& host) {
    ws.classification3DMethod = SemiSupervisedMethod;
    report(propagateLabels(ws.leftSet), host);
}

}  // namespace

void onEmbeddingClassify(Workspace& ws, CommandHost& host) {
    const std::optional<int> method = embeddingMethodOfCombo(host);
    if (!method) return;
    ws.embeddingClusterMethod = *method;
    const float s = host.slider(1213).fraction();
    if (*method == KMeansMethod)
        report(clusterKMeans(ws.leftSet, kMeansClusterCount(s), clockSeed64()), host);
    else
        report(clusterMeanShift(ws.leftSet, meanShiftRadius(s)), host);
    host.setEditText(1215, describeEmbeddingClustering(*method, s));
}

std::optional<std::string> embeddingClusteringDescription(CommandHost& host) {
    const std::optional<int> method = embeddingMethodOfCombo(host);
    if (!method) return std::nullopt;
    return describeEmbeddingClustering(*method, host.slider(1213).fraction());
}

void onEmbeddingClassifyParameter(Workspace&, CommandHost& host) {
    if (const std::optional<std::string> text = embeddingClusteringDescription(host))
        host.setEditText(1215, *text);
}

void onClassify3D(Workspace& ws, CommandHost& host) {
    switch (host.comboIndex(1220)) {
        case 0: runSingleLinkage(ws, host); break;
        case 1: runSemiSupervised(ws, host); break;
        default: break;
    }
}

void onLinkageLevel(Workspace& ws, CommandHost& host) {
    applyLinkageLevel(ws.leftSet, host.slider(1222).position);
}

void onSemiSupervised(Workspace& ws, CommandHost& host) { runSemiSupervised(ws, host); }

void onSingleLinkage(Workspace& ws, CommandHost& host) { runSingleLinkage(ws, host); }

}  // namespace vardel
