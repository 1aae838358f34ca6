// Under qemu the leak checker cannot stop the world and hangs at exit; the
// simulated machine counts handles, streams and mappings instead.
#if defined(QUILMET_NO_LEAK_CHECK)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif
