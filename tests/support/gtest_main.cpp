// The main of every GoogleTest executable without one of its own.
#include <gtest/gtest.h>

#include "skips.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return support::RunAllTests();
}
