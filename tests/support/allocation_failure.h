#pragma once

#include <cstddef>
#include <functional>

namespace vardel::test {

// Fault injection for the paths an allocation failure takes. The test
// binaries that link allocation_failure.cpp route every operator new
// through a counter: once armed, the n-th allocation from then on throws
// std::bad_alloc (once); otherwise allocation is unchanged.

// Arms the failure of the `n`-th allocation from now on (n >= 1).
void armAllocationFailure(long n);
// Disarms; returns whether the armed allocation was reached (and failed).
bool disarmAllocationFailure();

// The largest single allocation asked for since resetLargestAllocation(),
// in bytes: how a test sees that a reader did not trust a size it was told.
void resetLargestAllocation();
std::size_t largestAllocation();

// For k = 1, 2, ...: `prepare()`, then `act()` with its k-th allocation
// failing, then `check(failed)`, where `failed` says whether `act` reached
// that allocation. Stops after the first k that `act` did not reach, so
// every allocation `act` makes fails once; returns how many there were.
long failEachAllocationInTurn(const std::function<void()>& prepare, const std::function<void()>& act,
                              const std::function<void(bool failed)>& check);

}  // namespace vardel::test
