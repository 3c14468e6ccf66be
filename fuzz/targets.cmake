# The fuzz targets, once: each is <name>_fuzzer.cpp here, with its corpus in corpus/<name>/.
# fuzz/CMakeLists.txt builds them for libFuzzer, tests/faults/CMakeLists.txt replays their
# corpora, and scripts/fuzz.sh runs what the first built.
set(TOLVAREN_FUZZ_TARGETS record conversions paths readtag)
