#include "app/commands/classification_commands.h"

#include <chrono>
#include <optional>
#include <string>

#include "analysis/distance_matrix.h"
#include "analysis/embedding.h"
#include "analysis/embedding_clustering.h"
#include "analysis/label_propagation.h"
#include "analysis/representatives.h"
#include "analysis/single_linkage.h"
#include "app/command_host.h"
#include "app/commands/representative_commands.h"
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

// The grouping the 3D classifications run on, when they run on one: it
// must already hold the representatives' distance matrix.
RepresentativeAnalysis* representativesWithDistances(Workspace& ws) {
    RepresentativeAnalysis* reps = currentRepresentatives(ws);
    return reps && hasDistanceMatrix(reps->set) ? reps : nullptr;
}

void runSingleLinkage(Workspace& ws, CommandHost& host) {
    ws.classification3DMethod = SingleLinkageMethod;
    const bool onRepresentatives = analysesRunOnRepresentatives(ws);
    RepresentativeAnalysis* reps = onRepresentatives ? representativesWithDistances(ws) : nullptr;
    if (onRepresentatives ? !reps : !hasDistanceMatrix(ws.leftSet)) {
        host.messageBox(kNoDistanceMatrixMessage, kWarning);
        return;
    }
    const Outcome outcome = withProgress(host, "Single-Linkage", [&](Progress& progress) {
        return reps ? buildSingleLinkage(*reps, progress) : buildSingleLinkage(ws.leftSet, progress);
    });
    if (outcome.ok() && reps) reportRepresentatives(ws, host);
    report(outcome, host);
}

void runSemiSupervised(Workspace& ws, CommandHost& host) {
    ws.classification3DMethod = SemiSupervisedMethod;
    if (!analysesRunOnRepresentatives(ws)) {
        report(propagateLabels(ws.leftSet), host);
        return;
    }
    RepresentativeAnalysis* reps = representativesWithDistances(ws);
    if (!reps) {
        host.messageBox(kNoDistanceMatrixMessage, kWarning);
        return;
    }
    const Outcome outcome = propagateLabels(ws.leftSet, *reps);
    if (outcome.ok()) reportRepresentatives(ws, host);
    report(outcome, host);
}

// K-means or mean shift; above the size limit on the representatives,
// grouped first when the current fibers have no grouping yet.
Outcome clusterEmbedding(Workspace& ws, CommandHost& host, int method, float s) {
    if (!analysesRunOnRepresentatives(ws)) {
        return method == KMeansMethod ? clusterKMeans(ws.leftSet, kMeansClusterCount(s), clockSeed64())
                                      : clusterMeanShift(ws.leftSet, meanShiftRadius(s));
    }
    if (!hasEmbedding(ws.leftSet)) return Outcome::failed(kNoEmbeddingMessage);
    if (Outcome o = withProgress(host, "Grouping fibers",
                                 [&](Progress& progress) { return ensureRepresentatives(ws, progress); });
        !o.ok())
        return o;
    RepresentativeAnalysis& reps = *currentRepresentatives(ws);
    const Outcome outcome = method == KMeansMethod
                                ? clusterKMeans(ws.leftSet, reps, kMeansClusterCount(s), clockSeed64())
                                : clusterMeanShift(ws.leftSet, reps, meanShiftRadius(s));
    if (outcome.ok()) reportRepresentatives(ws, host);
    return outcome;
}

}  // namespace

void onEmbeddingClassify(Workspace& ws, CommandHost& host) {
    const std::optional<int> method = embeddingMethodOfCombo(host);
    if (!method) return;
    ws.embeddingClusterMethod = *method;
    const float s = host.slider(1213).fraction();
    report(clusterEmbedding(ws, host, *method, s), host);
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
    const int level = host.slider(1222).position;
    if (!analysesRunOnRepresentatives(ws)) {
        applyLinkageLevel(ws.leftSet, level);
        return;
    }
    if (RepresentativeAnalysis* reps = currentRepresentatives(ws)) applyLinkageLevel(ws.leftSet, *reps, level);
}

void onSemiSupervised(Workspace& ws, CommandHost& host) { runSemiSupervised(ws, host); }

void onSingleLinkage(Workspace& ws, CommandHost& host) { runSingleLinkage(ws, host); }

}  // namespace vardel
