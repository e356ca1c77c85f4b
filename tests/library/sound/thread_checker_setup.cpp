// The synthesizer loads SoundFont samples on OpenMP threads, whose runtime is not built for the thread
// checker: it cannot see their barriers and would report every hand-over between them as a race.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libgomp.so\n"; }
