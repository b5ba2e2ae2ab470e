// The coverage call that instrumented sources make at every branch, for programs without a
// fuzzing runtime: it does nothing. libFuzzer's own definition replaces it in the fuzz targets.
extern "C" __attribute__((weak)) void __sanitizer_cov_trace_pc() {}
