// For the engines' own tests and benchmarks only: the engines pick the
// widest vector kernels the processor has; these switches let a test run the
// narrower ones too, so that every form is checked on a machine that would
// otherwise only ever use one. Safe from any thread (a process-wide switch).
#pragma once

namespace twl::render::testing {

// Allows (the default) or forbids the wide vector kernels.
void AllowWideKernels(bool allowed);

// Whether the engines now run their wide vector kernels.
bool WideKernelsInUse();

}  // namespace twl::render::testing
