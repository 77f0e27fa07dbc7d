#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace vardel::bench {

// Runs DIPY's RecoBundles (bench/atlas_reference.py) with `arguments` once
// per iteration: its own wall time is the iteration time (the benchmark
// uses manual time), and its accuracy and unrecognised share become
// counters. Without DIPY the benchmark is skipped with a message.
void runRecoBundles(benchmark::State& state, const std::string& arguments);

}  // namespace vardel::bench
