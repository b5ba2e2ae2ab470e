// Coverage calls that instrumented sources make, for programs without a fuzzing runtime: they
// do nothing. libFuzzer's own definitions replace them in the fuzz targets, except for the
// float and double comparisons g++ also reports, which libFuzzer doesn't take.
extern "C" {
__attribute__((weak)) void __sanitizer_cov_trace_pc() {}
__attribute__((weak)) void __sanitizer_cov_trace_cmpf(float, float) {}
__attribute__((weak)) void __sanitizer_cov_trace_cmpd(double, double) {}
}
