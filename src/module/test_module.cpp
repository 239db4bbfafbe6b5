// A module for the loader's tests: one entry point that answers 42.
#ifdef _WIN32
#define KESTRIX_TEST_EXPORT __declspec(dllexport)
#else
#define KESTRIX_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" KESTRIX_TEST_EXPORT int kestrix_test_entry() { return 42; }
