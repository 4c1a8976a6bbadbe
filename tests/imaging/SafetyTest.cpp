// Hostile and awkward input, threads and cancellation through the module's C interface.
#include <gtest/gtest.h>
#include <sys/resource.h>

int main_placeholder;
