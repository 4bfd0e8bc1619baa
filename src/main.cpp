/*
 * Hands the command line to tavio::run and exits with its result.
 */
#include "lib.hpp"

int main(int argc, char** argv) { return tavio::run(argc, argv); }
